#pragma once

#include "logmatch.h"

#include <QCoreApplication>
#include <QString>

class QWidget;

// The check that the search and filter dialogs make before they run: a
// keyword read as a regular expression (also in whole-word mode) that does
// not compile would match nothing, which the user could not tell from no hits.
class PatternCheck
{
    Q_DECLARE_TR_FUNCTIONS(PatternCheck)

public:
    // Which field of a dialog the keyword comes from, as the message names it.
    enum class Field { KeyWord, ExcludeWord };

    // The text that tells what is wrong with the keyword and where; empty
    // when it compiles or is not read as an expression.
    static QString problem(const QString& keyWord, LogMatchFlags flags,
                           Field field = Field::KeyWord);
    // Shows the problem in an error box over parent; true when there was one.
    static bool refuse(QWidget* parent, const QString& keyWord, LogMatchFlags flags,
                       Field field = Field::KeyWord);
};
