/*
 * Turns a highlight rule into a JSON object and back, and decides which log records a rule applies
 * to. Writing and reading share the same tables of names and option flags, so a word written for
 * an enum value leads back to that value when read. Reading is strict: it checks the set of
 * fields, then the type and value of each one, then whether the pattern compiles, and hands over a
 * rule only when everything passed. The matcher calls admits before it runs a rule's pattern on a
 * record, and takes the text of line rules from lineText.
 */
#include "highlightrule.h"

#include "keywordmatcher.h"
#include "loglibrary.h"
#include "logprovider.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <iterator>

namespace {

// Both toJson and fromJson walk this table. An option added here needs its key in ruleKeys too, or
// fromJson refuses the rules that toJson writes as having an unknown field.
const struct {
    const char* key;
    LogMatchFlag flag;
} matchOptions[] = {
    {"caseSensitive", LogMatchCaseSensitive},
    {"wholeWord", LogMatchWholeWord},
    {"regExp", LogMatchRegExp},
};

// A name's position in these arrays is the number of its enum value: the enums are cast to an
// index for writing and back for reading. Reordering an enum or its array alone would change the
// meaning of saved rules.
const char* const targetNames[] = {"message", "sourceFile", "line"};
const char* const libraryNames[] = {"any", logLibraries[0].name, logLibraries[1].name};
const char* const scopeNames[] = {"row", "match"};

// The exact set of fields of a rule: fromJson refuses an object with a key outside this list as
// well as one that lacks any of them.
const QStringList ruleKeys = {
    QStringLiteral("name"),       QStringLiteral("pattern"),    QStringLiteral("caseSensitive"),
    QStringLiteral("wholeWord"),  QStringLiteral("regExp"),     QStringLiteral("target"),
    QStringLiteral("library"),    QStringLiteral("types"),      QStringLiteral("foreground"),
    QStringLiteral("background"), QStringLiteral("scope"),      QStringLiteral("enabled"),
    QStringLiteral("quick"),
};

// An invalid colour becomes an empty string, which fromJson turns back into an invalid one. Alpha
// is written only when it matters, and comes first: opaque orange gives "#ff8800", the same at
// alpha 128 "#80ff8800".
QString colorText(const QColor& color)
{
    if (!color.isValid())
        return QString();
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

// The position of text among names, or -1.
template <std::size_t N>
int indexOf(const char* const (&names)[N], const QString& text)
{
    const auto at = std::find_if(std::begin(names), std::end(names),
                                 [&](const char* name) { return text == QLatin1String(name); });
    return at == std::end(names) ? -1 : int(at - std::begin(names));
}

template <std::size_t N>
QString choices(const char* const (&names)[N])
{
    QStringList list;
    for (const char* name : names)
        list << QLatin1String(name);
    return list.join(QStringLiteral(", "));
}

}  // namespace

bool HighlightRule::operator==(const HighlightRule& other) const
{
    return name == other.name && pattern == other.pattern && flags == other.flags &&
           target == other.target && library == other.library && types == other.types &&
           foreground == other.foreground && background == other.background &&
           scope == other.scope && enabled == other.enabled && quick == other.quick;
}

bool HighlightRule::admits(const LogMessage& record) const
{
    if (library == Library::Camera && !record.fromCamera)
        return false;
    if (library == Library::Board && record.fromCamera)
        return false;
    // An empty list admits every type. A type number outside typeNames yields an empty string here
    // instead of an out-of-range access.
    return types.isEmpty() || types.contains(typeNames.value(record.type));
}

QString HighlightRule::lineText(const LogMessage& record)
{
    QString line = formatLogLine(record);
    // The message has to end the returned text: HighlightMatcher takes line length minus message
    // length as the message's start. With 50 characters left and a message of 20, a match at 35 is
    // marked at 5 in the message.
    line.chop(2);
    return line;
}

QString HighlightRule::targetName(Target target)
{
    return QLatin1String(targetNames[int(target)]);
}

QString HighlightRule::libraryName(Library library)
{
    return QLatin1String(libraryNames[int(library)]);
}

QString HighlightRule::scopeName(Scope scope)
{
    return QLatin1String(scopeNames[int(scope)]);
}

QJsonObject HighlightRule::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("pattern"), pattern);
    for (const auto& option : matchOptions)
        object.insert(QLatin1String(option.key), bool(flags & option.flag));
    object.insert(QStringLiteral("target"), targetName(target));
    object.insert(QStringLiteral("library"), libraryName(library));
    object.insert(QStringLiteral("types"), QJsonArray::fromStringList(types));
    object.insert(QStringLiteral("foreground"), colorText(foreground));
    object.insert(QStringLiteral("background"), colorText(background));
    object.insert(QStringLiteral("scope"), scopeName(scope));
    object.insert(QStringLiteral("enabled"), enabled);
    object.insert(QStringLiteral("quick"), quick);
    return object;
}

bool HighlightRule::fromJson(const QJsonValue& value, HighlightRule* rule, QString& errorStr)
{
    if (!value.isObject()) {
        errorStr = tr("规则应为 JSON 对象");
        return false;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!ruleKeys.contains(it.key())) {
            errorStr = tr("未知的字段“%1”").arg(it.key());
            return false;
        }
    }
    // Once this loop has passed too, every look-up below finds its key, so only types and values
    // remain to be checked.
    for (const QString& key : ruleKeys) {
        if (!object.contains(key)) {
            errorStr = tr("缺少字段“%1”").arg(key);
            return false;
        }
    }

    // Fields are gathered in a local rule and copied out at the very end, so a refusal at any step
    // leaves the caller's rule as it was.
    HighlightRule read;
    for (const char* key : {"name", "pattern"}) {
        const QJsonValue text = object.value(QLatin1String(key));
        if (!text.isString()) {
            errorStr = tr("字段“%1”应为文本").arg(QLatin1String(key));
            return false;
        }
        (qstrcmp(key, "name") == 0 ? read.name : read.pattern) = text.toString();
    }
    for (const auto& option : matchOptions) {
        const QJsonValue flag = object.value(QLatin1String(option.key));
        if (!flag.isBool()) {
            errorStr = tr("字段“%1”应为真假值").arg(QLatin1String(option.key));
            return false;
        }
        if (flag.toBool())
            read.flags |= option.flag;
    }
    for (const char* key : {"enabled", "quick"}) {
        const QJsonValue flag = object.value(QLatin1String(key));
        if (!flag.isBool()) {
            errorStr = tr("字段“%1”应为真假值").arg(QLatin1String(key));
            return false;
        }
        (qstrcmp(key, "enabled") == 0 ? read.enabled : read.quick) = flag.toBool();
    }

    // The position found becomes the enum value: "line" is at 2 and gives Target(2). The match is
    // exact, including case, and -1 must be refused before the cast.
    const int target = indexOf(targetNames, object.value(QStringLiteral("target")).toString());
    if (!object.value(QStringLiteral("target")).isString() || target < 0) {
        errorStr = tr("字段“%1”应为以下之一：%2").arg(QStringLiteral("target"), choices(targetNames));
        return false;
    }
    read.target = Target(target);
    const int library = indexOf(libraryNames, object.value(QStringLiteral("library")).toString());
    if (!object.value(QStringLiteral("library")).isString() || library < 0) {
        errorStr = tr("字段“%1”应为以下之一：%2").arg(QStringLiteral("library"), choices(libraryNames));
        return false;
    }
    read.library = Library(library);
    const int scope = indexOf(scopeNames, object.value(QStringLiteral("scope")).toString());
    if (!object.value(QStringLiteral("scope")).isString() || scope < 0) {
        errorStr = tr("字段“%1”应为以下之一：%2").arg(QStringLiteral("scope"), choices(scopeNames));
        return false;
    }
    read.scope = Scope(scope);

    const QJsonValue types = object.value(QStringLiteral("types"));
    if (!types.isArray()) {
        errorStr = tr("字段“%1”应为数组").arg(QStringLiteral("types"));
        return false;
    }
    // An empty array passes and means all types. Repeated names are kept, and so is their order,
    // which operator== takes into account.
    for (const QJsonValue& type : types.toArray()) {
        if (!type.isString() || !typeNames.contains(type.toString())) {
            errorStr = tr("字段“%1”只能包含 %2")
                           .arg(QStringLiteral("types"), typeNames.join(QStringLiteral(", ")));
            return false;
        }
        read.types << type.toString();
    }

    for (const char* key : {"foreground", "background"}) {
        const QJsonValue color = object.value(QLatin1String(key));
        const QString text = color.toString();
        // Only the written forms "#rrggbb" and "#aarrggbb"; empty: left as is.
        const bool form = text.isEmpty() ||
                          (text.startsWith(QLatin1Char('#')) && (text.size() == 7 || text.size() == 9) &&
                           QColor::isValidColor(text));
        // The isString test is needed besides the form: a number such as 42 has an empty toString,
        // which would otherwise pass as "no colour".
        if (!color.isString() || !form) {
            errorStr = tr("字段“%1”应为颜色，如 %2，或为空").arg(QLatin1String(key), QStringLiteral("#ff8800"));
            return false;
        }
        (qstrcmp(key, "foreground") == 0 ? read.foreground : read.background) =
            text.isEmpty() ? QColor() : QColor(text);
    }

    if (read.pattern.isEmpty()) {
        errorStr = tr("字段“%1”不能为空").arg(QStringLiteral("pattern"));
        return false;
    }
    // Compiled with the rule's own flags, since they decide how the pattern is read, and used only
    // for its validity and error text.
    const KeywordMatcher matcher(read.pattern, read.flags);
    if (!matcher.isValid()) {
        errorStr = tr("字段“%1”不是有效的正则表达式：%2").arg(QStringLiteral("pattern"), matcher.patternError());
        return false;
    }
    *rule = read;
    return true;
}
