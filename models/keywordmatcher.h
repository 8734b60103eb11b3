#pragma once

#include "logmatch.h"

#include <QRegularExpression>
#include <QString>
#include <QStringMatcher>
#include <QVector>

// One keyword with its options, prepared once for testing many texts:
// matches(text) gives exactly matchKeyword(text, keyWord, flags).
//
// A QRegularExpression serialises every match on an internal lock that all
// its shallow copies share, so a copy of a KeywordMatcher builds its own
// expression: give each thread its own copy (copying is cheap; the copy
// compiles on first use). One instance must not be used by two threads at once.
class KeywordMatcher
{
public:
    KeywordMatcher(const QString& keyWord = QString(), LogMatchFlags flags = {});
    KeywordMatcher(const KeywordMatcher& other);
    KeywordMatcher& operator=(const KeywordMatcher& other);
    KeywordMatcher(KeywordMatcher&& other) noexcept = default;
    KeywordMatcher& operator=(KeywordMatcher&& other) noexcept = default;
    ~KeywordMatcher() = default;

    bool matches(const QString& text) const;

    QString keyWord() const { return word; }
    LogMatchFlags flags() const { return options; }
    // False for a whole-word or regular-expression keyword that does not compile.
    bool isValid() const { return mode != Mode::Invalid; }

private:
    enum class Mode {
        Everything,     // empty plain keyword
        Literal,        // plain keyword found by the literal search alone
        UnicodeFolded,  // plain keyword beyond ASCII, case folded by the toolkit
        Pattern,        // regular expression (also whole word)
        Invalid,        // pattern that does not compile: matches nothing
    };
    // How the literal text is searched: a plain keyword, or text that every
    // match of a pattern must contain, which spares most texts the expression.
    enum class Literal {
        None,
        Exact,        // code unit by code unit
        AsciiFolded,  // ASCII text, case folded
    };

    void prepare();
    void prepareLiteral(const QString& text, bool caseSensitive);
    bool findLiteral(const QString& text) const;
    bool findAsciiFolded(const QString& text) const;

    QString word;
    LogMatchFlags options;
    Mode mode = Mode::Everything;
    Literal literal = Literal::None;
    QStringMatcher exact;
    // Case-folded ASCII literal and its skip table (by the folded character).
    QVector<ushort> folded;
    int skip[128] = {};
    QRegularExpression regex;
};
