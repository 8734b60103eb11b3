#include "keywordmatcher.h"

#include <QChar>

#include <array>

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

bool isAscii(const QString& s)
{
    for (const QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Printable ASCII that a pattern reads as itself.
bool isPlainPatternChar(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x20 || u > 0x7e)
        return false;
    return !QByteArrayLiteral("\\^$.[]|()?*+{}").contains(char(u));
}

// Text that every match of the pattern fragment contains: its leading run of
// plain characters, without the last one when a quantifier follows it. Any
// alternation could bypass the run, so a fragment with '|' gives nothing.
QString requiredLiteral(const QString& fragment)
{
    if (fragment.contains(QLatin1Char('|')))
        return QString();
    int run = 0;
    while (run < fragment.size() && isPlainPatternChar(fragment.at(run)))
        ++run;
    if (run < fragment.size() && run > 0) {
        const QChar next = fragment.at(run);
        if (next == QLatin1Char('?') || next == QLatin1Char('*') || next == QLatin1Char('+') ||
            next == QLatin1Char('{'))
            --run;
    }
    return fragment.left(run);
}

}  // namespace

KeywordMatcher::KeywordMatcher(const QString& keyWord, LogMatchFlags flags)
    : word(keyWord), options(flags)
{
    prepare();
}

KeywordMatcher::KeywordMatcher(const KeywordMatcher& other)
    : word(other.word), options(other.options), mode(other.mode), literal(other.literal),
      exact(other.exact), folded(other.folded),
      regex(other.regex.pattern(), other.regex.patternOptions())
{
    std::copy(std::begin(other.skip), std::end(other.skip), std::begin(skip));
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
    const bool caseSensitive = options.testFlag(LogMatchCaseSensitive);
    if (options.testFlag(LogMatchWholeWord) || options.testFlag(LogMatchRegExp)) {
        // The keyword goes into the word boundaries as it is: whole-word mode
        // always reads it as a pattern fragment.
        const QString pattern = options.testFlag(LogMatchWholeWord)
                                    ? QStringLiteral("\\b%1\\b").arg(word)
                                    : word;
        regex = QRegularExpression(pattern, caseSensitive
                                                ? QRegularExpression::NoPatternOption
                                                : QRegularExpression::CaseInsensitiveOption);
        if (!regex.isValid()) {
            mode = Mode::Invalid;
            return;
        }
        mode = Mode::Pattern;
        // The expression ignores case by Unicode case folding; for ASCII text
        // that admits exactly what the folded literal search admits (the
        // Kelvin sign and the long s included), so the search only ever
        // skips texts that the expression would reject.
        prepareLiteral(requiredLiteral(word), caseSensitive);
        return;
    }
    if (word.isEmpty()) {
        mode = Mode::Everything;
    } else if (caseSensitive || isAscii(word)) {
        mode = Mode::Literal;
        prepareLiteral(word, caseSensitive);
    } else {
        mode = Mode::UnicodeFolded;
    }
}

void KeywordMatcher::prepareLiteral(const QString& text, bool caseSensitive)
{
    if (text.isEmpty()) {
        literal = Literal::None;
    } else if (caseSensitive) {
        literal = Literal::Exact;
        exact = QStringMatcher(text, Qt::CaseSensitive);
    } else {
        Q_ASSERT(isAscii(text));
        literal = Literal::AsciiFolded;
        const auto& table = asciiFoldTable();
        const int m = text.size();
        folded.resize(m);
        for (int i = 0; i < m; ++i)
            folded[i] = table[text.at(i).unicode()];
        std::fill(std::begin(skip), std::end(skip), m);
        for (int i = 0; i < m - 1; ++i)
            skip[folded.at(i)] = m - 1 - i;
    }
}

bool KeywordMatcher::findLiteral(const QString& text) const
{
    switch (literal) {
    case Literal::None:
        return true;
    case Literal::Exact:
        return exact.indexIn(text) >= 0;
    case Literal::AsciiFolded:
        return findAsciiFolded(text);
    }
    return true;
}

bool KeywordMatcher::findAsciiFolded(const QString& text) const
{
    const auto& table = asciiFoldTable();
    const ushort* s = reinterpret_cast<const ushort*>(text.constData());
    const int n = text.size();
    const int m = folded.size();
    const ushort* k = folded.constData();
    if (m == 1) {
        for (int i = 0; i < n; ++i) {
            if (table[s[i]] == k[0])
                return true;
        }
        return false;
    }
    // Horspool over the folded text: only code units that fold into the
    // keyword's alphabet can stop a shift short.
    const ushort last = k[m - 1];
    int pos = 0;
    while (pos <= n - m) {
        const uchar c = table[s[pos + m - 1]];
        if (c == last) {
            int j = m - 2;
            while (j >= 0 && table[s[pos + j]] == k[j])
                --j;
            if (j < 0)
                return true;
        }
        pos += c == noAsciiFold ? m : skip[c];
    }
    return false;
}

bool KeywordMatcher::matches(const QString& text) const
{
    switch (mode) {
    case Mode::Everything:
        return true;
    case Mode::Literal:
        return findLiteral(text);
    case Mode::UnicodeFolded:
        return text.contains(word, Qt::CaseInsensitive);
    case Mode::Pattern:
        return findLiteral(text) && regex.match(text).hasMatch();
    case Mode::Invalid:
        return false;
    }
    return false;
}
