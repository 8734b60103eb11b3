/*
 * Gathers records through take() into batches of a fixed size, handing each over with its new
 * board names and the model's clear count, until finish() sends the remainder.
 */
#include "batchfeed.h"

#include "logmodel.h"

#include <utility>

BatchFeed::BatchFeed(qint64 fileSize, int batchSize, HandOver handOver, Progress progress)
    : fileSize(fileSize), batchSize(batchSize), handOver(std::move(handOver)),
      progress(std::move(progress))
{
    batch.reserve(batchSize);
}

int BatchFeed::percentOf(qint64 charCount, qint64 fileSize)
{
    if (fileSize <= 0)
        return 0;
    // Capped before the cast, so a huge ratio cannot overflow int; 999 of 1000 gives 99.
    const double percent = double(charCount) / double(fileSize) * 100.0;
    return percent < 100.0 ? int(percent) : 100;
}

void BatchFeed::take(LogMessage&& record, qint64 chars, BoardSpan board)
{
    // Checked only at a batch's start, so one clear count holds for all its names.
    if (batch.isEmpty()) {
        const quint64 clears = logModel()->clearCount();
        if (clears != namesSince) {
            handed.clear();
            namesSince = clears;
        }
    }
    if (!board.isEmpty()) {
        // The list shares the noted copy's characters.
        if (const QString* name = handed.add(board.in(record.message), board.hash))
            boards.append(*name);
    }
    batch.append(std::move(record));
    if (batch.size() == batchSize) {
        handOver(std::exchange(batch, QVector<LogMessage>()), std::exchange(boards, QStringList()),
                 namesSince);
        // The exchange left a vector without reserved room.
        batch.reserve(batchSize);
    }
    const int pos = percentOf(chars, fileSize);
    if (pos != lastPos) {
        lastPos = pos;
        progress(pos);
    }
}

void BatchFeed::finish()
{
    // Boards need no check: names are only added along with a record.
    if (!batch.isEmpty())
        handOver(std::move(batch), std::move(boards), namesSince);
}
