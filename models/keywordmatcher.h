#pragma once

#include "logmatch.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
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
    // What a bounded search found: the expression engine may give up on a
    // text before it has decided (see the step limit).
    enum class Outcome { NoMatch, Match, GaveUp };
    // Where one match stands in the text searched, in UTF-16 code units.
    struct Span
    {
        int start = 0;
        int length = 0;
        bool operator==(const Span& other) const
        {
            return start == other.start && length == other.length;
        }
    };

    KeywordMatcher(const QString& keyWord = QString(), LogMatchFlags flags = {});
    // stepLimit > 0: an expression gives up on a text once it has taken that
    // many backtracking steps (the engine's match limit), so that an
    // expression that backtracks without end costs a bounded time per text.
    // Giving up reads as no match in matches(); find() and findAll() tell it.
    KeywordMatcher(const QString& keyWord, LogMatchFlags flags, int stepLimit);
    KeywordMatcher(const KeywordMatcher& other);
    KeywordMatcher& operator=(const KeywordMatcher& other);
    KeywordMatcher(KeywordMatcher&& other) = default;
    KeywordMatcher& operator=(KeywordMatcher&& other) = default;
    ~KeywordMatcher() = default;

    bool matches(const QString& text) const;
    // matches() that tells a text the expression gave up on.
    Outcome find(const QString& text) const;
    // Every match in the text, left to right and not overlapping; matches of
    // no characters are left out. A plain keyword is found as matches() finds
    // it (an empty one stands nowhere). On GaveUp the spans found before stay.
    Outcome findAll(const QString& text, QVector<Span>* spans) const;

    QString keyWord() const { return word; }
    LogMatchFlags flags() const { return options; }
    // False for a whole-word or regular-expression keyword that does not compile.
    bool isValid() const { return mode != Mode::Invalid; }
    // Why such a keyword does not compile, as the expression engine says it,
    // and where: an offset into the keyword itself (0 to its length). Empty
    // and -1 for a keyword that compiles.
    QString patternError() const;
    int patternErrorOffset() const;
    // The texts searched before the expression runs (case folded when case
    // is ignored): every match contains them in this order.
    QStringList requiredTexts() const;

private:
    enum class Mode {
        Everything,     // empty plain keyword
        Literal,        // plain keyword found by the literal search alone
        UnicodeFolded,  // any other plain keyword, case folded by the toolkit
        Pattern,        // regular expression (also whole word)
        Invalid,        // pattern that does not compile: matches nothing
    };
    // Text searched code unit by code unit, or ASCII text case folded.
    struct Literal
    {
        bool folded = false;
        QStringMatcher exact;
        // The text (case folded ASCII when folded), and the skip table of the
        // folded search (by the folded character).
        QVector<ushort> text;
        int skip[128] = {};
        // The code units that fold to the text's first and last character,
        // which a vectorised scan looks for eight at a time (none: no scan).
        ushort firstUnits[4] = {};
        ushort lastUnits[4] = {};
        int firstCount = 0;
        int lastCount = 0;
        int size() const { return text.size(); }
        // First position at or after `from` where the literal stands, or -1.
        int find(const QString& subject, int from) const;
    };

    void prepare();
    void addLiteral(const QString& text, bool caseSensitive);
    // Whether every literal stands in the text, each behind the one before.
    bool findLiterals(const QString& text) const;

    QString word;
    LogMatchFlags options;
    int steps = 0;
    Mode mode = Mode::Everything;
    // A plain keyword, or the texts that every match of a pattern contains
    // in this order, which spares most texts the expression.
    QVector<Literal> literals;
    QRegularExpression regex;
};
