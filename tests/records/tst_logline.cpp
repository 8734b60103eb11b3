/*
 * Checks the text form of log records in both directions: lines parsed into a LogMessage and
 * written back, time stamps turned into decimal codes and calendar times, spans between codes, and
 * the board name inside a message. Fixed tables give the expected values, and ReferenceForms works
 * out parsing, spans and board names a second time for comparison. The parser writes into the
 * message it is given and leaves some fields alone, so what that message held before the call is
 * part of several expected results.
 */
#include "logprovider.h"
#include "referenceforms.h"
#include "timecode.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

// Three slots bear the names of the free functions they test, timeCodeFromText, timeCodeToText and
// timeSpanText. Inside the class the plain name finds the slot, so calls to the functions need the
// leading "::".
class TestLogLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void rejected_data();
    void rejected();
    void timeCodeFromText_data();
    void timeCodeFromText();
    void timeCodeToText_data();
    void timeCodeToText();
    void timeCodeDateTime();
    void validTimeCode_data();
    void validTimeCode();
    void timeSpanText_data();
    void timeSpanText();
    void timeSpanMatchesReference();
    void format_data();
    void format();
    void roundTrip_data();
    void roundTrip();
    void boardName_data();
    void boardName();
    void providerKeepsUntouchedOnReject();
};

namespace {

// One moment in both forms. The code is the stamp's digits without separators: two each for year,
// month, day, hour, minute and second, then six for microseconds.
const QString stamp = QStringLiteral("23/11/28 09:41:07.512347");
const quint64 code = 231128094107512347ULL;

}  // namespace

void TestLogLine::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("thread");
    QTest::addColumn<quint64>("timeCode");
    QTest::addColumn<QString>("sourceFile");
    QTest::addColumn<int>("lineNumber");
    QTest::addColumn<QString>("message");

    QTest::newRow("long form") << QStringLiteral("[info]|12|{23/11/28 09:41:07.512347}<a\\b_io:7>hello")
                               << 0 << 12 << code << QStringLiteral("a\\b_io") << 7 << "hello";
    QTest::newRow("short form") << QStringLiteral("[error]|12|{23/11/28 09:41:07.512347}hello") << 2
                                << 12 << code << QString() << -1 << "hello";
    // Text before the first bracket is skipped. A time without digits is accepted and gives code
    // 0.
    QTest::newRow("leading garbage") << QStringLiteral("garbage [warning]|1|{t}x") << 1 << 1
                                     << quint64(0) << QString() << -1 << "x";
    // An unknown type name is no reason to reject the line: the message keeps the type it had,
    // which is 0 for a fresh one.
    QTest::newRow("unknown type") << QStringLiteral("[debug]|1|{23/11/28 09:41:07.512347}x") << 0 << 1
                                  << code << QString() << -1 << "x";
    QTest::newRow("type case") << QStringLiteral("[INFO]|1|{23/11/28 09:41:07.512347}x") << 0 << 1
                               << code << QString() << -1 << "x";
    // Numbers that do not parse become 0. 70000 is above 32767, the most a qint16 holds, and must
    // give 0 rather than the wrapped 4464.
    QTest::newRow("bad numbers")
        << QStringLiteral("[info]|abc|{23/11/28 09:41:07.512347}<a_io:70000>x") << 0 << 0 << code
        << QStringLiteral("a_io") << 0 << "x";
    // The time part reaches to the last closing brace, so it swallows "set {a" and leaves only "b"
    // as the message. The code is unchanged because the swallowed text has no digits.
    QTest::newRow("greedy time") << QStringLiteral("[info]|1|{23/11/28 09:41:07.512347}set {a} b") << 0
                                 << 1 << code << QString() << -1 << "b";
    // The form formatLogLine writes: type and thread padded with blanks to eight characters and a
    // CRLF at the end, all of which the parser trims.
    QTest::newRow("written long")
        << QStringLiteral("[warning ]|4120    |{23/11/28 09:41:07.512347}<cam_io:88>exposure set\r\n")
        << 1 << 4120 << code << QStringLiteral("cam_io") << 88 << "exposure set";
    QTest::newRow("written short")
        << QStringLiteral("[warning ]|4120    |{23/11/28 09:41:07.512347}exposure set\r\n") << 1
        << 4120 << code << QString() << -1 << "exposure set";
    QTest::newRow("padded type and thread")
        << QStringLiteral("[ error\t]|  -1 |{23/11/28 09:41:07.512347}  spaced  ") << 2 << -1 << code
        << QString() << -1 << "spaced";
    QTest::newRow("source file kept untrimmed")
        << QStringLiteral("[info]|3|{23/11/28 09:41:07.512347}< a b :12>m") << 0 << 3 << code
        << QStringLiteral(" a b ") << 12 << "m";
    // The file part is greedy as well. It runs on to the last colon and closing angle bracket,
    // taking the first pair into the name, and the message shrinks to "z".
    QTest::newRow("message with colon and angle brackets")
        << QStringLiteral("[info]|3|{23/11/28 09:41:07.512347}<f.cpp:9>x<y:1>z") << 0 << 3 << code
        << QStringLiteral("f.cpp:9>x<y") << 1 << "z";
    // The long form's separators all lie before the first "[": only the short form matches.
    QTest::newRow("long separators before the bracket")
        << QStringLiteral("x:}]|/}<|{?[:}]|/}<|{?<a.cpp:>}:6><>:6>") << 0 << 0 << quint64(0)
        << QString() << -1 << ":6><>:6>";
    // Too large for a 32-bit thread number: 0, not a truncated value.
    QTest::newRow("thread out of range")
        << QStringLiteral("[info]|99999999999|{23/11/28 09:41:07.512347}m") << 0 << 0 << code
        << QString() << -1 << "m";
}

// Parses into a fresh message, so the values expected for absent or unknown parts are LogMessage's
// own defaults.
void TestLogLine::parse()
{
    QFETCH(QString, line);
    LogMessage msg;
    QVERIFY(LogProvider().parseLine(line, &msg));
    // QTEST takes its type from the first argument and needs it to match the column, so the
    // narrower fields are widened to int.
    QTEST(int(msg.type), "type");
    QTEST(int(msg.threadId), "thread");
    QTEST(msg.timeCode, "timeCode");
    QTEST(msg.sourceFile, "sourceFile");
    QTEST(int(msg.lineNumber), "lineNumber");
    QTEST(msg.message, "message");
    // The parser never sets this field; true is the default of a fresh message.
    QVERIFY(msg.fromCamera);

    // The reference is compared on the two text fields, whose extent depends on where the greedy
    // parts end.
    LogMessage reference;
    QVERIFY(ReferenceForms::parseLine(line, &reference));
    QCOMPARE(reference.message, msg.message);
    QCOMPARE(reference.sourceFile, msg.sourceFile);
}

void TestLogLine::rejected_data()
{
    QTest::addColumn<QString>("line");
    // Type, thread, time and message must each hold at least one character, whatever it is: "{t}"
    // passes as a time, "{}" does not.
    QTest::newRow("empty time") << QStringLiteral("[info]|1|{}x");
    QTest::newRow("no closing brace") << QStringLiteral("[info]|1|{x");
    QTest::newRow("empty") << QString();
    QTest::newRow("no message") << QStringLiteral("[info]|1|{23/11/28 09:41:07.512347}");
    QTest::newRow("empty type") << QStringLiteral("[]|1|{t}x");
    QTest::newRow("empty thread") << QStringLiteral("[info]||{t}x");
    QTest::newRow("no bracket") << QStringLiteral("info]|1|{t}x");
}

void TestLogLine::rejected()
{
    QFETCH(QString, line);
    LogMessage msg;
    QVERIFY(!LogProvider().parseLine(line, &msg));
    QVERIFY(!ReferenceForms::parseLine(line, &msg));
}

void TestLogLine::providerKeepsUntouchedOnReject()
{
    LogMessage msg;
    // The rejected line starts with a valid type 0 and thread 1. If the parser stored fields
    // before the whole line matched, the 2 and the 7 set here would be lost.
    msg.fromCamera = false;
    msg.type = 2;
    msg.threadId = 7;
    msg.message = QStringLiteral("keep");
    QVERIFY(!LogProvider().parseLine(QStringLiteral("[info]|1|{x"), &msg));
    QCOMPARE(msg.type, quint8(2));
    QCOMPARE(msg.threadId, 7);
    QCOMPARE(msg.message, QStringLiteral("keep"));
    // An unknown type name keeps the type the record had, and fromCamera is never set.
    QVERIFY(LogProvider().parseLine(QStringLiteral("[debug]|1|{1}x"), &msg));
    QCOMPARE(msg.type, quint8(2));
    QVERIFY(!msg.fromCamera);
}

void TestLogLine::timeCodeFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("code");
    QTest::newRow("stamp") << stamp << code;
    // Only digits count, so other separators give the same code.
    QTest::newRow("other separators") << QStringLiteral("23-11-28 09.41.07,512347") << code;
    QTest::newRow("no digits") << QStringLiteral("t") << quint64(0);
    // Decimal digits of other scripts count by their value: this is 23/11 and gives 2311.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("٢٣/١١") << quint64(2311);
    QTest::newRow("fullwidth digits") << QString::fromUtf8("１２x３") << quint64(123);
    // The code is built modulo 2^64. This text is 2^64 itself and gives 0; the next one is one
    // more and gives 1.
    QTest::newRow("wraps") << QStringLiteral("18446744073709551616") << quint64(0);
    QTest::newRow("wraps further") << QStringLiteral("18446744073709551617") << quint64(1);
}

void TestLogLine::timeCodeFromText()
{
    QFETCH(QString, text);
    QTEST(::timeCodeFromText(text), "code");
}

void TestLogLine::timeCodeToText_data()
{
    QTest::addColumn<quint64>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("example") << code << stamp;
    // Short codes are filled with leading zeros to 18 digits before they are cut into fields.
    QTest::newRow("zero") << quint64(0) << QStringLiteral("00/00/00 00:00:00.000000");
    QTest::newRow("year 2005") << quint64(51128094107512347ULL)
                               << QStringLiteral("05/11/28 09:41:07.512347");
    // Fields are cut from the left, two digits each, so the extra digits of a longer code end up
    // in the fraction, eight digits here instead of six.
    QTest::newRow("20 digits") << quint64(18446744073709551615ULL)
                               << QStringLiteral("18/44/67 44:07:37.09551615");
}

void TestLogLine::timeCodeToText()
{
    QFETCH(quint64, code);
    QTEST(::timeCodeToText(code), "text");
}

void TestLogLine::timeCodeDateTime()
{
    const QDateTime dt = timeCodeToDateTime(code);
    QCOMPARE(dt, QDateTime(QDate(2023, 11, 28), QTime(9, 41, 7, 512)));
    QCOMPARE(dt.timeSpec(), Qt::LocalTime);
    // A QDateTime holds milliseconds, so the way there and back loses the last three digits:
    // 512347 comes back as 512000.
    QCOMPARE(timeCodeFromDateTime(dt), 231128094107512000ULL);
    // Code 0 would be month 0 and day 0, which no calendar has.
    QVERIFY(!timeCodeToDateTime(0).isValid());
    QVERIFY(!timeCodeToDateTime(231328094107512347ULL).isValid());  // month 13
    // Microseconds are cut, not rounded.
    QCOMPARE(timeCodeToDateTime(231128094107512999ULL).time().msec(), 512);
}

void TestLogLine::validTimeCode_data()
{
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<bool>("valid");

    QTest::newRow("ordinary") << stamp << true;
    // Two year digits stand for 2000 to 2099, so this row and the next are the ends of the valid
    // range.
    QTest::newRow("first moment") << "00/01/01 00:00:00.000000" << true;
    QTest::newRow("last moment") << "99/12/31 23:59:59.999999" << true;
    QTest::newRow("leap day") << "24/02/29 12:00:00.000000" << true;
    // 2000 is divisible by 400 and so has a leap day, unlike other full centuries.
    QTest::newRow("leap day 2000") << "00/02/29 12:00:00.000000" << true;
    QTest::newRow("no leap day") << "23/02/29 12:00:00.000000" << false;
    QTest::newRow("april 31") << "23/04/31 12:00:00.000000" << false;
    QTest::newRow("month 13") << "23/13/28 09:41:07.512347" << false;
    QTest::newRow("month 0") << "23/00/28 09:41:07.512347" << false;
    QTest::newRow("day 0") << "23/11/00 09:41:07.512347" << false;
    QTest::newRow("hour 24") << "23/11/28 24:00:00.000000" << false;
    QTest::newRow("hour 25") << "23/11/28 25:41:07.512347" << false;
    QTest::newRow("minute 60") << "23/11/28 09:60:07.512347" << false;
    // Leap seconds are not accepted.
    QTest::newRow("second 60") << "23/11/28 09:41:60.512347" << false;
    QTest::newRow("no digits") << "t" << false;
    // 19 digits: a year of three digits, past what a code can stand for.
    QTest::newRow("19 digits") << "123/11/28 09:41:07.512347" << false;
    // A hundred digits wrap to 18446744073709551615.
    QTest::newRow("overflow") << QString(100, QLatin1Char('9')) << false;
    // Fewer digits: the missing ones are leading zeros (year 2005).
    QTest::newRow("17 digits") << "5/11/28 09:41:07.512347" << true;
}

// Goes from text to code first, so the wrapping of timeCodeFromText is part of the check. Codes of
// more than 18 digits are held only against isValidTimeCode; the calendar comparison below leaves
// them out.
void TestLogLine::validTimeCode()
{
    QFETCH(QString, stamp);
    QFETCH(bool, valid);
    const quint64 code = ::timeCodeFromText(stamp);
    QCOMPARE(isValidTimeCode(code), valid);
    // The date-time conversion agrees wherever local time has the moment.
    if (code < Q_UINT64_C(1000000000000000000))
        QCOMPARE(QDateTime(timeCodeToDateTime(code)).isValid(), valid);
}

void TestLogLine::timeSpanText_data()
{
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<QString>("text");

    // Zero carries a plus sign like any forward span.
    QTest::newRow("none") << qint64(0) << "+0.000000";
    QTest::newRow("microseconds") << qint64(123) << "+0.000123";
    QTest::newRow("back in time") << qint64(-120) << "-0.000120";
    QTest::newRow("under a minute") << qint64(59999999) << "+59.999999";
    // Minutes appear from 60 seconds on and hours from 3600. The leading part is not padded, the
    // parts after it have two digits: 62500000 is one minute and 2.5 seconds, "+1:02.500000".
    QTest::newRow("a minute") << qint64(60000000) << "+1:00.000000";
    QTest::newRow("over a minute") << qint64(62500000) << "+1:02.500000";
    // The sign stands once in front and the rest is the text of the magnitude.
    QTest::newRow("over a minute, back") << qint64(-62500000) << "-1:02.500000";
    QTest::newRow("under an hour") << qint64(3599999999) << "+59:59.999999";
    QTest::newRow("over an hour") << qint64(3723000004) << "+1:02:03.000004";
    // There is no field for days. The qint64 comes first so that the product, 360000000000, is
    // worked out in 64 bits.
    QTest::newRow("days stay hours") << qint64(100) * 3600 * 1000000 << "+100:00:00.000000";
}

void TestLogLine::timeSpanText()
{
    QFETCH(qint64, microseconds);
    QFETCH(QString, text);
    QCOMPARE(::timeSpanText(microseconds), text);
}

// A span is the difference of two timeCodeToMicroseconds results, checked against the calendar
// arithmetic of the reference. The generator has a fixed seed, so a failing pair turns up again in
// the next run.
void TestLogLine::timeSpanMatchesReference()
{
    // Codes in pairs, a few near each other and most far apart: across days,
    // months, leap days and years, both ways round, against the calendar.
    QRandomGenerator random(2112);
    const auto anyCode = [&random] {
        // UTC, so that no moment falls into the gap of a daylight saving change.
        QDateTime moment(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
        // The range is 36600 days but the years 2000 to 2099 have 36525, so a moment can land in
        // the first weeks of 2100. Two year digits would turn that into 2000, hence the step back
        // by a year below.
        moment = moment.addSecs(qint64(random.generate64() % (quint64(100) * 366 * 86400)));
        if (moment.date().year() > 2099)
            moment = moment.addYears(-1);
        // QDateTime stops at milliseconds, so the six digits of microseconds are drawn separately
        // and padded: 42 becomes "000042".
        const QString text = moment.toString(QStringLiteral("yy/MM/dd hh:mm:ss.")) +
                             QString::number(random.bounded(1000000)).rightJustified(6, QLatin1Char('0'));
        return ::timeCodeFromText(text);
    };
    const quint64 edges[] = {::timeCodeFromText(u"00/01/01 00:00:00.000000"),
                             ::timeCodeFromText(u"99/12/31 23:59:59.999999"),
                             ::timeCodeFromText(u"24/02/28 23:59:59.999999"),
                             ::timeCodeFromText(u"24/02/29 00:00:00.000000"),
                             ::timeCodeFromText(u"23/02/28 23:59:59.999999"),
                             ::timeCodeFromText(u"23/03/01 00:00:00.000000")};
    // Each edge is paired with each, itself included, which gives zero, forward and backward
    // spans.
    for (const quint64 from : edges) {
        for (const quint64 to : edges)
            QCOMPARE(timeCodeToMicroseconds(to) - timeCodeToMicroseconds(from),
                     ReferenceForms::timeCodeSpan(from, to));
    }
    for (int i = 0; i < 3000; ++i) {
        const quint64 from = anyCode();
        // Every fourth pair lies less than two seconds apart. The sum is made on the decimal code,
        // which does not carry at sixty: 59.5 seconds plus one gives 60.5, no moment at all, and
        // the check below skips such codes.
        const quint64 to = i % 4 == 0 ? from + random.bounded(2000000) : anyCode();
        if (!isValidTimeCode(to))
            continue;
        QVERIFY2(timeCodeToMicroseconds(to) - timeCodeToMicroseconds(from) ==
                     ReferenceForms::timeCodeSpan(from, to),
                 qPrintable(::timeCodeToText(from) + QStringLiteral(" to ") + ::timeCodeToText(to)));
    }
    // A span with a code that is no moment has no text.
    QCOMPARE(timeCodeSpanText(edges[0], ::timeCodeFromText(u"23/13/28 09:41:07.512347")), QString());
    QCOMPARE(timeCodeSpanText(0, edges[0]), QString());
    // The step into a leap day is one microsecond.
    QCOMPARE(timeCodeSpanText(edges[2], edges[3]), QStringLiteral("+0.000001"));
}

void TestLogLine::format_data()
{
    // The line number chooses the form: with -1 the writer drops the source file too, although the
    // message below has one in every row.
    QTest::addColumn<int>("lineNumber");
    QTest::addColumn<int>("thread");
    QTest::addColumn<QString>("line");
    QTest::newRow("long") << 88 << 4120
                          << QStringLiteral("[warning ]|4120    |{23/11/28 09:41:07.512347}<cam_io:88>exposure set\r\n");
    QTest::newRow("short") << -1 << 4120
                           << QStringLiteral("[warning ]|4120    |{23/11/28 09:41:07.512347}exposure set\r\n");
    // A thread of -1 is written out as a number and padded to eight characters like the others.
    QTest::newRow("no thread") << -1 << -1
                               << QStringLiteral("[warning ]|-1      |{23/11/28 09:41:07.512347}exposure set\r\n");
}

void TestLogLine::format()
{
    QFETCH(int, lineNumber);
    QFETCH(int, thread);
    LogMessage msg;
    msg.type = 1;
    msg.threadId = thread;
    msg.timeCode = code;
    msg.sourceFile = QStringLiteral("cam_io");
    msg.lineNumber = qint16(lineNumber);
    msg.message = QStringLiteral("exposure set");
    QTEST(formatLogLine(msg), "line");
}

void TestLogLine::roundTrip_data()
{
    QTest::addColumn<QString>("sourceFile");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lineNumber");
    QTest::newRow("plain") << QStringLiteral("usb\\usb_io.cpp") << QStringLiteral("frame 12 done") << 310;
    // Placeholder-like text in a field must not be substituted by the writer.
    QTest::newRow("markers in source file") << QStringLiteral("%1") << QStringLiteral("m %2 %6") << 5;
    QTest::newRow("markers in message") << QStringLiteral("a.cpp") << QStringLiteral("%1%2%3%4") << 1;
    QTest::newRow("markers in short message") << QString() << QStringLiteral("%4 then %1") << -1;
    // 32767 is the highest line number a qint16 holds.
    QTest::newRow("chinese") << QStringLiteral("gige\\控制.cpp") << QString::fromUtf8("打开设备失败") << 32767;
    // The message has no closing brace or angle bracket, so the greedy parts end before it. Line
    // number 0 still means the long form, or the source file would be lost.
    QTest::newRow("separators in message") << QStringLiteral("a.cpp")
                                           << QStringLiteral("x ]|[ a|{b <c:1") << 0;
}

// Writes each message and parses it back, once for each of the three types.
void TestLogLine::roundTrip()
{
    QFETCH(QString, sourceFile);
    QFETCH(QString, message);
    QFETCH(int, lineNumber);
    for (int type = 0; type < 3; ++type) {
        LogMessage msg;
        // The line has no field for this, so it is not compared below.
        msg.fromCamera = false;
        msg.type = quint8(type);
        msg.threadId = 123456;
        msg.timeCode = code;
        // The short form carries no source file, so none is set where none could come back.
        msg.sourceFile = lineNumber == -1 ? QString() : sourceFile;
        msg.lineNumber = qint16(lineNumber);
        msg.message = message;
        // A new message for each type, so that a field the parser skipped cannot hold the right
        // value from the round before.
        LogMessage back;
        QVERIFY(LogProvider().parseLine(formatLogLine(msg), &back));
        QCOMPARE(int(back.type), type);
        QCOMPARE(back.threadId, msg.threadId);
        QCOMPARE(back.timeCode, msg.timeCode);
        QCOMPARE(back.sourceFile, msg.sourceFile);
        QCOMPARE(back.lineNumber, msg.lineNumber);
        QCOMPARE(back.message, msg.message);
    }
}

void TestLogLine::boardName_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("name");
    // A name may hold hyphens and underscores, and a blank ends it.
    QTest::newRow("plain") << QStringLiteral("open board:CXP-2 ok") << QStringLiteral("CXP-2");
    // A letter at the end is cut off, "GrabA" to "Grab", which leaves nothing of a name of one
    // letter such as the "x" below.
    QTest::newRow("final letter dropped") << QStringLiteral("Board: GrabA ready") << QStringLiteral("Grab");
    QTest::newRow("single letter") << QStringLiteral("board:x") << QString();
    QTest::newRow("none") << QStringLiteral("no board here") << QString();
    // At most one blank or tab may stand between the colon and the name.
    QTest::newRow("two blanks") << QStringLiteral("board:  A1") << QString();
    // The word matches in either case. A mention without a name does not end the search: the
    // semicolon rules out the first and the second gives the name.
    QTest::newRow("second mention") << QStringLiteral("board: ; then BOARD:cl_4") << QStringLiteral("cl_4");
    QTest::newRow("tab") << QStringLiteral("board:\tGige7,") << QStringLiteral("Gige7");
    QTest::newRow("chinese name") << QString::fromUtf8("board:采集卡1") << QString::fromUtf8("采集卡1");
    // Only four characters stand before the colon, too few for "board", so the search must not
    // look before the start of the text.
    QTest::newRow("colon too early") << QStringLiteral("oard:A1") << QString();
    QTest::newRow("at the end") << QStringLiteral("see board:") << QString();
    QTest::newRow("after a false colon") << QStringLiteral("a:b board:A1") << QStringLiteral("A1");
    QTest::newRow("mixed case after a near miss") << QStringLiteral("xoard:A1 bOaRd:Z9") << QStringLiteral("Z9");
}

void TestLogLine::boardName()
{
    QFETCH(QString, message);
    QTEST(boardNameOf(message), "name");
    QTEST(ReferenceForms::boardNameOf(message), "name");
    // The loader looks for the names of plain ASCII messages on their bytes.
    const QByteArray bytes = message.toLatin1();
    // Where char is signed, a byte of 0x80 or more is negative and would pass the comparison
    // without the cast.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    // toLatin1 puts a question mark for characters it cannot hold, so a Chinese message turns into
    // plain ASCII bytes. Comparing the way back with the message leaves those rows out.
    if (ascii && QString::fromLatin1(bytes) == message) {
        int length = 0;
        // A negative result means no name. Otherwise the position in the bytes is also the
        // position in the text, because each character is one byte here.
        const int at = boardNameAtAscii(bytes.constData(), bytes.size(), &length);
        QTEST(at < 0 ? QString() : message.mid(at, length), "name");
    }
}

// No application object: nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestLogLine)
#include "tst_logline.moc"
