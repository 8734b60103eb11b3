#pragma once

#include "notednames.h"
#include "recordsink.h"

#include <QStringList>
#include <QVector>

#include <functional>
#include <limits>

// Collects records into batches for the model and sends the progress after
// every record, as long as the value changes: a queued signal per line would
// flood the GUI thread with millions of events that leave the bar unchanged.
// A board name goes with its first record of the load only: a log may name
// a hundred thousand boards, hundreds of thousands of times, and the GUI
// thread would look up every one. After the model was cleared, names start
// afresh; the model itself searches a batch made before the clear.
class BatchFeed : public RecordSink
{
public:
    // Given a full batch (and the last one), its new board names in record
    // order, and the model's clearCount() since which they leave out repeats.
    using HandOver = std::function<void(QVector<LogMessage>&&, QStringList&&, quint64)>;
    using Progress = std::function<void(int)>;

    // fileSize: the bytes the characters of the progress are counted against.
    BatchFeed(qint64 fileSize, int batchSize, HandOver handOver, Progress progress);

    void take(LogMessage&& record, qint64 chars, BoardSpan board) override;
    void finish() override;

    // Characters (without line ends) against bytes, so it mostly stays below
    // 100. Guarded for a file emptied or grown since it was opened.
    static int percentOf(qint64 charCount, qint64 fileSize);

private:
    const qint64 fileSize;
    const int batchSize;
    HandOver handOver;
    Progress progress;
    QVector<LogMessage> batch;
    QStringList boards;
    NotedNames handed;  // names handed over since namesSince
    quint64 namesSince = std::numeric_limits<quint64>::max();
    int lastPos = -1;
};
