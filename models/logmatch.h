#pragma once

#include <QFlags>
#include <QMetaType>
#include <QString>

// Options of a keyword search or a keyword filter. Other bits are never set.
enum LogMatchFlag {
    LogMatchCaseSensitive = 0x1,
    LogMatchWholeWord = 0x2,
    LogMatchRegExp = 0x4,
};
Q_DECLARE_FLAGS(LogMatchFlags, LogMatchFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(LogMatchFlags)
Q_DECLARE_METATYPE(LogMatchFlags)

// True when the message text contains keyWord under flags. Whole-word mode
// reads the keyword as a pattern fragment between \b and \b, without escaping;
// a pattern that does not compile matches nothing. Compiles the keyword on
// every call: code that tests many texts against one keyword keeps a
// KeywordMatcher instead, which gives the same results.
bool matchKeyword(const QString& text, const QString& keyWord, LogMatchFlags flags);

// Registers LogMatchFlags for queued connections; safe to call repeatedly.
void registerLogMatchTypes();
