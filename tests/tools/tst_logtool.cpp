/*
 * Runs the logtool program as a separate process and judges it from outside: by exit code,
 * standard output, standard error, the files it writes and the datagrams it sends. Generated files
 * and datagrams are parsed here with LogProvider, so the tool's own check command is not the sole
 * witness for what gen, send and append produce. The tests write into one temporary directory
 * through path() and writeFile(), start the tool through run(), and compare its reports with
 * figures counted in the test or written out by hand.
 */
#include "archivepacker.h"
#include "linedecoder.h"
#include "logprovider.h"
#include "sourcefilelists.h"
#include "testhelpers.h"
#include "timecode.h"

#include <QtNetwork>
#include <QTextCodec>
#include <QtTest>

class TestLogTool : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the private slots in the order of their declaration, and a slot ending in
    // _data just before the test of that name, to fill its table. No test relies on a file that
    // another one left behind.
    void genThenCheck_data();
    void genThenCheck();
    void seedDecides();
    void shortFormOnlyStillRecognised();
    void burstsWhereAsked();
    void checkCounts();
    void checkTooLongLine();
    void checkArchives();
    void normalize();
    void normalizeInEncodings_data();
    void normalizeInEncodings();
    void sendFileLines();
    void sendGeneratedOwnRecords();
    void help_data();
    void help();
    void generatedRateAsTold();
    void appendAtRate_data();
    void appendAtRate();
    void errors_data();
    void errors();

private:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString writeFile(const QString& name, const QStringList& lines);
    // Runs logtool; returns its exit code, fills standard output and error.
    int run(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr);

    // Shared by the whole run and removed with the test object. Writing a name a second time
    // replaces the file, so tests and table rows that must not meet use different names.
    QTemporaryDir dir;
};

QString TestLogTool::writeFile(const QString& name, const QStringList& lines)
{
    return writeLogFile(path(name), lines);
}

// Gives -1 when the tool does not start, takes longer than 30 seconds or crashes. The tests expect
// 0, 1 or 2, so -1 cannot pass for an expected code. In the first two cases out and err keep what
// they held before; otherwise both are replaced, so a caller may use the same arrays for several
// runs.
int TestLogTool::run(const QStringList& args, QByteArray* out, QByteArray* err)
{
    QProcess process;
    process.start(QStringLiteral(LOGTOOL_PATH), args);
    // QProcess goes on collecting both output channels while it waits, so a long report does not
    // block the tool on a full pipe.
    if (!process.waitForFinished(30000)) {
        process.kill();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    // exitCode() means something only after a normal exit, so a crash is turned into -1 first.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestLogTool::genThenCheck_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("count");
    QTest::newRow("camera 1") << "camera" << 1;
    QTest::newRow("camera 400") << "camera" << 400;
    QTest::newRow("board 400") << "board" << 400;
    // An empty file is a case of its own: gen must succeed and check must report no library.
    QTest::newRow("board 0") << "board" << 0;
}

void TestLogTool::genThenCheck()
{
    QFETCH(QString, library);
    QFETCH(int, count);
    // Library and count together make the name, "camera1.txt" or "board0.txt" for instance, so the
    // rows do not overwrite each other's file.
    const QString file = path(library + QString::number(count) + QStringLiteral(".txt"));
    QCOMPARE(run({"gen", "--library", library, "--count", QString::number(count), file}), 0);

    // Read back independently: every line a record of that library's source files.
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QTextStream stream(&in);
    const SourceFileLists lists;
    const QStringList& own = lists.of(library == QLatin1String("camera"));
    const LogProvider reader;
    int lines = 0;
    // Indexed by LogMessage::type, in the order the report names them: 0 info, 1 warning, 2 error.
    int perType[3] = {0, 0, 0};
    int longForm = 0;
    QSet<qint32> threads;
    quint64 lastTime = 0;
    QString line;
    while (stream.readLineInto(&line)) {
        ++lines;
        LogMessage msg;
        QVERIFY2(reader.parseLine(line, &msg), qPrintable(line));
        ++perType[msg.type];
        // A line number of -1 marks the short form, which carries no source file to look up in the
        // library's list.
        if (msg.lineNumber != -1) {
            ++longForm;
            QVERIFY2(own.contains(msg.sourceFile), qPrintable(msg.sourceFile));
        }
        // Strictly later, so two records of one file may not share a time. The first is compared
        // with 0.
        QVERIFY(msg.timeCode > lastTime);
        lastTime = msg.timeCode;
        threads.insert(msg.threadId);
    }
    QCOMPARE(lines, count);
    // One record or none cannot show a mix, so the rows with small counts skip these checks.
    if (count >= 400) {
        // Realistic mix: all three types, both line forms, several threads.
        QVERIFY(perType[0] > 0 && perType[1] > 0 && perType[2] > 0);
        QVERIFY(longForm > 0 && longForm < count);
        QVERIFY(threads.size() > 1);
    }

    QByteArray out;
    QCOMPARE(run({"check", file}, &out), 0);
    // Compared as a beginning below, because the report goes on after "none" with an explanation.
    const QString expectedLibrary = count == 0 ? QStringLiteral("none")
                                    : library == QLatin1String("camera")
                                        ? QStringLiteral("ZelkC (camera)")
                                        : QStringLiteral("ZelkBoard (frame grabber)");
    // The report is read by line: 0 file, 1 library, 2 encoding, 3 lines, 4 accepted, 5 rejected.
    // value() gives an empty string for a line that is not there, so a short report fails the
    // comparison instead of stopping the program.
    const QStringList report = QString::fromLocal8Bit(out).split(QLatin1Char('\n'));
    QVERIFY2(report.value(1).startsWith(QStringLiteral("library:  ") + expectedLibrary),
             qPrintable(report.value(1)));
    QCOMPARE(report.value(2), QStringLiteral("encoding: UTF-8 (detected)"));
    QCOMPARE(report.value(4), QStringLiteral("accepted: %1 (info %2, warning %3, error %4)")
                                  .arg(count)
                                  .arg(perType[0])
                                  .arg(perType[1])
                                  .arg(perType[2]));
    QCOMPARE(report.value(5), QStringLiteral("rejected: 0"));
}

void TestLogTool::seedDecides()
{
    // Returns the bytes of the generated file, or an empty array when the tool fails.
    const auto gen = [this](const QString& seed, const QString& name) {
        const QString file = path(name);
        if (run({"gen", "--library", "camera", "--count", "200", "--seed", seed, file}) != 0)
            return QByteArray();
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    };
    const QByteArray first = gen(QStringLiteral("7"), QStringLiteral("a.txt"));
    // Needed before the comparison: two failed runs would both give empty arrays and count as
    // equal.
    QVERIFY(!first.isEmpty());
    QCOMPARE(gen(QStringLiteral("7"), QStringLiteral("b.txt")), first);
    QVERIFY(gen(QStringLiteral("8"), QStringLiteral("c.txt")) != first);

    // Without --seed, the two libraries' files share no message at the same time.
    const auto records = [this](const QString& library) {
        const QString file = path(library + QStringLiteral("-default.txt"));
        QSet<QString> seen;
        if (run({"gen", "--library", library, "--count", "200", file}) != 0)
            return seen;
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        // The lines end in "\r\n", so the split leaves a '\r' that trimmed() takes off. The empty
        // piece after the last line does not parse and adds nothing.
        for (const QByteArray& line : in.readAll().split('\n')) {
            LogMessage msg;
            if (LogProvider().parseLine(QString::fromLocal8Bit(line).trimmed(), &msg))
                seen.insert(QString::number(msg.timeCode) + QLatin1Char(' ') + msg.message);
        }
        return seen;
    };
    const QSet<QString> camera = records(QStringLiteral("camera"));
    const QSet<QString> board = records(QStringLiteral("board"));
    // The set merges equal entries, so a size of 200 also shows that no record of the file repeats
    // another's time and message. It rules out a failed run too, whose empty set would intersect
    // with nothing.
    QCOMPARE(camera.size(), 200);
    QCOMPARE(board.size(), 200);
    QVERIFY(!camera.intersects(board));
}

// A file of short lines only still starts with a line the loader recognises.
void TestLogTool::shortFormOnlyStillRecognised()
{
    const QString file = path(QStringLiteral("short.txt"));
    // Asks for nothing but short lines, together with many board names and Chinese text, so that
    // the one long line has to come from gen itself.
    QCOMPARE(run({"gen", "--library", "board", "--count", "300", "--short", "100", "--boards", "50",
                  "--cjk", "100", file}),
             0);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QTextStream stream(&in);
    const LogProvider reader;
    const SourceFileLists lists;
    int shortLines = 0;
    for (int i = 0; !stream.atEnd(); ++i) {
        LogMessage msg;
        QVERIFY(reader.parseLine(stream.readLine(), &msg));
        if (i == 0)
            QVERIFY2(lists.board().contains(msg.sourceFile), qPrintable(msg.sourceFile));
        else
            shortLines += msg.lineNumber == -1;
    }
    // 299 of 300: the first line keeps the long form in spite of "--short 100". Its source file is
    // what tells the library, and without it check would find none and accept nothing.
    QCOMPARE(shortLines, 299);
    QByteArray out;
    QCOMPARE(run({"check", file}, &out), 0);
    QVERIFY2(out.contains("accepted: 300"), out.constData());
}

void TestLogTool::burstsWhereAsked()
{
    const QString file = path(QStringLiteral("bursts.txt"));
    // The number after '+' is the burst's length in seconds. The first burst covers second 2
    // alone, the second gives no length and gets five seconds, 5 to 9.
    QCOMPARE(run({"gen", "--library", "board", "--count", "20000", "--start", "24/03/05 10:00:00",
                  "--burst", "24/03/05 10:00:02+1", "--burst", "24/03/05 10:00:05", file}),
             0);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly | QIODevice::Text));
    const LogProvider provider;
    const quint64 start = timeCodeFromText(QStringLiteral("24/03/05 10:00:00.000000"));
    // Errors and records inside the bursts (10:00:02 to :03, :05 to :10) and outside them.
    int burstErrors = 0;
    int burstRecords = 0;
    int otherErrors = 0;
    int otherRecords = 0;
    quint64 first = 0;
    while (!in.atEnd()) {
        LogMessage msg;
        QVERIFY(provider.parseLine(QString::fromLocal8Bit(in.readLine()).trimmed(), &msg));
        if (first == 0)
            first = msg.timeCode;
        // The last six digits of a time code are microseconds, so 240305100002500000 less the
        // start is 2500000, second 2. The digits do not carry at 60 seconds: 10:01:00 comes out as
        // 100, which still lies outside both bursts.
        const quint64 second = (msg.timeCode - start) / 1000000;
        const bool inBurst = second == 2 || (second >= 5 && second < 10);
        (inBurst ? burstRecords : otherRecords) += 1;
        (inBurst ? burstErrors : otherErrors) += msg.type == 2 ? 1 : 0;
    }
    // Without a burst at the very start, the first record has to come within a tenth of a second
    // of the time asked for.
    QVERIFY(first >= start && first < start + 100000);
    // Both groups must be large enough for the shares of errors below to mean something.
    QVERIFY2(burstRecords > 1000 && otherRecords > 1000,
             qPrintable(QStringLiteral("%1 %2").arg(burstRecords).arg(otherRecords)));
    // Errors are the majority inside a burst and less than a tenth outside, so a burst that were
    // moved or lengthened would blur one of the two figures.
    QVERIFY(burstErrors > burstRecords / 2);
    QVERIFY(otherErrors < otherRecords / 10);

    QByteArray err;
    // Month 13, a burst of zero seconds and a word in place of a time are mistakes in the command
    // line: exit code 2, with the option named on standard error where that is checked.
    QCOMPARE(run({"gen", "--library", "board", "--count", "5", "--burst", "24/13/05 10:00:02",
                  file}, nullptr, &err), 2);
    QVERIFY(err.contains("--burst"));
    QCOMPARE(run({"gen", "--library", "board", "--count", "5", "--burst", "24/03/05 10:00:02+0",
                  file}, nullptr, &err), 2);
    QCOMPARE(run({"gen", "--library", "board", "--count", "5", "--start", "tomorrow", file},
                 nullptr, &err), 2);
    QVERIFY(err.contains("--start"));
}

void TestLogTool::checkCounts()
{
    // Seven lines: four records, one empty line and two that are rejected, the plain text and the
    // record with empty braces for its time. The debug line is counted as info, which makes info
    // 2. The source files disagree, and the report follows zb_dma.cpp, which comes first.
    const QString file = writeFile(
        QStringLiteral("mixed.txt"),
        {QStringLiteral("[info]|1|{23/11/28 09:41:07.512347}hello"), QStringLiteral("not a record"),
         QString(), QStringLiteral("[error]|2|{23/11/28 09:41:08.000000}<zb_dma.cpp:9>dma failed"),
         QStringLiteral("[warning]|2|{23/11/28 09:41:09.000000}<zc_api.cpp:9>camera side"),
         QStringLiteral("[info]|1|{}x"), QStringLiteral("[debug]|3|{23/11/28 09:41:10.000000}dbg")});
    QByteArray out;
    QCOMPARE(run({"check", file}, &out), 0);
    QCOMPARE(QString::fromLocal8Bit(out),
             QStringLiteral("file:     %1\n"
                            "library:  ZelkBoard (frame grabber)\n"
                            "encoding: UTF-8 (detected)\n"
                            "lines:    7 (1 empty)\n"
                            "accepted: 4 (info 2, warning 1, error 1)\n"
                            "rejected: 2\n")
                 .arg(file));
}

void TestLogTool::checkArchives()
{
    const QStringList lines{QStringLiteral("[info]|1|{23/11/28 09:41:07.512347}hello"),
                            QStringLiteral("[error]|2|{23/11/28 09:41:08.000000}<zb_dma.cpp:9>dma failed")};
    QFile plain(writeFile(QStringLiteral("grabber.txt"), lines));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    const QByteArray text = plain.readAll();
    // Gives the full path, or an empty string when not all bytes could be written. The file is
    // closed when the lambda returns, so the tool then reads it complete.
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? file.fileName() : QString();
    };

    // Each member checked on its own, the one that is no log as such.
    const QString zip = write(QStringLiteral("run.zip"),
                              ArchivePacker::pack(QStringLiteral("zip"), {{QStringLiteral("logs/grabber.txt"), text},
                                                                          {QStringLiteral("notes.md"), "notes\n"}}));
    QByteArray out;
    QCOMPARE(run({"check", zip}, &out), 0);
    // A member is called by the archive's path, a slash and its name inside, and its report ends
    // with an empty line. The member that is no log gets a report like the other and leaves the
    // exit code at 0.
    QCOMPARE(QString::fromLocal8Bit(out),
             QStringLiteral("file:     %1/logs/grabber.txt\n"
                            "library:  ZelkBoard (frame grabber)\n"
                            "encoding: UTF-8 (detected)\n"
                            "lines:    2 (0 empty)\n"
                            "accepted: 2 (info 1, warning 0, error 1)\n"
                            "rejected: 0\n\n"
                            "file:     %1/notes.md\n"
                            "library:  none recognised in the first 100 lines; the viewer loads nothing from this file\n"
                            "encoding: UTF-8 (detected)\n"
                            "lines:    1 (0 empty)\n"
                            "accepted: 0 (info 0, warning 0, error 0)\n"
                            "rejected: 1\n\n")
                 .arg(zip));

    // The records of a compressed log are those of the log.
    QByteArray expected;
    QCOMPARE(run({"check", "--normalize", plain.fileName()}, &expected), 0);
    // A zst file holds one stream and no member names, hence the empty name.
    const QString zst = write(QStringLiteral("grabber.txt.zst"), ArchivePacker::pack(QStringLiteral("zst"), {{QString(), text}}));
    QCOMPARE(run({"check", "--normalize", zst}, &out), 0);
    QCOMPARE(out, expected);

    // A damaged stream: what came before, and where it stopped.
    QByteArray many;
    // 6000 lines in all, so that the first half of the packed stream still unpacks to lines naming
    // a board source file.
    for (int i = 0; i < 3000; ++i)
        many += text;
    const QByteArray packed = ArchivePacker::pack(QStringLiteral("gz"), {{QString(), many}});
    const QString cut = write(QStringLiteral("cut.txt.gz"), packed.left(packed.size() / 2));
    QByteArray err;
    // Exit code 1 although a report is written: standard output tells what could be read, standard
    // error where the damage stopped it.
    QCOMPARE(run({"check", cut}, &out, &err), 1);
    QVERIFY2(out.contains("library:  ZelkBoard"), out.constData());
    QVERIFY2(err.startsWith(cut.toLocal8Bit() + ": damaged, read up to byte "), err.constData());
}

void TestLogTool::checkTooLongLine()
{
    // One line of more characters than any record may have, between records:
    // counted as a line, neither a record nor rejected.
    const QString record = QStringLiteral("[info]|1|{23/11/28 09:41:07.512347}<zb_dma.cpp:9>x");
    // The middle line begins like a valid record and passes the limit by the length of that
    // beginning, so its length alone keeps it from being accepted.
    const QString file = writeFile(QStringLiteral("long.txt"),
                                   {record, record + QString(LineDecoder::maxLineLength, QLatin1Char('y')), record});
    QByteArray out;
    QCOMPARE(run({"check", file}, &out), 0);
    // The three lines add up as two accepted and one too long. The limit is written out in this
    // text while the line above takes it from LineDecoder, so the two have to agree.
    QCOMPARE(QString::fromLocal8Bit(out),
             QStringLiteral("file:     %1\n"
                            "library:  ZelkBoard (frame grabber)\n"
                            "encoding: UTF-8 (detected)\n"
                            "lines:    3 (0 empty)\n"
                            "accepted: 2 (info 2, warning 0, error 0)\n"
                            "rejected: 0\n"
                            "too long: 1 (lines over 1048576 characters are no records)\n")
                 .arg(file));
}

void TestLogTool::normalize()
{
    // Loose but readable input: spaces around the line, the thread number and the message. The
    // junk and the empty line must leave no trace in the output.
    const QStringList lines = {QStringLiteral("  [warning]| 4120 |{23/11/28 09:41:07.512347}<zc_api.cpp:88>  exposure set  "),
                               QStringLiteral("junk"), QString(),
                               QStringLiteral("[error]|7|{23/11/28 09:41:08.000001}short one")};
    const QString file = writeFile(QStringLiteral("loose.txt"), lines);
    QByteArray out;
    QCOMPARE(run({"check", "--normalize", file}, &out), 0);
    const LogProvider reader;
    QString expected;
    // The expected text is made with the same parser and writer that the viewer's code offers,
    // line by line and in the order of the file.
    for (const QString& line : lines) {
        LogMessage msg;
        if (reader.parseLine(line, &msg))
            expected += formatLogLine(msg);
    }
    QCOMPARE(QString::fromLocal8Bit(out), expected);
    // One line spelled out, since a mistake in formatLogLine could otherwise sit in both texts
    // compared above. Type and thread number are each filled up to eight characters, and the
    // message loses its outer spaces.
    QVERIFY(expected.startsWith(QStringLiteral("[warning ]|4120    |{23/11/28 09:41:07.512347}<zc_api.cpp:88>exposure set\r\n")));

    // Generated files are already in the writer's form.
    const QString generated = path(QStringLiteral("normal.txt"));
    QCOMPARE(run({"gen", "--library", "board", "--count", "300", generated}), 0);
    QFile in(generated);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(run({"check", "--normalize", generated}, &out), 0);
    // Byte for byte, line ends included: normalizing a generated file changes nothing.
    QCOMPARE(out, in.readAll());

    // Nothing the viewer would load: said on standard error, nothing written.
    QByteArray err;
    // The fourth line is a good record but in the short form. Alone in a file it names no source
    // file, so no library is recognised.
    const QString unknown = writeFile(QStringLiteral("unknown.txt"), {lines.at(3)});
    QCOMPARE(run({"check", "--normalize", unknown}, &out, &err), 1);
    QVERIFY(out.isEmpty());
    QCOMPARE(err.count('\n'), 1);
}

void TestLogTool::normalizeInEncodings_data()
{
    QTest::addColumn<QByteArray>("written");  // the file's encoding
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("encodingLine");  // on standard error
    QTest::addColumn<bool>("sameRecords");         // as the file in UTF-8

    const QStringList none;
    const QStringList utf8{QStringLiteral("--encoding"), QStringLiteral("UTF-8")};
    const QStringList big5{QStringLiteral("--encoding"), QStringLiteral("Big5")};
    const QStringList gb{QStringLiteral("--encoding"), QStringLiteral("gb18030")};
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << none << 0
                           << QByteArray("encoding: UTF-8 (detected)\n") << true;
    // GB18030 contains GBK, so text written as GBK is reported, and reads correctly, under the
    // wider name.
    QTest::newRow("GBK detected") << QByteArray("GBK") << none << 0
                                  << QByteArray("encoding: GB18030 (detected)\n") << true;
    // The option is given in small letters and reported in the encoding's usual spelling.
    QTest::newRow("GBK chosen") << QByteArray("GBK") << gb << 0
                                << QByteArray("encoding: GB18030 (chosen)\n") << true;
    // A wrong choice is obeyed, not refused. The fields around the messages are ASCII and survive
    // it, so three records still come out, and just the Chinese text differs from the UTF-8 run.
    QTest::newRow("GBK read as UTF-8") << QByteArray("GBK") << utf8 << 0
                                       << QByteArray("encoding: UTF-8 (chosen)\n") << false;
    QTest::newRow("GBK read as Big5") << QByteArray("GBK") << big5 << 0
                                      << QByteArray("encoding: Big5 (chosen)\n") << false;
    QTest::newRow("UTF-16LE chosen") << QByteArray("UTF-16LE")
                                     << QStringList{QStringLiteral("--encoding"),
                                                    QStringLiteral("UTF-16LE")}
                                     << 0 << QByteArray("encoding: UTF-16LE (chosen)\n") << true;
    // Refused as a mistake in the command line, with the error message in place of the encoding
    // line.
    QTest::newRow("unknown encoding")
        << QByteArray("UTF-8") << QStringList{QStringLiteral("--encoding"), QStringLiteral("EBCDIC-42")}
        << 2 << QByteArray("logtool: unknown encoding 'EBCDIC-42'\n") << false;
}

void TestLogTool::normalizeInEncodings()
{
    QFETCH(QByteArray, written);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, encodingLine);
    QFETCH(bool, sameRecords);
    // Chinese messages, as a bench on Chinese Windows writes them.
    const QString text = QString::fromUtf8(
        "[info]|1|{23/11/28 09:41:07.512347}<zc_api.cpp:9>打开设备失败\r\n"
        "[error]|2|{23/11/28 09:41:08.000000}<zb_dma.cpp:3>采集卡 board:CXP-1 超时\r\n"
        "[warning]|3|{23/11/28 09:41:09.000000}参数错误：曝光时间\r\n");
    const QString original = path(QStringLiteral("utf8.txt"));
    const QString file = path(QStringLiteral("written.txt"));
    // The same text twice: once in UTF-8 for the run that gives the expected output, once in the
    // row's encoding.
    for (const auto& target : {qMakePair(original, QByteArray("UTF-8")), qMakePair(file, written)}) {
        QFile out(target.first);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QTextCodec::codecForName(target.second)->fromUnicode(text));
    }
    QByteArray expected;
    QCOMPARE(run({"check", "--normalize", original}, &expected), 0);
    QVERIFY(expected.contains("\xe6\x89\x93\xe5\xbc\x80"));  // 打开, in the test's UTF-8 locale
    QByteArray out;
    QByteArray err;
    QCOMPARE(run(QStringList{QStringLiteral("check"), QStringLiteral("--normalize")} + options +
                     QStringList{file},
                 &out, &err),
             exitCode);
    // The encoding is told on standard error, which keeps standard output to the records alone.
    QCOMPARE(err, encodingLine);
    if (exitCode != 0)
        return;
    // Compared with the flag, not just checked for equality: rows that read the file in a wrong
    // encoding must give a different text. The output's own encoding does not follow the input's,
    // or the GBK and UTF-16LE rows could not match.
    QCOMPARE(out == expected, sameRecords);
    // The text holds three records, and none may be lost even where its message is garbled.
    QCOMPARE(out.count('\n'), 3);
}

void TestLogTool::sendFileLines()
{
    // A port of the system's choosing: a viewer may hold the board's own.
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QString port = QString::number(receiver.localPort());
    // The empty line is to be skipped without using up the count, the line that is no record is to
    // be sent, and the last one lies beyond the count of 3.
    const QStringList lines = {QStringLiteral("[info]|1|{23/11/28 09:41:07.512347}<zb_api.cpp:1>one"),
                               QString(), QString::fromUtf8("[error]|1|{23/11/28 09:41:07.512348}采集失败"),
                               QStringLiteral("not a record, sent all the same"),
                               QStringLiteral("[info]|1|{23/11/28 09:41:07.512349}four")};
    const QString file = writeFile(QStringLiteral("send.txt"), lines);
    QByteArray out;
    QCOMPARE(run({"send", "--library", "board", "--rate", "0", "--count", "3", "--port", port, file},
                 &out),
             0);
    QVERIFY2(out.startsWith("sent 3 datagrams"), out.constData());
    QVERIFY2(out.contains(":" + port.toLatin1() + " for ZelkBoard"), out.constData());

    QStringList received;
    // The macro evaluates the lambda again until it gives true or five seconds pass. Each call
    // adds what has arrived since, and a surplus datagram is kept so that the comparison below
    // shows it.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            while (receiver.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = receiver.receiveDatagram();
                received.append(QString::fromUtf8(datagram.data()));
            }
            return received.size() >= 3;
        }(),
        5000);
    QCOMPARE(received, (QStringList{lines.at(0), lines.at(2), lines.at(3)}));
}

namespace {

// Runs logtool send with `args` and returns the records its datagrams to
// `receiver` carried, read while it sends so that none is dropped.
QVector<LogMessage> sentRecords(QUdpSocket& receiver, const QStringList& args, int count)
{
    QProcess process;
    process.start(QStringLiteral(LOGTOOL_PATH), args);
    QVector<LogMessage> records;
    const LogProvider reader;
    QElapsedTimer waited;
    waited.start();
    // Ends with enough records or after 20 seconds. Datagrams that do not parse are not counted,
    // so they show up as missing records.
    while (records.size() < count && waited.elapsed() < 20000) {
        // Waits in slices of 50 ms, so that the overall limit is looked at again even when nothing
        // arrives.
        if (!receiver.hasPendingDatagrams() && !receiver.waitForReadyRead(50))
            continue;
        while (receiver.hasPendingDatagrams()) {
            LogMessage msg;
            if (reader.parseLine(QString::fromUtf8(receiver.receiveDatagram().data()), &msg))
                records.append(msg);
        }
    }
    // A sender that hangs or fails leaves an empty result, which the caller's check of the size
    // turns into a failure even if the records had come through.
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        records.clear();
    return records;
}

// A plain search for parts of words that heeds case: "link" is also found in "links", but "ROI"
// not in "roi".
bool containsAny(const QString& text, const QStringList& words)
{
    for (const QString& word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

}  // namespace

void TestLogTool::sendGeneratedOwnRecords()
{
    // Words only one library's messages use.
    const QStringList cameraWords = {"camera", "exposure", "gain", "sensor", "white balance",
                                     "shutter", "pixel format", "ROI", "image", "stream"};
    const QStringList boardWords = {"board", "DMA", "link", "FIFO", "PCIe", "grabber",
                                    "acquisition", "register", "channel", "buffer"};
    const int count = 300;
    const SourceFileLists lists;
    QHash<bool, QVector<LogMessage>> received;
    for (const bool camera : {true, false}) {
        QUdpSocket receiver;
        // Bound before the tool starts, so its first datagrams find a receiver. Port 0 lets the
        // system pick a free one, which is then passed to the tool.
        QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
        received[camera] = sentRecords(
            receiver,
            {"send", "--library", camera ? "camera" : "board", "--rate", "3000", "--count",
             QString::number(count), "--port", QString::number(receiver.localPort())},
            count);
        // Exactly count: the reading loop takes whatever is pending, so a tool that sends too many
        // can fail here as well.
        QCOMPARE(received[camera].size(), count);
        // A fifth of 300 would be 60; the check below accepts 31 to 99, wide enough for a random
        // stream.
        int namingBoards = 0;
        for (const LogMessage& msg : qAsConst(received[camera])) {
            // Checked against the other library's words, so a message that could have come from
            // either side is let through, and one that belongs to the other is not.
            QVERIFY2(!containsAny(msg.message, camera ? boardWords : cameraWords),
                     qPrintable(msg.message));
            if (msg.lineNumber != -1)
                QVERIFY2(lists.of(camera).contains(msg.sourceFile), qPrintable(msg.sourceFile));
            if (!boardNameOf(msg.message).isEmpty())
                ++namingBoards;
        }
        // Boards are named by the board library alone, in about a fifth of its messages.
        if (camera)
            QCOMPARE(namingBoards, 0);
        else
            QVERIFY2(namingBoards > count / 10 && namingBoards < count / 3,
                     qPrintable(QString::number(namingBoards)));
    }
    // Sent to both, no record shows twice.
    QSet<QString> cameraRecords;
    // Time and message together make the key, as the same message may well occur in both streams
    // at different times.
    for (const LogMessage& msg : qAsConst(received[true]))
        cameraRecords.insert(QString::number(msg.timeCode) + msg.message);
    for (const LogMessage& msg : qAsConst(received[false]))
        QVERIFY2(!cameraRecords.contains(QString::number(msg.timeCode) + msg.message),
                 qPrintable(msg.message));
}

void TestLogTool::help_data()
{
    QTest::addColumn<QStringList>("args");
    // The commands whose usage and help are printed.
    QTest::addColumn<QStringList>("commands");
    // The general help has to show the four commands, the help of one command that command alone.
    const QStringList all = {"gen", "send", "check", "append"};
    QTest::newRow("--help") << QStringList{"--help"} << all;
    QTest::newRow("help") << QStringList{"help"} << all;
    QTest::newRow("help gen") << QStringList{"help", "gen"} << QStringList{"gen"};
    QTest::newRow("gen --help") << QStringList{"gen", "--help"} << QStringList{"gen"};
    QTest::newRow("send --help") << QStringList{"send", "--help"} << QStringList{"send"};
    QTest::newRow("check -h") << QStringList{"check", "-h"} << QStringList{"check"};
    QTest::newRow("append --help") << QStringList{"append", "--help"} << QStringList{"append"};
    // The request for help wins over mistakes around it: a bad count or an unknown option would
    // otherwise end in exit code 2.
    QTest::newRow("gen, options and --help")
        << QStringList{"gen", "--library", "camera", "--count", "x", "--help"} << QStringList{"gen"};
    QTest::newRow("send, an unknown option and --help")
        << QStringList{"send", "--fast", "--help"} << QStringList{"send"};
}

void TestLogTool::help()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, commands);
    QByteArray out;
    QByteArray err;
    QCOMPARE(run(args, &out, &err), 0);
    // Help that was asked for is no error, so it goes to standard output and leaves standard error
    // empty.
    QCOMPARE(err, QByteArray());
    QVERIFY2(out.startsWith("usage:\n"), out.constData());
    // Goes through the four commands on each row, so a help text that shows one command too many
    // fails like one that lacks its own.
    for (const char* command : {"gen", "send", "check", "append"}) {
        const bool shown = commands.contains(QLatin1String(command));
        QCOMPARE(out.contains("\n  logtool " + QByteArray(command) + " "), shown);
        // The command's paragraph starts with its name.
        QCOMPARE(out.contains("\n" + QByteArray(command).leftJustified(8, ' ')), shown);
    }
}

// The figure for the generated records' pace, the same in the help and in
// the README, is the pace gen writes.
void TestLogTool::generatedRateAsTold()
{
    QByteArray help;
    QCOMPARE(run({"gen", "--help"}, &help), 0);
    // Lets a line break fall between "a" and "second", since help and README may wrap the sentence
    // at different places.
    const QRegularExpression pace(QStringLiteral("about ([0-9,]+) a\\s+second"));
    const QRegularExpressionMatch told = pace.match(QString::fromUtf8(help));
    QVERIFY2(told.hasMatch(), help.constData());
    QFile readme(QStringLiteral(SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString readmeText = QString::fromUtf8(readme.readAll());
    const QRegularExpressionMatch inReadme = pace.match(readmeText);
    QVERIFY2(inReadme.hasMatch(), "the README gives no pace of gen's records");
    // Compared as text, so the thousands separators must agree as well.
    QCOMPARE(inReadme.captured(1), told.captured(1));

    const int records = 20000;
    const QString file = path(QStringLiteral("pace.txt"));
    QCOMPARE(run({"gen", "--library", "camera", "--count", QString::number(records), file}), 0);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = in.readAll().split('\n');
    const LogProvider reader;
    LogMessage first;
    LogMessage last;
    QVERIFY(reader.parseLine(QString::fromUtf8(lines.first()).trimmed(), &first));
    // The split leaves an empty piece after the last line end, so the last record is at records -
    // 1 and not at last().
    QVERIFY(reader.parseLine(QString::fromUtf8(lines.at(records - 1)).trimmed(), &last));
    // The digits of a time code are calendar fields and not a running count, so the codes cannot
    // simply be subtracted across minutes. They are turned into dates first.
    const double seconds =
        double(timeCodeToDateTime(first.timeCode).msecsTo(timeCodeToDateTime(last.timeCode))) / 1000;
    // 20000 records have 19999 gaps between the first and the last.
    const double measured = (records - 1) / seconds;
    const double figure = told.captured(1).remove(QLatin1Char(',')).toDouble();
    // A factor of 1.25 either way: a told figure of 1,000 would accept more than 800 and less than
    // 1250 records a second.
    QVERIFY2(measured > figure * 0.8 && measured < figure * 1.25,
             qPrintable(QStringLiteral("%1 records a second").arg(measured)));
}

void TestLogTool::appendAtRate_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("records");
    // 20000 a second for one second makes 20000 records; in the other rows the count is given and
    // the rate sets no more than the pace.
    QTest::newRow("rate for seconds") << QStringList{"--rate", "20000", "--seconds", "1"} << 20000;
    QTest::newRow("count at a rate") << QStringList{"--rate", "50000", "--count", "1234"} << 1234;
    QTest::newRow("count, no limit") << QStringList{"--rate", "0", "--count", "777"} << 777;
}

// Appended records follow what the file held, each later than the one
// before, all of them records of the library.
void TestLogTool::appendAtRate()
{
    QFETCH(QStringList, options);
    QFETCH(int, records);
    // The row's name goes into the file name, spaces and comma included, so that no row appends to
    // the file of another. The arguments are passed as a list and need no quoting.
    const QString file = path(QStringLiteral("appended%1.txt").arg(QTest::currentDataTag()));
    QCOMPARE(run({"gen", "--library", "board", "--count", "3", file}), 0);
    QByteArray out;
    QCOMPARE(run(QStringList{"append", "--library", "board", "--start", "24/05/01 10:00:00"} +
                     options + QStringList{file},
                 &out),
             0);
    QVERIFY2(out.startsWith("appended " + QByteArray::number(records) + " "), out.constData());
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = in.readAll().split('\n');
    // The three generated lines, the appended ones and the empty piece after the final line end:
    // 781 for 777 records. A missing or doubled line end where the appending begins would change
    // the number.
    QCOMPARE(lines.size(), 3 + records + 1);
    QCOMPARE(lines.last(), QByteArray());
    const LogProvider reader;
    quint64 previous = 0;
    for (int i = 3; i < 3 + records; ++i) {
        LogMessage msg;
        QVERIFY2(lines.at(i).endsWith('\r') && reader.parseLine(QString::fromUtf8(lines.at(i)).trimmed(), &msg),
                 lines.at(i).constData());
        // The first appended record may not lie before the --start time, 24/05/01 10:00:00 written
        // as a time code. After it, equal times pass and a step back fails. The three generated
        // records are not compared.
        QVERIFY(msg.timeCode >= (i == 3 ? Q_UINT64_C(240501100000000000) : previous));
        previous = msg.timeCode;
    }
    QByteArray checked;
    // The file must still be recognised as a whole after its end was written by another command.
    QCOMPARE(run({"check", file}, &checked), 0);
    QVERIFY2(checked.contains("ZelkBoard"), checked.constData());
}

// Exit code 2 stands for a command line that cannot be carried out as written, 1 for a file that
// cannot be read or written.
void TestLogTool::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    const QString missing = QDir::temp().filePath(QStringLiteral("zelk-no-such-file.txt"));
    QTest::newRow("no command") << QStringList() << 2;
    QTest::newRow("unknown command") << QStringList{"play"} << 2;
    QTest::newRow("gen without library") << QStringList{"gen", "--count", "3", "x.txt"} << 2;
    QTest::newRow("gen unknown library") << QStringList{"gen", "--library", "cam", "--count", "3", "x.txt"} << 2;
    QTest::newRow("gen without count") << QStringList{"gen", "--library", "camera", "x.txt"} << 2;
    QTest::newRow("gen bad count") << QStringList{"gen", "--library", "camera", "--count", "many", "x.txt"} << 2;
    QTest::newRow("gen without file") << QStringList{"gen", "--library", "camera", "--count", "3"} << 2;
    // The shares are percentages: 100 is accepted in shortFormOnlyStillRecognised, 101 is not.
    QTest::newRow("gen cjk over 100") << QStringList{"gen", "--library", "camera", "--count", "3", "--cjk", "101", "x.txt"} << 2;
    QTest::newRow("gen negative disorder") << QStringList{"gen", "--library", "camera", "--count", "3", "--disorder", "-1", "x.txt"} << 2;
    QTest::newRow("gen no boards") << QStringList{"gen", "--library", "camera", "--count", "3", "--boards", "0", "x.txt"} << 2;
    // Nobody can make a folder under /proc, not even root, so this row fails in the same way
    // whoever runs the tests.
    QTest::newRow("gen unwritable") << QStringList{"gen", "--library", "camera", "--count", "3", "/proc/zelk/x.txt"} << 1;
    QTest::newRow("unknown option") << QStringList{"check", "--fast", "x.txt"} << 2;
    QTest::newRow("append without file") << QStringList{"append", "--library", "camera"} << 2;
    // Rate 0 means no limit, and without a count or a time nothing would tell the tool when to
    // stop.
    QTest::newRow("append without rate or count") << QStringList{"append", "--library", "camera", "--rate", "0", "x.txt"} << 2;
    QTest::newRow("append unwritable") << QStringList{"append", "--library", "camera", "--count", "3", "/proc/zelk/x.txt"} << 1;
    QTest::newRow("check missing file") << QStringList{"check", missing} << 1;
    QTest::newRow("check folder") << QStringList{"check", QDir::tempPath()} << 1;
    // Not opened at all: a blocking open would wait for a writer forever.
    QTest::newRow("check FIFO") << QStringList{"check", path(QStringLiteral("fifo.txt"))} << 1;
    // Reading it would not come to an end, so it has to be refused for what it is.
    QTest::newRow("check device") << QStringList{"check", QStringLiteral("/dev/zero")} << 1;
    QTest::newRow("send bad rate") << QStringList{"send", "--library", "board", "--rate", "-5"} << 2;
    // This row and the next hold the two values just outside the valid ports, 1 to 65535.
    QTest::newRow("send port 0") << QStringList{"send", "--library", "board", "--port", "0"} << 2;
    QTest::newRow("send port past 65535")
        << QStringList{"send", "--library", "board", "--port", "65536"} << 2;
    QTest::newRow("send missing file") << QStringList{"send", "--library", "board", missing} << 1;
}

void TestLogTool::errors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    // The data function gives just the path; the FIFO itself is made here, for its own row. An
    // older one is removed first, because mkfifo fails on a name that exists.
    if (QString(QTest::currentDataTag()) == QLatin1String("check FIFO")) {
        QFile::remove(args.last());
        QVERIFY(QProcess::execute(QStringLiteral("mkfifo"), {args.last()}) == 0);
    }
    QByteArray out;
    QByteArray err;
    QCOMPARE(run(args, &out, &err), exitCode);
    // Nothing on standard output, so a script that reads it does not take an error for a result.
    QVERIFY(out.isEmpty());
    // Without arguments just the exit code and the empty standard output are checked; the other
    // rows must give a single line that starts with the program's name.
    if (!args.isEmpty()) {
        QVERIFY2(err.startsWith("logtool: ") && err.count('\n') == 1, err.constData());
    }
}

QTEST_MAIN(TestLogTool)
#include "tst_logtool.moc"
