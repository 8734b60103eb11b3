#include "benchcontext.h"
#include "benchparts.h"
#include "blockfile.h"
#include "boardcolors.h"
#include "loggenerator.h"
#include "blocklinereader.h"
#include "linedecoder.h"
#include "logmodel.h"
#include "logprovider.h"
#include "referenceforms.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <malloc.h>

// Takes the figure from the VmRSS line of /proc/self/status, which is in kB: "VmRSS:   123456 kB"
// is cut to "123456 kB", then to 123456, and gives 126,418,944 bytes. Returns 0 if the file can't
// be opened or has no such line.
qint64 residentBytes()
{
    // Hands freed heap memory back to the system first; otherwise pages that the allocator merely
    // keeps for reuse would count as in use.
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

qint64 heapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

namespace {

QStringList readSample(const QString& fileName, int count)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    QTextStream in(&file);
    QStringList lines;
    while (lines.size() < count && !in.atEnd())
        lines << in.readLine();
    return lines;
}

// Reads and parses the file, dealing its lines in turn to `streams` sources;
// each source hands over a batch whenever it has 1000 records, then the rest,
// moving it as the loader and the receivers do.
void feedBatches(const QString& fileName, int streams,
                 const std::function<void(QVector<LogMessage>&&)>& handOver)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    QTextStream in(&file);
    const LogProvider provider;
    QVector<QVector<LogMessage>> pending(streams);
    int next = 0;
    while (!in.atEnd()) {
        LogMessage msg;
        // A rejected line is skipped before the turn moves on, so the streams share out the
        // accepted records evenly, whatever lies between them.
        if (!provider.parseLine(in.readLine(), &msg))
            continue;
        QVector<LogMessage>& batch = pending[next];
        next = (next + 1) % streams;
        batch.append(msg);
        if (batch.size() == 1000) {
            // The full batch moves out and an empty vector takes its place in the slot, so no
            // record is copied here and the stream can go on filling it. With one stream, 2500
            // records arrive as batches of 1000, 1000 and, from the loop at the end, 500.
            handOver(std::exchange(batch, QVector<LogMessage>()));
            batch.reserve(1000);
        }
    }
    for (QVector<LogMessage>& batch : pending) {
        if (!batch.isEmpty())
            handOver(std::move(batch));
    }
}

}  // namespace

void benchRecords(BenchContext& ctx)
{
    BenchTable& table = ctx.table;
    const LogProvider provider;

    // The reference form is slow: compare on a sample.
    const QStringList sample = readSample(ctx.dataFile, 100000);
    QElapsedTimer timer;
    timer.start();
    int boards = 0;
    for (const QString& line : sample) {
        LogMessage msg;
        ReferenceForms::parseLine(line, &msg);
        boards += !ReferenceForms::boardNameOf(msg.message).isEmpty();
    }
    const int referenceRow = table.add(
        QStringLiteral("reference regex parse + board name, %1 lines").arg(sample.size()),
        msSince(timer), QStringLiteral("ms"));
    timer.restart();
    for (const QString& line : sample) {
        LogMessage msg;
        provider.parseLine(line, &msg);
        boards -= !boardNameOf(msg.message).isEmpty();
    }
    const double fastSample = msSince(timer);
    table.add(QStringLiteral("fast parse + board name, same lines"), fastSample, QStringLiteral("ms"),
              referenceRow);
    table.add(QStringLiteral("  speed-up of the fast path"), fastSample > 0 ? table.valueOf(referenceRow) / fastSample : 0,
              QStringLiteral("x"), -1, QStringLiteral(">= 30x"));
    if (boards != 0)
        std::printf("!! fast and reference board names differ on the sample\n");

    // The whole file: read, parse and board name of every line.
    {
        QFile file(ctx.dataFile);
        file.open(QIODevice::ReadOnly);
        QTextStream in(&file);
        timer.restart();
        int accepted = 0;
        while (!in.atEnd()) {
            LogMessage msg;
            if (provider.parseLine(in.readLine(), &msg)) {
                ++accepted;
                boards += !boardNameOf(msg.message).isEmpty();
            }
        }
        table.add(QStringLiteral("readLine + fast parse + board name, whole file"), msSince(timer),
                  QStringLiteral("ms"), ctx.floorRow, QStringLiteral("<= 2x floor"));
        if (accepted != ctx.records)
            std::printf("!! %d of %d lines parsed\n", accepted, ctx.records);
    }
    // The same from the file's bytes, as the loader reads it (on one thread here).
    {
        timer.restart();
        BlockFile file;
        file.open(ctx.dataFile);
        BlockLineReader reader(file, 0, file.size(), LineDecoder::maxLineBytes);
        LineDecoder decoder;
        BlockLineReader::Line line;
        int accepted = 0;
        while (reader.next(&line)) {
            LogMessage msg;
            int length = 0;
            if (!line.tooLong && decoder.decode(line.data, line.size, line.terminated, line.offset, &msg,
                                                &length) == LineDecoder::Accepted) {
                ++accepted;
                // As the loader finds it: on the bytes where the decoder could.
                int boardLength = 0;
                int board = decoder.boardName(&boardLength);
                if (board == LineDecoder::boardNotKnown)
                    board = boardNameAt(msg.message, &boardLength);
                boards += board >= 0 && boardLength > 0;
            }
        }
        table.add(QStringLiteral("block reader + byte decoder + board name, one thread"),
                  msSince(timer), QStringLiteral("ms"), ctx.floorRow, QStringLiteral("<= 1x floor"));
        if (accepted != ctx.records)
            std::printf("!! %d of %d lines decoded\n", accepted, ctx.records);
    }

    // The board colours of a log that names 100,000 boards: taking note of
    // them (the longest single note tells whether a growth stalls), a row's
    // background, and the clear, which leaves their destruction to a thread.
    {
        const int count = 100000;
        QStringList names;
        QStringList messages;
        for (int rank = 0; rank < count; ++rank) {
            names << LogGenerator::boardOfRank(rank);
            messages << QStringLiteral("grab frame on board:%1 id=%2 done").arg(names.last()).arg(rank);
        }
        BoardColors colors;
        double worst = 0;
        timer.restart();
        for (const QString& name : qAsConst(names)) {
            QElapsedTimer one;
            one.start();
            colors.note(name);
            worst = std::max(worst, msSince(one));
        }
        table.add(QStringLiteral("BoardColors: note %1 new names").arg(count), msSince(timer),
                  QStringLiteral("ms"));
        table.add(QStringLiteral("  longest single note"), worst, QStringLiteral("ms"), -1,
                  QStringLiteral("< 1 ms"));
        timer.restart();
        int coloured = 0;
        for (const QString& message : qAsConst(messages))
            coloured += colors.colorOf(message).isValid();
        table.add(QStringLiteral("  background of %1 rows naming them").arg(coloured), msSince(timer),
                  QStringLiteral("ms"));
        timer.restart();
        colors.clear();
        table.add(QStringLiteral("  clear of %1 names (GUI thread)").arg(count), msSince(timer),
                  QStringLiteral("ms"), -1, QStringLiteral("< 5 ms"));
        colors.waitForRetired();
        table.add(QStringLiteral("    until they are freed (background thread)"), msSince(timer),
                  QStringLiteral("ms"));
    }

    // Records reach the model as the loader hands them over: each batch of 1000
    // right after it was parsed. Only the time inside the model counts.
    const qint64 baseline = residentBytes();
    LogModel* model = logModel();
    model->clear();
    double inOrder = 0;
    feedBatches(ctx.dataFile, 1, [&](QVector<LogMessage>&& batch) {
        QElapsedTimer inside;
        inside.start();
        model->addLogMessages(std::move(batch));
        inOrder += msSince(inside);
    });
    table.add(QStringLiteral("addLogMessages, %1 records in order, batches of 1000").arg(ctx.records),
              inOrder, QStringLiteral("ms"), -1, QStringLiteral("<= 300 ms"));
    const qint64 resident = residentBytes() - baseline;
    table.add(QStringLiteral("resident memory of the model's records"), double(resident) / 1e6,
              QStringLiteral("MB"));
    table.add(QStringLiteral("  log file size"), double(ctx.fileSize) / 1e6, QStringLiteral("MB"));
    table.add(QStringLiteral("  memory / file size"), double(resident) / double(ctx.fileSize),
              QStringLiteral("x"), -1, QStringLiteral("<= 2x"));

    // Two sources whose batches overlap in time: the lines split alternately
    // into two streams, each handing over its batch when it has 1000.
    model->clear();
    model->waitForRetiredRecords();
    double interleaved = 0;
    feedBatches(ctx.dataFile, 2, [&](QVector<LogMessage>&& batch) {
        QElapsedTimer inside;
        inside.start();
        model->addLogMessages(std::move(batch));
        interleaved += msSince(inside);
    });
    table.add(QStringLiteral("addLogMessages, two interleaved sources, batches of 1000"),
              interleaved, QStringLiteral("ms"));
    if (model->rowCount() != ctx.records)
        std::printf("!! the model holds %d records\n", model->rowCount());
    model->clear();
}
