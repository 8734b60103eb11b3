#include "loadfilethread.h"

#include "blockfile.h"
#include "blocklinereader.h"
#include "hugepages.h"
#include "linedecoder.h"
#include "logfilelines.h"
#include "logmodel.h"
#include "sourcefilelists.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSet>
#include <QStringView>
#include <QVarLengthArray>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The batches on their way to the model, shared with the GUI thread's
// deliveries, which may run after the loader is gone. The standard library's
// locks, which a race checker sees through, unlike those of a Qt built
// without it.
struct LoadFileThread::Delivery
{
    std::mutex mutex;
    std::condition_variable drained;
    struct Batch
    {
        QVector<LogMessage> records;
        QVector<BoardColors::Name> boardNames;  // of its messages, repeats of this load left out
        quint64 namesSince;      // the model's clearCount() since which they are left out
    };
    std::deque<Batch> queue;  // under mutex
    bool posted = false;                    // under mutex: a delivery is on its way
};

// How long loads take and why a file could not be read; off unless enabled
// with QT_LOGGING_RULES="zelk.load.debug=true". The window tells the user.
Q_LOGGING_CATEGORY(lcLoad, "zelk.load", QtWarningMsg)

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
// lines up to and including each record's line, and board names by record
// index, ascending: at least the first record of the file with each name
// (of the block, when the load leaves out its first records).
// The model only takes note of names it has not seen yet, so the names of
// later records add nothing.
struct ParsedBlock
{
    QVector<LogMessage> records;
    QVector<int> ends;
    QVector<QPair<int, QString>> boards;
    int chars = 0;
    // The last record's line has no line end: the file's last line, or one
    // that a cut of the file tore.
    bool lastUnterminated = false;
    // The file had been cut when the block was read.
    bool cut = false;
};

// The board names one thread of the parallel pass has noted. A handful are
// compared one by one; past that they are found in an open-addressed table by
// a hash of the characters, so that a log naming thousands of boards costs a
// look-up per record, not a copy of its name.
class NotedNames
{
public:
    // Whether `name` was not noted yet; notes it.
    bool add(QStringView name)
    {
        if (table.empty()) {
            for (const QString& known : few) {
                if (known == name)
                    return false;
            }
            few.append(name.toString());
            if (few.size() > maxFew) {
                grow();
                for (QString& known : few)
                    put(qHash(known), std::move(known));
                few.clear();
            }
            return true;
        }
        const uint hash = qHash(name);
        const size_t mask = table.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = table[i];
            if (slot.name.isNull())
                break;
            if (slot.hash == hash && slot.name == name)
                return false;
        }
        if (2 * (used + 1) > table.size())
            grow();
        put(hash, name.toString());
        return true;
    }

    void clear()
    {
        few.clear();
        table.clear();
        used = 0;
    }

private:
    struct Slot
    {
        uint hash = 0;
        QString name;  // null: free
    };

    void put(uint hash, QString&& name)
    {
        const size_t mask = table.size() - 1;
        size_t i = hash & mask;
        while (!table[i].name.isNull())
            i = (i + 1) & mask;
        table[i] = {hash, std::move(name)};
        ++used;
    }

    // Twice the table (at first 64), the names moved over.
    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(64, 2 * table.size()));
        old.swap(table);
        used = 0;
        for (Slot& slot : old) {
            if (!slot.name.isNull())
                put(slot.hash, std::move(slot.name));
        }
    }

    static constexpr int maxFew = 16;
    QVarLengthArray<QString, maxFew + 1> few;
    std::vector<Slot> table;  // a power of two of them, at most half used
    size_t used = 0;
};

// What one thread of the parallel pass keeps from block to block.
struct BlockWorker
{
    quintptr advisedHeap = 0;  // see HugePages::adviseHeapOf
    explicit BlockWorker(const BlockFile& file) : reader(file, 0, 0, file.maxLineBytes())
    {
        decoder.setCodec(file.lineCodec());
        if (!file.lineCodec()) {
            decoder.setMarkRule(
                [&file](qint64 pieceStart) { return file.streamDropsMarkAt(pieceStart); });
        }
    }
    BlockLineReader reader;
    LineDecoder decoder;
    // The names this thread has noted in its blocks, which it takes in file
    // order: a name it has seen before is no name's first record in the file.
    NotedNames names;
};

// perBlock: the names are noted at their first record in the block, not in
// the thread's blocks so far, for a load that leaves out its first records.
void parseBlock(BlockWorker& worker, qint64 begin, qint64 end, bool fromCamera, bool perBlock,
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
    if (perBlock)
        worker.names.clear();
    while (reader.next(&line)) {
        if (line.tooLong)
            continue;
        LogMessage msg;
        int length = 0;
        const LineDecoder::Outcome outcome =
            decoder.decode(line.data, line.size, line.terminated, line.offset, &msg, &length);
        chars += length;
        if (outcome != LineDecoder::Accepted)
            continue;
        msg.fromCamera = fromCamera;
        // Found here, while the message is fresh in this core's cache, and
        // on both cores, instead of by the GUI thread for every record.
        int boardLength = 0;
        const int board = boardNameAt(msg.message, &boardLength);
        if (board >= 0 && boardLength > 0) {
            const QStringView name(msg.message.constData() + board, boardLength);
            if (worker.names.add(name))
                block->boards.append({block->records.size(), name.toString()});
        }
        block->records.append(std::move(msg));
        block->ends.append(chars);
        block->lastUnterminated = !line.terminated;
    }
    block->chars = chars;
    block->cut = reader.cut();
    // The strings of a large file fill this thread's heaps: many times
    // cheaper in huge pages, on the first load above all.
    if (!block->records.isEmpty())
        HugePages::adviseHeapOf(block->records.constLast().message.constData(), &worker.advisedHeap);
}

// The block's board names once its records before `first` are left out: a
// name was noted at its first record in the block only, which may be one of
// those.
void renameBoardsFrom(ParsedBlock& block, int first)
{
    QVector<QPair<int, QString>> boards;
    QSet<QString> seen;
    for (int i = first; i < block.records.size(); ++i) {
        QString name = boardNameOf(block.records.at(i).message);
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            boards.append({i, std::move(name)});
        }
    }
    block.boards = std::move(boards);
}

// Lowers the calling thread's priority (its nice value, which Linux keeps per
// thread) so that the GUI thread, which adds the records, gets a core first
// whenever it wants one; the worker takes what is left.
void yieldToGuiThread()
{
#ifdef Q_OS_LINUX
    setpriority(PRIO_PROCESS, id_t(gettid()), 5);
#endif
}

}  // namespace

LoadFileThread::LoadFileThread(QObject* parent)
    : QThread(parent), delivery(std::make_shared<Delivery>())
{
    // The program-wide model lives on the thread that made it: make sure
    // that is this one (the GUI thread), not the worker's first use of it.
    recordLimit = logModel()->recordLimit();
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

std::unique_ptr<BlockFile> LoadFileThread::openFile(const QString& name)
{
    auto opened = std::make_unique<BlockFile>();
    opened->setEncoding(encoding);
    opened->setLocaleCodec(localeCodec);
    if (opened->open(name))
        return opened;
    failure = opened->errorString();
    failedFile = name;
    qCDebug(lcLoad).noquote() << QStringLiteral("cannot read %1: %2").arg(name, failure);
    return nullptr;
}

void LoadFileThread::run()
{
    yieldToGuiThread();
    if (!mergedFileNames.isEmpty()) {
        loadMerged();
        waitForDelivery();
        return;
    }
    const SourceFileLists lists;
    // A file that cannot be read yields no library and so no records.
    file = openFile(fileName);
    if (file) {
        usedCodec = file->codec();
        fileOpened();
        detected = detectLibrary(*file, lists.camera(), lists.board());
        // Reading alone, this goes on while the records that the open
        // command cleared are being freed.
        const bool overLimit = detected != Library::None && linesUpToLimit(*file) > recordLimit &&
                               !isInterruptionRequested();
        // The parse would take its memory against those frees, lock by lock.
        logModel()->waitForRetiredRecords();
        if (detected != Library::None && !isInterruptionRequested())
            loadFile(detected == Library::Camera, overLimit);
    }
    file.reset();
    waitForDelivery();
}

namespace {

// Runs `work` on every core, the calling thread one of them, on at most
// `most`; the helpers yield to the GUI thread as the loader itself does.
template <typename Work>
void onEveryCore(int most, const Work& work)
{
    std::vector<std::thread> helpers;
    for (int h = 1; h < qMin(QThread::idealThreadCount(), most); ++h) {
        helpers.emplace_back([&work] {
            yieldToGuiThread();
            work();
        });
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

// The "\n" bytes in data. memchr is vectorised in every C library we meet,
// many times faster than comparing byte by byte.
qint64 countLineFeeds(const char* data, qint64 size)
{
    qint64 count = 0;
    const char* const end = data + size;
    for (const char* at = data;
         (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) != nullptr; ++at)
        ++count;
    return count;
}

}  // namespace

qint64 LoadFileThread::linesUpToLimit(const BlockFile& source)
{
    // Every line but the last ends in a "\n", and in any encoding a "\n"
    // takes at least one byte 0x0A: a bound on the lines, and so on the
    // records, that costs a read of the file, on every core. A file of no
    // more bytes than the limit cannot hold more lines.
    const qint64 size = source.size();
    if (size <= recordLimit)
        return size;
    // Pieces that stay in a core's cache between the read and the count.
    constexpr qint64 piece = 256 << 10;
    const qint64 pieces = (size + piece - 1) / piece;
    std::atomic<qint64> next{0};
    // One more for a last line without its line end.
    char last = '\n';
    if (source.read(size - 1, &last, 1) != 1)
        last = '\n';
    std::atomic<qint64> lines{last != '\n' ? 1 : 0};
    // Counting stops as soon as the bound passes the limit.
    const auto work = [&] {
        QByteArray buffer(int(piece), Qt::Uninitialized);
        for (qint64 p; !isInterruptionRequested() && lines.load() <= recordLimit &&
                       (p = next.fetch_add(1)) < pieces;) {
            const qint64 got = source.read(p * piece, buffer.data(), piece);
            if (got <= 0)
                break;
            lines.fetch_add(countLineFeeds(buffer.constData(), got));
        }
    };
    onEveryCore(int(qMin<qint64>(pieces, std::numeric_limits<int>::max())), work);
    return lines.load();
}

void LoadFileThread::handOver(QVector<LogMessage>&& batch, QStringList&& boardNames)
{
    // The names' lower-case forms and hash codes are worked out here, off
    // the GUI thread, which then only looks them up and files them.
    QVector<BoardColors::Name> prepared;
    prepared.reserve(boardNames.size());
    for (const QString& name : qAsConst(boardNames))
        prepared.append(BoardColors::prepare(name));
    boardNames = QStringList();
    std::unique_lock<std::mutex> locker(delivery->mutex);
    // The queue is not empty, so a delivery is on its way to drain it.
    while (int(delivery->queue.size()) >= queuedBatches) {
        if (isInterruptionRequested())
            return;
        delivery->drained.wait_for(locker, std::chrono::milliseconds(10));
    }
    delivery->queue.push_back({std::move(batch), std::move(prepared), handedNamesSince});
    peakQueued = std::max(peakQueued, int(delivery->queue.size()));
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
            std::vector<Delivery::Batch> later;
            for (;;) {
                Delivery::Batch batch;
                {
                    std::lock_guard<std::mutex> locker(shared->mutex);
                    if (shared->queue.empty()) {
                        shared->posted = false;
                        shared->drained.notify_all();
                        return;
                    }
                    if (slice.elapsed() >= deliverySliceMs) {
                        postDelivery(shared);
                        return;
                    }
                    batch = std::move(shared->queue.front());
                    shared->queue.pop_front();
                    // Records earlier than the model's last row are merged
                    // into its tail, which moves the rows after them: the
                    // batches waiting behind such a batch go in with it, so
                    // that the tail moves once for all of them.
                    if (model->rowCount() > 0
                        && batch.records.constFirst().timeCode < model->lastRowTimeCode()) {
                        while (!shared->queue.empty()
                               && shared->queue.front().namesSince == batch.namesSince
                               && int(later.size()) < maxMergedBatches) {
                            later.push_back(std::move(shared->queue.front()));
                            shared->queue.pop_front();
                        }
                    }
                }
                // A loader held back by a full queue goes on.
                shared->drained.notify_all();
                if (!later.empty()) {
                    int total = batch.records.size();
                    for (const Delivery::Batch& next : later)
                        total += next.records.size();
                    batch.records.reserve(total);
                    for (Delivery::Batch& next : later) {
                        std::move(next.records.begin(), next.records.end(),
                                  std::back_inserter(batch.records));
                        std::move(next.boardNames.begin(), next.boardNames.end(),
                                  std::back_inserter(batch.boardNames));
                    }
                    later.clear();
                }
                model->addLogMessagesWithBoards(std::move(batch.records), batch.boardNames,
                                                batch.namesSince);
            }
        },
        Qt::QueuedConnection);
}

void LoadFileThread::waitForDelivery()
{
    // The thread's `finished` reaches the GUI thread behind every batch only
    // if no batch is left for a later delivery when the thread ends.
    std::unique_lock<std::mutex> locker(delivery->mutex);
    while (delivery->posted && !isInterruptionRequested())
        delivery->drained.wait_for(locker, std::chrono::milliseconds(10));
}

namespace {

// Collects records into batches for handOver and sends the progress after
// every record, as long as the value changes: a queued signal per line would
// flood the GUI thread with millions of events that leave the bar unchanged.
// A board name goes with its first record of the load only: a log may name
// a hundred thousand boards, hundreds of thousands of times, and the GUI
// thread would look up every one. After the model was cleared, names start
// afresh; the model itself searches a batch made before the clear.
template <typename HandOver, typename Progress>
class BatchFeed
{
public:
    BatchFeed(qint64 fileSize, HandOver handOver, Progress progress)
        : fileSize(fileSize), handOver(handOver), progress(progress)
    {
        batch.reserve(LoadFileThread::batchSize);
    }

    // board: the message's board name, or empty.
    void take(LogMessage&& msg, qint64 chars, QString&& board)
    {
        if (batch.isEmpty()) {
            const quint64 clears = logModel()->clearCount();
            if (clears != namesSince) {
                handed.clear();
                namesSince = clears;
            }
        }
        batch.append(std::move(msg));
        if (!board.isEmpty() && handed.add(board))
            boards.append(std::move(board));
        if (batch.size() == LoadFileThread::batchSize) {
            handOver(std::exchange(batch, QVector<LogMessage>()), std::exchange(boards, QStringList()),
                     namesSince);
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
            handOver(std::move(batch), std::move(boards), namesSince);
    }

private:
    const qint64 fileSize;
    HandOver handOver;
    Progress progress;
    QVector<LogMessage> batch;
    QStringList boards;
    NotedNames handed;  // names handed over since namesSince
    quint64 namesSince = std::numeric_limits<quint64>::max();
    int lastPos = -1;
};

template <typename HandOver, typename Progress>
BatchFeed<HandOver, Progress> makeFeed(qint64 fileSize, HandOver handOver, Progress progress)
{
    return BatchFeed<HandOver, Progress>(fileSize, handOver, progress);
}

}  // namespace

qint64 LoadFileThread::countRecords(const BlockFile& source)
{
    if (source.needsTextStream()) {
        LogFileLines lines(source);
        qint64 records = 0;
        LineDecoder::Outcome outcome = LineDecoder::Empty;
        int length = 0;
        for (LogMessage msg; !isInterruptionRequested() && lines.next(&outcome, &msg, &length);
             msg = LogMessage())
            records += outcome == LineDecoder::Accepted;
        return records;
    }
    // The blocks of the loading pass, on every core, each record dropped as
    // soon as it is counted.
    const qint64 size = source.size();
    const qint64 step = qMax<qint64>(1, blockSize);
    const int count = int(qMax<qint64>(1, (size + step - 1) / step));
    std::atomic<int> next{0};
    std::atomic<qint64> records{0};
    const auto work = [&] {
        BlockWorker worker(source);
        qint64 mine = 0;
        for (int b; !isInterruptionRequested() && (b = next.fetch_add(1)) < count;) {
            const qint64 begin = b * step;
            worker.reader.setRange(begin, b + 1 == count ? size : begin + step);
            BlockLineReader::Line line;
            while (worker.reader.next(&line)) {
                if (line.tooLong)
                    continue;
                LogMessage msg;
                int length = 0;
                mine += worker.decoder.decode(line.data, line.size, line.terminated, line.offset,
                                              &msg, &length) == LineDecoder::Accepted;
            }
        }
        records.fetch_add(mine);
    };
    onEveryCore(count, work);
    return records.load();
}

template <typename Sink>
void LoadFileThread::loadLines(const BlockFile& source, Sink& sink, bool fromCamera, qint64 skip)
{
    LogFileLines lines(source);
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
        if (skip > 0) {
            --skip;
            continue;
        }
        msg.fromCamera = fromCamera;
        QString board = boardNameOf(msg.message);
        sink.take(std::move(msg), chars, std::move(board));
    }
    sink.finish();
}

template <typename Sink>
void LoadFileThread::loadBlocks(const BlockFile& source, Sink& sink, bool fromCamera, qint64 skip,
                                int threads)
{
    const qint64 size = source.size();
    const qint64 step = qMax<qint64>(1, blockSize);
    const int count = int(qMax<qint64>(1, (size + step - 1) / step));
    const int helpers = qMax(0, qMin(threads, count) - 1);
    std::vector<ParsedBlock> blocks(static_cast<size_t>(count));
    std::unique_ptr<std::atomic<bool>[]> parsed(new std::atomic<bool>[size_t(count)]);
    for (int b = 0; b < count; ++b)
        parsed[b].store(false, std::memory_order_relaxed);
    std::atomic<int> next{0};
    std::mutex parsedLock;
    std::condition_variable blockParsed;
    // Blocks handed over so far; no block is taken blocksAhead or more past it.
    std::atomic<int> handedBlocks{0};
    std::condition_variable blockHanded;
    // The hand-over has ended (interrupted, or the file was cut): no more blocks.
    std::atomic<bool> over{false};
    const int ahead = qMax(1, blocksAhead);
    // A name noted in a block left out would be missing from the records kept.
    const bool perBlock = skip > 0;

    enum class Take { Parsed, TooFarAhead, NoneLeft };
    // Takes the next block nobody has taken, unless the hand-over is too far behind.
    const auto parseNext = [&](BlockWorker& worker) {
        int b = next.load(std::memory_order_relaxed);
        do {
            if (b >= count || over.load(std::memory_order_acquire))
                return Take::NoneLeft;
            if (b >= handedBlocks.load(std::memory_order_acquire) + ahead)
                return Take::TooFarAhead;
        } while (!next.compare_exchange_weak(b, b + 1, std::memory_order_relaxed));
        const int distance = b + 1 - handedBlocks.load(std::memory_order_relaxed);
        for (int peak = peakAhead.load(); distance > peak && !peakAhead.compare_exchange_weak(peak, distance);) {
        }
        if (!isInterruptionRequested()) {
            const qint64 begin = b * step;
            const qint64 end = b + 1 == count ? size : begin + step;
            parseBlock(worker, begin, end, fromCamera, perBlock, &blocks[size_t(b)]);
        }
        parsed[b].store(true, std::memory_order_release);
        std::lock_guard<std::mutex> locker(parsedLock);
        blockParsed.notify_all();
        return Take::Parsed;
    };
    // Helpers of their own rather than the global pool's: they yield to the
    // GUI thread as this thread does, and a busy pool cannot hold them up.
    std::vector<std::thread> helperThreads;
    for (int h = 0; h < helpers; ++h) {
        helperThreads.emplace_back([&] {
            yieldToGuiThread();
            BlockWorker worker(source);
            for (Take take; (take = parseNext(worker)) != Take::NoneLeft;) {
                if (take == Take::TooFarAhead) {
                    std::unique_lock<std::mutex> locker(parsedLock);
                    blockHanded.wait_for(locker, std::chrono::milliseconds(10));
                }
            }
        });
    }

    BlockWorker worker(source);
    qint64 chars = 0;
    bool stopped = false;
    for (int handed = 0; handed < count && !stopped;) {
        // Parse while there is work left, and hand over whatever is ready in
        // file order; wait only for blocks that a helper is still parsing.
        const bool took = parseNext(worker) == Take::Parsed;
        while (handed < count && parsed[handed].load(std::memory_order_acquire) && !stopped) {
            ParsedBlock& block = blocks[size_t(handed)];
            // A last line without its line end at a size the file no longer
            // has was torn by a writer (or by the cut): no record.
            int records = block.records.size();
            if (block.lastUnterminated && records > 0 &&
                (block.cut || source.cutShort() || source.currentSize() != size))
                --records;
            int first = 0;
            if (skip > 0) {
                first = int(std::min<qint64>(skip, records));
                skip -= first;
                if (first < records)
                    renameBoardsFrom(block, first);
            }
            int board = 0;
            while (board < block.boards.size() && block.boards.at(board).first < first)
                ++board;
            for (int i = first; i < records; ++i) {
                if (isInterruptionRequested()) {
                    stopped = true;
                    break;
                }
                QString name;
                if (board < block.boards.size() && block.boards.at(board).first == i)
                    name = std::move(block.boards[board++].second);
                sink.take(std::move(block.records[i]), chars + block.ends.at(i), std::move(name));
            }
            chars += block.chars;
            // A cut file ends the load: what follows the cut is gone, or
            // belongs to what was written in its place.
            if (block.cut)
                stopped = true;
            block = ParsedBlock();
            ++handed;
            handedBlocks.store(handed, std::memory_order_release);
            std::lock_guard<std::mutex> locker(parsedLock);
            blockHanded.notify_all();
        }
        if (!took && handed < count && !stopped) {
            std::unique_lock<std::mutex> locker(parsedLock);
            if (!parsed[handed].load(std::memory_order_acquire))
                blockParsed.wait_for(locker, std::chrono::milliseconds(10));
        }
    }
    // Helpers still parsing, or waiting for the hand-over, stop at their next block.
    over.store(true, std::memory_order_release);
    {
        std::lock_guard<std::mutex> locker(parsedLock);
        blockHanded.notify_all();
    }
    for (std::thread& helper : helperThreads)
        helper.join();
    sink.finish();
}

auto LoadFileThread::modelFeed(qint64 size)
{
    return makeFeed(
        size,
        [this](QVector<LogMessage>&& batch, QStringList&& boards, quint64 since) {
            handedNamesSince = since;
            handOver(std::move(batch), std::move(boards));
        },
        [this](int pos) { emit progressChanged(pos); });
}

void LoadFileThread::loadFile(bool fromCamera, bool overLimit)
{
    QElapsedTimer timer;
    timer.start();
    skipped = overLimit ? std::max<qint64>(0, countRecords(*file) - recordLimit) : 0;
    auto feed = modelFeed(file->size());
    if (file->needsTextStream())
        loadLines(*file, feed, fromCamera, skipped);
    else
        loadBlocks(*file, feed, fromCamera, skipped, QThread::idealThreadCount());
    const qint64 now = file->currentSize();
    shrank = file->cutShort() || (now >= 0 && now < file->size());
    qCDebug(lcLoad).noquote() << QStringLiteral("loaded %1 in %2 ms").arg(fileName).arg(timer.elapsed());
}

namespace {

// One record on its way from a file's parse to the merge, with its board
// name where the parse noted it.
struct MergeEntry
{
    LogMessage record;
    QString board;
};

// The records of one of several files, parsed on a thread of their own and
// taken by the merge in chunks; at most maxChunks wait at once, so that a
// file whose records come later in time than the others' waits for them.
struct PartStream
{
    static constexpr int chunkSize = 1024;
    static constexpr size_t maxChunks = 16;

    std::mutex mutex;
    std::condition_variable changed;
    struct Chunk
    {
        std::vector<MergeEntry> entries;
        qint64 chars = 0;  // characters of the file read up to its last record
    };
    std::deque<Chunk> chunks;  // under mutex
    bool done = false;         // under mutex: the parse has ended
    bool dropped = false;      // under mutex: the merge wants no more
};

// The sink of a file's loading pass when the file is one of several.
class PartSink
{
public:
    explicit PartSink(PartStream& stream) : stream(stream) { chunk.entries.reserve(PartStream::chunkSize); }

    void take(LogMessage&& record, qint64 chars, QString&& board)
    {
        chunk.entries.push_back({std::move(record), std::move(board)});
        chunk.chars = chars;
        if (int(chunk.entries.size()) == PartStream::chunkSize) {
            push();
            chunk.entries.reserve(PartStream::chunkSize);
        }
    }

    void finish()
    {
        if (!chunk.entries.empty())
            push();
        std::lock_guard<std::mutex> locker(stream.mutex);
        stream.done = true;
        stream.changed.notify_all();
    }

private:
    void push()
    {
        std::unique_lock<std::mutex> locker(stream.mutex);
        stream.changed.wait(locker, [this] {
            return stream.dropped || stream.chunks.size() < PartStream::maxChunks;
        });
        if (!stream.dropped)
            stream.chunks.push_back(std::exchange(chunk, PartStream::Chunk()));
        else
            chunk = PartStream::Chunk();
        stream.changed.notify_all();
    }

    PartStream& stream;
    PartStream::Chunk chunk;
};

}  // namespace

void LoadFileThread::loadMerged()
{
    QElapsedTimer timer;
    timer.start();
    const SourceFileLists lists;
    const QStringList names = QStringList(fileName) + mergedFileNames;
    struct Part
    {
        std::unique_ptr<BlockFile> file;
        bool fromCamera = true;
    };
    std::vector<Part> parts;
    qint64 totalSize = 0;
    for (const QString& name : names) {
        // One file that cannot be read would leave a timeline with a gap
        // nobody sees: nothing is loaded.
        std::unique_ptr<BlockFile> part = openFile(name);
        if (!part)
            return;
        if (!usedCodec)
            usedCodec = part->codec();
        const Library library = detectLibrary(*part, lists.camera(), lists.board());
        if (library == Library::None) {
            unrecognised.append(name);
            continue;
        }
        if (detected == Library::None)
            detected = library;
        totalSize += part->size();
        parts.push_back({std::move(part), library == Library::Camera});
    }
    if (parts.empty() || isInterruptionRequested())
        return;

    // The record limit holds for the files together: the records left out
    // are the first of the merged timeline.
    qint64 lines = 0;
    for (size_t p = 0; p < parts.size() && lines <= recordLimit; ++p)
        lines += linesUpToLimit(*parts[p].file);
    qint64 skip = 0;
    if (lines > recordLimit && !isInterruptionRequested()) {
        qint64 records = 0;
        for (const Part& part : parts)
            records += countRecords(*part.file);
        skip = std::max<qint64>(0, records - recordLimit);
    }
    skipped = skip;
    logModel()->waitForRetiredRecords();
    if (isInterruptionRequested())
        return;

    // Every file is parsed at once, the cores shared among them.
    const int count = int(parts.size());
    std::vector<PartStream> streams(static_cast<size_t>(count));
    std::vector<std::thread> parsers;
    const int threadsEach = qMax(1, QThread::idealThreadCount() / count);
    for (int p = 0; p < count; ++p) {
        parsers.emplace_back([this, &parts, &streams, p, threadsEach] {
            yieldToGuiThread();
            const Part& part = parts[size_t(p)];
            PartSink sink(streams[size_t(p)]);
            if (part.file->needsTextStream())
                loadLines(*part.file, sink, part.fromCamera, 0);
            else
                loadBlocks(*part.file, sink, part.fromCamera, 0, threadsEach);
        });
    }

    struct Cursor
    {
        PartStream::Chunk chunk;
        size_t at = 0;
        bool ended = false;
    };
    std::vector<Cursor> cursors(static_cast<size_t>(count));
    std::vector<qint64> charsRead(static_cast<size_t>(count), 0);
    qint64 chars = 0;
    // The next chunk of a file, waiting for its parse; false at its end.
    const auto refill = [&](int p) {
        Cursor& cursor = cursors[size_t(p)];
        PartStream& stream = streams[size_t(p)];
        std::unique_lock<std::mutex> locker(stream.mutex);
        while (stream.chunks.empty() && !stream.done) {
            if (isInterruptionRequested())
                break;
            stream.changed.wait_for(locker, std::chrono::milliseconds(10));
        }
        if (stream.chunks.empty()) {
            cursor.ended = true;
            cursor.chunk = PartStream::Chunk();
            return;
        }
        cursor.chunk = std::move(stream.chunks.front());
        stream.chunks.pop_front();
        cursor.at = 0;
        stream.changed.notify_all();
        chars += cursor.chunk.chars - charsRead[size_t(p)];
        charsRead[size_t(p)] = cursor.chunk.chars;
    };
    for (int p = 0; p < count; ++p)
        refill(p);

    auto feed = modelFeed(totalSize);
    // Board names whose first record was left out: they go with the first
    // record kept that has them.
    QSet<QString> namesLeftOut;
    while (!isInterruptionRequested()) {
        // The earliest head; of equal times, that of the file named first.
        int next = -1;
        for (int p = 0; p < count; ++p) {
            const Cursor& cursor = cursors[size_t(p)];
            if (!cursor.ended &&
                (next < 0 || cursor.chunk.entries[cursor.at].record.timeCode <
                                 cursors[size_t(next)].chunk.entries[cursors[size_t(next)].at].record.timeCode))
                next = p;
        }
        if (next < 0)
            break;
        Cursor& cursor = cursors[size_t(next)];
        MergeEntry entry = std::move(cursor.chunk.entries[cursor.at]);
        if (++cursor.at == cursor.chunk.entries.size())
            refill(next);
        if (skip > 0) {
            --skip;
            if (!entry.board.isEmpty())
                namesLeftOut.insert(std::move(entry.board));
            continue;
        }
        if (entry.board.isEmpty() && !namesLeftOut.isEmpty()) {
            QString name = boardNameOf(entry.record.message);
            if (namesLeftOut.remove(name))
                entry.board = std::move(name);
        }
        feed.take(std::move(entry.record), chars, std::move(entry.board));
    }
    // Parses that are still running (the load was stopped) end at their next chunk.
    for (PartStream& stream : streams) {
        std::lock_guard<std::mutex> locker(stream.mutex);
        stream.dropped = true;
        stream.chunks.clear();
        stream.changed.notify_all();
    }
    for (std::thread& parser : parsers)
        parser.join();
    if (!isInterruptionRequested())
        feed.finish();
    for (const Part& part : parts) {
        const qint64 now = part.file->currentSize();
        shrank = shrank || part.file->cutShort() || (now >= 0 && now < part.file->size());
    }
    qCDebug(lcLoad).noquote()
        << QStringLiteral("loaded %1 in %2 ms").arg(names.join(QStringLiteral(", "))).arg(timer.elapsed());
}
