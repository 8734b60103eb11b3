#include "loadfilethread.h"

#include "blockfile.h"
#include "blocklinereader.h"
#include "linedecoder.h"
#include "logfilelines.h"
#include "logmodel.h"
#include "parallelblocks.h"
#include "sourcefilelists.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>
#include <QtDebug>

#include <deque>
#include <utility>
#include <vector>

// The batches on their way to the model, shared with the GUI thread's
// deliveries, which may run after the loader is gone.
struct LoadFileThread::Delivery
{
    QMutex mutex;
    QWaitCondition drained;
    std::deque<QVector<LogMessage>> queue;  // under mutex
    bool posted = false;                    // under mutex: a delivery is on its way
};

namespace {

// Characters (without line ends) against bytes, so it mostly stays below 100.
// Guarded for a file emptied or grown since the detection pass.
int percentOf(qint64 charCount, qint64 fileSize)
{
    if (fileSize <= 0)
        return 0;
    const double percent = double(charCount) / double(fileSize) * 100.0;
    return percent < 100.0 ? int(percent) : 100;
}

// The records of one block of the file, with the character count of its
// lines up to and including each record's line.
struct ParsedBlock
{
    QVector<LogMessage> records;
    QVector<int> ends;
    int chars = 0;
};

// What one thread of the parallel pass keeps from block to block.
struct BlockWorker
{
    BlockWorker(const BlockFile& file) : reader(file, 0, 0, LineDecoder::maxLineBytes) {}
    BlockLineReader reader;
    LineDecoder decoder;
};

void parseBlock(BlockWorker& worker, qint64 begin, qint64 end, bool fromCamera,
                ParsedBlock* block)
{
    BlockLineReader& reader = worker.reader;
    LineDecoder& decoder = worker.decoder;
    reader.setRange(begin, end);
    const int expected = int(qMin<qint64>(end - begin, 1 << 24) / 100);
    block->records.reserve(expected);
    block->ends.reserve(expected);
    BlockLineReader::Line line;
    int chars = 0;
    while (reader.next(&line)) {
        if (line.tooLong)
            continue;
        LogMessage msg;
        int length = 0;
        const LineDecoder::Outcome outcome =
            decoder.decode(line.data, line.size, line.terminated, &msg, &length);
        chars += length;
        if (outcome != LineDecoder::Accepted)
            continue;
        msg.fromCamera = fromCamera;
        block->records.append(std::move(msg));
        block->ends.append(chars);
    }
    block->chars = chars;
}

}  // namespace

LoadFileThread::LoadFileThread(QObject* parent)
    : QThread(parent), delivery(std::make_shared<Delivery>())
{
}

LoadFileThread::~LoadFileThread()
{
    requestInterruption();
    wait();
}

LoadFileThread::Library LoadFileThread::detectLibrary(const BlockFile& file,
                                                      const QStringList& cameraSourceFiles,
                                                      const QStringList& boardSourceFiles)
{
    LogFileLines lines(file);
    for (int read = 0; read < detectionLines; ++read) {
        LineDecoder::Outcome outcome = LineDecoder::Empty;
        LogMessage msg;
        int length = 0;
        if (!lines.next(&outcome, &msg, &length))
            break;
        if (outcome != LineDecoder::Accepted)
            continue;
        if (cameraSourceFiles.contains(msg.sourceFile, Qt::CaseSensitive))
            return Library::Camera;
        if (boardSourceFiles.contains(msg.sourceFile, Qt::CaseSensitive))
            return Library::Board;
    }
    return Library::None;
}

void LoadFileThread::run()
{
    const SourceFileLists lists;
    file.reset(new BlockFile);
    // A file that cannot be read yields no library and so no records.
    if (!file->open(fileName)) {
        failure = file->errorString();
        qWarning().noquote() << QStringLiteral("cannot read %1: %2").arg(fileName, failure);
    } else {
        detected = detectLibrary(*file, lists.camera(), lists.board());
        if (detected != Library::None && !isInterruptionRequested())
            loadFile(detected == Library::Camera);
    }
    file.reset();
    waitForDelivery();
}

void LoadFileThread::loadFile(bool fromCamera)
{
    QElapsedTimer timer;
    timer.start();
    if (file->needsTextStream())
        loadLines(fromCamera);
    else
        loadBlocks(fromCamera);
    qDebug() << timer.elapsed();
}

void LoadFileThread::handOver(QVector<LogMessage>&& batch)
{
    QMutexLocker locker(&delivery->mutex);
    delivery->queue.push_back(std::move(batch));
    if (!delivery->posted) {
        delivery->posted = true;
        postDelivery(delivery);
    }
}

void LoadFileThread::postDelivery(const std::shared_ptr<Delivery>& shared)
{
    // A queued call, so that the model changes only on its own (GUI) thread.
    // It adds batches in their order for a slice of time, then gives the GUI
    // thread back to its events and goes on in a call queued behind them.
    LogModel* model = logModel();
    QMetaObject::invokeMethod(
        model,
        [model, shared]() {
            QElapsedTimer slice;
            slice.start();
            for (;;) {
                QVector<LogMessage> batch;
                {
                    QMutexLocker locker(&shared->mutex);
                    if (shared->queue.empty()) {
                        shared->posted = false;
                        shared->drained.wakeAll();
                        return;
                    }
                    if (slice.elapsed() >= deliverySliceMs) {
                        postDelivery(shared);
                        return;
                    }
                    batch = std::move(shared->queue.front());
                    shared->queue.pop_front();
                }
                model->addLogMessages(std::move(batch));
            }
        },
        Qt::QueuedConnection);
}

void LoadFileThread::waitForDelivery()
{
    // The thread's `finished` reaches the GUI thread behind every batch only
    // if no batch is left for a later delivery when the thread ends.
    QMutexLocker locker(&delivery->mutex);
    while (delivery->posted && !isInterruptionRequested())
        delivery->drained.wait(&delivery->mutex, 10);
}

namespace {

// Collects records into batches for handOver and sends the progress after
// every record, as long as the value changes: a queued signal per line would
// flood the GUI thread with millions of events that leave the bar unchanged.
template <typename HandOver, typename Progress>
class BatchFeed
{
public:
    BatchFeed(qint64 fileSize, HandOver handOver, Progress progress)
        : fileSize(fileSize), handOver(handOver), progress(progress)
    {
        batch.reserve(LoadFileThread::batchSize);
    }

    void take(LogMessage&& msg, qint64 chars)
    {
        batch.append(std::move(msg));
        if (batch.size() == LoadFileThread::batchSize) {
            handOver(std::exchange(batch, QVector<LogMessage>()));
            batch.reserve(LoadFileThread::batchSize);
        }
        const int pos = percentOf(chars, fileSize);
        if (pos != lastPos) {
            lastPos = pos;
            progress(pos);
        }
    }

    void finish()
    {
        if (!batch.isEmpty())
            handOver(std::move(batch));
    }

private:
    const qint64 fileSize;
    HandOver handOver;
    Progress progress;
    QVector<LogMessage> batch;
    int lastPos = -1;
};

template <typename HandOver, typename Progress>
BatchFeed<HandOver, Progress> makeFeed(qint64 fileSize, HandOver handOver, Progress progress)
{
    return BatchFeed<HandOver, Progress>(fileSize, handOver, progress);
}

}  // namespace

void LoadFileThread::loadLines(bool fromCamera)
{
    auto feed = makeFeed(
        file->size(), [this](QVector<LogMessage>&& batch) { handOver(std::move(batch)); },
        [this](int pos) { emit progressChanged(pos); });
    LogFileLines lines(*file);
    qint64 chars = 0;
    while (!isInterruptionRequested()) {
        LineDecoder::Outcome outcome = LineDecoder::Empty;
        LogMessage msg;
        int length = 0;
        if (!lines.next(&outcome, &msg, &length))
            break;
        chars += length;
        if (outcome != LineDecoder::Accepted)
            continue;
        msg.fromCamera = fromCamera;
        feed.take(std::move(msg), chars);
    }
    feed.finish();
}

void LoadFileThread::loadBlocks(bool fromCamera)
{
    const qint64 size = file->size();
    const qint64 step = qMax<qint64>(1, blockSize);
    const int count = int(qMax<qint64>(1, (size + step - 1) / step));
    const int workers = qMax(1, qMin(QThread::idealThreadCount(), count));
    std::vector<ParsedBlock> blocks(static_cast<size_t>(count));
    std::vector<std::unique_ptr<BlockWorker>> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back(new BlockWorker(*file));

    auto feed = makeFeed(
        size, [this](QVector<LogMessage>&& batch) { handOver(std::move(batch)); },
        [this](int pos) { emit progressChanged(pos); });
    int handed = 0;
    qint64 chars = 0;
    bool stopped = false;
    ParallelBlocks::run(
        count, workers,
        [&](int b, int worker) {
            if (isInterruptionRequested())
                return;
            const qint64 begin = b * step;
            const qint64 end = b + 1 == count ? size : begin + step;
            parseBlock(*threads[size_t(worker)], begin, end, fromCamera, &blocks[size_t(b)]);
        },
        // On this thread, whenever the blocks parsed from the start have grown.
        [&](int done) {
            for (; handed < done && !stopped; ++handed) {
                ParsedBlock& block = blocks[size_t(handed)];
                for (int i = 0; i < block.records.size(); ++i) {
                    if (isInterruptionRequested()) {
                        stopped = true;
                        break;
                    }
                    feed.take(std::move(block.records[i]), chars + block.ends.at(i));
                }
                chars += block.chars;
                block = ParsedBlock();
            }
        });
    feed.finish();
}
