/*
 * Checks how a keyword is found in a log message, under the flags for case, whole words and
 * regular expressions. The same question goes to a KeywordMatcher and, depending on the test, to
 * the free function matchKeyword, to a slow reference or to Qt's own search, and the answers must
 * agree. Hand-written rows fix the rules, seeded random texts and patterns look for disagreements,
 * and sweeps over the basic plane cover case folding. The random tests draw on one list of text
 * pieces and count their hits, so that a run in which nearly everything or nearly nothing matches
 * fails. A test builds its own matchers, so the tests need no order among themselves.
 */
#include "keywordmatcher.h"
#include "logmatch.h"
#include "referenceforms.h"

#include <QRandomGenerator>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

namespace {

// Pieces that messages and keywords are made of: words in mixed case, digits,
// pattern metacharacters, Chinese, letters whose case folding is unusual
// (Kelvin sign, long s, sharp s, final sigma, dotted and dotless i), line
// breaks, a character outside the basic plane and a lone surrogate.
const QStringList& pieces()
{
    // Built on the first call and shared by later ones. The single space stands in the list twice
    // and is therefore drawn twice as often as another piece. The lone surrogate is made from a
    // QChar because UTF-8 has no encoding for it.
    static const QStringList list = {
        QStringLiteral("open"), QStringLiteral("Open"), QStringLiteral("OPEN"),
        QStringLiteral("camera"), QStringLiteral("Cam"), QStringLiteral("fail"),
        QStringLiteral("FAILED"), QStringLiteral("error"), QStringLiteral("k"), QStringLiteral("S"),
        QStringLiteral("_"), QStringLiteral("1"), QStringLiteral("42"), QStringLiteral(" "),
        QStringLiteral(" "), QStringLiteral("-"), QStringLiteral("."), QStringLiteral("*"),
        QStringLiteral("("), QStringLiteral(")"), QStringLiteral("["), QStringLiteral("]"),
        QStringLiteral("|"), QStringLiteral("\\"), QStringLiteral("^"), QStringLiteral("$"),
        QStringLiteral("?"), QStringLiteral("+"), QStringLiteral("{"), QStringLiteral("}"),
        QString::fromUtf8("打开"), QString::fromUtf8("失败"), QString::fromUtf8("采集"),
        QString::fromUtf8("\u212A"), QString::fromUtf8("\u017F"), QString::fromUtf8("ß"),
        QString::fromUtf8("\u1E9E"), QString::fromUtf8("Σ"), QString::fromUtf8("σ"),
        QString::fromUtf8("ς"), QString::fromUtf8("İ"), QString::fromUtf8("ı"),
        QString::fromUtf8("é"), QString::fromUtf8("É"), QStringLiteral("\n"), QStringLiteral("\t"),
        QString::fromUtf8("\U00010400"), QString::fromUtf8("\U00010428"), QString(QChar(0xD801)),
    };
    return list;
}

// Both bounds are inclusive: bounded() excludes its upper end, hence the + 1. With 0 and 14 the
// text has 0 to 14 pieces, so it can be empty, and it can have far more than 14 characters because
// a piece may be a whole word.
QString randomText(QRandomGenerator& rng, int minPieces, int maxPieces)
{
    QString text;
    // The count is drawn once, in the initialiser. Drawn in the condition, it would change from
    // step to step and favour short texts.
    for (int i = 0, n = rng.bounded(minPieces, maxPieces + 1); i < n; ++i)
        text += pieces().at(rng.bounded(pieces().size()));
    return text;
}

// A piece of an existing text with some letters in the other case, so that
// many keywords are found at least somewhere.
QString keywordFrom(QRandomGenerator& rng, const QString& text)
{
    // An empty text has no position to start from. It is handed back as an empty keyword, which is
    // a valid case for the callers.
    if (text.isEmpty())
        return text;
    const int from = rng.bounded(text.size());
    // The start lies inside the text, so at least one code unit is taken; mid() cuts what would
    // run past the end. From position 3 of a text of 5, a request for 8 gives 2. The cut goes by
    // code units and may split a surrogate pair.
    QString word = text.mid(from, 1 + rng.bounded(8));
    for (QChar& c : word) {
        // About one code unit in three changes case. QChar converts single code units, so a letter
        // whose other case needs two, such as sharp s, stays as it is.
        if (rng.bounded(3) == 0)
            c = c.isUpper() ? c.toLower() : c.toUpper();
    }
    return word;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data isn't a test: it fills the table for the slot of the same name without the ending, which
// then runs once per row.
class TestLogMatch : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void agreesWithReference();
    void asciiFoldingMatchesToolkit();
    void caselessScriptsMatchToolkit();
    void literalSearchKeepsPatternMatches();
    void copiesMatchOnOtherThreads();
    void requiredTexts_data();
    void requiredTexts();
    void prefilterAgreesOnFuzzedPatterns();
    void foldedScanAtEveryPosition();
    void patternError_data();
    void patternError();
};

// With flags 0 the keyword is plain text and case is ignored; the three flags add to that and can
// be combined. The rows go from plain keywords through whole words and expressions to empty
// keywords and unknown flag bits.
void TestLogMatch::rules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("expected");

    const int cs = LogMatchCaseSensitive;
    const int ww = LogMatchWholeWord;
    const int re = LogMatchRegExp;
    const auto u = [](const char* s) { return QString::fromUtf8(s); };

    QTest::newRow("plain ignores case") << u("open error") << u("ERROR") << 0 << true;
    QTest::newRow("plain with case, differs") << u("open error") << u("Error") << cs << false;
    QTest::newRow("plain with case, agrees") << u("open Error") << u("Error") << cs << true;
    QTest::newRow("plain reads metacharacters literally") << u("a-b") << u("a.b") << 0 << false;
    QTest::newRow("plain finds metacharacters") << u("x a.b y") << u("a.b") << 0 << true;
    QTest::newRow("plain Chinese") << u("采集失败 ok") << u("失败") << 0 << true;
    QTest::newRow("plain folds the Kelvin sign") << u("\u212Aelvin") << u("KEL") << 0 << true;
    QTest::newRow("plain folds the long s") << u("\u017Ftop") << u("STOP") << 0 << true;
    QTest::newRow("plain with case keeps the Kelvin sign") << u("\u212A") << u("K") << cs << false;
    QTest::newRow("plain folds Greek sigma") << u("ΣΊΣΥΦΟΣ") << u("σίσυφος") << 0 << true;
    QTest::newRow("plain beyond the basic plane") << u("x\U00010400y") << u("\U00010428") << 0 << true;
    QTest::newRow("plain keyword longer than text") << u("ope") << u("open") << 0 << false;
    // A whole word needs a word boundary on both sides. Here the "e" after "cam" is a word
    // character, so the second boundary is absent.
    QTest::newRow("whole word inside a word") << u("camera open") << u("cam") << ww << false;
    QTest::newRow("whole word") << u("cam 1 open") << u("cam") << ww << true;
    QTest::newRow("whole word ignores case") << u("CAM 1") << u("cam") << ww << true;
    QTest::newRow("whole word with case") << u("CAM 1") << u("cam") << (ww | cs) << false;
    QTest::newRow("whole word reads a fragment: dot") << u("a-b") << u("a.b") << ww << true;
    // The boundaries are put around the keyword without a group, so x|y is read as "\bx" or "y\b".
    // In "xz" the x stands at a boundary, which is enough although a z follows.
    QTest::newRow("whole word reads a fragment: alternation, left") << u("xz") << u("x|y") << ww << true;
    QTest::newRow("whole word reads a fragment: alternation, right") << u("zy") << u("x|y") << ww << true;
    // Neither half fits: the x has a z before it and the y has a z after it. A keyword wrapped in
    // a group would fail here too, but it would also fail the two rows above.
    QTest::newRow("whole word reads a fragment: alternation, neither") << u("zxz zyz") << u("x|y") << ww << false;
    // A keyword that doesn't compile matches nothing, even where its characters occur literally in
    // the text.
    QTest::newRow("whole word invalid fragment") << u("( x )") << u("(") << ww << false;
    // Only ASCII letters, digits and the underscore are word characters. There is a boundary
    // between "x" and the Chinese, but none between the start of a text and a Chinese character,
    // so the next row expects no match.
    QTest::newRow("whole word Chinese between ASCII") << u("x打开y") << u("打开") << ww << true;
    QTest::newRow("whole word Chinese at the start") << u("打开失败") << u("打开") << ww << false;
    QTest::newRow("whole word accented letter is no word character") << u("éaé") << u("a") << ww << true;
    QTest::newRow("regexp") << u("open camera failed") << u("open.*fail") << re << true;
    QTest::newRow("regexp ignores case") << u("OPEN camera FAILED") << u("open.*fail") << re << true;
    QTest::newRow("regexp with case") << u("OPEN camera FAILED") << u("open.*fail") << (re | cs) << false;
    QTest::newRow("regexp dot stops at a line break") << u("open\nfail") << u("open.*fail") << re << false;
    QTest::newRow("regexp caret at start") << u("open camera") << u("^open") << re << true;
    QTest::newRow("regexp caret elsewhere") << u("reopen camera") << u("^open") << re << false;
    QTest::newRow("regexp caret after a line break") << u("x\nopen") << u("^open") << re << false;
    // Without multiline mode the dollar fits at the end of the text or before a line break that
    // ends it. Here an "x" follows the break.
    QTest::newRow("regexp dollar before a line break") << u("open\nx") << u("open$") << re << false;
    QTest::newRow("regexp \\w is ASCII") << u("é打") << u("\\w") << re << false;
    QTest::newRow("regexp invalid") << u("(") << u("(") << re << false;
    QTest::newRow("regexp invalid quantifier") << u("aaa") << u("a{2,1}") << re << false;
    QTest::newRow("regexp and whole word") << u("open it") << u("op.n") << (re | ww) << true;
    QTest::newRow("regexp folds the Kelvin sign") << u("\u212Aelvin") << u("kelvin.*") << re << true;
    QTest::newRow("regexp folds the long s") << u("\u017Ftop") << u("stop") << re << true;
    // Folding would make the first letter a k, but the Kelvin sign is no ASCII word character, so
    // the text doesn't begin with a boundary.
    QTest::newRow("whole word: Kelvin sign is no word character") << u("\u212Aelvin") << u("kelvin") << ww << false;
    // The question mark takes only the "n". A search for the whole of "open" ahead of the
    // expression would lose this match.
    QTest::newRow("regexp last letter optional") << u("ope") << u("open?") << re << true;
    QTest::newRow("regexp last letter repeated") << u("opennn") << u("open{3}") << re << true;
    QTest::newRow("regexp brace read as itself") << u("ab{") << u("ab{") << re << true;
    QTest::newRow("regexp alternation") << u("cd") << u("ab|cd") << re << true;
    QTest::newRow("regexp escape after letters") << u("ab7") << u("ab\\d") << re << true;
    QTest::newRow("empty keyword plain") << u("anything") << QString() << 0 << true;
    QTest::newRow("empty keyword plain, empty text") << QString() << QString() << 0 << true;
    QTest::newRow("empty keyword plain with case") << u("x") << QString() << cs << true;
    QTest::newRow("empty keyword regexp") << u("x") << QString() << re << true;
    // An empty keyword leaves two boundaries at one place. Any ASCII word character in the text
    // provides that; the next row has none, so it expects no match.
    QTest::newRow("empty keyword whole word, word character") << u("- a -") << QString() << ww << true;
    QTest::newRow("empty keyword whole word, none") << u("- 打开 é -") << QString() << ww << false;
    // 0x18 sets none of the three known flags, so the result is that of flags 0: plain text, case
    // ignored.
    QTest::newRow("unknown bits ignored") << u("open error") << u("ERROR") << 0x18 << true;
}

// Puts each row to four judges: the reference, the free function, a matcher and a copy of that
// matcher. The reference comes first, so a row with a wrong expectation shows up there before the
// real code is blamed.
void TestLogMatch::rules()
{
    QFETCH(QString, text);
    QFETCH(QString, keyWord);
    QFETCH(int, flags);
    QFETCH(bool, expected);
    const LogMatchFlags f(flags);
    QCOMPARE(ReferenceForms::matchKeyword(text, keyWord, f), expected);
    QCOMPARE(matchKeyword(text, keyWord, f), expected);
    const KeywordMatcher matcher(keyWord, f);
    QCOMPARE(matcher.matches(text), expected);
    const KeywordMatcher copy = matcher;
    QCOMPARE(copy.matches(text), expected);
}

// Compares matcher and free function with the reference over 56 keywords, 8 flag combinations and
// 160 texts, which is 71680 checks. The fixed keywords are mostly broken or special expressions;
// the others are random or cut from the texts.
void TestLogMatch::agreesWithReference()
{
    // The fixed seed makes a run repeatable: a failure comes back with the same keyword and text.
    QRandomGenerator rng(4711);
    QStringList texts;
    for (int i = 0; i < 150; ++i)
        texts.append(randomText(rng, 0, 14));
    // Long texts take other paths of the toolkit's substring search.
    for (int i = 0; i < 10; ++i)
        texts.append(randomText(rng, 200, 400));

    QStringList keyWords = {
        QStringLiteral("("), QStringLiteral("[a-"), QStringLiteral("a{2,1}"), QStringLiteral("\\"),
        QStringLiteral("*a"), QStringLiteral("open.*fail"), QStringLiteral("x|y"),
        QStringLiteral("^open"), QStringLiteral("fail$"), QStringLiteral("\\w+"),
        QString::fromUtf8("[打失]"), QStringLiteral("(?i)OPEN"), QStringLiteral("\\bcam"),
        QStringLiteral("open camera"), QString::fromUtf8("\u212A\u017F"), QStringLiteral("KS"),
    };
    for (int i = 0; i < 16; ++i)
        keyWords.append(randomText(rng, 1, 3));
    for (int i = 0; i < 24; ++i)
        keyWords.append(keywordFrom(rng, texts.at(rng.bounded(texts.size()))));

    // The reference compiles (and JIT-compiles) its pattern on every call,
    // which bounds how many cases fit in a quick test.
    int hits = 0;
    int checks = 0;
    for (const QString& keyWord : qAsConst(keyWords)) {
        for (int flags = 0; flags < 8; ++flags) {
            // One matcher serves all the texts, as in real use, so anything it carried over from
            // one text to the next would show as a wrong answer.
            const KeywordMatcher matcher(keyWord, LogMatchFlags(flags));
            for (const QString& text : qAsConst(texts)) {
                const bool expected = ReferenceForms::matchKeyword(text, keyWord, LogMatchFlags(flags));
                if (matcher.matches(text) != expected || matchKeyword(text, keyWord, LogMatchFlags(flags)) != expected) {
                    QFAIL(qPrintable(QStringLiteral("keyword \"%1\", flags %2, text \"%3\": expected %4")
                                         .arg(keyWord).arg(flags).arg(text).arg(expected)));
                }
                // The bool counts as 0 or 1. Of 71680 checks, more than 3584 and fewer than 68096
                // have to be hits for the final check to pass.
                hits += expected;
                ++checks;
            }
        }
    }
    // The generated cases must exercise both outcomes to prove anything.
    QVERIFY2(hits > checks / 20 && hits < checks - checks / 20, qPrintable(QString::number(hits)));
}

void TestLogMatch::asciiFoldingMatchesToolkit()
{
    // Every code unit of the basic plane against every ASCII keyword of one
    // character: the hand-written case folding must agree with the toolkit's.
    QVector<KeywordMatcher> matchers;
    // Runs parallel to the matchers: entry i is the keyword of matcher i. Both are built ahead of
    // the sweep, so the roughly 8.3 million comparisons construct no matcher.
    QStringList keyWords;
    for (ushort k = 1; k < 0x80; ++k) {
        keyWords.append(QString(QChar(k)));
        matchers.append(KeywordMatcher(keyWords.last()));
    }
    QString text(1, QChar());
    for (uint c = 0; c < 0x10000; ++c) {
        // The one-character text is overwritten in place; the sweep includes the null character
        // and lone surrogates.
        text[0] = QChar(ushort(c));
        for (int i = 0; i < keyWords.size(); ++i) {
            if (matchers.at(i).matches(text) != text.contains(keyWords.at(i), Qt::CaseInsensitive))
                QFAIL(qPrintable(QStringLiteral("U+%1 against '%2'").arg(c, 4, 16, QLatin1Char('0')).arg(keyWords.at(i))));
        }
    }
}

void TestLogMatch::caselessScriptsMatchToolkit()
{
    // Keywords in scripts without letter case are searched exactly even when
    // case is to be ignored. That holds only if no other character folds to
    // theirs: characters beyond the basic plane fold among themselves...
    for (uint c = 0x10000; c <= 0x10ffff; ++c) {
        // If such a character folded below 0x10000, a case-ignoring search for the basic-plane
        // character would have to find it, and an exact search would miss it.
        if (QChar::toCaseFolded(c) < 0x10000)
            QFAIL(qPrintable(QStringLiteral("U+%1 folds into the basic plane").arg(c, 0, 16)));
    }
    // ...and sample keywords against every code unit of the basic plane.
    QString keyWords = QString::fromUtf8("打开失败アかき한글€©→");
    // Adds a sample about every thousand code units. The second one is 128 + 997 = 1125, U+0465, a
    // Cyrillic letter that has case, so the sweep also covers keywords for which an exact search
    // would be wrong.
    for (uint k = 0x80; k < 0x10000; k += 997) {
        if (!QChar::isSurrogate(k))
            keyWords.append(QChar(ushort(k)));
    }
    QString text(1, QChar());
    for (const QChar k : qAsConst(keyWords)) {
        const QString keyWord(k);
        const KeywordMatcher matcher(keyWord);
        for (uint c = 0; c < 0x10000; ++c) {
            text[0] = QChar(ushort(c));
            if (matcher.matches(text) != text.contains(keyWord, Qt::CaseInsensitive))
                QFAIL(qPrintable(QStringLiteral("U+%1 against U+%2")
                                     .arg(c, 4, 16, QLatin1Char('0'))
                                     .arg(k.unicode(), 4, 16, QLatin1Char('0'))));
        }
    }
}

void TestLogMatch::literalSearchKeepsPatternMatches()
{
    // A pattern of plain characters is first searched as literal text, case
    // folded when case is ignored. Every code unit of the basic plane against
    // every printable ASCII keyword: the expression alone must decide as the
    // matcher does, so the literal search never hides a match. The expression
    // runs once over the whole plane (surrogates, which cannot stand alone
    // in valid text, one by one).
    QString plane;
    // The 2048 surrogates are kept apart, which leaves 63488 code units in the plane text. From
    // then on a position in that text is an index, not a code unit.
    QVector<ushort> surrogates;
    for (uint c = 0; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c))
            surrogates.append(ushort(c));
        else
            plane.append(QChar(ushort(c)));
    }
    QString text(1, QChar());
    for (ushort k = 0x20; k < 0x7f; ++k) {
        // Metacharacters are left to the expression.
        if (QByteArrayLiteral("\\^$.[]|()?*+{}").contains(char(k)))
            continue;
        // The braces matter: with parentheses around k the line would declare a function instead
        // of a string.
        const QString keyWord(QChar{k});
        for (const LogMatchFlags flags : {LogMatchFlags(LogMatchRegExp),
                                          LogMatchRegExp | LogMatchCaseSensitive}) {
            const KeywordMatcher matcher(keyWord, flags);
            const QRegularExpression rx(keyWord, flags & LogMatchCaseSensitive
                                                     ? QRegularExpression::NoPatternOption
                                                     : QRegularExpression::CaseInsensitiveOption);
            // Starts out false for every position of the plane; the matches found below set their
            // own positions to true.
            QVector<bool> expected(plane.size());
            for (auto it = rx.globalMatch(plane); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // The mark is set at the start of a match only, so a match longer than one code
                // unit would leave others unmarked.
                QCOMPARE(m.capturedLength(), 1);
                expected[m.capturedStart()] = true;
            }
            // The first code unit on which the two disagree, or -1.
            int wrong = -1;
            for (int i = 0; i < plane.size() && wrong < 0; ++i) {
                text[0] = plane.at(i);
                if (matcher.matches(text) != expected.at(i))
                    wrong = plane.at(i).unicode();
            }
            for (int i = 0; i < surrogates.size() && wrong < 0; ++i) {
                text[0] = QChar(surrogates.at(i));
                if (matcher.matches(text) != rx.match(text).hasMatch())
                    wrong = surrogates.at(i);
            }
            // U+0000 is a possible disagreement, so 0 counts as a finding and only -1 means none.
            if (wrong >= 0)
                QFAIL(qPrintable(QStringLiteral("U+%1 against '%2', flags %3")
                                     .arg(wrong, 4, 16, QLatin1Char('0'))
                                     .arg(keyWord)
                                     .arg(int(flags))));
        }
    }
}

// Runs copies of one matcher on two pool threads and compares them with answers worked out
// beforehand. The reference gets its keyword and flags from the matcher, so a matcher that
// reported them wrongly would fail here as well.
void TestLogMatch::copiesMatchOnOtherThreads()
{
    QRandomGenerator rng(99);
    QStringList texts;
    for (int i = 0; i < 2000; ++i)
        texts.append(randomText(rng, 0, 10));
    const KeywordMatcher original(QStringLiteral("open.*(fail|cam)"), LogMatchRegExp);
    QVector<bool> expected;
    for (const QString& text : qAsConst(texts))
        expected.append(ReferenceForms::matchKeyword(text, original.keyWord(), original.flags()));

    // The matcher is taken by value, so each run works on its own copy. The texts are captured by
    // reference and only read.
    const auto run = [&](KeywordMatcher matcher) {
        QVector<bool> results;
        for (const QString& text : qAsConst(texts))
            results.append(matcher.matches(text));
        return results;
    };
    QFuture<QVector<bool>> first = QtConcurrent::run(run, original);
    QFuture<QVector<bool>> second = QtConcurrent::run(run, original);
    // result() waits for the run to end. The third comparison then uses the original on this
    // thread, after the copies have been at work.
    QCOMPARE(first.result(), expected);
    QCOMPARE(second.result(), expected);
    QCOMPARE(run(original), expected);
    // The same character is an error as an expression and a valid keyword as plain text.
    QVERIFY(!KeywordMatcher(QStringLiteral("("), LogMatchRegExp).isValid());
    QVERIFY(KeywordMatcher(QStringLiteral("("), {}).isValid());
}

// The offsets count characters of the keyword. "([" fails at its end, 2; "ab)" fails at the
// parenthesis, 2; "a{2,1}" fails after the second number, where five characters have been read.
void TestLogMatch::patternError_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("flags");
    // Where in the keyword the expression engine gives up; -1: it compiles.
    QTest::addColumn<int>("offset");

    const int ww = LogMatchWholeWord;
    const int re = LogMatchRegExp;
    QTest::newRow("open class") << QStringLiteral("([") << re << 2;
    QTest::newRow("unmatched parenthesis") << QStringLiteral("ab)") << re << 2;
    QTest::newRow("quantifier out of order") << QStringLiteral("a{2,1}") << re << 5;
    // The word boundaries around the keyword are not the user's: the offset
    // counts in the keyword.
    QTest::newRow("whole word, open group") << QStringLiteral("(") << ww << 1;
    // In "\ba)\b" the parenthesis is at 3. Less the two characters of the leading boundary that is
    // 1, its place in the keyword.
    QTest::newRow("whole word, stray parenthesis") << QStringLiteral("a)") << ww << 1;
    QTest::newRow("plain reads it literally") << QStringLiteral("([") << 0 << -1;
    QTest::newRow("valid expression") << QStringLiteral("open.*fail") << re << -1;
}

// Message, offset and validity must tell the same story: an invalid keyword has a text and an
// offset of 0 or more, a valid one has no text and -1.
void TestLogMatch::patternError()
{
    QFETCH(QString, keyWord);
    QFETCH(int, flags);
    QFETCH(int, offset);
    const KeywordMatcher matcher(keyWord, LogMatchFlags(flags));
    QCOMPARE(matcher.patternErrorOffset(), offset);
    QCOMPARE(matcher.patternError().isEmpty(), offset < 0);
    QCOMPARE(matcher.isValid(), offset < 0);
}

// Lists the literal texts that any match of a pattern must contain, in pattern order. Leaving one
// out merely weakens the filter, while a text too many would hide matches, so doubtful patterns
// give an empty list.
void TestLogMatch::requiredTexts_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("texts");

    const int re = LogMatchRegExp;
    const int cs = LogMatchCaseSensitive;
    const int ww = LogMatchWholeWord;
    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    QTest::newRow("two words") << u("open.*fail") << re << QStringList{"open", "fail"};
    QTest::newRow("folded when case is ignored") << u("Open.*FAIL") << re << QStringList{"open", "fail"};
    QTest::newRow("kept with case") << u("Open.*FAIL") << (re | cs) << QStringList{"Open", "FAIL"};
    // The "u" may be absent, so the run ends before it and a new one starts after the question
    // mark.
    QTest::newRow("optional letter leaves") << u("colou?r") << re << QStringList{"colo", "r"};
    // One "b" is in fact required, but a letter with a quantifier is dropped whatever the
    // quantifier says.
    QTest::newRow("repeated letter leaves") << u("ab+c") << re << QStringList{"a", "c"};
    QTest::newRow("counted letter leaves") << u("xa{2}b") << re << QStringList{"x", "b"};
    QTest::newRow("lazy and possessive marks") << u("ab*?cd++e") << re << QStringList{"a", "c", "e"};
    QTest::newRow("escaped punctuation is literal") << u("a\\.b\\*") << re << QStringList{"a.b*"};
    // The brace matches itself here, yet it is put in neither text and just separates them.
    QTest::newRow("brace without a count is literal") << u("ab{x") << re << QStringList{"ab", "x"};
    QTest::newRow("class and group pass over") << u("[a-z]+cd(ef|gh)?ij") << re << QStringList{"cd", "ij"};
    // A closing bracket that comes first in a class, or first after the caret, is a member of it.
    // Ending the class there would turn the rest into literal text.
    QTest::newRow("class with a bracket") << u("[]a]b[^]]c") << re << QStringList{"b", "c"};
    QTest::newRow("POSIX class") << u("x[[:alpha:]]y") << re << QStringList{"x", "y"};
    QTest::newRow("lookaround passes over") << u("(?<=a)bc(?!d)") << re << QStringList{"bc"};
    QTest::newRow("escapes end runs") << u("ab\\d\\w+cd\\b") << re << QStringList{"ab", "cd"};
    QTest::newRow("whole word") << u("cam") << ww << QStringList{"cam"};
    QTest::newRow("whole word fragment with a dot") << u("a.b") << ww << QStringList{"a", "b"};
    QTest::newRow("Chinese with case") << u("打开.*失败") << (re | cs) << QStringList{u("打开"), u("失败")};
    // With case ignored, the Chinese is left out and ends the run; with case, the row above keeps
    // it.
    QTest::newRow("Chinese ignoring case") << u("x打开y") << re << QStringList{"x", "y"};
    // With case ignored, the Kelvin sign also matches "k" and "K", so requiring the sign itself
    // would lose matches.
    QTest::newRow("Kelvin sign ignoring case") << u("a\u212Ab") << re << QStringList{"a", "b"};
    // A match contains one side or the other, so neither is required.
    QTest::newRow("alternation: none") << u("open|fail") << re << QStringList();
    QTest::newRow("whole-word alternation: none") << u("x|y") << ww << QStringList();
    QTest::newRow("option setting: none") << u("(?i)OPEN") << (re | cs) << QStringList();
    QTest::newRow("extended mode: none") << u("(?x) o p e n") << re << QStringList();
    QTest::newRow("named group: none") << u("(?<n>a)bc") << re << QStringList();
    QTest::newRow("quoting: none") << u("\\Qa.b\\E") << re << QStringList();
    // \c takes the next character as its argument, so the first closing parenthesis doesn't end
    // the group. Counting parentheses without knowing that would place the later letters wrongly.
    QTest::newRow("control escape: none") << u("(a\\c)b)c") << re << QStringList();
    QTest::newRow("escape with argument: none") << u("\\x{41}bc") << re << QStringList();
    QTest::newRow("back reference: none") << u("(a)\\1bc") << re << QStringList();
    QTest::newRow("verb: none") << u("(*UCP)abc") << re << QStringList();
}

void TestLogMatch::requiredTexts()
{
    QFETCH(QString, keyWord);
    QFETCH(int, flags);
    QFETCH(QStringList, texts);
    QCOMPARE(KeywordMatcher(keyWord, LogMatchFlags(flags)).requiredTexts(), texts);
}

void TestLogMatch::prefilterAgreesOnFuzzedPatterns()
{
    // Patterns made of literal words and pattern syntax of every kind, each
    // compiled once as the rule compiles it, against texts made of the same
    // words: the matcher, which searches the required texts first, must
    // decide as the expression alone.
    static const char* const items[] = {
        "open", "fail", "cam", "k", "S", "ks", "_1", " ", "-", ":", "\\.", "\\*", "\\-", ".", ".*",
        ".+", "?", "*", "+", "{2}", "{1,}", "{,2}", "{x", "}", "\\d", "\\w+", "\\s", "\\b", "\\B",
        "^", "$", "[a-z]", "[^ ]", "[]k]", "[[:digit:]]", "(open|fail)", "(?:cam)", "(?=fail)",
        "(?!x)", "(?<=o)", "(?i)", "(?-i)", "|", "\\Qa.\\E", "\\x{6b}", "\\x6b", "\\c)", "\\1",
        "\u6253\u5f00", "\u5931\u8d25", "\u212A", "\u017F", "\u00e9", "\u00c9", "\U00010400",
    };
    // Derived from the array, so items can be added without changing a number elsewhere.
    const int itemCount = int(sizeof(items) / sizeof(items[0]));
    QRandomGenerator rng(20240607);
    QStringList texts;
    for (int i = 0; i < 300; ++i)
        texts.append(randomText(rng, 0, 16));
    for (int i = 0; i < 30; ++i)
        texts.append(randomText(rng, 40, 120));
    int prefiltered = 0;
    int hits = 0;
    int checks = 0;
    for (int n = 0; n < 3000; ++n) {
        QString keyWord;
        // Joins one to six items with no regard to syntax, so many of the patterns don't compile.
        for (int i = 0, count = 1 + rng.bounded(6); i < count; ++i)
            keyWord += QString::fromUtf8(items[rng.bounded(itemCount)]);
        const LogMatchFlags flags(rng.bounded(8));
        const KeywordMatcher matcher(keyWord, flags);
        // Without either flag the keyword is plain text and there is no expression to compare
        // with. That drops two of the eight flag combinations.
        if (!(flags & (LogMatchRegExp | LogMatchWholeWord)))
            continue;
        // Whole word adds the boundaries even when the expression flag is set too, and again
        // without a group.
        const QString pattern = (flags & LogMatchWholeWord) ? QStringLiteral("\\b%1\\b").arg(keyWord) : keyWord;
        const QRegularExpression rx(pattern, (flags & LogMatchCaseSensitive)
                                                 ? QRegularExpression::NoPatternOption
                                                 : QRegularExpression::CaseInsensitiveOption);
        // Both must agree on whether the pattern compiles before their answers on texts mean
        // anything.
        QCOMPARE(matcher.isValid(), rx.isValid());
        if (!rx.isValid())
            continue;
        // Counts patterns that have at least one required text. Without this count the test could
        // pass with the filter out of use.
        prefiltered += !matcher.requiredTexts().isEmpty();
        for (const QString& text : qAsConst(texts)) {
            const bool expected = rx.match(text).hasMatch();
            if (matcher.matches(text) != expected) {
                QFAIL(qPrintable(QStringLiteral("pattern \"%1\", flags %2, texts %3, text \"%4\": expected %5")
                                     .arg(keyWord)
                                     .arg(int(flags))
                                     .arg(matcher.requiredTexts().join(QLatin1Char('/')), text)
                                     .arg(expected)));
            }
            hits += expected;
            ++checks;
        }
    }
    // Most patterns must use the prefilter, and both outcomes must occur.
    QVERIFY2(prefiltered > 500, qPrintable(QString::number(prefiltered)));
    QVERIFY2(hits > checks / 50 && hits < checks - checks / 50, qPrintable(QString::number(hits)));
}

void TestLogMatch::foldedScanAtEveryPosition()
{
    // The literal search looks at eight positions at a time: each keyword,
    // in every spelling that folds to it, at every position of texts longer
    // than a few such steps, and with one character spoiled, against the
    // toolkit's search, with and without case.
    const QStringList keyWords = {QStringLiteral("k"), QStringLiteral("ks"), QStringLiteral("sk"),
                                  QStringLiteral("open"), QStringLiteral("x-1"),
                                  QStringLiteral("kelvins"), QStringLiteral("timed out"),
                                  QString::fromUtf8("采集失败")};
    for (const QString& keyWord : keyWords) {
        // Four matchers per keyword: plain and as an expression, each with case ignored and with
        // case. None of the keywords has a metacharacter, so both forms must find the same.
        const KeywordMatcher matcher(keyWord);
        const KeywordMatcher pattern(keyWord, LogMatchRegExp);
        const KeywordMatcher exact(keyWord, LogMatchCaseSensitive);
        const KeywordMatcher exactPattern(keyWord, LogMatchRegExp | LogMatchCaseSensitive);
        QStringList spellings = {keyWord, keyWord.toUpper()};
        QString odd = keyWord;
        // "ks" becomes the Kelvin sign and the long s, which fold back to it. A keyword without k
        // or s comes out unchanged and is simply tried again.
        odd.replace(QLatin1Char('k'), QChar(0x212A)).replace(QLatin1Char('s'), QChar(0x017F));
        spellings << odd;
        for (const QString& spelling : qAsConst(spellings)) {
            // For "open" the lengths are 4, 11, 18, 25, 32 and 39. The first leaves no room around
            // the keyword, and the odd steps shift where the text's end falls within a group of
            // eight.
            for (int length = spelling.size(); length < 40; length += 7) {
                // The last position puts the spelling right at the end of the text, where a step
                // of eight has to stop short.
                for (int pos = 0; pos + spelling.size() <= length; ++pos) {
                    QString text(length, QLatin1Char('.'));
                    text.replace(pos, spelling.size(), spelling);
                    // -1 leaves the spelling whole; the other values replace one of its
                    // characters, so near misses are tried at every place in the keyword.
                    for (int spoil = -1; spoil < spelling.size(); ++spoil) {
                        QString probe = text;
                        if (spoil >= 0)
                            probe[pos + spoil] = QLatin1Char('#');
                        const bool expected = probe.contains(keyWord, Qt::CaseInsensitive);
                        if (matcher.matches(probe) != expected || pattern.matches(probe) != expected)
                            QFAIL(qPrintable(QStringLiteral("'%1' in '%2'").arg(keyWord, probe)));
                        // With case the odd and upper-case spellings mostly don't count, so the
                        // same probes also test that exact searches don't fold.
                        const bool exactly = probe.contains(keyWord, Qt::CaseSensitive);
                        if (exact.matches(probe) != exactly || exactPattern.matches(probe) != exactly)
                            QFAIL(qPrintable(QStringLiteral("'%1' with case in '%2'").arg(keyWord, probe)));
                    }
                }
            }
        }
    }
}

// Needs no display: it creates a core application only. The include after it brings in the
// generated meta-object code, which has to see the class declared in this source file.
QTEST_GUILESS_MAIN(TestLogMatch)
#include "tst_logmatch.moc"
