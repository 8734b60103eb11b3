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

#include <utility>
#include <vector>

// Shared with the queued calls, which may run after the loader is gone.
struct LoadFileThread::Delivery
{
    QMutex mutex;
    QWaitCondition consumed;
    int inFlight = 0;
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

void parseBlock(const BlockFile& file, qint64 begin, qint64 end, bool fromCamera,
                LineDecoder& decoder, ParsedBlock* block)
{
    BlockLineReader reader(file, begin, end, LineDecoder::maxLineBytes);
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
    {
        QMutexLocker locker(&delivery->mutex);
        while (delivery->inFlight >= maxBatchesInFlight && !isInterruptionRequested())
            delivery->consumed.wait(&delivery->mutex, 10);
        ++delivery->inFlight;
    }
    // A queued call, so that the model changes only on its own (GUI) thread.
    // Queued calls and the thread's queued `finished` reach that thread in
    // posting order, so every batch is in the model before the load's
    // completion handler runs. The batch's storage goes with the call.
    LogModel* model = logModel();
    QMetaObject::invokeMethod(
        model,
        [model, records = std::move(batch), shared = delivery]() mutable {
            model->addLogMessages(std::move(records));
            QMutexLocker locker(&shared->mutex);
            --shared->inFlight;
            shared->consumed.wakeAll();
        },
        Qt::QueuedConnection);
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
    std::vector<LineDecoder> decoders(static_cast<size_t>(workers));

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
            parseBlock(*file, begin, end, fromCamera, decoders[size_t(worker)],
                       &blocks[size_t(b)]);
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
