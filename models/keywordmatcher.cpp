#include "keywordmatcher.h"

#include <QChar>

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

namespace {

const uchar noAsciiFold = 0xff;

// For every UTF-16 code unit, its case fold if that is an ASCII character,
// else noAsciiFold. A few letters outside ASCII fold into it (the Kelvin sign
// to 'k', the long s to 's'), so a plain ASCII test would miss them. Surrogates
// never fold to ASCII, whether alone or in a pair.
const std::array<uchar, 0x10000>& asciiFoldTable()
{
    static const std::array<uchar, 0x10000> table = [] {
        std::array<uchar, 0x10000> t;
        for (uint c = 0; c < 0x10000; ++c) {
            const uint f = QChar::isSurrogate(c) ? c : QChar::toCaseFolded(c);
            t[c] = f < 0x80 ? uchar(f) : noAsciiFold;
        }
        return t;
    }();
    return table;
}

// For every UTF-16 code unit, whether no other character shares its case
// fold: then ignoring case finds exactly what an exact search finds (true of
// Chinese, Japanese and Korean script, which make up most non-ASCII keywords).
// Characters beyond the basic plane fold among themselves, so they never
// share a fold with a code unit here.
const std::vector<bool>& foldsAloneTable()
{
    static const std::vector<bool> table = [] {
        std::vector<ushort> foldCount(0x10000, 0);
        for (uint c = 0; c < 0x10000; ++c) {
            const uint f = QChar::toCaseFolded(c);
            if (!QChar::isSurrogate(c) && f < 0x10000)
                ++foldCount[f];
        }
        std::vector<bool> alone(0x10000, false);
        for (uint c = 0; c < 0x10000; ++c) {
            if (!QChar::isSurrogate(c) && QChar::toCaseFolded(c) == c)
                alone[c] = foldCount[c] == 1;
        }
        return alone;
    }();
    return table;
}

// For every ASCII character, the code units whose case fold it is (the
// character itself, its other case, and the odd letter outside ASCII).
const std::array<QVector<ushort>, 128>& unitsFoldingTo()
{
    static const std::array<QVector<ushort>, 128> units = [] {
        std::array<QVector<ushort>, 128> u;
        const auto& table = asciiFoldTable();
        for (uint c = 0; c < 0x10000; ++c) {
            if (table[c] != noAsciiFold)
                u[table[c]].append(ushort(c));
        }
        return u;
    }();
    return units;
}

// Fills units with the code units folding to c; the count, or 0 if too many.
int foldingUnits(ushort c, ushort* units)
{
    const QVector<ushort>& all = unitsFoldingTo()[c];
    if (all.isEmpty() || all.size() > 4)
        return 0;
    for (int i = 0; i < 4; ++i)
        units[i] = all.at(qMin(i, all.size() - 1));
    return all.size();
}

bool foldsAlone(const QString& s)
{
    const auto& table = foldsAloneTable();
    for (const QChar c : s) {
        if (!table[c.unicode()])
            return false;
    }
    return true;
}

bool isAscii(const QString& s)
{
    for (const QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Reads a pattern's top level as a sequence of items and keeps the runs of
// literal characters between the other items: every match contains them in
// this order. Only what is certainly literal counts; whatever could change
// how the rest reads (an alternation, option settings, quoting, verbs,
// escapes with arguments) gives no runs at all, which leaves the decision to
// the expression alone.
class RequiredLiterals
{
public:
    RequiredLiterals(const QString& pattern, bool caseSensitive)
        : p(pattern), caseSensitive(caseSensitive)
    {
    }

    QStringList runs()
    {
        // Quoting and control escapes would take characters that the rest
        // of the reading sees as structure; verbs may change how it all reads.
        if (p.contains(QLatin1String("\\Q")) || p.contains(QLatin1String("\\c")) ||
            p.contains(QLatin1String("(*")))
            return QStringList();
        while (i < p.size()) {
            if (!item())
                return QStringList();
        }
        endRun();
        return found;
    }

private:
    // A literal character of the run, as the pattern has it.
    bool isLiteralChar(QChar c) const
    {
        const ushort u = c.unicode();
        if (u < 0x80)
            return u >= 0x20 && u < 0x7f && !QByteArrayLiteral("\\^$.[]|()?*+{}#").contains(char(u));
        // Ignoring case, characters outside ASCII fold by rules of their
        // own; surrogates stand for half a character.
        return caseSensitive && !c.isSurrogate();
    }

    void endRun()
    {
        if (!run.isEmpty())
            found.append(run);
        run.clear();
    }

    // A quantifier at i (with its lazy or possessive mark): skipped; the item
    // before it may occur any number of times, so it leaves the run.
    bool quantifier(bool afterLiteral)
    {
        const int start = i;
        const QChar c = p.at(i);
        if (c == QLatin1Char('?') || c == QLatin1Char('*') || c == QLatin1Char('+')) {
            ++i;
        } else if (c == QLatin1Char('{')) {
            // Anything of digits, commas and blanks in braces may count as
            // one; taking it so only drops a literal.
            int j = i + 1;
            while (j < p.size() && (p.at(j).isDigit() || p.at(j) == QLatin1Char(',') ||
                                    p.at(j) == QLatin1Char(' ')))
                ++j;
            if (j == i + 1 || j >= p.size() || p.at(j) != QLatin1Char('}'))
                return false;
            i = j + 1;
        } else {
            return false;
        }
        if (i < p.size() && (p.at(i) == QLatin1Char('?') || p.at(i) == QLatin1Char('+')))
            ++i;
        if (afterLiteral && !run.isEmpty())
            run.chop(1);
        endRun();
        return i > start;
    }

    void skipQuantifier()
    {
        if (i < p.size())
            quantifier(false);
    }

    // A character class from its '[' to its ']'; false if it does not end.
    bool skipClass()
    {
        ++i;
        if (i < p.size() && p.at(i) == QLatin1Char('^'))
            ++i;
        if (i < p.size() && p.at(i) == QLatin1Char(']'))
            ++i;
        while (i < p.size()) {
            const QChar c = p.at(i);
            if (c == QLatin1Char('\\')) {
                i += 2;
            } else if (c == QLatin1Char('[') && i + 1 < p.size() &&
                       (p.at(i + 1) == QLatin1Char(':') || p.at(i + 1) == QLatin1Char('.') ||
                        p.at(i + 1) == QLatin1Char('='))) {
                const int close = p.indexOf(QStringLiteral("%1]").arg(p.at(i + 1)), i + 2);
                if (close < 0)
                    return false;
                i = close + 2;
            } else if (c == QLatin1Char(']')) {
                ++i;
                return true;
            } else {
                ++i;
            }
        }
        return false;
    }

    // A group from its '(' to its ')', whatever it holds.
    bool skipGroup()
    {
        int depth = 0;
        while (i < p.size()) {
            const QChar c = p.at(i);
            if (c == QLatin1Char('\\')) {
                if (i + 1 < p.size() && p.at(i + 1) == QLatin1Char('Q'))
                    return false;
                i += 2;
            } else if (c == QLatin1Char('[')) {
                if (!skipClass())
                    return false;
            } else {
                if (c == QLatin1Char('('))
                    ++depth;
                else if (c == QLatin1Char(')') && --depth == 0) {
                    ++i;
                    return true;
                }
                ++i;
            }
        }
        return false;
    }

    bool item()
    {
        const QChar c = p.at(i);
        const ushort u = c.unicode();
        if (u == '|')
            return false;
        if (u == '(') {
            // Groups are passed over whole; at the top level, only kinds of
            // group that change nothing outside themselves.
            if (i + 1 < p.size() && p.at(i + 1) == QLatin1Char('*'))
                return false;
            if (i + 1 < p.size() && p.at(i + 1) == QLatin1Char('?')) {
                const QString kind = p.mid(i + 2, 2);
                const bool plain = kind.startsWith(QLatin1Char(':')) ||
                                   kind.startsWith(QLatin1Char('=')) ||
                                   kind.startsWith(QLatin1Char('!')) ||
                                   kind.startsWith(QLatin1Char('>')) || kind == QLatin1String("<=") ||
                                   kind == QLatin1String("<!");
                if (!plain)
                    return false;
            }
            endRun();
            if (!skipGroup())
                return false;
            skipQuantifier();
            return true;
        }
        if (u == '[') {
            endRun();
            if (!skipClass())
                return false;
            skipQuantifier();
            return true;
        }
        if (u == '?' || u == '*' || u == '+' || u == '{') {
            if (quantifier(true))
                return true;
            // A brace that opens no quantifier stands for itself; it ends the run.
            endRun();
            ++i;
            return true;
        }
        if (u == '\\') {
            if (i + 1 >= p.size())
                return false;
            const QChar e = p.at(i + 1);
            const ushort eu = e.unicode();
            if (eu < 0x80 && !e.isLetterOrNumber()) {
                // An escaped punctuation character stands for itself.
                i += 2;
                if (eu >= 0x20 && eu < 0x7f) {
                    run += e;
                    if (i < p.size())
                        quantifierAfterLiteral();
                } else {
                    endRun();
                }
                return true;
            }
            // Escapes without arguments match something other than a fixed
            // text, or nothing; any other escape ends the analysis.
            if (!QByteArrayLiteral("dDwWsSbBAzZGhHvVRXKntrfea").contains(char(eu)) || eu >= 0x80)
                return false;
            endRun();
            i += 2;
            skipQuantifier();
            return true;
        }
        if (isLiteralChar(c)) {
            run += c;
            ++i;
            if (i < p.size())
                quantifierAfterLiteral();
            return true;
        }
        // '.', '^', '$', '#', ')', a control character, or a character that
        // a case-blind match reads by rules of its own.
        endRun();
        ++i;
        skipQuantifier();
        return true;
    }

    void quantifierAfterLiteral()
    {
        const QChar next = p.at(i);
        if (next == QLatin1Char('?') || next == QLatin1Char('*') || next == QLatin1Char('+') ||
            next == QLatin1Char('{'))
            quantifier(true);
    }

    const QString& p;
    const bool caseSensitive;
    int i = 0;
    QString run;
    QStringList found;
};

}  // namespace

KeywordMatcher::KeywordMatcher(const QString& keyWord, LogMatchFlags flags)
    : word(keyWord), options(flags)
{
    prepare();
}

KeywordMatcher::KeywordMatcher(const QString& keyWord, LogMatchFlags flags, int stepLimit)
    : word(keyWord), options(flags), steps(std::max(0, stepLimit))
{
    prepare();
}

KeywordMatcher::KeywordMatcher(const KeywordMatcher& other)
    : word(other.word), options(other.options), steps(other.steps), mode(other.mode),
      literals(other.literals),
      regex(other.regex.pattern(), other.regex.patternOptions())
{
}

KeywordMatcher& KeywordMatcher::operator=(const KeywordMatcher& other)
{
    if (this != &other) {
        KeywordMatcher copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void KeywordMatcher::prepare()
{
    literals.clear();
    const bool caseSensitive = options.testFlag(LogMatchCaseSensitive);
    if (options.testFlag(LogMatchWholeWord) || options.testFlag(LogMatchRegExp)) {
        // The keyword goes into the word boundaries as it is: whole-word mode
        // always reads it as a pattern fragment.
        const QString pattern = options.testFlag(LogMatchWholeWord)
                                    ? QStringLiteral("\\b%1\\b").arg(word)
                                    : word;
        // The engine takes a lower match limit from the pattern's start.
        const QString limit =
            steps > 0 ? QStringLiteral("(*LIMIT_MATCH=%1)").arg(steps) : QString();
        regex = QRegularExpression(limit + pattern, caseSensitive
                                                ? QRegularExpression::NoPatternOption
                                                : QRegularExpression::CaseInsensitiveOption);
        if (!regex.isValid()) {
            mode = Mode::Invalid;
            return;
        }
        mode = Mode::Pattern;
        // Ignoring case, the expression takes an ASCII character exactly where
        // the folded literal search does (the Kelvin sign and the long s
        // included), so the search skips only texts the expression rejects.
        for (const QString& run : RequiredLiterals(pattern, caseSensitive).runs())
            addLiteral(run, caseSensitive);
        return;
    }
    if (word.isEmpty()) {
        mode = Mode::Everything;
    } else if (caseSensitive || isAscii(word)) {
        mode = Mode::Literal;
        addLiteral(word, caseSensitive);
    } else if (foldsAlone(word)) {
        mode = Mode::Literal;
        addLiteral(word, true);
    } else {
        mode = Mode::UnicodeFolded;
    }
}

QString KeywordMatcher::patternError() const
{
    return mode == Mode::Invalid ? regex.errorString() : QString();
}

int KeywordMatcher::patternErrorOffset() const
{
    if (mode != Mode::Invalid)
        return -1;
    // Whole-word mode put \b in front of the keyword, a step limit its setting.
    const int limitLength =
        steps > 0 ? QStringLiteral("(*LIMIT_MATCH=%1)").arg(steps).size() : 0;
    const int shift = limitLength + (options.testFlag(LogMatchWholeWord) ? 2 : 0);
    return std::max(0, std::min(int(word.size()), regex.patternErrorOffset() - shift));
}

void KeywordMatcher::addLiteral(const QString& text, bool caseSensitive)
{
    if (text.isEmpty())
        return;
    Literal literal;
    if (caseSensitive) {
        literal.exact = QStringMatcher(text, Qt::CaseSensitive);
        literal.text.resize(text.size());
        for (int i = 0; i < text.size(); ++i)
            literal.text[i] = text.at(i).unicode();
        std::fill(std::begin(literal.firstUnits), std::end(literal.firstUnits), literal.text.first());
        std::fill(std::begin(literal.lastUnits), std::end(literal.lastUnits), literal.text.last());
        literal.firstCount = literal.lastCount = 1;
    } else {
        Q_ASSERT(isAscii(text));
        literal.folded = true;
        const auto& table = asciiFoldTable();
        const int m = text.size();
        literal.text.resize(m);
        for (int i = 0; i < m; ++i)
            literal.text[i] = table[text.at(i).unicode()];
        std::fill(std::begin(literal.skip), std::end(literal.skip), m);
        for (int i = 0; i < m - 1; ++i)
            literal.skip[literal.text.at(i)] = m - 1 - i;
        literal.firstCount = foldingUnits(literal.text.first(), literal.firstUnits);
        literal.lastCount = foldingUnits(literal.text.last(), literal.lastUnits);
        if (literal.firstCount == 0 || literal.lastCount == 0)
            literal.firstCount = literal.lastCount = 0;
    }
    literals.append(literal);
}

QStringList KeywordMatcher::requiredTexts() const
{
    QStringList texts;
    if (mode != Mode::Pattern)
        return texts;
    for (const Literal& literal : literals) {
        if (!literal.folded) {
            texts.append(literal.exact.pattern());
            continue;
        }
        QString text;
        for (const ushort c : literal.text)
            text += QChar(c);
        texts.append(text);
    }
    return texts;
}

bool KeywordMatcher::findLiterals(const QString& text) const
{
    int from = 0;
    for (const Literal& literal : literals) {
        const int at = literal.find(text, from);
        if (at < 0)
            return false;
        from = at + literal.size();
    }
    return true;
}

int KeywordMatcher::Literal::find(const QString& subject, int from) const
{
    const auto& table = asciiFoldTable();
    const ushort* s = reinterpret_cast<const ushort*>(subject.constData());
    const int n = subject.size();
    const int m = text.size();
    const ushort* k = text.constData();
    // Whether the text stands at pos, its first and last character known to.
    const auto inner = [&](int pos) {
        int j = 1;
        if (folded) {
            while (j < m - 1 && table[s[pos + j]] == k[j])
                ++j;
        } else {
            while (j < m - 1 && s[pos + j] == k[j])
                ++j;
        }
        return j >= m - 1;
    };
#ifdef __SSE2__
    if (firstCount > 0) {
        // Eight positions at a time: those whose first and last code units
        // are (or fold to) the text's first and last character; the rest is
        // compared at the few positions that pass.
        const __m128i f0 = _mm_set1_epi16(short(firstUnits[0]));
        const __m128i f1 = _mm_set1_epi16(short(firstUnits[1]));
        const __m128i f2 = _mm_set1_epi16(short(firstUnits[2]));
        const __m128i f3 = _mm_set1_epi16(short(firstUnits[3]));
        const __m128i l0 = _mm_set1_epi16(short(lastUnits[0]));
        const __m128i l1 = _mm_set1_epi16(short(lastUnits[1]));
        const __m128i l2 = _mm_set1_epi16(short(lastUnits[2]));
        const __m128i l3 = _mm_set1_epi16(short(lastUnits[3]));
        int i = from;
        for (; i + 7 <= n - m; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
            const __m128i firstHit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(a, f0), _mm_cmpeq_epi16(a, f1)),
                             _mm_or_si128(_mm_cmpeq_epi16(a, f2), _mm_cmpeq_epi16(a, f3)));
            const __m128i lastHit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(b, l0), _mm_cmpeq_epi16(b, l1)),
                             _mm_or_si128(_mm_cmpeq_epi16(b, l2), _mm_cmpeq_epi16(b, l3)));
            uint mask = uint(_mm_movemask_epi8(_mm_and_si128(firstHit, lastHit)));
            while (mask != 0) {
                const int bit = __builtin_ctz(mask);
                const int pos = i + bit / 2;
                if (inner(pos))
                    return pos;
                mask &= ~(3u << bit);
            }
        }
        from = i;
    }
#endif
    if (!folded)
        return exact.indexIn(subject, from);
    if (m == 1) {
        for (int i = from; i < n; ++i) {
            if (table[s[i]] == k[0])
                return i;
        }
        return -1;
    }
    // Horspool over the folded text: only code units that fold into the
    // keyword's alphabet can stop a shift short.
    const ushort last = k[m - 1];
    int pos = from;
    while (pos <= n - m) {
        const uchar c = table[s[pos + m - 1]];
        if (c == last) {
            int j = m - 2;
            while (j >= 0 && table[s[pos + j]] == k[j])
                --j;
            if (j < 0)
                return pos;
        }
        pos += c == noAsciiFold ? m : skip[c];
    }
    return -1;
}

bool KeywordMatcher::matches(const QString& text) const
{
    switch (mode) {
    case Mode::Everything:
        return true;
    case Mode::Literal:
        return findLiterals(text);
    case Mode::UnicodeFolded:
        return text.contains(word, Qt::CaseInsensitive);
    case Mode::Pattern:
        return findLiterals(text) && regex.match(text).hasMatch();
    case Mode::Invalid:
        return false;
    }
    return false;
}

KeywordMatcher::Outcome KeywordMatcher::find(const QString& text) const
{
    if (mode != Mode::Pattern)
        return matches(text) ? Outcome::Match : Outcome::NoMatch;
    if (!findLiterals(text))
        return Outcome::NoMatch;
    // A match that failed on a valid expression is one the engine gave up on.
    const QRegularExpressionMatch match = regex.match(text);
    if (!match.isValid())
        return Outcome::GaveUp;
    return match.hasMatch() ? Outcome::Match : Outcome::NoMatch;
}

KeywordMatcher::Outcome KeywordMatcher::findAll(const QString& text, QVector<Span>* spans) const
{
    switch (mode) {
    case Mode::Everything:
    case Mode::Invalid:
        return mode == Mode::Everything ? Outcome::Match : Outcome::NoMatch;
    case Mode::Literal: {
        const Literal& literal = literals.first();
        int from = 0;
        bool found = false;
        for (int at; (at = literal.find(text, from)) >= 0; from = at + literal.size()) {
            spans->append({at, literal.size()});
            found = true;
        }
        return found ? Outcome::Match : Outcome::NoMatch;
    }
    case Mode::UnicodeFolded: {
        // The toolkit folds code unit by code unit: a match is as long as the keyword.
        int from = 0;
        bool found = false;
        for (int at; (at = text.indexOf(word, from, Qt::CaseInsensitive)) >= 0;
             from = at + word.size()) {
            spans->append({at, int(word.size())});
            found = true;
        }
        return found ? Outcome::Match : Outcome::NoMatch;
    }
    case Mode::Pattern: {
        if (!findLiterals(text))
            return Outcome::NoMatch;
        // Match by match rather than with the global iterator, which ends
        // quietly where the engine gives up. After a match of no characters
        // the search goes on one code unit later.
        bool found = false;
        int from = 0;
        while (from <= text.size()) {
            const QRegularExpressionMatch match = regex.match(text, from);
            if (!match.isValid())
                return Outcome::GaveUp;
            if (!match.hasMatch())
                break;
            found = true;
            const int start = match.capturedStart();
            const int length = match.capturedLength();
            if (length > 0)
                spans->append({start, length});
            from = start + std::max(length, 1);
        }
        return found ? Outcome::Match : Outcome::NoMatch;
    }
    }
    return Outcome::NoMatch;
}
