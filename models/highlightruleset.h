#pragma once

#include "highlightrule.h"

#include <QCoreApplication>
#include <QVector>

class QSettings;

// The user's highlighters in their order: the first enabled rule that
// colours the row wins it. Kept in the settings and shared as a small JSON
// file; reading is all or nothing, as for filter presets: a file of another
// version or with a bad field in any rule is refused whole, with the reason.
class HighlightRuleSet
{
    Q_DECLARE_TR_FUNCTIONS(HighlightRuleSet)

public:
    static constexpr int version = 1;
    // The settings key that holds the rules, as the text of a rule file.
    static QString settingsKey() { return QStringLiteral("HighlightRules"); }

    QVector<HighlightRule> rules;

    bool operator==(const HighlightRuleSet& other) const { return rules == other.rules; }
    bool operator!=(const HighlightRuleSet& other) const { return rules != other.rules; }

    QByteArray toJson() const;
    // On false set is untouched and errorStr says why the text was refused
    // (naming the rule by its place in the list).
    static bool fromJson(const QByteArray& json, HighlightRuleSet* set, QString& errorStr);

    // Reads a rule file; on false errorStr names the file and the reason.
    static bool load(const QString& fileName, HighlightRuleSet* set, QString& errorStr);
    // Writes the rules into the file whole (or not at all).
    bool save(const QString& fileName, QString& errorStr) const;

    // The rules kept in the settings; none when there are none or they do
    // not read (errorStr, when given, says why).
    static HighlightRuleSet fromSettings(QSettings& settings, QString* errorStr = nullptr);
    void toSettings(QSettings& settings) const;
};
