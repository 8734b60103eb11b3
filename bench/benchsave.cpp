/*
 * Measures what saving the log model costs, both to the thread that adds records and in total
 * time. Records read from the data file first go into the model in part. Single batches are then
 * timed with no save running and again while saves run. Once the remaining records are in, whole
 * saves are timed beside plain writes of the same bytes, and formatting alone comes last. The
 * stages must keep this order, because they share one global model and one cursor into the
 * records.
 */
#include "benchcontext.h"
#include "benchparts.h"
#include "loglinewriter.h"
#include "logmodel.h"
#include "logprovider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// The machine is shared: the best of a few runs says most about the code.
const int runs = 3;

}  // namespace

// Runs one save to its end and returns the milliseconds from the dumpToFile call until
// saveFinished is handled, or -1 if the save could not start or reported failure. The local event
// loop turns the asynchronous save into a blocking call.
double timeSave(const QString& fileName)
{
    QFile::remove(fileName);
    QEventLoop loop;
    bool ok = false;
    // Connected before the save starts, so that its end cannot be missed. The lambda writes to
    // locals by reference, hence the disconnect on both ways out.
    const auto connection = QObject::connect(logModel(), &LogModel::saveFinished, &loop,
                                             [&](bool saved, const QString& error) {
                                                 ok = saved;
                                                 if (!saved)
                                                     std::fprintf(stderr, "%s\n", qPrintable(error));
                                                 loop.quit();
                                             });
    QElapsedTimer timer;
    timer.start();
    QString errorStr;
    if (!logModel()->dumpToFile(fileName, errorStr)) {
        std::fprintf(stderr, "save not started: %s\n", qPrintable(errorStr));
        QObject::disconnect(connection);
        return -1;
    }
    loop.exec();
    const double ms = msSince(timer);
    QObject::disconnect(connection);
    return ok ? ms : -1;
}

namespace {

// The same bytes written the plainest way: 1 MB writes to an unbuffered
// file, then, with `sync`, waiting until they are on the disk, as a save does
// before it reports the file complete.
double timeBareWrite(const QByteArray& bytes, const QString& fileName, bool sync)
{
    // Removed before the timer starts: deleting an old file is not part of the write.
    QFile::remove(fileName);
    QElapsedTimer timer;
    timer.start();
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return -1;
    const int chunk = 1 << 20;
    for (int at = 0; at < bytes.size(); at += chunk) {
        // The last chunk takes what is left: 2,500,000 bytes go out as 1,048,576, 1,048,576 and
        // 402,848.
        const int size = std::min(chunk, bytes.size() - at);
        if (file.write(bytes.constData() + at, size) != size)
            return -1;
    }
#ifdef Q_OS_UNIX
    // This needs the open handle, so it comes before close(). On other platforms `sync` has no
    // effect.
    if (sync && ::fsync(file.handle()) != 0)
        return -1;
#else
    Q_UNUSED(sync)
#endif
    file.close();
    return msSince(timer);
}

// Adds the batch and returns how long the GUI thread was held.
double timeBatch(const QVector<LogMessage>& records, int from)
{
    // Copied out before the timer starts, so that only the model's work is counted.
    const QVector<LogMessage> batch = records.mid(from, 1000);
    QElapsedTimer timer;
    timer.start();
    logModel()->addLogMessages(batch);
    return msSince(timer);
}

}  // namespace

void benchSave(BenchContext& ctx)
{
    BenchTable& table = ctx.table;
    const QVector<LogMessage> records = readRecords(ctx.dataFile);
    const int n = records.size();
    // Beside the data file, on the same disk.
    QTemporaryDir dir(QFileInfo(ctx.dataFile).absolutePath() + QStringLiteral("/save-XXXXXX"));
    const QString target = dir.filePath(QStringLiteral("save.txt"));
    const QString cameraFile = dir.filePath(QStringLiteral("save-Camera.txt"));

    // Batches keep arriving while saves run; the records for them are held back.
    const int held = std::min(300000, n / 2) / 1000 * 1000;
    logModel()->clear();
    logModel()->waitForRetiredRecords();
    for (int i = 0; i < n - held; i += 1000)
        logModel()->addLogMessages(records.mid(i, std::min(1000, n - held - i)));
    // The first record not yet in the model. Each later stage goes on from where the one before
    // stopped.
    int next = n - held;

    double quietWorst = 0;
    for (int i = 0; i < 20; ++i, next += 1000)
        quietWorst = std::max(quietWorst, timeBatch(records, next));
    const int quietRow = table.add(QStringLiteral("longest batch of 1000, no save running"),
                                   quietWorst, QStringLiteral("ms"));

    double busyWorst = 0;
    double startWorst = 0;
    int batchesDuringSaves = 0;
    for (int run = 0; run < runs; ++run) {
        bool finished = false;
        // No context object ends this connection, and `finished` lives for one run only. Without
        // the disconnect, a later save would write to a dead variable.
        const auto connection = QObject::connect(logModel(), &LogModel::saveFinished,
                                                 [&finished] { finished = true; });
        QElapsedTimer timer;
        timer.start();
        QString errorStr;
        if (!logModel()->dumpToFile(target, errorStr)) {
            std::fprintf(stderr, "save not started: %s\n", qPrintable(errorStr));
            QObject::disconnect(connection);
            break;
        }
        // Only the call itself is counted here; the save goes on after it returns.
        startWorst = std::max(startWorst, msSince(timer));
        // Polls instead of blocking in an event loop, so that this thread can add batches between
        // rounds of events. When the held records run out, it just waits for the save.
        while (!finished) {
            // A batch every few milliseconds, as a busy device sends them.
            if (next + 1000 <= n) {
                busyWorst = std::max(busyWorst, timeBatch(records, next));
                next += 1000;
                ++batchesDuringSaves;
            }
            QCoreApplication::processEvents();
            QThread::msleep(3);
        }
        QObject::disconnect(connection);
    }
    table.add(QStringLiteral("longest batch of 1000 while a save runs (%1 batches)")
                  .arg(batchesDuringSaves),
              busyWorst, QStringLiteral("ms"), quietRow, QStringLiteral("under 50 ms"));
    table.add(QStringLiteral("longest dumpToFile call, replacing the files of the last save"),
              startWorst, QStringLiteral("ms"), quietRow, QStringLiteral("under 50 ms"));

    // Save time against the bare write, with every record in the model.
    for (; next < n; next += 1000)
        logModel()->addLogMessages(records.mid(next, std::min(1000, n - next)));
    double saveMs = 0;
    double bareMs = 0;
    double syncedMs = 0;
    QByteArray bytes;
    for (int run = 0; run < runs; ++run) {
        // timeSave removes only the name it is given, so the files the save derives from that name
        // are removed here, outside its timer.
        QFile::remove(cameraFile);
        QFile::remove(dir.filePath(QStringLiteral("save-Grabber.txt")));
        const double save = timeSave(target);
        // Read back once, after the first save; the bare writes of all runs then use these bytes.
        // A difference from the data file is reported but does not stop the benchmark.
        if (bytes.isEmpty()) {
            QFile saved(cameraFile);
            saved.open(QIODevice::ReadOnly);
            bytes = saved.readAll();
            QFile data(ctx.dataFile);
            data.open(QIODevice::ReadOnly);
            if (bytes != data.readAll())
                std::fprintf(stderr, "the saved file differs from the data file it was read from\n");
        }
        const double bare = timeBareWrite(bytes, dir.filePath(QStringLiteral("bare.txt")), false);
        const double synced = timeBareWrite(bytes, dir.filePath(QStringLiteral("synced.txt")), true);
        // The first run sets the minimum, since the initial 0 would beat every real time.
        saveMs = run == 0 ? save : std::min(saveMs, save);
        bareMs = run == 0 ? bare : std::min(bareMs, bare);
        syncedMs = run == 0 ? synced : std::min(syncedMs, synced);
    }
    const QString megabytes = QString::number(double(bytes.size()) / 1e6, 'f', 1);
    const int bareRow = table.add(
        QStringLiteral("bare write of the same %1 MB in 1 MB chunks, to the cache").arg(megabytes),
        bareMs, QStringLiteral("ms"));
    const int syncedRow = table.add(
        QStringLiteral("bare write of the same %1 MB in 1 MB chunks, to the disk").arg(megabytes),
        syncedMs, QStringLiteral("ms"), bareRow);
    table.add(QStringLiteral("dumpToFile %1 records, until on the disk").arg(logModel()->rowCount()),
              saveMs, QStringLiteral("ms"), syncedRow, QStringLiteral("1.5x"));

    // What formatting alone costs one thread.
    {
        LogLineWriter writer;
        QByteArray buffer;
        buffer.reserve(1 << 21);
        QElapsedTimer timer;
        timer.start();
        qint64 total = 0;
        for (const LogMessage& msg : records) {
            writer.append(msg, buffer);
            if (buffer.size() > 1 << 20) {
                total += buffer.size();
                // Keeps the capacity reserved above, so the buffer is not allocated again after
                // each flush.
                buffer.resize(0);
            }
        }
        // Adds the tail that never passed the 1 MiB limit; without it the size check below would
        // fail.
        total += buffer.size();
        table.add(QStringLiteral("LogLineWriter, all records into a reused buffer, one thread"),
                  msSince(timer), QStringLiteral("ms"), bareRow);
        if (total != bytes.size())
            std::fprintf(stderr, "formatted %lld bytes, saved %d\n", total, bytes.size());
    }
    logModel()->clear();
}
