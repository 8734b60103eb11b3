/*
 * Carries the list of rules between memory, JSON text, a file and the settings. toJson() and
 * fromJson() do the conversion, handing each rule to HighlightRule; the file and settings methods
 * only wrap them, so both places hold the same text and obey the same checks. Reading fills a
 * local set and assigns it to the caller's at the very end, which the settings reader relies on to
 * return an empty set after a failure.
 */
#include "highlightruleset.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>

#include <cmath>

QByteArray HighlightRuleSet::toJson() const
{
    // An array keeps the order of the rules, which decides which of them wins a row.
    QJsonArray list;
    for (const HighlightRule& rule : rules)
        list.append(rule.toJson());
    QJsonObject object;
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("rules"), list);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool HighlightRuleSet::fromJson(const QByteArray& json, HighlightRuleSet* set, QString& errorStr)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The parser counts bytes from 0, the message from 1.
        errorStr = tr("不是有效的 JSON：%1（第%2个字节）")
                       .arg(parseError.errorString())
                       .arg(parseError.offset + 1);
        return false;
    }
    if (!document.isObject()) {
        errorStr = tr("不是高亮规则：内容不是 JSON 对象");
        return false;
    }
    const QJsonObject object = document.object();
    // The version first: a later version may have other fields.
    const QJsonValue fileVersion = object.value(QStringLiteral("version"));
    if (!object.contains(QStringLiteral("version"))) {
        errorStr = tr("缺少字段“%1”").arg(QStringLiteral("version"));
        return false;
    }
    const double number = fileVersion.toDouble();
    if (!fileVersion.isDouble() || std::floor(number) != number) {
        errorStr = tr("字段“%1”应为整数").arg(QStringLiteral("version"));
        return false;
    }
    if (number != version) {
        errorStr = tr("未知的高亮规则版本：%1").arg(number);
        return false;
    }
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key() != QLatin1String("version") && it.key() != QLatin1String("rules")) {
            errorStr = tr("未知的字段“%1”").arg(it.key());
            return false;
        }
    }
    const QJsonValue list = object.value(QStringLiteral("rules"));
    if (!list.isArray()) {
        errorStr = object.contains(QStringLiteral("rules"))
                       ? tr("字段“%1”应为数组").arg(QStringLiteral("rules"))
                       : tr("缺少字段“%1”").arg(QStringLiteral("rules"));
        return false;
    }
    HighlightRuleSet read;
    const QJsonArray array = list.toArray();
    for (int i = 0; i < array.size(); ++i) {
        HighlightRule rule;
        QString reason;
        if (!HighlightRule::fromJson(array.at(i), &rule, reason)) {
            // Places count from 1: the rule at i == 1 is reported as the second. The reason goes
            // in last, because it may quote a field name from the text, and a "%1" in that would
            // be filled in by a later arg().
            errorStr = tr("第%1条规则：%2").arg(i + 1).arg(reason);
            return false;
        }
        read.rules.append(rule);
    }
    *set = read;
    return true;
}

bool HighlightRuleSet::load(const QString& fileName, HighlightRuleSet* set, QString& errorStr)
{
    QFile file(fileName);
    const QString shown = QDir::toNativeSeparators(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        errorStr = tr("无法读取高亮规则文件“%1”：%2").arg(shown, file.errorString());
        return false;
    }
    // A few hundred rules take some ten kilobytes; anything far larger is none.
    const qint64 limit = 1 << 22;
    // The limit is 4194304 bytes (4 MiB); a file of exactly that size is still read.
    if (file.size() > limit) {
        errorStr = tr("高亮规则文件“%1”无效：%2").arg(shown, tr("文件过大"));
        return false;
    }
    QString reason;
    // The read is capped as well, in case the file has grown since its size was asked.
    if (!fromJson(file.read(limit), set, reason)) {
        errorStr = tr("高亮规则文件“%1”无效：%2").arg(shown, reason);
        return false;
    }
    return true;
}

bool HighlightRuleSet::save(const QString& fileName, QString& errorStr) const
{
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file, and commit() puts it in the target's place. The chain
    // stops at the first failure, so the old file stays unless everything was written; commit()
    // also fails after an earlier write error.
    if (!file.open(QIODevice::WriteOnly) || file.write(toJson()) < 0 || !file.commit()) {
        errorStr = tr("无法写入高亮规则文件“%1”：%2")
                       .arg(QDir::toNativeSeparators(fileName), file.errorString());
        return false;
    }
    return true;
}

HighlightRuleSet HighlightRuleSet::fromSettings(QSettings& settings, QString* errorStr)
{
    HighlightRuleSet set;
    // An absent key reads as an empty text and counts as no rules, not as an error: errorStr is
    // left alone.
    const QString text = settings.value(settingsKey()).toString();
    if (text.isEmpty())
        return set;
    QString reason;
    // fromJson() must stand first: with errorStr tested before it, a caller that passes no
    // errorStr would get no rules at all.
    if (!fromJson(text.toUtf8(), &set, reason) && errorStr)
        *errorStr = reason;
    return set;
}

// An empty set is stored too, as a text with an empty rules array, so it replaces rules kept
// earlier.
void HighlightRuleSet::toSettings(QSettings& settings) const
{
    // Kept as the text of a rule file: one value that reads back whole.
    settings.setValue(settingsKey(), QString::fromUtf8(toJson()));
}
