/*
 * Checks HighlightMatcher and the KeywordMatcher searches beneath it. Rules and records are
 * written as short text lines, turned into objects by rule() and record(), run through the
 * matcher, and the resulting marks are turned back into text by describe(), so a test case is
 * three strings compared as a whole. A second group of checks compares found spans with
 * ReferenceSpans, which uses Qt's own searches. The rest follow the matcher's state: marks kept
 * per row, rules stopped for costing too much, and the signals sent on each. The tests that use
 * marksOf() first call setRules(), then startPass().
 */
#include "highlightmatcher.h"
#include "keywordmatcher.h"
#include "loggenerator.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

// The test data table stores its cells through Qt's meta-type system, so a list of rules can be a
// column, and be fetched again in marks(), only once its type is declared.
Q_DECLARE_METATYPE(QVector<HighlightRule>)

namespace {

using Scope = HighlightRule::Scope;
using Target = HighlightRule::Target;
using Library = HighlightRule::Library;

// A rule written on one line: "row" or "match", the pattern, then options
// among "case", "word", "regex", "file" and "line" (what it looks at),
// "camera" or "board", "type=<name>", "off", "fg=<colour>" and "bg=<colour>".
HighlightRule rule(const QString& layout)
{
    // Splitting at spaces means that a pattern cannot contain one; a test that needs white space
    // writes \s with "regex". At least two words are needed, as scope and pattern are read without
    // a check.
    const QStringList parts = layout.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    HighlightRule r;
    // Any first word other than "row" gives a match rule, so a misspelt scope is not reported the
    // way an unknown option is.
    r.scope = parts.at(0) == QLatin1String("row") ? Scope::Row : Scope::Match;
    r.pattern = parts.at(1);
    r.name = QStringLiteral("rule ") + r.pattern;
    for (const QString& option : parts.mid(2)) {
        if (option == QLatin1String("case"))
            r.flags |= LogMatchCaseSensitive;
        else if (option == QLatin1String("word"))
            r.flags |= LogMatchWholeWord;
        else if (option == QLatin1String("regex"))
            r.flags |= LogMatchRegExp;
        else if (option == QLatin1String("file"))
            r.target = Target::SourceFile;
        else if (option == QLatin1String("line"))
            r.target = Target::Line;
        else if (option == QLatin1String("camera"))
            r.library = Library::Camera;
        else if (option == QLatin1String("board"))
            r.library = Library::Board;
        else if (option.startsWith(QLatin1String("type=")))
            r.types << option.mid(5);
        else if (option == QLatin1String("off"))
            r.enabled = false;
        else if (option.startsWith(QLatin1String("fg=")))
            r.foreground = QColor(option.mid(3));
        else if (option.startsWith(QLatin1String("bg=")))
            r.background = QColor(option.mid(3));
        else
            qFatal("unknown rule option %s", qPrintable(option));
    }
    return r;
}

QVector<HighlightRule> rules(const QStringList& layouts)
{
    QVector<HighlightRule> list;
    for (const QString& layout : layouts)
        list << rule(layout);
    return list;
}

// A record of the camera library, or of the board library with "board" in
// front: "[board] <type> <source file or -> <message>".
LogMessage record(const QString& layout)
{
    // Empty parts are kept here, unlike in rule(), so that joining the rest again gives the
    // message with its spacing unchanged. "info - frame 12" becomes type info, no source file and
    // the message "frame 12".
    QStringList parts = layout.split(QLatin1Char(' '));
    LogMessage m;
    if (parts.first() == QLatin1String("board")) {
        m.fromCamera = false;
        parts.removeFirst();
    }
    // The type is stored as its position in typeNames, so the word must be spelt as it is there.
    m.type = quint8(typeNames.indexOf(parts.takeFirst()));
    const QString file = parts.takeFirst();
    if (file != QLatin1String("-")) {
        m.sourceFile = file;
        m.lineNumber = 42;
    }
    // The line rule in marks_data() looks for this 7 in the text of the whole line; change both
    // together.
    m.threadId = 7;
    m.timeCode = 231128094107512000ull;
    m.message = parts.join(QLatin1Char(' '));
    return m;
}

// Each mark becomes start+length#rule, then f and b with the colours that are set. "6+2#2b#00ffff"
// is two characters from position 6, marked by rule 2 with a background and no foreground.
QString describeMarks(const QVector<HighlightMarks::Mark>& marks)
{
    QStringList list;
    for (const HighlightMarks::Mark& mark : marks) {
        list << QStringLiteral("%1+%2#%3%4%5")
                    .arg(mark.start)
                    .arg(mark.length)
                    .arg(mark.rule)
                    .arg(mark.foreground.isValid() ? QLatin1Char('f') + mark.foreground.name() : QString())
                    .arg(mark.background.isValid() ? QLatin1Char('b') + mark.background.name() : QString());
    }
    return list.join(QLatin1Char(' '));
}

// "row <rule> [fg] [bg] | msg <marks> | file <marks>", parts left out when empty.
QString describe(const HighlightMarks& marks)
{
    QStringList parts;
    // A negative rowRule means that no rule colours the row. Otherwise it is the index in the list
    // given to setRules(), counting match rules and disabled ones too.
    if (marks.rowRule >= 0) {
        QString row = QStringLiteral("row %1").arg(marks.rowRule);
        if (marks.rowForeground.isValid())
            row += QStringLiteral(" f") + marks.rowForeground.name();
        if (marks.rowBackground.isValid())
            row += QStringLiteral(" b") + marks.rowBackground.name();
        parts << row;
    }
    if (!marks.messageMarks.isEmpty())
        parts << QStringLiteral("msg ") + describeMarks(marks.messageMarks);
    if (!marks.sourceFileMarks.isEmpty())
        parts << QStringLiteral("file ") + describeMarks(marks.sourceFileMarks);
    return parts.join(QStringLiteral(" | "));
}

// Every match of a keyword, found the literal way: repeated searches of the
// toolkit's own, or its expression iterator without a step limit.
class ReferenceSpans
{
public:
    // Whole word is tested before regular expression, and the keyword goes between the \b marks
    // unescaped, so a whole-word keyword is itself read as an expression. Without either flag no
    // expression is built and in() searches for plain text.
    ReferenceSpans(const QString& keyWord, LogMatchFlags flags)
        : keyWord(keyWord), cs(flags & LogMatchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive),
          pattern(flags & (LogMatchWholeWord | LogMatchRegExp))
    {
        if (pattern)
            re = QRegularExpression(flags & LogMatchWholeWord ? QStringLiteral("\\b%1\\b").arg(keyWord)
                                                               : keyWord,
                                    cs == Qt::CaseSensitive ? QRegularExpression::NoPatternOption
                                                            : QRegularExpression::CaseInsensitiveOption);
    }

    // Returns the spans from left to right, without overlaps. The keyword must not be empty: the
    // plain search moves on by its length and would stay at the same place for ever.
    QVector<KeywordMatcher::Span> in(const QString& text) const
    {
        QVector<KeywordMatcher::Span> spans;
        if (!pattern) {
            // Searching goes on behind the last find, not one character further: "aa" in "aaa"
            // gives one span, at 0, and "ab" in "abab" gives 0 and 2.
            for (int at = text.indexOf(keyWord, 0, cs); at >= 0;
                 at = text.indexOf(keyWord, at + keyWord.size(), cs))
                spans.append({at, int(keyWord.size())});
            return spans;
        }
        QRegularExpressionMatchIterator it = re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // An expression such as \d* also matches nothing at all between characters. Such empty
            // matches are dropped, since there is no text to mark.
            if (m.capturedLength() > 0)
                spans.append({m.capturedStart(), m.capturedLength()});
        }
        return spans;
    }

private:
    QString keyWord;
    Qt::CaseSensitivity cs;
    bool pattern;
    QRegularExpression re;
};

}  // namespace

// Qt Test runs the private slots as tests. It pairs marks_data() with marks() by name and runs
// marks() once for each row of the table, so the two must be renamed together.
class TestHighlightMatcher : public QObject
{
    Q_OBJECT

private slots:
    void marks_data();
    void marks();
    void spansAgreeWithReference();
    void keptUntilRecordOrRulesChange();
    void backtrackingRuleIsStopped();
    void slowRuleIsStopped();
};

// The expected column is the text describe() gives, and an empty string there means neither a row
// colour nor a mark.
void TestHighlightMatcher::marks_data()
{
    QTest::addColumn<QVector<HighlightRule>>("ruleList");
    QTest::addColumn<LogMessage>("rec");
    QTest::addColumn<QString>("expected");

    const QStringList openCamera = {QStringLiteral("row open bg=#ff0000"),
                                    QStringLiteral("row camera fg=#0000ff bg=#00ff00")};
    // Both rules match "open camera". The expected text has no foreground, although rule 1 sets
    // one: the colours come from the winning rule alone and are not mixed.
    QTest::newRow("first of two matching row rules wins")
        << rules(openCamera) << record(QStringLiteral("info a.cpp open camera"))
        << QStringLiteral("row 0 b#ff0000");
    QTest::newRow("order decides")
        << rules({openCamera.at(1), openCamera.at(0)}) << record(QStringLiteral("info a.cpp open camera"))
        << QStringLiteral("row 0 f#0000ff b#00ff00");
    QTest::newRow("a later rule when the first does not match")
        << rules(openCamera) << record(QStringLiteral("info a.cpp close camera"))
        << QStringLiteral("row 1 f#0000ff b#00ff00");
    // The disabled rule still holds index 0, so the winner is reported as row 1 and not
    // renumbered.
    QTest::newRow("a disabled rule is passed over")
        << rules({QStringLiteral("row open bg=#ff0000 off"), openCamera.at(1)})
        << record(QStringLiteral("info a.cpp open camera")) << QStringLiteral("row 1 f#0000ff b#00ff00");
    QTest::newRow("no rule matches") << rules(openCamera) << record(QStringLiteral("error a.cpp closed"))
                                     << QString();
    QTest::newRow("type limit passes an error")
        << rules({QStringLiteral("row open type=error bg=#ff0000"), openCamera.at(1)})
        << record(QStringLiteral("error a.cpp open camera")) << QStringLiteral("row 0 b#ff0000");
    // Several types on a rule are alternatives. Info is neither error nor warning, so the record
    // falls through to rule 1.
    QTest::newRow("type limit keeps out an info")
        << rules({QStringLiteral("row open type=error type=warning bg=#ff0000"), openCamera.at(1)})
        << record(QStringLiteral("info a.cpp open camera")) << QStringLiteral("row 1 f#0000ff b#00ff00");
    QTest::newRow("library limit keeps out the camera")
        << rules({QStringLiteral("row open board bg=#ff0000")})
        << record(QStringLiteral("info a.cpp open camera")) << QString();
    QTest::newRow("library limit passes the board")
        << rules({QStringLiteral("row open board bg=#ff0000"), QStringLiteral("row open camera bg=#00ff00")})
        << record(QStringLiteral("board info a.cpp open camera")) << QStringLiteral("row 0 b#ff0000");
    // In "AB xab abab" the pairs start at 0, 4, 7 and 9. The last two touch and still stay two
    // marks.
    QTest::newRow("match-only rule marks every match, case ignored")
        << rules({QStringLiteral("match ab bg=#ffff00")}) << record(QStringLiteral("info - AB xab abab"))
        << QStringLiteral("msg 0+2#0b#ffff00 4+2#0b#ffff00 7+2#0b#ffff00 9+2#0b#ffff00");
    QTest::newRow("case sensitive marks only its case")
        << rules({QStringLiteral("match ab case bg=#ffff00")}) << record(QStringLiteral("info - AB xab"))
        << QStringLiteral("msg 4+2#0b#ffff00");
    // Rules 1 and 3 both match the row, as "grabbed" contains "grab", and the earlier one wins.
    // Match rules do not compete like that: rules 0 and 2 both leave marks, "frame" at 0, "12" at
    // 6 and "345" at 12.
    QTest::newRow("several rules mark one cell, and a row rule still colours the row")
        << rules({QStringLiteral("match frame fg=#aa0000"), QStringLiteral("row frame bg=#dddddd"),
                  QStringLiteral("match \\d+ regex bg=#00ffff"), QStringLiteral("row grab bg=#111111")})
        << record(QStringLiteral("info - frame 12 of 345 grabbed"))
        << QStringLiteral("row 1 b#dddddd | msg 0+5#0f#aa0000 6+2#2b#00ffff 12+3#2b#00ffff");
    QTest::newRow("whole word marks whole words only")
        << rules({QStringLiteral("match cam word bg=#ffff00")})
        << record(QStringLiteral("info - cam camera CAM")) << QStringLiteral("msg 0+3#0b#ffff00 11+3#0b#ffff00");
    QTest::newRow("disabled match rule marks nothing")
        << rules({QStringLiteral("match cam off bg=#ffff00")}) << record(QStringLiteral("info - cam"))
        << QString();
    QTest::newRow("type limit on a match rule")
        << rules({QStringLiteral("match cam type=warning bg=#ffff00")}) << record(QStringLiteral("info - cam"))
        << QString();
    // The message is "open", yet rule 0 does not colour the row, because it looks at the file
    // name. In "grabber.cpp" the other two find "grab" at 0 and "cpp" at 8.
    QTest::newRow("source-file rules look at the file only")
        << rules({QStringLiteral("row open file bg=#ff0000"), QStringLiteral("match grab file bg=#00ff00"),
                  QStringLiteral("match cpp file fg=#0000ff")})
        << record(QStringLiteral("info grabber.cpp open"))
        << QStringLiteral("file 0+4#1b#00ff00 8+3#2f#0000ff");
    // The pattern fixes the start of the line text: the type in brackets, possibly padded, a bar,
    // then the thread number that record() sets.
    QTest::newRow("a line rule sees the type and thread")
        << rules({QStringLiteral("row ^\\[error\\s*\\]\\|7\\s regex line bg=#ff0000")})
        << record(QStringLiteral("error a.cpp open")) << QStringLiteral("row 0 b#ff0000");
    // The file name and the type "info" contain an o as well, but only those of "open got" are
    // marked. Positions count from the start of the message, not of the line: 0 and 6.
    QTest::newRow("a line rule marks within the message only")
        << rules({QStringLiteral("match o line bg=#ffff00")})
        << record(QStringLiteral("info foo.cpp open got"))
        << QStringLiteral("msg 0+1#0b#ffff00 6+1#0b#ffff00");
    // The message contains a real "(", so a matcher that fell back to a plain search for a broken
    // expression would give row 0 here.
    QTest::newRow("a rule that does not compile matches nothing")
        << rules({QStringLiteral("row ( regex bg=#ff0000"), QStringLiteral("row x bg=#00ff00")})
        << record(QStringLiteral("info - (x")) << QStringLiteral("row 1 b#00ff00");
}

// Asks for the same marks in two ways, by row through marksOf() and from the record alone through
// marksFor(), which must agree.
void TestHighlightMatcher::marks()
{
    QFETCH(QVector<HighlightRule>, ruleList);
    QFETCH(LogMessage, rec);
    QFETCH(QString, expected);

    HighlightMatcher matcher;
    matcher.setRules(ruleList);
    matcher.startPass();
    const HighlightMarks* kept = matcher.marksOf(0, rec);
    // marksOf() returns a pointer that can be null, so it is checked before describe() reads
    // through it.
    QVERIFY(kept);
    QCOMPARE(describe(*kept), expected);
    QCOMPARE(describe(matcher.marksFor(rec)), expected);
}

void TestHighlightMatcher::spansAgreeWithReference()
{
    // The literal scans and the match-by-match expression loop against the
    // toolkit's own searches, on generated messages with keywords from them.
    LogGenerator generator(17, true);
    // The fixed seeds give the same messages and keywords on each run, so that a failure can be
    // repeated.
    QRandomGenerator rng(23);
    QStringList texts;
    for (int i = 0; i < 3000; ++i)
        texts << generator.next().message;
    QStringList keyWords = {QStringLiteral("a"), QStringLiteral("frame"), QStringLiteral("Cam"),
                            QStringLiteral("\\d+"), QStringLiteral("[a-z]+ \\d"),
                            QString::fromUtf8("打开"), QStringLiteral("é")};
    // Pieces of messages, so that keywords meet real texts.
    while (keyWords.size() < 40) {
        const QString& text = texts.at(rng.bounded(texts.size()));
        // The start is at most size - 5 and the length 1 to 4, so the piece is never empty and
        // never cut short by the end. With 7 characters the last possible piece is positions 2 to
        // 5.
        if (text.size() > 6)
            keyWords << QRegularExpression::escape(text.mid(rng.bounded(text.size() - 4), rng.bounded(1, 5)));
    }
    const QVector<LogMatchFlags> flagSets = {
        {}, LogMatchCaseSensitive, LogMatchWholeWord, LogMatchRegExp,
        LogMatchRegExp | LogMatchCaseSensitive};
    int compared = 0;
    int found = 0;
    for (const QString& keyWord : keyWords) {
        for (LogMatchFlags flags : flagSets) {
            // An escaped piece is the same text as a pattern; plain, it is
            // looked for as written only where escaping left it alone.
            if (!(flags & (LogMatchWholeWord | LogMatchRegExp)) &&
                QRegularExpression::escape(keyWord) != keyWord)
                continue;
            // The matcher gets the step limit that highlighting uses. The reference has none, so a
            // search given up too early shows up as a difference in the spans.
            const KeywordMatcher matcher(keyWord, flags, HighlightMatcher::stepLimit);
            const ReferenceSpans reference(keyWord, flags);
            for (const QString& text : texts) {
                QVector<KeywordMatcher::Span> spans;
                const KeywordMatcher::Outcome outcome = matcher.findAll(text, &spans);
                // Two checks in one: the spans must equal the reference, and findAll() must report
                // a match exactly when matches() does, so that the two entry points cannot drift
                // apart.
                if (spans != reference.in(text) ||
                    (outcome == KeywordMatcher::Outcome::Match) != matcher.matches(text))
                    QFAIL(qPrintable(QStringLiteral("keyword '%1' flags %2 text '%3'")
                                         .arg(keyWord)
                                         .arg(int(flags))
                                         .arg(text)));
                ++compared;
                found += spans.size();
            }
        }
    }
    // Guards against a loop that passes by comparing next to nothing. The three flag sets that use
    // expressions are never skipped and alone give 40 x 3 x 3000 = 360000 comparisons; the count
    // of spans shows that the texts really contained the keywords.
    QVERIFY(compared > 300000);
    QVERIFY(found > 10000);
}

void TestHighlightMatcher::keptUntilRecordOrRulesChange()
{
    HighlightMatcher matcher;
    QSignalSpy changed(&matcher, &HighlightMatcher::rulesChanged);
    matcher.setRules(rules({QStringLiteral("row open bg=#ff0000")}));
    QCOMPARE(changed.count(), 1);
    matcher.startPass();
    const LogMessage open = record(QStringLiteral("info - open"));
    QCOMPARE(describe(*matcher.marksOf(5, open)), QStringLiteral("row 0 b#ff0000"));
    // One row was asked for, so one is kept; the count does not depend on the row number being 5.
    QCOMPARE(matcher.cachedRows(), 1);

    // Another record in the same row (records put in before it moved it on).
    const LogMessage closed = record(QStringLiteral("info - closed"));
    // A row number alone does not identify kept marks. Returning those of "open" here would colour
    // the wrong record.
    QCOMPARE(describe(*matcher.marksOf(5, closed)), QString());
    // The same text in a new string is the same record.
    LogMessage copy = open;
    // Building from characters and length gives the copy its own buffer, so equality has to be
    // judged by the text and not by shared data.
    copy.message = QString(open.message.constData(), open.message.size());
    QCOMPARE(describe(*matcher.marksOf(5, copy)), QStringLiteral("row 0 b#ff0000"));
    LogMessage otherType = open;
    // Only the type differs now, while the message still shares its data with the first record.
    // The info-only rule set next makes that difference visible.
    otherType.type = 2;
    matcher.setRules(rules({QStringLiteral("row open type=info bg=#ff0000")}));
    // New rules make all kept marks out of date, so none may remain.
    QCOMPARE(matcher.cachedRows(), 0);
    QCOMPARE(describe(*matcher.marksOf(5, otherType)), QString());
    QCOMPARE(describe(*matcher.marksOf(5, open)), QStringLiteral("row 0 b#ff0000"));
    QVERIFY(matcher.isActive());
    // A list whose only rule is disabled has no work to do, and counts as inactive just as an
    // empty one would.
    matcher.setRules(rules({QStringLiteral("row open off")}));
    QVERIFY(!matcher.isActive());
}

void TestHighlightMatcher::backtrackingRuleIsStopped()
{
    HighlightMatcher matcher;
    QSignalSpy stopped(&matcher, &HighlightMatcher::ruleStopped);
    // Rule 0 is the one to be stopped. Rules 1 and 2 are there to show that the others go on
    // working and keep their indexes.
    QVector<HighlightRule> list = rules({QStringLiteral("match (a+)+$ regex bg=#ff0000"),
                                         QStringLiteral("row aaa bg=#00ff00"),
                                         QStringLiteral("match b bg=#0000ff")});
    list[0].name = QStringLiteral("回溯");
    matcher.setRules(list);
    matcher.startPass();

    // Ending in a's, the expression matches at once.
    const LogMessage allA = record(QStringLiteral("info - ") + QString(10000, QLatin1Char('a')));
    QCOMPARE(describe(*matcher.marksOf(0, allA)), QStringLiteral("row 1 b#00ff00 | msg 0+10000#0b#ff0000"));
    QCOMPARE(stopped.count(), 0);

    // One other character at the end: the engine would try every way of
    // splitting the a's; it gives up, and the rule goes.
    const LogMessage aThenB =
        record(QStringLiteral("info - ") + QString(10000, QLatin1Char('a')) + QLatin1Char('b'));
    // The b stands at position 10000, behind the a's numbered 0 to 9999. Its mark still names rule
    // 2, so stopping rule 0 does not shift the numbering.
    QCOMPARE(describe(*matcher.marksOf(1, aThenB)), QStringLiteral("row 1 b#00ff00 | msg 10000+1#2b#0000ff"));
    QCOMPARE(stopped.count(), 1);
    // The signal carries the index of the rule, its name, and a text for the user that has to
    // contain the name.
    QCOMPARE(stopped.at(0).at(0).toInt(), 0);
    QCOMPARE(stopped.at(0).at(1).toString(), QStringLiteral("回溯"));
    QVERIFY(stopped.at(0).at(2).toString().contains(QStringLiteral("回溯")));
    QVERIFY(matcher.isStopped(0));
    QVERIFY(!matcher.isStopped(1));
    QVERIFY(matcher.isActive());
    // Stopped for every record, also those it could still match.
    QCOMPARE(describe(*matcher.marksOf(0, allA)), QStringLiteral("row 1 b#00ff00"));
    // Row 0 was looked up before the stop, with a mark by rule 0, so the answer just above also
    // shows that marks kept earlier do not outlive a stop. The rule is not reported a second time.
    QCOMPARE(stopped.count(), 1);

    // Setting the rules again gives it a new start.
    matcher.setRules(list);
    QVERIFY(!matcher.isStopped(0));
    QCOMPARE(describe(matcher.marksFor(allA)), QStringLiteral("row 1 b#00ff00 | msg 0+10000#0b#ff0000"));
}

void TestHighlightMatcher::slowRuleIsStopped()
{
    // Under the step limit on each record, but slow on every one: the rule
    // spends its share of a paint and goes, naming the time.
    HighlightMatcher matcher;
    QSignalSpy stopped(&matcher, &HighlightMatcher::ruleStopped);
    matcher.setRules(rules({QStringLiteral("row (a|a)*[cd] regex bg=#ff0000"), QStringLiteral("row a bg=#00ff00")}));
    // The probe shows that one search of this text ends as a plain NoMatch within the step limit.
    // Were it to give up, the loop below would test the step limit again and not the time.
    KeywordMatcher probe(QStringLiteral("(a|a)*[cd]"), LogMatchRegExp, HighlightMatcher::stepLimit);
    // Either branch takes each a, so 14 of them can be matched in up to 2^14 = 16384 ways from the
    // first position, all in vain, as no c or d follows. One more a doubles that.
    const QString text = QString(14, QLatin1Char('a')) + QLatin1Char('b');
    QCOMPARE(probe.find(text), KeywordMatcher::Outcome::NoMatch);
    matcher.startPass();
    int row = 0;
    // startPass() was called once, before the loop, so the time of all rows falls in one pass. The
    // bound of 100000 ends the loop if the rule is never stopped, and the count after it then
    // fails.
    for (; row < 100000 && stopped.isEmpty(); ++row) {
        LogMessage rec = record(QStringLiteral("info - ") + text);
        // A thread number of its own makes each record differ from the ones before, although the
        // text is the same.
        rec.threadId = row;
        // Rows without marks are skipped. Where there are some, rule 1 colours the row both before
        // and after the stop, since rule 0 never matches this text.
        if (const HighlightMarks* marks = matcher.marksOf(row, rec))
            QCOMPARE(describe(*marks), QStringLiteral("row 1 b#00ff00"));
    }
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).toInt(), 0);
    QVERIFY(stopped.at(0).at(2).toString().contains(QString::number(HighlightMatcher::ruleBudgetMs)));
}

// No window system is needed, as QColor works without a GUI application. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHighlightMatcher)
#include "tst_highlightmatcher.moc"
