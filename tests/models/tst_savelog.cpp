/*
 * Checks saving the log to files, both the whole model and a filter result, by comparing the bytes
 * written with a simple reference form of each line. A typical test fills the global model,
 * creates a SaveWatch, calls dumpToFile, which returns open errors directly, and then waits for
 * the saveFinished report that brings the outcome of the writing. Named pipes hold a writer in the
 * middle of a save so that the model can be changed meanwhile. The model and the locale codec are
 * shared by the whole process, so each test starts with an empty model and a new folder, and the
 * codec is put back at its end.
 */
#include "loadfilethread.h"
#include "logfiltermodel.h"
#include "loggenerator.h"
#include "loglinewriter.h"
#include "logmodel.h"
#include "logprovider.h"
#include "referenceforms.h"
#include "savelogthread.h"
#include "sourcefilelists.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QtTest>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class TestSaveLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void naming_data();
    void naming();
    void progressValues_data();
    void progressValues();
    void openErrorsChangeNothing_data();
    void openErrorsChangeNothing();
    void fullDiskIsReported_data();
    void fullDiskIsReported();
    void filterSaveWritesItsRowsAsCopied_data();
    void filterSaveWritesItsRowsAsCopied();
    void emptyFilterResultWritesEmptyFile();
    void filterSaveSplitsLibraries_data();
    void filterSaveSplitsLibraries();
    void filterSaveLetsGoOfItsCopy();
    void modelIsFreeWhileWriting();
    void copyFollowsBatchesBetweenPieces_data();
    void copyFollowsBatchesBetweenPieces();
    void filterResultDeletedDuringSave();
    void roundTrip_data();
    void roundTrip();
    void writerMatchesReference_data();
    void writerMatchesReference();

private:
    QString path(const QString& name) const { return dir->filePath(name); }
    // Every file and folder under the test folder, relative, sorted.
    QStringList entries() const;

    // Replaced in init, which also deletes the folder of the test before; the last one goes with
    // the test object.
    std::unique_ptr<QTemporaryDir> dir;
    // The codec found at the start of the test, put back in cleanup even if the test has returned
    // early.
    QTextCodec* localeCodec = nullptr;
};

namespace {

LogMessage record(int i, bool fromCamera = true, int type = 0)
{
    LogMessage msg;
    msg.fromCamera = fromCamera;
    msg.type = quint8(type);
    msg.threadId = 100 + i % 7;
    msg.timeCode = 231128090000000000ULL + quint64(i) * 10;
    if (i % 3 != 0) {
        msg.sourceFile = QStringLiteral("zc_api.cpp");
        msg.lineNumber = qint16(i % 3000);
    }
    msg.message = QStringLiteral("record %1").arg(i);
    return msg;
}

// Records 0 .. n-1; every `errorEvery`-th one an error, the others info.
QVector<LogMessage> records(int n, bool fromCamera = true, int errorEvery = 0)
{
    // Type 2 marks an error. With errorEvery 3 and n 10 the errors are records 0, 3, 6 and 9; with
    // 0 the test for it comes first, so there is no division by zero.
    QVector<LogMessage> out;
    for (int i = 0; i < n; ++i)
        out.append(record(i, fromCamera, errorEvery > 0 && i % errorEvery == 0 ? 2 : 0));
    return out;
}

// Replaces the model's content, in batches of 1000 with a shorter last one. The vector is taken by
// value, so a temporary passed in is gone after the call and leaves no second owner of the message
// texts.
void fillModel(QVector<LogMessage> msgs)
{
    logModel()->clear();
    for (int i = 0; i < msgs.size(); i += 1000)
        logModel()->addLogMessages(msgs.mid(i, 1000));
}

// Encodes with the locale codec in force at the time of the call, so a test that changes the codec
// must call this before the old one is back.
QByteArray expectedBytes(const QVector<LogMessage>& msgs)
{
    QByteArray bytes;
    for (const LogMessage& msg : msgs)
        bytes += ReferenceForms::savedLine(msg, QTextCodec::codecForLocale());
    return bytes;
}

// On failure the returned text names the file, so a missing file cannot pass for an empty one in a
// comparison.
QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + fileName.toUtf8() + ">";
    return file.readAll();
}

// The report of the next save to end; empty on time-out.
class SaveWatch
{
public:
    // Must be created before the save is started, or a quick save could report before the spy
    // listens.
    SaveWatch() : spy(logModel(), &LogModel::saveFinished) {}
    bool wait()
    {
        // QSignalSpy::wait waits for a further signal, so a report that is already there has to be
        // noticed first; otherwise the call would sit out the 30 seconds and fail.
        if (spy.isEmpty() && !spy.wait(30000))
            return false;
        // Only the first report is read, so every save needs a watch of its own.
        ok = spy.constFirst().at(0).toBool();
        error = spy.constFirst().at(1).toString();
        return true;
    }
    QSignalSpy spy;
    bool ok = false;
    QString error;
};

// A filter model over the log model with the given types, filtered.
std::unique_ptr<LogFilterModel> filterModel(const QStringList& types = {},
                                            const QString& keyWord = QString())
{
    // The model has no parent, so the returned pointer is its only owner. With no types and no
    // keyword the tests count on every record passing the filter.
    std::unique_ptr<LogFilterModel> model(new LogFilterModel(nullptr));
    model->setSourceModel(logModel());
    LogFilter filter;
    filter.types = types;
    filter.keyWord = keyWord;
    model->filter(filter);
    return model;
}

// The system's locale encoding for the life of the object.
class LocaleCodec
{
public:
    // The old codec is stored before the body replaces it. The setting holds for the whole
    // process, writer and loader threads included, so the object must outlive the saves and loads
    // it is meant for.
    explicit LocaleCodec(QTextCodec* codec) : previous(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(codec);
    }
    ~LocaleCodec() { QTextCodec::setCodecForLocale(previous); }

private:
    QTextCodec* previous;
};

#ifdef Q_OS_UNIX
// The reading end of a named pipe that a save writes into: the writer stays
// blocked in the middle of the save until the test reads.
class PipeReader
{
public:
    // The pipe has to exist before the save starts, so that the save opens it instead of making a
    // regular file. O_NONBLOCK lets the open return although no writer is there yet, and it makes
    // later reads return at once when the pipe is empty.
    explicit PipeReader(const QString& fileName)
    {
        const QByteArray name = QFile::encodeName(fileName);
        if (::mkfifo(name.constData(), 0600) == 0)
            fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    }
    ~PipeReader()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool isOpen() const { return fd >= 0; }
    // Whether the writer has put data into the pipe within the time.
    bool waitForData(int ms)
    {
        // Only looks and takes nothing out, so the bytes remain for drain. It serves no events, so
        // the save has to reach the pipe without help from this thread's event loop.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN))
                return true;
            // Without this pause a poll that returns at once for another reason than data would
            // make the loop spin.
            QThread::msleep(1);
        }
        return false;
    }
    // Everything up to the writer's close, unless it stalls for half a
    // minute; serves events meanwhile.
    QByteArray drain()
    {
        // Call it only once the save has opened the pipe: a read returns 0 not just after the
        // writer's close but also when no writer has come yet, and the result would then be empty.
        QByteArray data;
        char buffer[65536];
        QElapsedTimer stalled;
        stalled.start();
        while (stalled.elapsed() < 30000) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                data.append(buffer, int(n));
                // The limit is on silence, not on the whole transfer, so a slow but steady writer
                // is never cut off.
                stalled.restart();
            } else if (n == 0) {
                break;
            } else if (errno == EAGAIN) {
                // The pipe is empty but a writer still has it open. Events queued for this thread
                // are delivered while it fills again.
                QCoreApplication::processEvents();
                QThread::msleep(1);
            } else {
                break;
            }
        }
        return data;
    }

private:
    // Stays -1 when the pipe could not be made or opened, which isOpen reports.
    int fd = -1;
};
#endif

}  // namespace

// With the signal ignored, a write to a pipe that nobody reads any more fails with an error in the
// writer thread.
void TestSaveLog::initTestCase()
{
#ifdef Q_OS_UNIX
    // A failed check that stops reading a pipe must fail the test, not end the program.
    ::signal(SIGPIPE, SIG_IGN);
#endif
}

void TestSaveLog::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    logModel()->clear();
    localeCodec = QTextCodec::codecForLocale();
}

void TestSaveLog::cleanup()
{
    // The order matters: first the writers end, then the events they have queued are delivered
    // within this test rather than the next, and only then does the codec change, so no line is
    // encoded with the wrong one.
    logModel()->waitForSaves();
    QTest::qWait(0);
    QTextCodec::setCodecForLocale(localeCodec);
}

QStringList TestSaveLog::entries() const
{
    QStringList found;
    // QDir::System is needed for pipes and other special files to be listed too.
    QDirIterator it(dir->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir->path()).relativeFilePath(it.next());
    found.sort();
    return found;
}

// The cut is made at the first lower-case ".txt" of the file name alone, never in a folder name:
// "run1.txt.bak.txt" becomes "run1", while "run1.TXT" has nothing to cut and keeps its full name.
// The library suffix and ".txt" are then added.
void TestSaveLog::naming_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("grabber");
    QTest::newRow("extension") << "run1.txt" << "run1-Camera.txt" << "run1-Grabber.txt";
    QTest::newRow("no extension") << "run1" << "run1-Camera.txt" << "run1-Grabber.txt";
    QTest::newRow("cut at the first .txt") << "run1.txt.bak.txt" << "run1-Camera.txt"
                                           << "run1-Grabber.txt";
    QTest::newRow("extension case") << "run1.TXT" << "run1.TXT-Camera.txt"
                                    << "run1.TXT-Grabber.txt";
    QTest::newRow(".txt in a folder name") << "a.txt.d/run1.txt" << "a.txt.d/run1-Camera.txt"
                                           << "a.txt.d/run1-Grabber.txt";
    QTest::newRow(".txt only in a folder name") << "a.txt.d/run1" << "a.txt.d/run1-Camera.txt"
                                                << "a.txt.d/run1-Grabber.txt";
}

void TestSaveLog::naming()
{
    QFETCH(QString, chosen);
    QFETCH(QString, camera);
    QFETCH(QString, grabber);
    // The folder is made before the listing below, so it is part of the old state and only the two
    // files count as new.
    QVERIFY(QDir().mkpath(QFileInfo(path(chosen)).absolutePath()));
    const QStringList before = entries();
    // An old camera file is replaced, not appended to.
    QFile old(path(camera));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old line that must go\r\n");
    old.close();
    const QVector<LogMessage> msgs = records(3);
    fillModel(msgs);

    QCOMPARE(SaveLogThread::cameraFileName(path(chosen)), path(camera));
    QCOMPARE(SaveLogThread::grabberFileName(path(chosen)), path(grabber));
    SaveWatch watch;
    QString errorStr;
    QVERIFY2(logModel()->dumpToFile(path(chosen), errorStr), qPrintable(errorStr));
    QVERIFY(watch.wait());
    QVERIFY2(watch.ok, qPrintable(watch.error));

    QStringList expected = before;
    expected << camera << grabber;
    expected.sort();
    QCOMPARE(entries(), expected);
    QCOMPARE(readAll(path(camera)), expectedBytes(msgs));
    // All three records come from the camera, yet the grabber file is made as well and stays
    // empty.
    QCOMPARE(readAll(path(grabber)), QByteArray());
}

// The step is count / 100, at least 1, and each value is 100 * i / count rounded down. For 250
// records i runs 0, 2, ..., 248, which gives 125 values ending in 99; for 50 it ends at i = 49
// with 98. The 101 of the three blocks depends on blockSize and has to be worked out again when
// that changes. A last value of -1 means that no value is expected.
void TestSaveLog::progressValues_data()
{
    QTest::addColumn<bool>("filterResult");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<int>("last");
    QTest::newRow("250 records") << false << 250 << 125 << 99;
    QTest::newRow("50 records") << false << 50 << 50 << 98;
    QTest::newRow("one record") << false << 1 << 1 << 0;
    QTest::newRow("three blocks") << false << 2 * SaveLogThread::blockSize + 100 << 101 << 99;
    QTest::newRow("filter result of 250") << true << 250 << 125 << 99;
    QTest::newRow("empty filter result") << true << 0 << 0 << -1;
}

void TestSaveLog::progressValues()
{
    QFETCH(bool, filterResult);
    QFETCH(int, count);
    QFETCH(int, emitted);
    QFETCH(int, last);
    // A filter result of every other record (the errors) when filtering.
    fillModel(filterResult ? records(std::max(2 * count, 20), true, 2) : records(count));
    std::unique_ptr<LogFilterModel> result;
    if (filterResult) {
        result = filterModel({QStringLiteral("error")}, count == 0 ? QStringLiteral("nowhere") : QString());
        QCOMPARE(result->rowCount(), count);
    }

    QStringList events;
    // As the receiver it lives in the test thread, so signals from the writer thread are queued
    // and the lambdas run here, one at a time, while the watch waits. It is declared after the
    // list, so its connections end before the list is destroyed.
    QObject context;
    connect(logModel(), &LogModel::progressStart, &context, [&] { events << QStringLiteral("start"); });
    connect(logModel(), &LogModel::progressChange, &context,
            [&](int value) { events << QString::number(value); });
    connect(logModel(), &LogModel::progressFinish, &context, [&] { events << QStringLiteral("finish"); });
    SaveWatch watch;
    QString errorStr;
    const bool started = filterResult ? result->dumpToFile(path(QStringLiteral("p.txt")), errorStr)
                                      : logModel()->dumpToFile(path(QStringLiteral("p.txt")), errorStr);
    QVERIFY2(started, qPrintable(errorStr));
    QVERIFY(watch.wait());
    QVERIFY(watch.ok);

    QStringList expected{QStringLiteral("start")};
    const int step = std::max(1, count / 100);
    for (int i = 0; i < count; i += step)
        expected << QString::number(100 * i / count);
    expected << QStringLiteral("finish");
    QCOMPARE(events, expected);
    // The fixed numbers of the data table back up the list above, which is computed by formula.
    // The 2 stands for start and finish.
    QCOMPARE(events.size() - 2, emitted);
    if (last >= 0)
        QCOMPARE(events.at(events.size() - 2), QString::number(last));
}

// Each row blocks one target and, where named, puts old content into the other. A failed start
// must neither empty that other file nor leave a newly made one behind. The headline tells which
// of the two library files failed; a filter result has no headline in its message.
void TestSaveLog::openErrorsChangeNothing_data()
{
    QTest::addColumn<bool>("filterResult");
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("headline");
    const QString camera = QString::fromUtf8("操作相机日志失败");
    const QString grabber = QString::fromUtf8("操作采集卡日志失败");
    QTest::newRow("camera file blocked, grabber file kept")
        << false << "run-Camera.txt" << "run-Grabber.txt" << camera;
    QTest::newRow("grabber file blocked, camera file kept")
        << false << "run-Grabber.txt" << "run-Camera.txt" << grabber;
    QTest::newRow("grabber file blocked, camera file not made")
        << false << "run-Grabber.txt" << QString() << grabber;
    QTest::newRow("filter result file blocked") << true << "run.txt" << QString() << QString();
}

void TestSaveLog::openErrorsChangeNothing()
{
    QFETCH(bool, filterResult);
    QFETCH(QString, blocked);
    QFETCH(QString, existing);
    QFETCH(QString, headline);
    // A folder where the file should go cannot be opened for writing, whoever runs the test.
    QVERIFY(QDir().mkpath(path(blocked + QStringLiteral("/inside"))));
    // The file is closed at the end of this block, so its content is on disk before the save is
    // tried.
    if (!existing.isEmpty()) {
        QFile file(path(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old\r\n");
    }
    const QStringList before = entries();
    fillModel(records(10));
    std::unique_ptr<LogFilterModel> result = filterModel();

    SaveWatch watch;
    QString errorStr;
    const QString chosen = path(QStringLiteral("run.txt"));
    QVERIFY(!(filterResult ? result->dumpToFile(chosen, errorStr)
                           : logModel()->dumpToFile(chosen, errorStr)));

    // Opening the blocked path here gives the system's own error text for this platform, which the
    // message must repeat as its last line.
    QFile probe(path(blocked));
    QVERIFY(!probe.open(QIODevice::WriteOnly | QIODevice::Append));
    QStringList expected;
    if (!headline.isEmpty())
        expected << headline;
    expected << QDir::toNativeSeparators(path(blocked)) << probe.errorString();
    QCOMPARE(errorStr.split(QLatin1Char('\n')), expected);
    QCOMPARE(entries(), before);
    if (!existing.isEmpty())
        QCOMPARE(readAll(path(existing)), QByteArray("old\r\n"));
    // Gives a stray report time to arrive: a save that could not start must not send saveFinished.
    QTest::qWait(50);
    QCOMPARE(watch.spy.count(), 0);
}

void TestSaveLog::fullDiskIsReported_data()
{
    QTest::addColumn<bool>("filterResult");
    QTest::newRow("filter result") << true;
    QTest::newRow("all records, camera file") << false;
}

// Opening /dev/full succeeds and writing to it fails with ENOSPC. So dumpToFile has to return
// true, and the error must come with the report at the end.
void TestSaveLog::fullDiskIsReported()
{
    QFETCH(bool, filterResult);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    fillModel(records(3000));
    std::unique_ptr<LogFilterModel> result = filterModel();
    QString target = QStringLiteral("/dev/full");
    if (!filterResult) {
        target = path(QStringLiteral("full-Camera.txt"));
        // Saving all records derives its own file names from the chosen one, so the device is
        // reached through a link that carries the name of the camera file. The error must name the
        // link, not the device behind it.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), target));
    }

    SaveWatch watch;
    QString errorStr;
    QVERIFY2(filterResult ? result->dumpToFile(target, errorStr)
                          : logModel()->dumpToFile(path(QStringLiteral("full.txt")), errorStr),
             qPrintable(errorStr));
    QVERIFY(watch.wait());
    QVERIFY(!watch.ok);
    const QStringList expected{QString::fromUtf8("写入文件失败"), QDir::toNativeSeparators(target),
                               QString::fromLocal8Bit(std::strerror(ENOSPC))};
    QCOMPARE(watch.error.split(QLatin1Char('\n')), expected);
}

// A result from one library goes into the chosen file itself; only a mixed one is split. For
// "cbbcb" the camera file gets records 0 and 3 and the grabber file records 1, 2 and 4.
void TestSaveLog::filterSaveSplitsLibraries_data()
{
    // Libraries of the records in row order ('c' camera, 'b' board), and the
    // files written with the records of each.
    QTest::addColumn<QString>("libraries");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("contents");
    QTest::newRow("camera only") << "ccc" << QStringList{"run.txt"} << QStringList{"ccc"};
    QTest::newRow("board only") << "bb" << QStringList{"run.txt"} << QStringList{"bb"};
    QTest::newRow("both") << "cbbcb" << QStringList{"run-Camera.txt", "run-Grabber.txt"}
                          << QStringList{"cc", "bbb"};
}

void TestSaveLog::filterSaveSplitsLibraries()
{
    QFETCH(QString, libraries);
    QFETCH(QStringList, files);
    QFETCH(QStringList, contents);
    QVector<LogMessage> msgs;
    for (int i = 0; i < libraries.size(); ++i)
        msgs << record(i, libraries.at(i) == QLatin1Char('c'));
    fillModel(msgs);
    std::unique_ptr<LogFilterModel> result = filterModel();

    SaveWatch watch;
    QString errorStr;
    QVERIFY2(result->dumpToFile(path(QStringLiteral("run.txt")), errorStr), qPrintable(errorStr));
    QVERIFY(watch.wait());
    QVERIFY2(watch.ok, qPrintable(watch.error));

    // Compares the whole folder, so an extra empty file would fail too. The names in the table
    // have to be sorted, as entries returns them.
    QCOMPARE(entries(), files);
    for (int f = 0; f < files.size(); ++f) {
        QVector<LogMessage> expected;
        for (const LogMessage& msg : msgs) {
            if (contents.at(f).at(0) == (msg.fromCamera ? QLatin1Char('c') : QLatin1Char('b')))
                expected << msg;
        }
        // Checks the data table itself: the number of letters must be the number of records of
        // that library.
        QCOMPARE(expected.size(), contents.at(f).size());
        QCOMPARE(readAll(path(files.at(f))), expectedBytes(expected));
    }
}

void TestSaveLog::filterSaveWritesItsRowsAsCopied_data()
{
    QTest::addColumn<bool>("clear");
    QTest::newRow("batch merged in before the rows") << false;
    QTest::newRow("model cleared") << true;
}

void TestSaveLog::filterSaveWritesItsRowsAsCopied()
{
    QFETCH(bool, clear);
    // Records 0, 3, 6, ... are errors, so the filter result has 1000 rows.
    const QVector<LogMessage> msgs = records(3000, true, 3);
    fillModel(msgs);
    std::unique_ptr<LogFilterModel> result = filterModel({QStringLiteral("error")});
    QVector<LogMessage> shown;
    for (const LogMessage& msg : msgs) {
        if (msg.type == 2)
            shown << msg;
    }
    QCOMPARE(result->rowCount(), shown.size());

    SaveWatch watch;
    QString errorStr;
    QVERIFY(result->dumpToFile(path(QStringLiteral("errors.txt")), errorStr));
    // Before the writer has even started: rows collected as numbers would
    // now name other records, or none.
    if (clear)
        logModel()->clear();
    // The new records are errors as well and would pass the filter. Each lies 5 time units behind
    // a record with the same number, so without the clear three of them land before old row 3 and
    // move it to row 6. None of them may get into the file.
    QVector<LogMessage> batch;
    for (int i = 0; i < 1000; ++i) {
        LogMessage msg = record(i, true, 2);
        msg.timeCode += 5;
        msg.message = QStringLiteral("arrived later %1").arg(i);
        batch << msg;
    }
    logModel()->addLogMessages(batch);
    QVERIFY(watch.wait());
    QVERIFY(watch.ok);
    QCOMPARE(readAll(path(QStringLiteral("errors.txt"))), expectedBytes(shown));
}

// A result without rows belongs to neither library, yet it must still replace the old content of
// the chosen file and make no other file.
void TestSaveLog::emptyFilterResultWritesEmptyFile()
{
    fillModel(records(500));
    std::unique_ptr<LogFilterModel> result = filterModel({}, QStringLiteral("no such text"));
    QCOMPARE(result->rowCount(), 0);
    QFile old(path(QStringLiteral("empty.txt")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old\r\n");
    old.close();

    SaveWatch watch;
    QString errorStr;
    QVERIFY(result->dumpToFile(path(QStringLiteral("empty.txt")), errorStr));
    QVERIFY(watch.wait());
    QVERIFY(watch.ok);
    QCOMPARE(entries(), QStringList{QStringLiteral("empty.txt")});
    QCOMPARE(readAll(path(QStringLiteral("empty.txt"))), QByteArray());
}

void TestSaveLog::filterSaveLetsGoOfItsCopy()
{
    // The records are handed over as a temporary, so the model is left as the only owner of the
    // texts, which the first check confirms.
    fillModel(records(20000));
    // A message text is detached when nobody else shares its data. As long as a save keeps copies
    // of the records, the texts are shared and this returns false.
    const auto allDetached = [] {
        for (const LogMessage& msg : logModel()->messages()) {
            if (!msg.message.isDetached())
                return false;
        }
        return true;
    };
    QVERIFY(allDetached());
    std::unique_ptr<LogFilterModel> result = filterModel();
    for (int round = 0; round < 3; ++round) {
        SaveWatch watch;
        QString errorStr;
        QVERIFY(result->dumpToFile(path(QStringLiteral("all.txt")), errorStr));
        QVERIFY(watch.wait());
        QVERIFY(watch.ok);
        // The report can arrive before the thread object is deleted, so the test waits until the
        // filter model has no such child left; only then must the copy be gone.
        QTRY_VERIFY(result->findChildren<SaveLogThread*>().isEmpty());
        QVERIFY(allDetached());
    }
    QCOMPARE(readAll(path(QStringLiteral("all.txt"))), expectedBytes(logModel()->messages()));
}

void TestSaveLog::modelIsFreeWhileWriting()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a named pipe");
#else
    // The message texts alone come to more than 200 KB, over three times the 64 KiB a pipe holds
    // by default on Linux, so the writer blocks long before the end.
    const QVector<LogMessage> msgs = records(20000);
    fillModel(msgs);
    const QString chosen = path(QStringLiteral("pipe.txt"));
    const QString camera = path(QStringLiteral("pipe-Camera.txt"));
    PipeReader reader(camera);
    QVERIFY(reader.isOpen());
    std::unique_ptr<LogFilterModel> result = filterModel();

    SaveWatch watch;
    QString errorStr;
    QVERIFY2(logModel()->dumpToFile(chosen, errorStr), qPrintable(errorStr));
    // The writer now waits for the pipe, in the middle of the save.
    QVERIFY(reader.waitForData(20000));
    // Succeeds only if the blocked writer holds no part of the lock. It is given back at once,
    // because adding the batch below needs it.
    QVERIFY(logLock()->tryLockForWrite());
    logLock()->unlock();
    QVector<LogMessage> batch;
    for (int i = 20000; i < 21000; ++i)
        batch << record(i);
    logModel()->addLogMessages(batch);
    QCOMPARE(logModel()->rowCount(), 21000);

    // Files a running save writes are refused to every other save.
    const QString busy = QString::fromUtf8("文件正在保存中，请稍后再试") + QLatin1Char('\n') +
                         QDir::toNativeSeparators(camera);
    QVERIFY(!logModel()->dumpToFile(chosen, errorStr));
    QCOMPARE(errorStr, busy);
    // The same file is refused when a filter result names it directly, and below also when the
    // path is spelled differently with "/./".
    QVERIFY(!result->dumpToFile(camera, errorStr));
    QCOMPARE(errorStr, busy);
    QVERIFY(!result->dumpToFile(dir->path() + QStringLiteral("/./pipe-Camera.txt"), errorStr));
    // Neither the refused saves nor the one still running may have reported yet.
    QCOMPARE(watch.spy.count(), 0);

    // Reading comes before the wait, since the writer cannot finish until the pipe is emptied. The
    // batch of 1000 came after the copy and must be missing.
    QCOMPARE(reader.drain(), expectedBytes(msgs));
    QVERIFY(watch.wait());
    QVERIFY2(watch.ok, qPrintable(watch.error));
    QCOMPARE(watch.spy.count(), 1);
    QCOMPARE(readAll(path(QStringLiteral("pipe-Grabber.txt"))), QByteArray());
    // Once the save has ended, its file must be free for the next one.
    QVERIFY(logModel()->checkSaveTargets({camera}, errorStr));
#endif
}

void TestSaveLog::copyFollowsBatchesBetweenPieces_data()
{
    QTest::addColumn<bool>("pipe");
    // Written straight from the model, cut back and written again.
    QTest::newRow("regular file") << false;
    // Copied piece by piece, then written.
    QTest::newRow("pipe") << true;
}

void TestSaveLog::copyFollowsBatchesBetweenPieces()
{
    QFETCH(bool, pipe);
#ifndef Q_OS_UNIX
    if (pipe)
        QSKIP("needs a named pipe");
#endif
    // Records 0, 10, 20, ... and, while the save takes them piece by piece,
    // batches of one record each that fall between rows long taken.
    const int n = pipe ? 6 * SaveLogThread::snapshotPiece : 8 * SaveLogThread::formatPiece;
    const QVector<LogMessage> msgs = records(n);
    fillModel(msgs);
    // Record j of these lies 5 time units after record 1000 + j, which puts it right behind that
    // one and moves all later rows down by one.
    const auto between = [](int j) {
        LogMessage msg = record(1000 + j);
        msg.timeCode += 5;
        msg.message = QStringLiteral("between %1").arg(j);
        return msg;
    };
    const QString camera = path(QStringLiteral("moving-Camera.txt"));
    std::unique_ptr<PipeReader> reader;
#ifdef Q_OS_UNIX
    if (pipe) {
        reader.reset(new PipeReader(camera));
        QVERIFY(reader->isOpen());
    }
#endif
    // Straight from the model, the first progress comes once the first block
    // is in the file: the writer waits there until a batch has changed a row
    // of that block. A copy is complete when the pass starts.
    std::atomic<bool> writing{false};
    std::atomic<bool> copied{false};
    std::atomic<bool> finished{false};
    QSemaphore batchAdded;
    QObject context;
    if (!pipe) {
        connect(logModel(), &LogModel::progressChange, &context, [&](int) {
            // Only the first progress value stops the writer. The time limit keeps it from hanging
            // for good if the test gives up before releasing it.
            if (!writing.exchange(true))
                batchAdded.tryAcquire(1, 30000);
        }, Qt::DirectConnection);
    }
    // Direct, because the loop below only sleeps and serves no events: a queued call would not set
    // the flag until the loop had ended.
    connect(logModel(), &LogModel::progressStart, &context, [&] { copied = true; },
            Qt::DirectConnection);
    connect(logModel(), &LogModel::progressFinish, &context, [&] { finished = true; },
            Qt::DirectConnection);

    SaveWatch watch;
    QString errorStr;
    QVERIFY2(logModel()->dumpToFile(path(QStringLiteral("moving.txt")), errorStr), qPrintable(errorStr));
    int added = 0;
    if (!pipe) {
        QTRY_VERIFY_WITH_TIMEOUT(writing, 30000);
        // Added while the writer stands still after its first block, so the batch is certain to
        // change rows already written. This needs the writer to hold no lock while it reports
        // progress.
        logModel()->addLogMessages({between(added++)});
        batchAdded.release();
    }
    // Each batch re-sorts the rows behind it: a few dozen say enough.
    while (!finished && !(pipe && copied) && added < 50) {
        logModel()->addLogMessages({between(added++)});
        // As batches come from the event loop: not back to back, so the
        // save gets its turn at the lock between them.
        QThread::usleep(300);
    }
    const QByteArray saved = pipe ? reader->drain() : QByteArray();
    QVERIFY(watch.wait());
    QVERIFY2(watch.ok, qPrintable(watch.error));

    // The file holds the model as it was at one moment: every first record
    // and the batches that had come by then; straight from the model, the
    // first one at least.
    const QByteArray content = pipe ? saved : readAll(camera);
    // Each record is one line, so the lines beyond n are the batches that were taken.
    const int taken = content.count('\n') - n;
    QVERIFY2(taken >= (pipe ? 0 : 1) && taken <= added, qPrintable(QString::number(taken)));
    QVector<LogMessage> expected = msgs;
    // Batches are added in order, so the ones taken are the first ones. Batch 0 goes to row 1001,
    // behind record 1000; this moves record 1001 to row 1002, so batch 1 goes to row 1003.
    for (int j = 0; j < taken; ++j)
        expected.insert(1001 + 2 * j, between(j));
    QVERIFY(content == expectedBytes(expected));
    qDebug("%d of %d batches during the save went into the file", taken, added);
}

void TestSaveLog::filterResultDeletedDuringSave()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a named pipe");
#else
    const QVector<LogMessage> msgs = records(20000);
    fillModel(msgs);
    const QString target = path(QStringLiteral("result.txt"));
    PipeReader reader(target);
    QVERIFY(reader.isOpen());
    std::unique_ptr<LogFilterModel> result = filterModel();

    SaveWatch watch;
    QString errorStr;
    QVERIFY2(result->dumpToFile(target, errorStr), qPrintable(errorStr));
    // Makes sure that the save is under way and blocked before the result is deleted.
    QVERIFY(reader.waitForData(20000));
    // The window drops replaced results; the disk must not hold it up, nor
    // the save be cut off.
    result.reset();
    // The pipe is read only after the deletion. If deleting the result waited for the writer,
    // neither could go on and the test would hang.
    QCOMPARE(reader.drain(), expectedBytes(msgs));
    QVERIFY(watch.wait());
    QVERIFY(watch.ok);
#endif
}

void TestSaveLog::roundTrip_data()
{
    QTest::addColumn<QByteArray>("codecName");
    QTest::newRow("UTF-8") << QByteArray("UTF-8");
    QTest::newRow("GBK") << QByteArray("GBK");
}

void TestSaveLog::roundTrip()
{
    QFETCH(QByteArray, codecName);
    QTextCodec* codec = QTextCodec::codecForName(codecName);
    if (!codec)
        QSKIP("codec not available");
    // Stays in force to the end of the test, so saving, the expected bytes and loading all use the
    // same encoding.
    const LocaleCodec locale(codec);

    // Both libraries' own source files, so that the loader recognises the
    // files, and names and messages with argument markers.
    const SourceFileLists lists;
    // If text were put into a line by several arg calls in a row, a "%1" inside a name or message
    // would be taken for a place to fill in. These names would show that.
    const QStringList markers = {QStringLiteral("%1.cpp"), QStringLiteral("usb3\\%2%3.cpp"),
                                 QStringLiteral("%4_%5%6.cpp"), QStringLiteral("%7%8%9.cpp")};
    LogGenerator cameraGenerator(31, true);
    cameraGenerator.setSourceFiles(lists.camera() + markers);
    LogGenerator boardGenerator(32, false);
    boardGenerator.setSourceFiles(lists.board() + markers);
    QVector<LogMessage> camera;
    QVector<LogMessage> board;
    // Each library alone fills more than one block, so its file has lines on both sides of a block
    // boundary.
    const int count = SaveLogThread::blockSize + 3000;
    for (int i = 0; i < count; ++i) {
        LogMessage c = cameraGenerator.next();
        LogMessage b = boardGenerator.next();
        if (i % 5 == 0) {
            c.message += QStringLiteral(" %1 of %2");
            b.message = QStringLiteral("%9 ") + b.message;
        }
        camera << c;
        board << b;
    }
    int chinese = 0;
    int shortForm = 0;
    int markerFiles = 0;
    for (const QVector<LogMessage>* list : {&camera, &board}) {
        for (const LogMessage& msg : *list) {
            chinese += msg.message.contains(QString::fromUtf8("设备")) ? 1 : 0;
            shortForm += msg.lineNumber == -1 ? 1 : 0;
            markerFiles += msg.sourceFile.contains(QLatin1Char('%')) ? 1 : 0;
        }
    }
    // Guards the generated data: without Chinese text, records without a line number and names
    // with markers, the comparison would prove less than it seems to.
    QVERIFY(chinese > 0 && shortForm > 0 && markerFiles > 0);
    QVector<LogMessage> merged;
    // Both lists have to be in time order already. On equal time codes std::merge puts the camera
    // record first, and the order within each library stays as it was.
    std::merge(camera.cbegin(), camera.cend(), board.cbegin(), board.cend(),
               std::back_inserter(merged),
               [](const LogMessage& a, const LogMessage& b) { return a.timeCode < b.timeCode; });
    fillModel(merged);
    QCOMPARE(logModel()->rowCount(), 2 * count);

    SaveWatch watch;
    QString errorStr;
    QVERIFY(logModel()->dumpToFile(path(QStringLiteral("trip.txt")), errorStr));
    QVERIFY(watch.wait());
    QVERIFY(watch.ok);

    const struct
    {
        const char* name;
        const QVector<LogMessage>* records;
    } files[] = {{"trip-Camera.txt", &camera}, {"trip-Grabber.txt", &board}};
    for (const auto& file : files) {
        const QString fileName = path(QLatin1String(file.name));
        QCOMPARE(readAll(fileName), expectedBytes(*file.records));

        // Emptied so that the model afterwards holds the records of this file only.
        logModel()->clear();
        LoadFileThread loader;
        loader.fileName = fileName;
        // The loader hands its batches to this thread's event loop and ends
        // once the model holds them all.
        QSignalSpy finished(&loader, &QThread::finished);
        loader.start();
        // The wait has to run the event loop, as the loader's batches are handled there; blocking
        // in QThread::wait alone would keep them from arriving. The second wait then makes sure
        // that the thread has really ended before the loader is destroyed.
        QVERIFY(finished.wait(30000));
        QVERIFY(loader.wait(30000));
        const QVector<LogMessage>& loaded = logModel()->messages();
        QCOMPARE(loaded.size(), file.records->size());
        for (int i = 0; i < loaded.size(); ++i) {
            const LogMessage& want = file.records->at(i);
            const LogMessage& got = loaded.at(i);
            // Names the file and the record, since a failed check on a single field would not say
            // which one it was.
            const QByteArray where = QByteArray(file.name) + " record " + QByteArray::number(i);
            QVERIFY2(got.fromCamera == want.fromCamera, where.constData());
            QVERIFY2(got.type == want.type, where.constData());
            QVERIFY2(got.threadId == want.threadId, where.constData());
            QVERIFY2(got.timeCode == want.timeCode, where.constData());
            QVERIFY2(got.sourceFile == want.sourceFile, where.constData());
            QVERIFY2(got.lineNumber == want.lineNumber, where.constData());
            QVERIFY2(got.message == want.message, where.constData());
        }
    }
}

namespace {

// Text from the corners that matter to an encoder: ASCII with the line's own
// separators and argument markers, Latin-1, Chinese, characters that many
// 8-bit encodings lack, surrogate pairs and lone halves, byte-order marks.
QString randomText(QRandomGenerator& rng, int maxLength)
{
    static const char16_t specials[] = {
        '%', '1', '9', '[', ']', '|', '{', '}', '<', '>', ':', ' ', '\t', '\r', '\n', 0,
        0x7f, 0x80, 0xa0, 0xe9, 0xdf, 0xff, 0x100, 0x20ac, 0x3000, 0x6253, 0x5f00, 0x8bbe,
        0x5907, 0xac00, 0x30ab, 0xfeff, 0xfffd, 0xfffe, 0xd83d, 0xde00, 0xdc00, 0xd800,
    };
    QString text;
    // Counted in UTF-16 units, maxLength included. A surrogate pair adds two at once, so the text
    // can end one unit longer: with length 5 and 4 units present it becomes 6.
    const int length = rng.bounded(maxLength + 1);
    while (text.size() < length) {
        // Out of ten picks four are printable ASCII (0x20 to 0x7e), four come from the table, one
        // is a full pair and one is any unit at all, lone halves included.
        const int pick = rng.bounded(10);
        if (pick < 4)
            text += QChar(ushort(0x20 + rng.bounded(0x5f)));
        else if (pick < 8)
            text += QChar(specials[rng.bounded(int(sizeof specials / sizeof specials[0]))]);
        else if (pick < 9)
            text += QString::fromUtf8("\xf0\x9f\x98\x80");  // a pair: U+1F600
        else
            text += QChar(ushort(rng.bounded(0x10000)));
    }
    return text;
}

LogMessage randomRecord(QRandomGenerator& rng, LogGenerator& generator)
{
    LogMessage msg = generator.next();
    // Extreme values and values of different digit counts, to test number formatting at its
    // limits.
    const qint32 threads[] = {INT_MIN, INT_MAX, -1, 0, 7, 12345678, 123456789};
    // -1 is listed twice so that it is drawn twice as often; it is the value of records without a
    // line number.
    const qint16 lines[] = {-1, -1, -32768, 32767, 0, 88};
    const quint64 times[] = {0, ~quint64(0), 51128094107512347ULL, 999999999999999999ULL,
                             1000000000000000000ULL};
    // At most one of these four fields is changed, and in two cases out of six none is.
    switch (rng.bounded(6)) {
    case 0:
        msg.type = quint8(rng.bounded(256));
        break;
    case 1:
        msg.threadId = threads[rng.bounded(int(sizeof threads / sizeof threads[0]))];
        break;
    case 2:
        msg.lineNumber = lines[rng.bounded(int(sizeof lines / sizeof lines[0]))];
        break;
    case 3:
        msg.timeCode = rng.bounded(2) ? times[rng.bounded(int(sizeof times / sizeof times[0]))]
                                      : rng.generate64();
        break;
    default:
        break;
    }
    // Half of the messages become entirely random, a quarter get up to a few random units inserted
    // at any position, both ends included, and a quarter stay as generated.
    if (rng.bounded(2))
        msg.message = randomText(rng, 40);
    else if (rng.bounded(2))
        msg.message.insert(rng.bounded(msg.message.size() + 1), randomText(rng, 6));
    // The name is replaced without regard to the line number, so an empty name with a number and a
    // name without one both occur.
    if (rng.bounded(3) == 0)
        msg.sourceFile = randomText(rng, 12);
    return msg;
}

}  // namespace

void TestSaveLog::writerMatchesReference_data()
{
    QTest::addColumn<QByteArray>("codecName");
    // An empty name stands for the locale's codec: the writer is then given a null pointer and
    // must produce the same bytes as the reference does with the locale's codec.
    QTest::newRow("locale") << QByteArray();
    for (const char* name : {"UTF-8", "GBK", "GB18030", "Big5", "Shift_JIS", "EUC-KR",
                             "ISO-8859-1", "windows-1252", "ISO-2022-JP"})
        QTest::newRow(name) << QByteArray(name);
}

void TestSaveLog::writerMatchesReference()
{
    QFETCH(QByteArray, codecName);
    QTextCodec* codec = codecName.isEmpty() ? QTextCodec::codecForLocale()
                                            : QTextCodec::codecForName(codecName);
    if (!codec)
        QSKIP("codec not available");
    // The seed comes from the codec name, so each encoding gets its own sequence of records.
    QRandomGenerator rng(quint32(qHash(codecName)) + 5);
    LogGenerator generator(77, true);
    // One writer handles all 60000 lines, so anything it wrongly carries over from one line to the
    // next shows up as a difference.
    LogLineWriter writer(codecName.isEmpty() ? nullptr : codec);
    // Lines go one after another into one buffer, as a block is written.
    QByteArray written;
    int nonAscii = 0;
    for (int i = 0; i < 60000; ++i) {
        // Half generated as the libraries write, half mutated.
        const LogMessage msg = i % 2 ? generator.next() : randomRecord(rng, generator);
        const QByteArray expected = ReferenceForms::savedLine(msg, codec);
        // The buffer already holds earlier lines, so only what lies behind this position belongs
        // to the current record.
        const int start = written.size();
        writer.append(msg, written);
        const QByteArray line = written.mid(start);
        // The costly message is built only for a mismatch. Percent encoding makes bytes visible
        // that could not be printed in the target encoding.
        if (line != expected) {
            const QByteArray where = "record " + QByteArray::number(i) + ": " +
                                     formatLogLine(msg).toUtf8().toPercentEncoding(" []|{}<>:%");
            QVERIFY2(line.toPercentEncoding() == expected.toPercentEncoding(),
                     (where + "\nwritten  " + line.toPercentEncoding() + "\nexpected " +
                      expected.toPercentEncoding())
                         .constData());
        }
        for (const QChar c : formatLogLine(msg))
            nonAscii += c.unicode() >= 0x80 ? 1 : 0;
        // Keeps the buffer at about 1 MiB. Clearing it does no harm, because the start is taken
        // anew for each record.
        if (written.size() > 1 << 20)
            written.clear();
    }
    // Shows that characters beyond ASCII have really been through the writer; plain ASCII would
    // hardly test the codecs.
    QVERIFY(nonAscii > 0);
}

QTEST_GUILESS_MAIN(TestSaveLog)
#include "tst_savelog.moc"
