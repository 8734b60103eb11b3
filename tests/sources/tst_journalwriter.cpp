/*
 * Drives a JournalWriter through whole sessions in a temporary folder and checks the files it
 * leaves by reading them back with the loader's own classes. Lines come in two ways: as UDP
 * datagrams through a SocketFlow, which fills both the shared log model and the journal, or
 * straight through submit(), which needs no socket. Numbered records let a test tell from the text
 * alone which ones arrived, stayed or went. Settings are made before start(), waiting is done on
 * stats() or on the model's row count, and stop() comes before final checks of complete files. The
 * model is one for the whole process, so it is emptied around each test.
 */
#include "blockfile.h"
#include "journalfolder.h"
#include "journalwriter.h"
#include "loadfilethread.h"
#include "logfilelines.h"
#include "logmodel.h"
#include "logprovider.h"
#include "socketflow.h"
#include "testsettings.h"
#include "timecode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <csignal>

#include <sys/resource.h>

namespace {

// Binding to port 0 lets the system pick an unused port. The probe socket closes on return, which
// releases the port for the flow that binds it next.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// A record line of either library, recognised by its source file; its time
// grows with n.
QByteArray recordLine(int n, bool camera, const QByteArray& text = "record")
{
    // Each n adds ten microseconds, so times are distinct and rise with n: n = 3 gives 23/11/28
    // 00:00:00.000030.
    const QString time = timeCodeToText(231128000000000000ULL + quint64(n) * 10);
    return QStringLiteral("[info]|%1|{%2}<%3:%4>").arg(n % 7).arg(time)
               .arg(camera ? QStringLiteral("zc_api.cpp") : QStringLiteral("zb_api.cpp"))
               .arg(n % 900 + 1)
               .toUtf8() +
           text + ' ' + QByteArray::number(n);
}

// Builds one hand-over for submit(): the records first to first + count - 1, each closed by CR LF.
// The caller passes the same count to submit(), so the two must agree.
QByteArray journalLines(int first, int count, bool camera)
{
    QByteArray lines;
    for (int i = first; i < first + count; ++i)
        lines += recordLine(i, camera) + "\r\n";
    return lines;
}

// The records of a journal file as the loader reads them, in the line form.
QStringList readBack(const QString& fileName)
{
    // A file that cannot be opened yields one line saying so instead of an empty list, so a failed
    // comparison shows the reason.
    BlockFile file;
    if (!file.open(fileName))
        return {QStringLiteral("cannot open ") + fileName};
    QStringList lines;
    LogFileLines reader(file);
    for (;;) {
        LineDecoder::Outcome outcome = LineDecoder::Empty;
        LogMessage msg;
        int length = 0;
        if (!reader.next(&outcome, &msg, &length))
            break;
        // A line that does not parse still takes a place in the list. Sizes therefore count lines
        // and not only good records, and a test can search for the marker to find a broken one.
        if (outcome == LineDecoder::Accepted)
            lines << formatLogLine(msg);
        else
            lines << QStringLiteral("not a record");
    }
    return lines;
}

// Joins the files in the order given. For the parts of one library, oldest first, the first and
// last entries are then the oldest and newest records left.
QStringList readBack(const QStringList& files)
{
    QStringList lines;
    for (const QString& file : files)
        lines += readBack(file);
    return lines;
}

// The model's records of one library in the line form, in row order.
QStringList modelLines(bool camera)
{
    // The model mixes both libraries in one table while the journal keeps a file for each, so a
    // comparison with one file needs this filter.
    QStringList lines;
    for (const LogMessage& msg : logModel()->messages()) {
        if (msg.fromCamera == camera)
            lines << formatLogLine(msg);
    }
    return lines;
}

// Makes a file of an exact size for tests that count bytes or need something in the way; its
// content is no record. A failed QVERIFY returns from this helper only, and the caller goes on
// with the failure noted.
void makeFile(const QString& path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(int(size), 'x')) == size);
}

enum class Condition { FolderVanishes, FolderBecomesFile, FileDeleted, DiskFull };

}  // namespace

// Qt Test passes data columns through QVariant, which needs the enum known as a metatype.
Q_DECLARE_METATYPE(Condition)

class TestJournalWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void receivedLinesReadBackAsRecords_data();
    void receivedLinesReadBackAsRecords();
    void bothLibrariesLoadAsOneTimeline();
    void writesAtOnceSyncsByClock();
    void filesAndFolderArePrivate();
    void oldSessionsMakeRoom_data();
    void oldSessionsMakeRoom();
    void runningSessionGivesUpOldestParts();
    void badConditionToldOnceThenResumes_data();
    void badConditionToldOnceThenResumes();
    void unusableFolderFailsStart();
    void killedSessionFoundOnceWithItsRecords();
    void cleanAndLiveSessionsAreNotUnclean();
    void detachedJournalGetsNoMoreLines();

private:
    void send(quint16 port, const QByteArray& payload);

    TestSettings settings;
    // One unbound socket sends for all tests; the port given to send() decides which flow
    // receives.
    QUdpSocket sender;
    std::unique_ptr<QTemporaryDir> dir;
    // The journal folder's path inside the temporary directory. init() sets only the name and
    // creates nothing, so a test sees whether the writer makes the folder itself, or puts
    // something else there first.
    QString folder;
};

void TestJournalWriter::initTestCase()
{
    // Test mode has to be on before the first use of the model, so that any standard path looked
    // up from then on points to the test locations and not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    logModel();
}

// Runs before every data row too. Resetting the pointer also deletes the previous temporary
// directory, so no session of an earlier case can be found or counted.
void TestJournalWriter::init()
{
    logModel()->clear();
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    folder = dir->filePath(QStringLiteral("journal"));
}

void TestJournalWriter::cleanup()
{
    logModel()->clear();
    // Whatever a failed case left read-only or replaced.
    QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// One call is one datagram. The comparison makes sure the socket took the whole payload, since a
// short send would look like a fault in the receiver.
void TestJournalWriter::send(quint16 port, const QByteArray& payload)
{
    QCOMPARE(sender.writeDatagram(payload, QHostAddress(QHostAddress::LocalHost), port),
             qint64(payload.size()));
}

void TestJournalWriter::receivedLinesReadBackAsRecords_data()
{
    QTest::addColumn<QByteArray>("payload");
    // The message the record reads back with; empty: no record at all.
    QTest::addColumn<QString>("message");

    // The expected text ends in the record's number because recordLine() appends it: "plain" with
    // n = 1 reads back as "plain 1".
    QTest::newRow("plain") << recordLine(1, true, "plain") << "plain 1";
    QTest::newRow("Chinese") << recordLine(2, true, "相机已连接") << "相机已连接 2";
    QTest::newRow("short form") << QByteArray("[error]|3|{23/11/28 00:00:00.000030}short 3")
                                << "short 3";
    // The length 5 is given because the array would otherwise end at the leading NUL and the case
    // would test nothing. The message stops there, leaving "kept 4".
    QTest::newRow("cut at NUL") << recordLine(4, true, "kept") + QByteArray("\0lost", 5) << "kept 4";
    // The byte 0xff cannot occur in UTF-8, so it must come back as one replacement character with
    // the text around it intact.
    QTest::newRow("bad bytes") << recordLine(5, true, "bad \xff byte")
                               << QStringLiteral("bad %1 byte 5").arg(QChar(QChar::ReplacementCharacter));
    QTest::newRow("line end sent along") << recordLine(6, true, "ended") + "\r\n" << "ended 6";
    // One record stays one line of the journal.
    QTest::newRow("line break inside") << recordLine(7, true, "first\nsecond\rthird")
                                       << "first second third 7";
    // A null message stands for "no record": the payload must appear neither in the model nor in
    // the journal.
    QTest::newRow("rejected") << QByteArray("no line form at all") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestJournalWriter::receivedLinesReadBackAsRecords()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, message);

    JournalWriter journal(folder);
    QString error;
    QVERIFY2(journal.start(error), qPrintable(error));
    SocketFlow flow(nullptr, true);
    // The journal is attached before the socket connects, so that the very first datagram is
    // written as well.
    flow.setJournal(&journal);
    const quint16 port = freePort();
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    // A first and a last record frame the case, so that its absence shows too.
    send(port, recordLine(0, true, "first"));
    send(port, payload);
    send(port, recordLine(100, true, "last"));
    // The two framing records always count; the payload adds a third only when it is expected to
    // be accepted.
    const int expected = message.isEmpty() ? 2 : 3;
    QTRY_COMPARE(logModel()->rowCount(), expected);
    // The flow ends before the journal, so nothing is handed over afterwards, and stop() writes
    // what is still waiting before the files are read.
    flow.disconnectSocket();
    journal.stop();

    QStringList lines = readBack(journal.sessionFiles());
    QCOMPARE(lines.size(), expected);
    QVERIFY(lines.first().contains(QLatin1String("first 0")));
    QVERIFY(lines.last().contains(QLatin1String("last 100")));
    if (!message.isEmpty()) {
        LogMessage msg;
        // The line read back is parsed once more to compare the message alone, without the other
        // fields; trimmed() takes off the line end.
        QVERIFY(LogProvider().parseLine(lines.at(1).trimmed(), &msg));
        QCOMPARE(msg.message, message);
        // Apart from the line breaks, the record is the one the table shows.
        if (!payload.contains('\n'))
            QCOMPARE(lines, modelLines(true));
    }
    // Rejected payloads must not be counted as records either.
    QCOMPARE(journal.stats().records, qint64(expected));
}

// Checks the round trip of a session with two sources: live table, two files, and the same table
// again from those files.
void TestJournalWriter::bothLibrariesLoadAsOneTimeline()
{
    JournalWriter journal(folder);
    QString error;
    QVERIFY2(journal.start(error), qPrintable(error));
    SocketFlow camera(nullptr, true);
    SocketFlow board(nullptr, false);
    camera.setJournal(&journal);
    board.setJournal(&journal);
    const quint16 ports[2] = {freePort(), freePort()};
    QVERIFY(camera.connectSocket(QStringLiteral("127.0.0.1"), ports[0]));
    QVERIFY(board.connectSocket(QStringLiteral("127.0.0.1"), ports[1]));

    // Bursts of both libraries, interleaved in time, more than one batch each.
    const int count = 6000;
    // Even numbers go to the camera's port and odd ones to the other, so neighbouring times always
    // belong to different files and a loader that did not merge by time would fail. Each library
    // gets 3000 records.
    for (int i = 0; i < count; ++i) {
        send(ports[i % 2], recordLine(i, i % 2 == 0, "burst"));
        // After every 500 datagrams the event loop gets time to read. UDP drops what does not fit
        // the receive buffer, and one lost line would keep the row count from ever reaching 6000.
        if (i % 500 == 499)
            QTest::qWait(5);
    }
    QTRY_COMPARE_WITH_TIMEOUT(logModel()->rowCount(), count, 20000);
    const QStringList live[2] = {modelLines(true), modelLines(false)};
    camera.disconnectSocket();
    board.disconnectSocket();
    journal.stop();

    const QStringList files = journal.sessionFiles();
    // The order of sessionFiles() matters here: the camera's file is first, which the comparisons
    // and the loader's setup below rely on.
    QCOMPARE(files.size(), 2);
    const QString stem = journal.sessionStem();
    QCOMPARE(QFileInfo(files.at(0)).fileName(), stem + QStringLiteral("-Camera.txt"));
    QCOMPARE(QFileInfo(files.at(1)).fileName(), stem + QStringLiteral("-Grabber.txt"));
    QCOMPARE(readBack(files.at(0)), live[0]);
    QCOMPARE(readBack(files.at(1)), live[1]);

    // The open command's loader reads both files back as the one table.
    const QVector<LogMessage> before = logModel()->messages();
    // The copy above is taken first, because after the clear the model must hold nothing but what
    // the loader brings.
    logModel()->clear();
    LoadFileThread loader;
    loader.recordLimit = LogModel::maxRecords;
    loader.fileName = files.at(0);
    loader.mergedFileNames = files.mid(1);
    QEventLoop loop;
    // Connected before the thread starts, so its end cannot be missed. The signal comes from
    // another thread and is queued, so even a very quick finish ends the loop; the timer bounds
    // the wait if the thread hangs.
    connect(&loader, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loader.start();
    loop.exec();
    QVERIFY(loader.wait(60000));
    // Delivers whatever is still posted to this thread once the loop has ended, so that the rows
    // are counted only after the last of them is in.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(loader.unrecognisedFiles(), QStringList());
    QCOMPARE(logModel()->rowCount(), before.size());
    // Compared row by row, so the merged order must match the live one and not just the set of
    // records.
    for (int i = 0; i < before.size(); ++i) {
        const LogMessage& loaded = logModel()->messages().at(i);
        QCOMPARE(loaded.fromCamera, before.at(i).fromCamera);
        QCOMPARE(formatLogLine(loaded), formatLogLine(before.at(i)));
    }
}

void TestJournalWriter::writesAtOnceSyncsByClock()
{
    // Time for the sync rule stands still until the test moves it. It is atomic so that it can be
    // read from another thread while it is set here, and it is declared before the journal because
    // the journal's lambda refers to it until the journal is destroyed.
    std::atomic<qint64> clock{0};
    JournalWriter journal(folder);
    journal.setIntervals(5, 1000);
    journal.setClock([&clock] { return clock.load(); });
    QString error;
    QVERIFY2(journal.start(error), qPrintable(error));

    // The lines reach the file while the clock stands still: writing does
    // not wait for the sync.
    QByteArray lines = journalLines(0, 3, true);
    journal.submit(true, lines, 3);
    // submit() takes the bytes and leaves the caller's array empty, which is why every hand-over
    // builds its lines anew.
    QVERIFY(lines.isEmpty());
    QTRY_COMPARE(journal.stats().records, qint64(3));
    QCOMPARE(readBack(journal.sessionFiles()).size(), 3);
    // Fifty real milliseconds are many write intervals of 5, so a sync tied to writing would have
    // shown by now.
    QTest::qWait(50);
    QCOMPARE(journal.stats().syncs, qint64(0));

    // The interval is 1000: at 999 the sync is not yet due, at 1000 it is.
    clock = 999;
    QTest::qWait(50);
    QCOMPARE(journal.stats().syncs, qint64(0));
    clock = 1000;
    QTRY_COMPARE(journal.stats().syncs, qint64(1));

    // Nothing new, nothing to sync.
    clock = 5000;
    QTest::qWait(50);
    QCOMPARE(journal.stats().syncs, qint64(1));

    // Lines after a quiet spell longer than the interval are synced at once.
    lines = journalLines(3, 2, false);
    journal.submit(false, lines, 2);
    QTRY_COMPARE(journal.stats().records, qint64(5));
    QTRY_COMPARE(journal.stats().syncs, qint64(2));

    // Counted from the sync at 5000, the next is due at 6000, not at 6500: the interval runs from
    // the last sync, not from the arrival of the lines.
    clock = 5500;
    lines = journalLines(5, 2, true);
    journal.submit(true, lines, 2);
    QTRY_COMPARE(journal.stats().records, qint64(7));
    clock = 5999;
    QTest::qWait(50);
    QCOMPARE(journal.stats().syncs, qint64(2));
    clock = 6000;
    QTRY_COMPARE(journal.stats().syncs, qint64(3));

    // The end syncs what came after the last sync.
    lines = journalLines(7, 1, true);
    journal.submit(true, lines, 1);
    journal.stop();
    QCOMPARE(journal.stats().records, qint64(8));
    QCOMPARE(journal.stats().syncs, qint64(4));
    QCOMPARE(readBack(journal.sessionFiles()).size(), 8);
    QVERIFY(journal.stats().longestDelayMs >= 0);

    // The defaults keep the promise: in the files within 100 ms, on the disk within a second.
    QVERIFY(JournalWriter::defaultWriteInterval <= 100);
    QVERIFY(JournalWriter::defaultSyncInterval < 1000);
}

void TestJournalWriter::filesAndFolderArePrivate()
{
    JournalWriter journal(folder);
    QString error;
    QVERIFY2(journal.start(error), qPrintable(error));
    QByteArray lines = journalLines(0, 2, true);
    journal.submit(true, lines, 2);
    // A line of each library is needed, so that both files exist and are checked.
    lines = journalLines(2, 2, false);
    journal.submit(false, lines, 2);
    QTRY_COMPARE(journal.stats().records, qint64(4));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(folder).permissions() & others, QFile::Permissions());
    // The owner needs the execute bit on a folder to reach the files in it; on the files
    // themselves it must be absent.
    QVERIFY(QFileInfo(folder).permissions() & QFile::ExeOwner);
    const QStringList files = journal.sessionFiles();
    QCOMPARE(files.size(), 2);
    for (const QString& file : files) {
        QCOMPARE(QFileInfo(file).permissions() & others, QFile::Permissions());
        QCOMPARE(QFileInfo(file).permissions() & QFile::ExeOwner, QFile::Permissions());
    }
    journal.stop();
}

// Each row names what lies there before the start, the room allowed, and the stems that must be
// left in sorted order.
void TestJournalWriter::oldSessionsMakeRoom_data()
{
    // stem:kilobytes, "L" for a lock file; a stem with microseconds is an
    // archive of a clear at the limit, in the archive folder.
    QTest::addColumn<QString>("existing");
    QTest::addColumn<int>("maxKilobytes");
    QTest::addColumn<QString>("kept");

    QTest::newRow("room enough") << "20240101-000000:100 20240102-000000:100" << 300
                                 << "20240101-000000 20240102-000000";
    QTest::newRow("oldest first") << "20240103-000000:100 20240101-000000:100 20240102-000000:100"
                                  << 250 << "20240102-000000 20240103-000000";
    // 160 KB against 120: the older session goes as a whole, although removing 40 KB would have
    // been enough.
    QTest::newRow("whole sessions") << "20240101-000000:60 20240102-000000:100" << 120
                                    << "20240102-000000";
    // The first stem has two parts of 50 KB. Dropping one part would bring 200 down to 150, yet
    // both must go.
    QTest::newRow("split session goes whole") << "20240101-000000:50 20240101-000000.2:50 "
                                                 "20240102-000000:100"
                                              << 150 << "20240102-000000";
    // The oldest session is locked, so the next oldest goes instead, and 300 KB become 200 against
    // 220.
    QTest::newRow("locked session stays") << "20240101-000000:100L 20240102-000000:100 "
                                             "20240103-000000:100"
                                          << 220 << "20240101-000000 20240103-000000";
    QTest::newRow("all old ones if need be") << "20240101-000000:100 20240102-000000:100" << 50
                                             << "";
    // Sessions and archives form one line by age: 400 KB against 250 takes the session of the
    // first and then the older archive of the second, leaving 200.
    QTest::newRow("archives count against the size")
        << "20240101-000000:100 20240102-000000.000001:100 20240102-000000.000001_2:100 "
           "20240103-000000:100"
        << 250 << "20240102-000000.000001_2 20240103-000000";
    QTest::newRow("an old archive goes before a newer session")
        << "20240102-000000:100 20240101-235959.999999:100" << 150 << "20240102-000000";
}

void TestJournalWriter::oldSessionsMakeRoom()
{
    QFETCH(QString, existing);
    QFETCH(int, maxKilobytes);
    QFETCH(QString, kept);

    const QString archives = dir->filePath(QStringLiteral("archive"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(archives));
    // Not an archive's name: neither counted nor ever deleted.
    makeFile(QDir(archives).filePath(QStringLiteral("notes-Camera.txt")), 400 << 10);
    for (const QString& entry : existing.split(QLatin1Char(' '))) {
        // An entry such as 20240101-000000:100L splits into the stem and 100L; the letter is taken
        // off and 100 KB become 102400 bytes, 51200 in each library's file.
        const QStringList parts = entry.split(QLatin1Char(':'));
        const bool locked = parts.at(1).endsWith(QLatin1Char('L'));
        const qint64 bytes = QString(parts.at(1)).remove(QLatin1Char('L')).toLongLong() << 10;
        const bool archive = JournalFolder::parseArchiveName(parts.at(0) + "-Camera.txt", nullptr);
        const QDir target(archive ? archives : folder);
        // Half in each library's file.
        makeFile(target.filePath(parts.at(0) + QStringLiteral("-Camera.txt")), bytes / 2);
        makeFile(target.filePath(parts.at(0) + QStringLiteral("-Grabber.txt")), bytes / 2);
        if (locked) {
            QString stem;
            // The lock belongs to the session and not to one of its parts, so its name is made
            // from the stem that parseName() extracts.
            QVERIFY(JournalFolder::parseName(parts.at(0) + QStringLiteral("-Camera.txt"), &stem,
                                             nullptr, nullptr));
            makeFile(QDir(folder).filePath(JournalFolder::lockName(stem)), 10);
        }
    }
    JournalWriter journal(folder);
    journal.setArchiveFolder(archives);
    // The limit has to be set before start(), which is when the old sessions are to make room.
    journal.setMaxBytes(qint64(maxKilobytes) << 10);
    QString error;
    QVERIFY2(journal.start(error), qPrintable(error));
    // The running session is never the one to go, however small the room.
    QByteArray lines = journalLines(0, 10, true);
    journal.submit(true, lines, 10);
    QTRY_COMPARE(journal.stats().records, qint64(10));
    journal.stop();

    const JournalFolder both(folder, archives);
    QStringList stems;
    for (const JournalFolder::Session& session : both.sessions() + both.archiveSets()) {
        // The running session is left out because its stem depends on the time of the run; sets
        // without files have nothing that was kept.
        if (session.stem != journal.sessionStem() && !session.files.isEmpty())
            stems << session.stem;
    }
    // Sessions and archive sets are listed one after the other, so sorting is needed to match the
    // expected order.
    stems.sort();
    QCOMPARE(stems.join(QLatin1Char(' ')), kept);
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(journal.sessionStem() + "-Camera.txt")));
    QVERIFY(QFileInfo::exists(QDir(archives).filePath(QStringLiteral("notes-Camera.txt"))));
}

void TestJournalWriter::runningSessionGivesUpOldestParts()
{
    JournalWriter journal(folder);
    journal.setMaxBytes(512 << 10);
    journal.setIntervals(2, 1000);
    const qint64 part = journal.partBytes();
    QVERIFY(part < (512 << 10));
    QString error;
    QVERIFY2(journal.start(error), qPrintable(error));

    // Four times the room, in hand-overs smaller than a part.
    int written = 0;
    // stats().bytes counts all that was ever written, also parts deleted since, so it can reach 2
    // MB while the folder holds no more than 512 KB.
    while (journal.stats().bytes < (2 << 20)) {
        QByteArray lines = journalLines(written, 200, true);
        journal.submit(true, lines, 200);
        written += 200;
        // Waiting for each hand-over keeps them apart; otherwise several could pile up and be
        // written as one larger than a part.
        QTRY_COMPARE(journal.stats().records, qint64(written));
    }
    journal.stop();

    const JournalFolder journalFolder(folder);
    QVERIFY2(journalFolder.totalBytes() <= (512 << 10),
             qPrintable(QString::number(journalFolder.totalBytes())));
    const QStringList files = journal.sessionFiles();
    QVERIFY(files.size() >= 2);
    // The first part went, the newest records stayed, and the files left are all there is.
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(journal.sessionStem() + "-Camera.txt")));
    QCOMPARE(journalFolder.sessions().size(), 1);
    QCOMPARE(journalFolder.sessions().constFirst().files, files);
    const QStringList lines = readBack(files);
    QVERIFY(lines.last().contains(QStringLiteral("record %1").arg(written - 1)));
    LogMessage first;
    QVERIFY(LogProvider().parseLine(lines.first().trimmed(), &first));
    // What is left must be an unbroken run up to the newest record. With 40000 written and 9000
    // left, the first one has to be number 31000.
    QVERIFY(first.message.endsWith(QString::number(written - lines.size())));
}

void TestJournalWriter::badConditionToldOnceThenResumes_data()
{
    QTest::addColumn<Condition>("condition");
    QTest::addColumn<QString>("reason");  // a word of the message
    // Whether the condition lasts until the test mends it; else the writer
    // itself starts over in a new file.
    QTest::addColumn<bool>("lasts");

    QTest::newRow("folder vanishes") << Condition::FolderVanishes << "删除" << false;
    QTest::newRow("folder replaced by a file") << Condition::FolderBecomesFile << "" << true;
    QTest::newRow("file deleted under the writer") << Condition::FileDeleted << "删除" << false;
    // A file size limit refuses writes the way a full disk does.
    QTest::newRow("disk full") << Condition::DiskFull << "File too large" << true;
}

void TestJournalWriter::badConditionToldOnceThenResumes()
{
    QFETCH(Condition, condition);
    QFETCH(QString, reason);
    QFETCH(bool, lasts);

    JournalWriter journal(folder);
    journal.setIntervals(2, 20);
    QSignalSpy stopped(&journal, &JournalWriter::stopped);
    QSignalSpy resumed(&journal, &JournalWriter::resumed);
    QString error;
    QVERIFY2(journal.start(error), qPrintable(error));
    QByteArray lines = journalLines(0, 10, true);
    journal.submit(true, lines, 10);
    QTRY_COMPARE(journal.stats().records, qint64(10));
    // The name is kept before the damage is done, to compare it later with the file in which
    // writing resumes.
    const QString firstFile = journal.sessionFiles().value(0);

    rlimit previousLimit;
    getrlimit(RLIMIT_FSIZE, &previousLimit);
    switch (condition) {
    case Condition::FolderVanishes:
        QVERIFY(QDir(folder).removeRecursively());
        break;
    case Condition::FolderBecomesFile:
        QVERIFY(QDir(folder).removeRecursively());
        makeFile(folder, 1);
        break;
    case Condition::FileDeleted:
        QVERIFY(QFile::remove(firstFile));
        break;
    case Condition::DiskFull: {
        // By default this signal ends the process when a write passes the size limit. Ignored, the
        // write fails with an error that the journal can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previousLimit;
        // Ten records of about 60 bytes plus 100 make a limit near 700 bytes. The next hand-over
        // of 20 needs about 1200, so it cannot fit in the old file or in a new one, and a write
        // can break off in mid-record. Only the soft limit is lowered, so it can be raised again.
        small.rlim_cur = rlim_t(QFileInfo(firstFile).size() + 100);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        break;
    }
    }

    // Intake goes on: hand-overs neither block nor fail while the journal
    // cannot write, and the stop is told once over many retries.
    QElapsedTimer spell;
    spell.start();
    int handed = 10;
    // A lasting condition gets time for many retries, which must not repeat the message. Otherwise
    // a short spell is enough, and the writer may already have resumed within it.
    while (spell.elapsed() < (lasts ? 2500 : 300)) {
        lines = journalLines(handed, 20, true);
        journal.submit(true, lines, 20);
        handed += 20;
        QTest::qWait(20);
    }
    QTRY_COMPARE(stopped.count(), 1);
    QVERIFY2(stopped.at(0).at(0).toString().contains(reason),
             qPrintable(stopped.at(0).at(0).toString()));
    if (lasts) {
        QCOMPARE(resumed.count(), 0);
        // What cannot be written is given up and counted instead of being held without end.
        QVERIFY(journal.stats().dropped > 0);
    }

    // Mended, writing resumes in a new file.
    switch (condition) {
    case Condition::FolderVanishes:
    case Condition::FileDeleted:
        break;
    case Condition::FolderBecomesFile:
        QVERIFY(QFile::remove(folder));
        break;
    case Condition::DiskFull:
        QVERIFY(setrlimit(RLIMIT_FSIZE, &previousLimit) == 0);
        break;
    }
    // A fresh hand-over gives the writer something to write after the mending; its last record,
    // handed + 4, must be the last in the new file.
    lines = journalLines(handed, 5, true);
    journal.submit(true, lines, 5);
    QTRY_COMPARE_WITH_TIMEOUT(resumed.count(), 1, 5000);
    const QString newFile = resumed.at(0).at(0).toString();
    QVERIFY(newFile != firstFile);
    QVERIFY(QFileInfo::exists(newFile));
    QCOMPARE(stopped.count(), 1);
    // The session keeps its mark of a running session.
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(JournalFolder::lockName(journal.sessionStem()))));
    journal.stop();
    // The lock file disappears only with an orderly stop(), which is what tells an ended session
    // from a killed one.
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(JournalFolder::lockName(journal.sessionStem()))));
    // Every file holds whole records only.
    const QStringList back = readBack(newFile);
    QVERIFY(!back.isEmpty());
    QVERIFY(!back.contains(QStringLiteral("not a record")));
    QVERIFY(back.last().contains(QStringLiteral("record %1").arg(handed + 4)));
    // The first file survives only in the disk-full case, where a record cut by the limit must not
    // be left in it.
    if (QFileInfo::exists(firstFile))
        QVERIFY(!readBack(firstFile).contains(QStringLiteral("not a record")));
}

void TestJournalWriter::unusableFolderFailsStart()
{
    // Where the folder should be, a file.
    makeFile(folder, 1);
    JournalWriter journal(folder);
    QString error;
    QVERIFY(!journal.start(error));
    QVERIFY(error.contains(QDir::toNativeSeparators(folder)));
    QVERIFY(!journal.isRunning());
    QByteArray lines = journalLines(0, 1, true);
    // Handing lines to a journal that never started must have no effect: nothing is counted and
    // nothing waits.
    journal.submit(true, lines, 1);
    QCOMPARE(journal.stats().records, qint64(0));
}

void TestJournalWriter::killedSessionFoundOnceWithItsRecords()
{
    // A killed session needs a process of its own. The probe gets the folder and the number of
    // records, prints its session's stem and must end by a crash, so that no orderly end takes
    // place.
    QProcess probe;
    probe.start(QStringLiteral(JOURNALPROBE_PATH), {folder, QStringLiteral("1234")});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    const QString stem = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    QVERIFY(!stem.isEmpty());

    JournalWriter journal(folder);
    QString error;
    QVERIFY2(journal.start(error), qPrintable(error));
    // The running session's own stem is passed along so that it is not taken for a dead one.
    const QVector<JournalFolder::Unclean> found =
        JournalFolder(folder).claimUnclean(journal.sessionStem());
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).stem, stem);
    QCOMPARE(found.at(0).records, qint64(1234));
    QCOMPARE(found.at(0).files.size(), 2);
    QCOMPARE(readBack(found.at(0).files).size(), 1234);
    // Told once: the next start finds nothing more.
    QVERIFY(JournalFolder(folder).claimUnclean(journal.sessionStem()).isEmpty());
    // The files stay, for the user to open.
    for (const QString& file : found.at(0).files)
        QVERIFY(QFileInfo::exists(file));
    journal.stop();
}

void TestJournalWriter::cleanAndLiveSessionsAreNotUnclean()
{
    {
        // The inner scope ends this session through the destructor alone, without stop(), and that
        // must count as a clean end too.
        JournalWriter clean(folder);
        QString error;
        QVERIFY2(clean.start(error), qPrintable(error));
        QByteArray lines = journalLines(0, 3, true);
        clean.submit(true, lines, 3);
        QTRY_COMPARE(clean.stats().records, qint64(3));
    }
    // Another viewer that runs now, with records.
    JournalWriter live(folder);
    QString error;
    QVERIFY2(live.start(error), qPrintable(error));
    QByteArray lines = journalLines(0, 3, false);
    live.submit(false, lines, 3);
    QTRY_COMPARE(live.stats().records, qint64(3));

    JournalWriter own(folder);
    QVERIFY2(own.start(error), qPrintable(error));
    // Stems are built from the time, and both sessions may start within the same second, so they
    // must still differ.
    QVERIFY(own.sessionStem() != live.sessionStem());
    QVERIFY(JournalFolder(folder).claimUnclean(own.sessionStem()).isEmpty());
    // The ended one, the live one and this one, which has received no lines yet.
    QCOMPARE(JournalFolder(folder).sessions().size(), 3);
    own.stop();
    live.stop();
}

void TestJournalWriter::detachedJournalGetsNoMoreLines()
{
    JournalWriter journal(folder);
    QString error;
    QVERIFY2(journal.start(error), qPrintable(error));
    SocketFlow flow(nullptr, false);
    flow.setJournal(&journal);
    const quint16 port = freePort();
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    send(port, recordLine(1, false));
    QTRY_COMPARE(logModel()->rowCount(), 1);
    // The first line must be in the journal before it is detached, or the final count would depend
    // on timing.
    QTRY_COMPARE(journal.stats().records, qint64(1));
    flow.setJournal(nullptr);
    send(port, recordLine(2, false));
    // The second row shows that the flow still receives after detaching, so the unchanged record
    // count below is due to the journal being gone.
    QTRY_COMPARE(logModel()->rowCount(), 2);
    flow.disconnectSocket();
    journal.stop();
    QCOMPARE(journal.stats().records, qint64(1));
    QCOMPARE(readBack(journal.sessionFiles()).size(), 1);
}

// Supplies main() with an application object, which the event loops, sockets and timers here need.
// The moc output is included below because the test class is declared in a source file and not in
// a header.
QTEST_MAIN(TestJournalWriter)
#include "tst_journalwriter.moc"
