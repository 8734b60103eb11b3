#include "benchcontext.h"
#include "journalwriter.h"
#include "loggenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// CPU seconds spent so far by this process's live threads of the given name,
// read from each thread's own CPU clock (nanoseconds; the tick counts of
// /proc are 10 ms coarse, as long as a whole flood takes).
double threadCpu(const QByteArray& threadName)
{
    double seconds = 0;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != threadName)
            continue;
        // The kernel's clock of one thread of this process: what
        // pthread_getcpuclockid gives for a thread known by its number.
        const clockid_t clock = clockid_t((~unsigned(task.toInt()) << 3) | 6);
        timespec used;
        if (clock_gettime(clock, &used) == 0)
            seconds += double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    }
    return seconds;
}

double ownCpu()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

namespace {

struct JournalRun
{
    double writtenMs = 0;       // from the first hand-over to the last record written
    double syncedMs = 0;        // from then to the end of the clean stop
    double writerCpu = 0;       // seconds, of the writer's and the sync thread
    double handOverCpu = 0;     // seconds, of the handing thread
    JournalWriter::Stats stats;
};

// Hands the chunks over, at `rate` records per second (0: all at once), and
// waits until the writer has written them all.
JournalRun runJournal(QVector<QByteArray> chunks, int perHandOver, int rate)
{
    JournalRun run;
    QTemporaryDir dir;
    JournalWriter journal(dir.filePath(QStringLiteral("journal")));
    QString error;
    if (!journal.start(error)) {
        std::fprintf(stderr, "journal: %s\n", qPrintable(error));
        return run;
    }
    const qint64 records = qint64(chunks.size()) * perHandOver;
    const double cpuBefore = threadCpu("JournalWriter") + threadCpu("JournalSync");
    QElapsedTimer timer;
    timer.start();
    double handOverCpu = 0;
    // Paced a burst of hand-overs at a time, so that the clock reads cost
    // little against the hand-overs they time.
    constexpr int burst = 64;
    for (int first = 0; first < chunks.size(); first += burst) {
        if (rate > 0) {
            const qint64 due = qint64(first) * perHandOver * 1000000 / rate;
            const qint64 now = timer.nsecsElapsed() / 1000;
            if (due > now)
                QThread::usleep(unsigned(due - now));
        }
        const double before = ownCpu();
        for (int i = first; i < std::min(first + burst, int(chunks.size())); ++i)
            journal.submit(i % 2 == 0, chunks[i], perHandOver);
        handOverCpu += ownCpu() - before;
    }
    while (journal.stats().records + journal.stats().dropped < records)
        QThread::msleep(1);
    run.writtenMs = msSince(timer);
    // The thread is gone once the journal has stopped.
    run.writerCpu = threadCpu("JournalWriter") + threadCpu("JournalSync") - cpuBefore;
    journal.stop();
    run.syncedMs = msSince(timer) - run.writtenMs;
    run.handOverCpu = handOverCpu;
    run.stats = journal.stats();
    return run;
}

}  // namespace

void benchJournal(BenchContext& ctx)
{
    // Hand-overs as the receivers make them under a flood: 64 lines of one
    // library at a time, both libraries in turn.
    constexpr int perHandOver = 64;
    constexpr int records = 640000;
    LogGenerator generators[2] = {LogGenerator(4711, true), LogGenerator(4712, false)};
    QVector<QByteArray> chunks;
    qint64 bytes = 0;
    for (int i = 0; i < records / perHandOver; ++i) {
        QByteArray chunk;
        for (int k = 0; k < perHandOver; ++k)
            chunk += generators[i % 2].nextLine().toUtf8() + "\r\n";
        bytes += chunk.size();
        chunks.append(chunk);
    }

    // All at once: what the writer takes at most; the best of three.
    JournalRun flood = runJournal(chunks, perHandOver, 0);
    qint64 dropped = flood.stats.dropped;
    for (int run = 1; run < 3; ++run) {
        const JournalRun again = runJournal(chunks, perHandOver, 0);
        dropped += again.stats.dropped;
        if (again.writtenMs < flood.writtenMs)
            flood = again;
    }
    ctx.table.add(QStringLiteral("Journal: %1 records (%2 MB) handed over at once, written at, best of 3")
                      .arg(records)
                      .arg(double(bytes) / 1e6, 0, 'f', 1),
                  double(flood.stats.records) * 1000.0 / flood.writtenMs,
                  QStringLiteral("records/s"), -1, QStringLiteral(">= 400000/s"));
    ctx.table.add(QStringLiteral("Journal: writer and sync threads' CPU per record (that run)"),
                  flood.writerCpu * 1e9 / double(qMax<qint64>(1, flood.stats.records)),
                  QStringLiteral("ns"));
    ctx.table.add(QStringLiteral("Journal: all written to all synced at the clean stop"),
                  flood.syncedMs, QStringLiteral("ms"));

    // At the receivers' highest rate, as they hand over.
    const JournalRun paced = runJournal(chunks, perHandOver, 400000);
    ctx.table.add(QStringLiteral("Journal at 400000/s: CPU per record of the handing thread "
                                 "(the receivers' share)"),
                  paced.handOverCpu * 1e9 / records, QStringLiteral("ns"));
    ctx.table.add(QStringLiteral("Journal at 400000/s: writer and sync threads' CPU per record"),
                  paced.writerCpu * 1e9 / double(qMax<qint64>(1, paced.stats.records)),
                  QStringLiteral("ns"));
    ctx.table.add(QStringLiteral("Journal at 400000/s: longest time from hand-over to write"),
                  double(paced.stats.longestDelayMs), QStringLiteral("ms"), -1,
                  QStringLiteral("under 100 ms"));
    ctx.table.add(QStringLiteral("Journal at 400000/s: syncs in %1 s")
                      .arg(paced.writtenMs / 1000, 0, 'f', 1),
                  double(paced.stats.syncs), QStringLiteral("syncs"));
    ctx.table.add(QStringLiteral("Journal: records dropped (all runs)"),
                  double(dropped + paced.stats.dropped), QStringLiteral("records"),
                  -1, QStringLiteral("0"));
}
