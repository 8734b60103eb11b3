/*
 * Turns a set of filter choices into JSON text and back, and keeps those texts as files in a
 * folder under the application's data location. Saving writes what toJson builds; loading hands
 * the file's bytes to fromJson, which checks them into a local preset and copies it out as its
 * last step. The tables at the top serve both directions, so a change to one changes what is
 * written and what is accepted. The remaining functions translate between a preset's name and its
 * path and list the folder.
 */
#include "filterpreset.h"

#include "keywordmatcher.h"
#include "logfilter.h"
#include "logmessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Indexed by the value of TimeRange in toJson, and searched for that value in fromJson, so the
// order must stay that of the enum. The error text for a bad timeRange lists the same names again
// by hand.
const char* const rangeNames[] = {"any", "lastHour", "last12Hours", "last24Hours", "last7Days",
                                  "custom"};
// Three digits of milliseconds let a time come back equal to what was written: 5 ms becomes
// ".005". There is no zone in the text, so it is read as local time.
const QString timeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// The fields of a preset file, each required except the two times.
const QStringList requiredKeys = {
    QStringLiteral("version"),  QStringLiteral("timeRange"),   QStringLiteral("types"),
    QStringLiteral("keyWord"),  QStringLiteral("excludeWord"), QStringLiteral("threadIds"),
    QStringLiteral("devices"),  QStringLiteral("context"),
};
// In the order of the times array in fromJson, which pairs the two by index. Kept apart from
// requiredKeys because these are demanded only for a custom range.
const QStringList timeKeys = {QStringLiteral("begin"), QStringLiteral("end")};

// One row per option, used by wordObject and readWord alike. A row added here is at once written
// and required, so files that lack the key are then refused.
const struct {
    const char* key;
    LogMatchFlag flag;
} wordOptions[] = {
    {"caseSensitive", LogMatchCaseSensitive},
    {"wholeWord", LogMatchWholeWord},
    {"regExp", LogMatchRegExp},
};

// Writes every option, also those that are off, since readWord refuses a word with an option left
// out.
QJsonObject wordObject(const FilterPreset::Word& word)
{
    QJsonObject object;
    object.insert(QStringLiteral("text"), word.text);
    for (const auto& option : wordOptions)
        object.insert(QLatin1String(option.key), bool(word.flags & option.flag));
    return object;
}

// A whole number that fits an int, as JSON writes it.
bool readInt(const QJsonValue& value, int* number)
{
    // A missing key gives an undefined value and ends here too, as does a number in quotes such as
    // "5".
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // Tested before the cast, because converting a double outside the range of int is undefined.
    // So 3.0 passes as 3, while 3.5 and 2147483648 are refused.
    if (std::floor(d) != d || d < double(INT_MIN) || d > double(INT_MAX))
        return false;
    *number = int(d);
    return true;
}

}  // namespace

// begin and end count only for a custom range; for the others toJson drops them, and a preset must
// still equal its copy read back. Lists are compared in order, so thread ids 1, 2 differ from 2,
// 1.
bool FilterPreset::operator==(const FilterPreset& other) const
{
    const bool custom = timeRange == TimeRange::Custom;
    return timeRange == other.timeRange && (!custom || (begin == other.begin && end == other.end)) &&
           types == other.types && keyWord == other.keyWord && excludeWord == other.excludeWord &&
           threadIds == other.threadIds && devices == other.devices && context == other.context;
}

QByteArray FilterPreset::toJson() const
{
    // QJsonObject keeps its keys sorted, so the order of the inserts does not show in the text.
    QJsonObject object;
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("timeRange"), QLatin1String(rangeNames[int(timeRange)]));
    if (timeRange == TimeRange::Custom) {
        object.insert(QStringLiteral("begin"), begin.toString(timeFormat));
        object.insert(QStringLiteral("end"), end.toString(timeFormat));
    }
    object.insert(QStringLiteral("types"), QJsonArray::fromStringList(types));
    object.insert(QStringLiteral("keyWord"), wordObject(keyWord));
    object.insert(QStringLiteral("excludeWord"), wordObject(excludeWord));
    // With no threads chosen this is written as an empty array, not left out, because the reader
    // requires the key.
    QJsonArray ids;
    for (int id : threadIds)
        ids.append(id);
    object.insert(QStringLiteral("threadIds"), ids);
    object.insert(QStringLiteral("devices"), QJsonArray::fromStringList(devices));
    object.insert(QStringLiteral("context"), context);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Writes to word only after every check has passed. Errors give the path of the field, such as
// "keyWord.wholeWord".
bool FilterPreset::readWord(const QJsonObject& object, const QString& key, Word* word,
                            QString& errorStr)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject()) {
        errorStr = tr("字段“%1”应为对象").arg(key);
        return false;
    }
    const QJsonObject fields = value.toObject();
    // Unknown keys are looked for first, so a misspelt "wholeword" is reported as itself and not
    // as a missing "wholeWord".
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const bool known = it.key() == QLatin1String("text") ||
                           std::any_of(std::begin(wordOptions), std::end(wordOptions),
                                       [&](const auto& o) { return it.key() == QLatin1String(o.key); });
        if (!known) {
            errorStr = tr("未知的字段“%1”").arg(key + QLatin1Char('.') + it.key());
            return false;
        }
    }
    const QJsonValue text = fields.value(QStringLiteral("text"));
    if (!text.isString()) {
        errorStr = tr("字段“%1”应为文本").arg(key + QStringLiteral(".text"));
        return false;
    }
    Word read;
    read.text = text.toString();
    for (const auto& option : wordOptions) {
        // An absent option yields an undefined value, which is not a bool, so no option has a
        // silent default.
        const QJsonValue flag = fields.value(QLatin1String(option.key));
        if (!flag.isBool()) {
            errorStr = tr("字段“%1”应为真假值").arg(key + QLatin1Char('.') + QLatin1String(option.key));
            return false;
        }
        if (flag.toBool())
            read.flags |= option.flag;
    }
    // A pattern that does not compile would let nothing through (or, to
    // exclude, nothing out) without a word; the dialog refuses it too.
    const KeywordMatcher matcher(read.text, read.flags);
    // An empty text is accepted whatever its options are, without asking whether it compiles.
    if (!read.text.isEmpty() && !matcher.isValid()) {
        errorStr = tr("字段“%1”不是有效的正则表达式：%2").arg(key, matcher.patternError());
        return false;
    }
    *word = read;
    return true;
}

bool FilterPreset::fromJson(const QByteArray& json, FilterPreset* preset, QString& errorStr)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The parser counts its offset from 0, the message from 1.
        errorStr = tr("不是有效的 JSON：%1（第%2个字节）")
                       .arg(parseError.errorString())
                       .arg(parseError.offset + 1);
        return false;
    }
    if (!document.isObject()) {
        errorStr = tr("不是预设：内容不是 JSON 对象");
        return false;
    }
    const QJsonObject object = document.object();
    // The version first: a later version may have other fields.
    if (!object.contains(QStringLiteral("version"))) {
        errorStr = tr("缺少字段“%1”").arg(QStringLiteral("version"));
        return false;
    }
    int fileVersion = 0;
    if (!readInt(object.value(QStringLiteral("version")), &fileVersion)) {
        errorStr = tr("字段“%1”应为整数").arg(QStringLiteral("version"));
        return false;
    }
    if (fileVersion != version) {
        errorStr = tr("未知的预设版本：%1").arg(fileVersion);
        return false;
    }
    // begin and end are let through with any range, but their values are read only when the range
    // is custom.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!requiredKeys.contains(it.key()) && !timeKeys.contains(it.key())) {
            errorStr = tr("未知的字段“%1”").arg(it.key());
            return false;
        }
    }
    for (const QString& key : requiredKeys) {
        if (!object.contains(key)) {
            errorStr = tr("缺少字段“%1”").arg(key);
            return false;
        }
    }

    FilterPreset read;
    const QJsonValue range = object.value(QStringLiteral("timeRange"));
    // toString gives an empty string for a value that is not text, so the search can run before
    // the type is checked below.
    const auto rangeAt = std::find_if(std::begin(rangeNames), std::end(rangeNames),
                                      [&](const char* name) { return range.toString() == QLatin1String(name); });
    if (!range.isString() || rangeAt == std::end(rangeNames)) {
        errorStr = tr("字段“%1”应为以下之一：%2")
                       .arg(QStringLiteral("timeRange"),
                            QStringList{QStringLiteral("any"), QStringLiteral("lastHour"),
                                        QStringLiteral("last12Hours"), QStringLiteral("last24Hours"),
                                        QStringLiteral("last7Days"), QStringLiteral("custom")}
                                .join(QStringLiteral(", ")));
        return false;
    }
    // The position found is the enum value: "last24Hours" stands at index 3, which is Last24Hours.
    read.timeRange = TimeRange(rangeAt - std::begin(rangeNames));
    if (read.timeRange == TimeRange::Custom) {
        QDateTime* times[] = {&read.begin, &read.end};
        for (int i = 0; i < 2; ++i) {
            const QJsonValue value = object.value(timeKeys.at(i));
            *times[i] = QDateTime::fromString(value.toString(), timeFormat);
            // This also catches an absent time, which the check of requiredKeys does not cover.
            if (!value.isString() || !times[i]->isValid()) {
                errorStr = tr("字段“%1”应为时间，如 %2")
                               .arg(timeKeys.at(i), QStringLiteral("2023-11-28T09:41:07.512"));
                return false;
            }
        }
        // Equal times pass, giving a span of a single instant.
        if (read.begin > read.end) {
            errorStr = tr("开始时间晚于结束时间");
            return false;
        }
    }

    const QJsonValue types = object.value(QStringLiteral("types"));
    if (!types.isArray()) {
        errorStr = tr("字段“%1”应为数组").arg(QStringLiteral("types"));
        return false;
    }
    // An empty array is accepted, and a name given twice is kept twice.
    for (const QJsonValue& type : types.toArray()) {
        if (!type.isString() || !typeNames.contains(type.toString())) {
            errorStr = tr("字段“%1”只能包含 %2").arg(QStringLiteral("types"), typeNames.join(QStringLiteral(", ")));
            return false;
        }
        read.types << type.toString();
    }

    // The first failure ends the expression, so errorStr keeps the reason given for keyWord.
    if (!readWord(object, QStringLiteral("keyWord"), &read.keyWord, errorStr) ||
        !readWord(object, QStringLiteral("excludeWord"), &read.excludeWord, errorStr))
        return false;

    const QJsonValue ids = object.value(QStringLiteral("threadIds"));
    if (!ids.isArray()) {
        errorStr = tr("字段“%1”应为数组").arg(QStringLiteral("threadIds"));
        return false;
    }
    for (const QJsonValue& id : ids.toArray()) {
        int number = 0;
        if (!readInt(id, &number)) {
            errorStr = tr("字段“%1”只能包含整数").arg(QStringLiteral("threadIds"));
            return false;
        }
        read.threadIds << number;
    }
    const QJsonValue devices = object.value(QStringLiteral("devices"));
    if (!devices.isArray()) {
        errorStr = tr("字段“%1”应为数组").arg(QStringLiteral("devices"));
        return false;
    }
    for (const QJsonValue& device : devices.toArray()) {
        if (!device.isString()) {
            errorStr = tr("字段“%1”只能包含文本").arg(QStringLiteral("devices"));
            return false;
        }
        read.devices << device.toString();
    }
    // Both bounds are allowed. The range is tested only once readInt has stored a number.
    if (!readInt(object.value(QStringLiteral("context")), &read.context) || read.context < 0 ||
        read.context > LogFilter::maxContext) {
        errorStr = tr("字段“%1”应为 0 到 %2 之间的整数")
                       .arg(QStringLiteral("context"))
                       .arg(LogFilter::maxContext);
        return false;
    }

    *preset = read;
    return true;
}

QString FilterPreset::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/presets");
}

QStringList FilterPreset::files()
{
    // A folder that does not exist yet gives an empty list. Name filters ignore letter case here,
    // so "A.JSON" is listed as well, and nameOf strips that suffix in the same way.
    const QFileInfoList found = QDir(folder()).entryInfoList({QLatin1Char('*') + suffix()},
                                                             QDir::Files | QDir::Readable);
    QStringList list;
    for (const QFileInfo& file : found)
        list << file.absoluteFilePath();
    // The same order in every locale: letter case aside, then with it.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        // Names that differ only in case are equal here and are settled by the plain comparison
        // below: "b", "a", "A" come out as "A", "a", "b".
        const int folded = QString::compare(nameOf(a), nameOf(b), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : nameOf(a) < nameOf(b);
    });
    return list;
}

// Different names can lead to the same file: "a/b" and "a:b" both become "a_b.json", for which
// nameOf returns "a_b".
QString FilterPreset::fileOf(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        // Separators and what Windows forbids in a file name; control characters.
        const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7f ||
                         QStringLiteral("/\\:*?\"<>|").contains(c);
        safe += bad ? QLatin1Char('_') : c;
    }
    // Cut before the ends are cleaned, since the cut itself can leave a dot or space last.
    safe = safe.trimmed().left(120);
    // No hidden file, no "." or "..", and no trailing dot that Windows drops.
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    // Both are taken in one loop because they can alternate: "a. ." shrinks to "a".
    while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' ')))
        safe.chop(1);
    // A name such as "..." has nothing left by now.
    if (safe.isEmpty())
        safe = QStringLiteral("_");
    // Device names that Windows opens in place of a file, with any extension.
    static const QRegularExpression device(
        QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    // "con" and "con.old" get the prefix; "console" does not match and stays.
    if (device.match(safe).hasMatch())
        safe.prepend(QLatin1Char('_'));
    return QDir(folder()).filePath(safe + suffix());
}

QString FilterPreset::nameOf(const QString& fileName)
{
    // Only the last suffix goes, so "a.b.json" gives "a.b". A name without the suffix is returned
    // whole.
    QString name = QFileInfo(fileName).fileName();
    if (name.endsWith(suffix(), Qt::CaseInsensitive))
        name.chop(suffix().size());
    return name;
}

bool FilterPreset::load(const QString& fileName, FilterPreset* preset, QString& errorStr)
{
    QFile file(fileName);
    const QString shown = QDir::toNativeSeparators(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        errorStr = tr("无法读取预设文件“%1”：%2").arg(shown, file.errorString());
        return false;
    }
    // A preset is a few hundred bytes; anything far larger is no preset.
    const qint64 limit = 1 << 20;
    // A file of exactly 1048576 bytes still passes.
    if (file.size() > limit) {
        errorStr = tr("预设文件“%1”无效：%2").arg(shown, tr("文件过大"));
        return false;
    }
    QString reason;
    // The read is capped as well, so a file that grows after the size check cannot exceed the
    // limit in memory. If reading yields nothing, fromJson refuses the empty text as invalid JSON.
    if (!fromJson(file.read(limit), preset, reason)) {
        errorStr = tr("预设文件“%1”无效：%2").arg(shown, reason);
        return false;
    }
    return true;
}

bool FilterPreset::save(const QString& fileName, QString& errorStr) const
{
    const QString shown = QDir::toNativeSeparators(fileName);
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
        errorStr = tr("无法写入预设文件“%1”：%2").arg(shown, tr("无法创建文件夹"));
        return false;
    }
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file that replaces the target only in commit, so a failed
    // open or write leaves an earlier preset as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(toJson()) < 0 || !file.commit()) {
        errorStr = tr("无法写入预设文件“%1”：%2").arg(shown, file.errorString());
        return false;
    }
    return true;
}
