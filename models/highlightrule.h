#pragma once

#include "logmatch.h"
#include "logmessage.h"

#include <QColor>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

class QJsonObject;
class QJsonValue;

// One of the user's own highlighters: records whose chosen text holds the
// pattern get its colours, the whole row or only the matched text.
class HighlightRule
{
    Q_DECLARE_TR_FUNCTIONS(HighlightRule)

public:
    // The text of a record the pattern is looked for in.
    enum class Target {
        Message,
        SourceFile,
        Line,  // the record in the libraries' line form, without its line end
    };
    // The records of which library the rule looks at.
    enum class Library { Any, Camera, Board };
    // What the rule colours.
    enum class Scope {
        Row,    // every cell of the row
        Match,  // the matched text in the message cell
    };

    QString name;
    QString pattern;
    LogMatchFlags flags;
    Target target = Target::Message;
    Library library = Library::Any;
    // The type names ("info", "warning", "error") the rule looks at; empty: all.
    QStringList types;
    // Either may be invalid: that colour is left as it is.
    QColor foreground;
    QColor background;
    Scope scope = Scope::Row;
    bool enabled = true;
    // Added by the quick highlight of a selected text; those go together.
    bool quick = false;

    bool operator==(const HighlightRule& other) const;
    bool operator!=(const HighlightRule& other) const { return !(*this == other); }

    // Whether the rule's library and type limits let the record through.
    bool admits(const LogMessage& record) const;
    // The record in the line form without its line end (Target::Line); the
    // message stands at its end.
    static QString lineText(const LogMessage& record);

    QJsonObject toJson() const;
    // On false rule is untouched and errorStr says which field is wrong.
    // A pattern that does not compile, or an empty one, is refused.
    static bool fromJson(const QJsonValue& value, HighlightRule* rule, QString& errorStr);

    // The names used in the settings and in rule files.
    static QString targetName(Target target);
    static QString libraryName(Library library);
    static QString scopeName(Scope scope);
};
