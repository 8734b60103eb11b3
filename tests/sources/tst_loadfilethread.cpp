#include "blocklinereader.h"
#include "linedecoder.h"
#include "lineends.h"
#include "loadfilethread.h"
#include "logmodel.h"
#include "sourcefilelists.h"
#include "testhelpers.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class TestLoadFileThread : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sourceFileLists();
    void castToLogProvider();
    void detection_data();
    void detection();
    void batches_data();
    void batches();
    void recordsInFileOrder();
    void progressValues();
    void unreadableInput_data();
    void unreadableInput();
    void deletingRunningLoaderStopsIt();
    void specialFilesAreRefused();
    void hugeLineIsSkippedInBoundedMemory();
    void batchesArriveInSlices();
    void keepsTheLastRecords_data();
    void keepsTheLastRecords();
    void staysBoundedAheadOfTheModel();
    void fileChangedDuringLoad_data();
    void fileChangedDuringLoad();

private:
    QString writeFile(const QStringList& lines);
    // Starts a loader on the file, waits for its end and delivers its queued
    // batches; the loader's reason for not reading the file into *reason.
    void load(const QString& fileName, int limit = LogModel::maxRecords,
              qint64 blockSize = LoadFileThread::defaultBlockSize, qint64* leftOut = nullptr,
              QString* reason = nullptr);
    // "camera N", "board N", "mixed N" or "none 0": the libraries of the model's records.
    QString modelSummary() const;

    QTemporaryDir dir;
    int fileCount = 0;
};

namespace {

// A long-form record line written from `sourceFile`.
QString rec(const QString& sourceFile, const QString& message = QStringLiteral("grab frame ok"),
            int second = 7)
{
    return QStringLiteral("[info]|4120|{23/11/28 09:41:%1.512347}<%2:88>%3")
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(sourceFile, message);
}

// Every message sent through the toolkit's message output while it lives.
class MessageRecorder
{
public:
    MessageRecorder()
    {
        messages().clear();
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& text) {
                messages().append(QStringLiteral("%1: %2").arg(
                    QString::fromLatin1(context.category ? context.category : ""), text));
            });
    }
    ~MessageRecorder() { qInstallMessageHandler(previous); }
    static QStringList& messages()
    {
        static QStringList seen;
        return seen;
    }

private:
    QtMessageHandler previous;
};

const QString shortRec = QStringLiteral("[warning]|12|{23/11/28 09:41:07.512347}short form");
const QString garbage = QStringLiteral("this is not a record line");

QStringList repeated(const QString& line, int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines.append(line);
    return lines;
}

// One record line per message m<index>, times rising, from a camera source file.
QString numbered(int i)
{
    return QStringLiteral("[error]|7|{23/11/28 %1:%2:%3.000000}<zc_stream.cpp:5>m%4")
        .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i);
}

// Changes its file once it is open, before it reads a byte of it: as a
// writer appending to the log or truncating it during the load would.
class ChangingLoader : public LoadFileThread
{
public:
    QByteArray appended;
    qint64 truncatedTo = -1;

protected:
    void fileOpened() override
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadWrite))
            qFatal("cannot change %s", qPrintable(fileName));
        if (truncatedTo >= 0)
            file.resize(truncatedTo);
        if (!appended.isEmpty()) {
            file.seek(file.size());
            file.write(appended);
        }
    }
};

}  // namespace

void TestLoadFileThread::init()
{
    logModel()->clear();
}

QString TestLoadFileThread::writeFile(const QStringList& lines)
{
    return writeLogFile(dir.filePath(QStringLiteral("log%1.txt").arg(++fileCount)), lines);
}

void TestLoadFileThread::load(const QString& fileName, int limit, qint64 blockSize,
                              qint64* leftOut, QString* reason)
{
    // The event loop runs meanwhile, as in the window: the loader keeps only
    // a few batches ahead of the model.
    LoadFileThread loader;
    loader.recordLimit = limit;
    loader.blockSize = blockSize;
    loader.fileName = fileName;
    // Only a hang runs into this: a sanitizer build on a busy machine takes
    // some 20 s over the largest file here.
    QVERIFY(runToEnd(loader, 120000));
    if (leftOut)
        *leftOut = loader.leftOut();
    if (reason)
        *reason = loader.errorString();
}

QString TestLoadFileThread::modelSummary() const
{
    const QVector<LogMessage>& logs = logModel()->messages();
    if (logs.isEmpty())
        return QStringLiteral("none 0");
    int camera = 0;
    for (const LogMessage& msg : logs)
        camera += msg.fromCamera ? 1 : 0;
    const QString kind = camera == logs.size() ? QStringLiteral("camera")
                         : camera == 0         ? QStringLiteral("board")
                                               : QStringLiteral("mixed");
    return kind + QLatin1Char(' ') + QString::number(logs.size());
}

void TestLoadFileThread::sourceFileLists()
{
    const SourceFileLists lists;
    QCOMPARE(lists.camera().size(), 15);
    QCOMPARE(lists.board().size(), 9);
    int withFolder = 0;
    for (const QString& name : lists.camera())
        withFolder += name.contains(QLatin1Char('\\')) ? 1 : 0;
    QCOMPARE(withFolder, 9);
    for (const QString& name : lists.board())
        QVERIFY2(!name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')),
                 qPrintable(name));
    // One name in both lists: with its folder for the camera, bare for the board.
    QStringList shared;
    for (const QString& name : lists.camera()) {
        const QString bare = name.section(QLatin1Char('\\'), -1);
        if (bare != name && lists.board().contains(bare))
            shared.append(name);
        QVERIFY2(!lists.board().contains(name), qPrintable(name));
    }
    QCOMPARE(shared, QStringList{QStringLiteral("cl\\serial_port.cpp")});
}

void TestLoadFileThread::castToLogProvider()
{
    LoadFileThread loader;
    QObject* object = &loader;
    QCOMPARE(object->qt_metacast("LogProvider"),
             static_cast<void*>(static_cast<LogProvider*>(&loader)));
    QCOMPARE(object->qt_metacast("QThread"), static_cast<void*>(static_cast<QThread*>(&loader)));
    QVERIFY(loader.fileName.isEmpty());
}

void TestLoadFileThread::detection_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");

    const QString other = rec(QStringLiteral("helper.cpp"));
    QTest::newRow("camera entry") << QStringList{rec("zc_api.cpp"), rec("zb_dma.cpp"), shortRec}
                                  << "camera 3";
    QTest::newRow("board entry") << QStringList{rec("zb_dma.cpp"), rec("zc_api.cpp"), shortRec}
                                 << "board 3";
    QTest::newRow("camera entry with folder")
        << QStringList{rec("gige\\gvcp_channel.cpp"), rec("zb_lut.cpp")} << "camera 2";
    QTest::newRow("unlisted files then board") << QStringList{other, other, rec("zb_lut.cpp")}
                                               << "board 3";
    QTest::newRow("listed record on line 100")
        << (repeated(other, 99) << rec("zc_event.cpp")) << "camera 100";
    QTest::newRow("listed record on line 101")
        << (repeated(other, 100) << rec("zc_event.cpp")) << "none 0";
    QTest::newRow("99 empty lines then record")
        << (repeated(QString(), 99) << rec("zc_event.cpp")) << "camera 1";
    QTest::newRow("100 empty lines then record")
        << (repeated(QString(), 100) << rec("zc_event.cpp")) << "none 0";
    QTest::newRow("rejected and short lines first")
        << (repeated(garbage, 40) + repeated(shortRec, 40) << rec("zb_trigger.cpp")) << "board 41";
    QTest::newRow("record with empty time is rejected")
        << QStringList{QStringLiteral("[info]|1|{}<zc_api.cpp:7>x")} << "none 0";
    QTest::newRow("letter case differs") << QStringList{rec("ZC_API.cpp"), rec("Zb_dma.cpp")}
                                         << "none 0";
    QTest::newRow("folder missing") << QStringList{rec("u3v_device.cpp")} << "none 0";
    QTest::newRow("slash for backslash") << QStringList{rec("usb3/u3v_device.cpp")} << "none 0";
    QTest::newRow("folder added to board entry") << QStringList{rec("cl\\zb_api.cpp")} << "none 0";
    QTest::newRow("trailing blank") << QStringList{rec("zc_api.cpp ")} << "none 0";
    QTest::newRow("shared name bare is board") << QStringList{rec("serial_port.cpp")} << "board 1";
    QTest::newRow("shared name with folder is camera")
        << QStringList{rec("cl\\serial_port.cpp")} << "camera 1";
    QTest::newRow("only short forms") << repeated(shortRec, 5) << "none 0";
}

void TestLoadFileThread::detection()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    load(writeFile(lines));
    QCOMPARE(modelSummary(), expected);
}

void TestLoadFileThread::batches_data()
{
    QTest::addColumn<int>("accepted");
    QTest::addColumn<QStringList>("inserted");

    QTest::newRow("1") << 1 << QStringList{"0-0"};
    QTest::newRow("999") << 999 << QStringList{"0-998"};
    QTest::newRow("1000") << 1000 << QStringList{"0-999"};
    QTest::newRow("1001") << 1001 << QStringList{"0-999", "1000-1000"};
    QTest::newRow("2500") << 2500 << QStringList{"0-999", "1000-1999", "2000-2499"};
}

void TestLoadFileThread::batches()
{
    QFETCH(int, accepted);
    QFETCH(QStringList, inserted);
    // Rejected and empty lines between the records count toward no batch.
    QStringList lines;
    for (int i = 0; i < accepted; ++i) {
        lines.append(numbered(i));
        if (i % 7 == 0)
            lines << garbage << QString();
    }
    const QString fileName = writeFile(lines);

    QStringList announced;
    const auto connection = connect(logModel(), &QAbstractItemModel::rowsInserted,
                                    [&](const QModelIndex&, int first, int last) {
                                        announced.append(QStringLiteral("%1-%2").arg(first).arg(last));
                                    });
    load(fileName);
    disconnect(connection);
    QCOMPARE(announced, inserted);
}

void TestLoadFileThread::recordsInFileOrder()
{
    QStringList lines;
    for (int i = 0; i < 1500; ++i)
        lines.append(numbered(i));
    // Records of the other library and unlisted files take the detected library too.
    lines << rec("zb_dma.cpp", QStringLiteral("board side"), 59) << shortRec;
    load(writeFile(lines));

    const QVector<LogMessage>& logs = logModel()->messages();
    QCOMPARE(logs.size(), 1502);
    const LogProvider reader;
    for (int i = 0; i < 1500; ++i) {
        LogMessage expected;
        QVERIFY(reader.parseLine(lines.at(i), &expected));
        const LogMessage& got = logs.at(i);
        QCOMPARE(got.message, expected.message);
        QCOMPARE(got.timeCode, expected.timeCode);
        QCOMPARE(got.sourceFile, expected.sourceFile);
        QCOMPARE(got.lineNumber, expected.lineNumber);
        QCOMPARE(got.threadId, expected.threadId);
        QCOMPARE(got.type, expected.type);
    }
    QCOMPARE(modelSummary(), QStringLiteral("camera 1502"));
}

void TestLoadFileThread::progressValues()
{
    // ASCII only, so characters and bytes match up to the line ends. The long
    // rejected line makes the short records after it move the value by less
    // than one percent each.
    const QString tiny = QStringLiteral("[info]|1|{1}x");
    const QStringList lines = {rec("zb_api.cpp", "first"),   // accepted
                               garbage,                      // rejected, counted
                               QString(),                    // empty, not counted
                               rec("zb_api.cpp", "second"),  // accepted
                               shortRec,                     // accepted
                               QString(3000, QLatin1Char('.')),
                               tiny, tiny, tiny, tiny};
    const QString fileName = writeFile(lines);
    const qint64 size = QFileInfo(fileName).size();
    QCOMPARE(size, qint64(lines.join(QString()).size() + 2 * lines.size()));

    // The value after each accepted line; only changes are sent.
    QVector<int> perLine;
    QVector<int> expected;
    qint64 chars = 0;
    for (const QString& line : lines) {
        chars += line.size();
        if (!line.startsWith(QLatin1Char('[')))
            continue;
        perLine.append(int(double(chars) / double(size) * 100.0));
        if (expected.isEmpty() || expected.last() != perLine.last())
            expected.append(perLine.last());
    }
    QCOMPARE(perLine.size(), 7);
    QVERIFY(expected.size() < perLine.size());
    QVERIFY(expected.last() < 100);

    QVector<int> emitted;
    LoadFileThread loader;
    connect(&loader, &LoadFileThread::progressChanged, &loader,
            [&emitted](int pos) { emitted.append(pos); }, Qt::DirectConnection);
    loader.fileName = fileName;
    loader.start();
    QTRY_VERIFY_WITH_TIMEOUT(loader.isFinished(), 20000);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(emitted, expected);
    QCOMPARE(logModel()->rowCount(), 7);
}

void TestLoadFileThread::unreadableInput_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    QByteArray binary;
    for (int i = 0; i < 70000; ++i)
        binary.append(char((i * 7919) % 256));
    QByteArray oneLine;
    while (oneLine.size() < 300000)
        oneLine.append("[info]|1|{23/11/28 09:41:07.512347}<zc_api.cpp:7>no line break ");
    // Still one record, whose message runs to the end of the file.
    oneLine.append("[info]|1|{23/11/28 09:41:07.512347}<zc_api.cpp:7>end");

    // The system's own words for the files it cannot read.
    const QString missing = QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString folder = QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("empty") << "empty.txt" << QByteArray() << QString();
    QTest::newRow("binary") << "binary.txt" << binary << QString();
    QTest::newRow("missing") << "missing.txt" << QByteArray() << missing;
    QTest::newRow("directory") << "folder" << QByteArray() << folder;
    QTest::newRow("no line breaks") << "oneline.txt" << oneLine << QString();
}

void TestLoadFileThread::unreadableInput()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = dir.filePath(fileName);
    if (fileName == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkpath(fileName));
    } else if (fileName != QLatin1String("missing.txt")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString seenReason;
    {
        // The window tells the user; nothing goes to the terminal.
        const MessageRecorder recorder;
        load(path, LogModel::maxRecords, LoadFileThread::defaultBlockSize, nullptr, &seenReason);
        QCOMPARE(MessageRecorder::messages(), QStringList());
    }
    QCOMPARE(seenReason, reason);
    const QString expected =
        fileName == QLatin1String("oneline.txt") ? QStringLiteral("camera 1") : QStringLiteral("none 0");
    QCOMPARE(modelSummary(), expected);
}

void TestLoadFileThread::deletingRunningLoaderStopsIt()
{
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines.append(numbered(i));
    auto* loader = new LoadFileThread;
    loader->fileName = writeFile(lines);
    // Hold the worker on its first line until the loader is being destroyed.
    std::atomic<int> progressCalls{0};
    connect(
        loader, &LoadFileThread::progressChanged, loader,
        [loader, &progressCalls](int) {
            if (progressCalls++ == 0) {
                while (!loader->isInterruptionRequested())
                    QThread::msleep(1);
            }
        },
        Qt::DirectConnection);
    loader->start();
    QTRY_COMPARE(progressCalls.load(), 1);
    delete loader;
    QCoreApplication::sendPostedEvents();
    QCOMPARE(progressCalls.load(), 1);
    QCOMPARE(modelSummary(), QStringLiteral("camera 1"));
}

namespace {

// A "VmHWM:" or "VmRSS:" figure of this process, in bytes.
qint64 memoryFigure(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

}  // namespace

void TestLoadFileThread::specialFilesAreRefused()
{
#ifdef Q_OS_UNIX
    // No writer ever opens the FIFO: a blocking open would never return.
    const QString fifo = dir.filePath(QStringLiteral("fifo.txt"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        LoadFileThread loader;
        loader.fileName = path;
        loader.start();
        QVERIFY(loader.wait(5000));
        QCOMPARE(loader.errorString(), QStringLiteral("not a regular file"));
        QCOMPARE(int(loader.library()), int(LoadFileThread::Library::None));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(modelSummary(), QStringLiteral("none 0"));
    }
#else
    QSKIP("FIFOs and /dev/zero are Unix things");
#endif
}

void TestLoadFileThread::hugeLineIsSkippedInBoundedMemory()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP("under ThreadSanitizer the memory figures hold its shadow memory, and 300 MB take minutes");
#endif
    // What the load may hold at once: every thread of the parse a piece of
    // the file it reads and one it counts line ends in; two readers, the
    // library detection's and the parse's of the first block, a line up to
    // the hold limit of a UTF-8 file with a piece behind it; and room for
    // the toolkit's and the allocator's own.
    const qint64 threads = QThread::idealThreadCount();
    const qint64 heldLine = LineDecoder::maxLineBytes + BlockLineReader::defaultPieceSize;
    qint64 bound = threads * (BlockLineReader::defaultPieceSize + LineEnds::piece) + 2 * heldLine +
                   (16 << 20);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed memory in quarantine, its shadow poisoned:
    // the blocks' records and the readers' buffers the load has already
    // given back count at the peak too, some 40 MB on any number of cores.
    bound += 64 << 20;
#endif
    // Without a line break, then a record: the line is no record and is
    // never held; the record on the next line is found and loaded. The line
    // is far longer than the bound, however many threads take part.
    const int megabytes = int(qMax<qint64>(300, 2 * (bound >> 20)));
    const QString path = dir.filePath(QStringLiteral("huge.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray piece(1 << 20, 'a');
        for (int i = 0; i < megabytes; ++i)
            QCOMPARE(file.write(piece), qint64(piece.size()));
        QVERIFY(file.write("\r\n" + rec(QStringLiteral("zc_api.cpp")).toUtf8() + "\r\n") > 0);
    }
    // Start the peak over from here where the system allows it.
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    const qint64 before = memoryFigure("VmRSS:");
    load(path);
    QCOMPARE(modelSummary(), QStringLiteral("camera 1"));
    const qint64 peak = memoryFigure("VmHWM:");
    QFile::remove(path);
    if (before < 0 || peak < 0)
        QSKIP("no /proc/self/status here");
    QVERIFY2(peak - before < bound, qPrintable(QStringLiteral("%1 MB more at the peak, %2 MB allowed")
                                                   .arg((peak - before) >> 20)
                                                   .arg(bound >> 20)));
    qInfo("%lld MB more at the peak, %lld MB allowed for %lld threads", (peak - before) >> 20,
          bound >> 20, threads);
}

void TestLoadFileThread::batchesArriveInSlices()
{
    // Every batch takes the GUI thread at least 2 ms here; the loader is far
    // ahead. One pass over the posted events adds a slice's worth of batches
    // and leaves the rest for later passes, with other events in between.
    QStringList lines;
    for (int i = 0; i < 30000; ++i)
        lines.append(numbered(i));
    const QString fileName = writeFile(lines);
    const auto slow = connect(logModel(), &LogModel::logCountChange, this,
                              [] { QThread::msleep(2); });
    QVector<int> rowsAtFinish;
    QVector<int> rowsPerPass;
    {
        LoadFileThread loader;
        // Delivered only while the loader lives: a failure below leaves no
        // call behind that would write to rowsAtFinish after it is gone.
        connect(&loader, &QThread::finished, &loader,
                [&rowsAtFinish] { rowsAtFinish.append(logModel()->rowCount()); });
        loader.fileName = fileName;
        loader.start();
        QThread::msleep(1000);
        // The worker does not end while batches wait for the GUI thread.
        QVERIFY(loader.isRunning());
        // However slowly the loader parses (under a sanitizer, on a busy machine).
        const QDeadlineTimer deadline(120000);
        while (logModel()->rowCount() < 30000 && !deadline.hasExpired()) {
            const int before = logModel()->rowCount();
            QCoreApplication::sendPostedEvents();
            if (logModel()->rowCount() > before)
                rowsPerPass.append(logModel()->rowCount() - before);
            else
                QThread::msleep(1);
        }
        const bool ended = loader.wait(5000);
        QCoreApplication::sendPostedEvents();
        disconnect(slow);
        QVERIFY(ended);
    }
    QCOMPARE(rowsAtFinish, QVector<int>{30000});
    const int maxPerSlice = (LoadFileThread::deliverySliceMs / 2 + 1) * LoadFileThread::batchSize;
    for (const int rows : qAsConst(rowsPerPass))
        QVERIFY2(rows <= maxPerSlice, qPrintable(QString::number(rows)));
    QVERIFY(rowsPerPass.size() >= 30000 / maxPerSlice);
}

void TestLoadFileThread::keepsTheLastRecords_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("garbageEvery");  // a rejected line after every n-th record; 0: none
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("utf16");
    QTest::addColumn<int>("kept");
    QTest::newRow("fewer records than the limit") << 50 << 0 << 60 << false << 50;
    QTest::newRow("exactly the limit") << 60 << 0 << 60 << false << 60;
    QTest::newRow("more lines than the limit, not more records") << 60 << 2 << 60 << false << 60;
    // Some 1.5 MB: its lines are counted piece by piece, on every core.
    QTest::newRow("more records, file of many pieces") << 20000 << 0 << 19000 << false << 19000;
    QTest::newRow("more records, across many blocks") << 600 << 0 << 130 << false << 130;
    QTest::newRow("more records, rejected lines among them") << 600 << 4 << 130 << false << 130;
    QTest::newRow("more records, read as text (UTF-16)") << 300 << 5 << 100 << true << 100;
}

void TestLoadFileThread::keepsTheLastRecords()
{
    QFETCH(int, records);
    QFETCH(int, garbageEvery);
    QFETCH(int, limit);
    QFETCH(bool, utf16);
    QFETCH(int, kept);
    // A new board name every 7 records: where the kept records begin, a board
    // was first named by a record that is left out.
    const auto line = [](int i) {
        return numbered(i) + QStringLiteral(" board:B%1").arg(i / 7);
    };
    QStringList lines;
    // Read as text, the records left out are counted; read in blocks, from
    // the end of the file, its lines in front of those kept.
    int leftOutLines = 0;
    for (int i = 0; i < records; ++i) {
        if (i == records - kept)
            leftOutLines = lines.size();
        lines << line(i);
        if (garbageEvery && i % garbageEvery == 0)
            lines << garbage;
    }
    QString fileName = dir.filePath(QStringLiteral("last%1.txt").arg(++fileCount));
    if (utf16) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QTextStream out(&file);
        out.setCodec("UTF-16LE");
        out.setGenerateByteOrderMark(true);
        for (const QString& text : qAsConst(lines))
            out << text << "\r\n";
    } else {
        fileName = writeLogFile(fileName, lines);
    }

    qint64 leftOut = -1;
    // Small blocks, so that the records left out end inside a block.
    load(fileName, limit, 512, &leftOut);
    QCOMPARE(leftOut, qint64(utf16 ? records - kept : leftOutLines));
    QStringList messages;
    QStringList expected;
    QSet<QString> boards;
    for (const LogMessage& msg : logModel()->messages())
        messages << msg.message;
    for (int i = records - kept; i < records; ++i) {
        expected << QStringLiteral("m%1 board:B%2").arg(i).arg(i / 7);
        boards.insert(QStringLiteral("B%1").arg(i / 7));
    }
    QCOMPARE(messages, expected);
    QStringList boardNames = boards.values();
    std::sort(boardNames.begin(), boardNames.end());
    QCOMPARE(logModel()->boardNames(), boardNames);
}

void TestLoadFileThread::fileChangedDuringLoad_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("truncatedTo");
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("shrank");

    QByteArray twenty;
    int twelve = 0;
    for (int i = 0; i < 20; ++i) {
        twenty += numbered(i).toLatin1() + "\r\n";
        if (i == 11)
            twelve = twenty.size();
    }
    // m20 cut in the middle of its message: it still reads as a record.
    const QByteArray line20 = numbered(20).toLatin1();
    const QByteArray torn = line20.left(line20.size() - 1);

    QTest::newRow("unchanged, no final line end")
        << twenty + line20 << qint64(-1) << QByteArray() << 21 << false;
    QTest::newRow("grew, torn last line")
        << twenty + torn << qint64(-1)
        << line20.right(1) + "\r\n" + numbered(21).toLatin1() + "\r\n"
        << 20 << false;
    QTest::newRow("grew, whole lines") << twenty << qint64(-1) << numbered(20).toLatin1() + "\r\n"
                                       << 20 << false;
    QTest::newRow("grew, torn line ends with its line end")
        << twenty + torn << qint64(-1) << line20.right(1) + "\r\n"
        << 20 << false;
    // Cut in the message of m12: what is left would read as a record "m1".
    QTest::newRow("truncated within a line")
        << twenty << qint64(twelve + numbered(12).size() - 1) << QByteArray() << 12 << true;
    QTest::newRow("truncated at a line end")
        << twenty << qint64(twelve) << QByteArray() << 12 << true;
}

void TestLoadFileThread::fileChangedDuringLoad()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, truncatedTo);
    QFETCH(QByteArray, appended);
    QFETCH(int, records);
    QFETCH(bool, shrank);

    const QString path = dir.filePath(QStringLiteral("changing%1.txt").arg(++fileCount));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(content), qint64(content.size()));
    }
    // Blocks of 100 bytes: the cut lies blocks away from the start and the end.
    ChangingLoader loader;
    loader.fileName = path;
    loader.blockSize = 100;
    loader.truncatedTo = truncatedTo;
    loader.appended = appended;
    QVERIFY(runToEnd(loader, 20000));

    QCOMPARE(loader.fileShrank(), shrank);
    const QVector<LogMessage>& logs = logModel()->messages();
    QCOMPARE(logs.size(), records);
    for (int i = 0; i < logs.size(); ++i)
        QCOMPARE(logs.at(i).message, QStringLiteral("m%1").arg(i));
}

void TestLoadFileThread::staysBoundedAheadOfTheModel()
{
    // Times running backwards: the model takes each batch as a late one.
    // Batches waiting together go in together, with the board names that
    // they bring first.
    QStringList lines;
    const int records = 20000;
    const int boards = 100;
    const auto message = [](int i) { return QStringLiteral("m%1 board:b%2").arg(i).arg(i / (records / boards)); };
    for (int i = records - 1; i >= 0; --i)
        lines << numbered(i).replace(QStringLiteral("m%1").arg(i), message(i));
    const QString fileName = writeFile(lines);

    // A few batches queued and a few blocks parsed at most.
    const auto startHeldBack = [&fileName](LoadFileThread& loader) {
        loader.fileName = fileName;
        loader.blockSize = 4096;
        loader.queuedBatches = 3;
        loader.blocksAhead = 2;
        loader.start();
    };
    {
        // The GUI thread adds nothing for a while: the load must wait for it,
        // not parse on.
        LoadFileThread loader;
        startHeldBack(loader);
        QThread::msleep(500);
        QVERIFY(loader.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(loader.isFinished(), 60000);
        QCoreApplication::sendPostedEvents();
        QVERIFY2(loader.peakQueuedBatches() <= 3, qPrintable(QString::number(loader.peakQueuedBatches())));
        QVERIFY2(loader.peakBlocksAhead() <= 2, qPrintable(QString::number(loader.peakBlocksAhead())));
    }
    // Nothing lost on the way, and the model in time order.
    const QVector<LogMessage>& logs = logModel()->messages();
    QCOMPARE(logs.size(), records);
    for (int i = 0; i < records; ++i)
        QCOMPARE(logs.at(i).message, message(i));
    QCOMPARE(logModel()->boardNames().size(), boards);

    // A load held back that way still stops at once when it is dropped.
    logModel()->clear();
    QElapsedTimer timer;
    timer.start();
    {
        LoadFileThread loader;
        startHeldBack(loader);
        QThread::msleep(300);
        QVERIFY(loader.isRunning());
    }
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCoreApplication::sendPostedEvents();
    QVERIFY(logModel()->rowCount() <= 3 * LoadFileThread::batchSize);
}

QTEST_MAIN(TestLoadFileThread)
#include "tst_loadfilethread.moc"
