/*
 * Runs one-off keyword matches and registers their flags type.
 */
#include "logmatch.h"

#include "keywordmatcher.h"

bool matchKeyword(const QString& text, const QString& keyWord, LogMatchFlags flags)
{
    return KeywordMatcher(keyWord, flags).matches(text);
}

void registerLogMatchTypes()
{
    // Queued connections look the type up by this name.
    qRegisterMetaType<LogMatchFlags>("LogMatchFlags");
}
