#include "filepass.h"

#include "blockfile.h"
#include "blocklinereader.h"
#include "hugepages.h"
#include "lineends.h"
#include "linedecoder.h"
#include "logfilelines.h"
#include "logprovider.h"
#include "notednames.h"
#include "recordsink.h"

#include <QStringView>
#include <QThread>
#include <QVector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The records of one block of the file, with the character count of its
// lines up to and including each record's line, and where records name
// their boards, by record index, ascending: at least at the first record of
// the file with each name (of the block, when the load leaves out its first
// records). The feed notes each name once, so the names of later records add
// nothing; a span in the message, not a copy of the name, so that no
// thread frees copies another one made.
struct ParsedBlock
{
    struct Board
    {
        int record;
        BoardSpan span;
    };
    QVector<LogMessage> records;
    QVector<int> ends;
    QVector<Board> boards;
    int chars = 0;
    // The last record's line has no line end: the file's last line, or one
    // that a cut of the file tore.
    bool lastUnterminated = false;
    // The file had been cut when the block was read.
    bool cut = false;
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

// Which records' board names a parsed block keeps.
enum class BoardsKept {
    FirstInThread,  // the first of each name in the thread's blocks so far
    FirstInBlock,   // the first in the block, for a load that leaves out its first records
    Every,          // every record's, for a sink that may leave out some of them
};

void parseBlock(BlockWorker& worker, qint64 begin, qint64 end, bool fromCamera, BoardsKept kept,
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
    if (kept == BoardsKept::FirstInBlock)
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
        // Found here, on every core, instead of by the GUI thread for every
        // record: by the decoder on the line's bytes where it could, else
        // in the message while it is fresh in this core's cache.
        int boardLength = 0;
        int board = decoder.boardName(&boardLength);
        if (board == LineDecoder::boardNotKnown)
            board = boardNameAt(msg.message, &boardLength);
        if (board >= 0 && boardLength > 0) {
            const BoardSpan span = BoardSpan::within(msg.message, board, boardLength);
            if (kept == BoardsKept::Every || worker.names.add(span.in(msg.message), span.hash))
                block->boards.append({block->records.size(), span});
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
// name was kept at its first record in the block only, which may be one of
// those.
void renameBoardsFrom(ParsedBlock& block, int first)
{
    QVector<ParsedBlock::Board> boards;
    for (int i = first; i < block.records.size(); ++i) {
        const BoardSpan span = BoardSpan::of(block.records.at(i).message);
        if (!span.isEmpty())
            boards.append({i, span});
    }
    block.boards = std::move(boards);
}

}  // namespace

// Lowers the calling thread's priority (its nice value, which Linux keeps per
// thread) so that the GUI thread, which adds the records, gets a core first
// whenever it wants one; the worker takes what is left.
void FilePass::yieldToGuiThread()
{
#ifdef Q_OS_LINUX
    setpriority(PRIO_PROCESS, id_t(gettid()), 5);
#endif
}

FilePass::FilePass(const BlockFile& file, const QThread& loader, std::atomic<int>* peakAhead)
    : source(file), loader(loader), peakAhead(peakAhead)
{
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
            FilePass::yieldToGuiThread();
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

qint64 FilePass::linesUpTo(qint64 limit) const
{
    // Every line but the last ends in a "\n", and in any encoding a "\n"
    // takes at least one byte 0x0A: a bound on the lines, and so on the
    // records, that costs a read of the file, on every core. A file of no
    // more bytes than the limit cannot hold more lines.
    const qint64 size = source.size();
    if (!mayHoldMore(size, limit))
        return (size + 1) / shortestRecordBytes;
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
        for (qint64 p; !loader.isInterruptionRequested() && lines.load() <= limit &&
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

qint64 FilePass::countRecords() const
{
    if (source.needsTextStream()) {
        LogFileLines lines(source);
        qint64 records = 0;
        LineDecoder::Outcome outcome = LineDecoder::Empty;
        int length = 0;
        for (LogMessage msg; !loader.isInterruptionRequested() && lines.next(&outcome, &msg, &length);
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
        for (int b; !loader.isInterruptionRequested() && (b = next.fetch_add(1)) < count;) {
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

void FilePass::loadLines(RecordSink& sink, bool fromCamera, qint64 skip) const
{
    LogFileLines lines(source);
    qint64 chars = 0;
    while (!loader.isInterruptionRequested()) {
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
        const BoardSpan board = BoardSpan::of(msg.message);
        sink.take(std::move(msg), chars, board);
    }
    sink.finish();
}

void FilePass::loadBlocks(RecordSink& sink, bool fromCamera, qint64 skip, int threads) const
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
    // A name kept in a block left out would be missing from the records kept.
    const BoardsKept kept = everyBoard ? BoardsKept::Every
                            : skip > 0 ? BoardsKept::FirstInBlock
                                       : BoardsKept::FirstInThread;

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
        if (peakAhead) {
            for (int peak = peakAhead->load(); distance > peak && !peakAhead->compare_exchange_weak(peak, distance);) {
            }
        }
        if (!loader.isInterruptionRequested()) {
            const qint64 begin = b * step;
            const qint64 end = b + 1 == count ? size : begin + step;
            parseBlock(worker, begin, end, fromCamera, kept, &blocks[size_t(b)]);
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
                if (first < records && kept == BoardsKept::FirstInBlock)
                    renameBoardsFrom(block, first);
            }
            int board = 0;
            while (board < block.boards.size() && block.boards.at(board).record < first)
                ++board;
            for (int i = first; i < records; ++i) {
                if (loader.isInterruptionRequested()) {
                    stopped = true;
                    break;
                }
                BoardSpan span;
                if (board < block.boards.size() && block.boards.at(board).record == i)
                    span = block.boards.at(board++).span;
                sink.take(std::move(block.records[i]), chars + block.ends.at(i), span);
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


namespace {

// The blocks of [from, to), parsed all at once on at most `threads` threads,
// each block's board names kept at their first record in it.
std::vector<ParsedBlock> parseRange(const BlockFile& source, const QThread& loader, qint64 from,
                                    qint64 to, qint64 step, bool fromCamera, int threads)
{
    const int count = int(qMax<qint64>(1, (to - from + step - 1) / step));
    std::vector<ParsedBlock> blocks(static_cast<size_t>(count));
    std::atomic<int> next{0};
    const auto work = [&] {
        BlockWorker worker(source);
        for (int b; !loader.isInterruptionRequested() && (b = next.fetch_add(1)) < count;) {
            const qint64 begin = from + b * step;
            parseBlock(worker, begin, b + 1 == count ? to : begin + step, fromCamera,
                       BoardsKept::FirstInBlock, &blocks[size_t(b)]);
        }
    };
    onEveryCore(qMin(threads, count), work);
    return blocks;
}

}  // namespace

qint64 FilePass::loadLast(RecordSink& sink, bool fromCamera, const LineEnds& ends, qint64 limit,
                          int threads) const
{
    const qint64 size = source.size();
    const qint64 step = qMax<qint64>(1, blockSize);
    // The lines counted bound the records, so the last `limit` lines hold
    // at most `limit` records: fewer where some of them are none, and then
    // as many lines again before them, until the records are complete.
    std::vector<std::vector<ParsedBlock>> ranges;  // the latest first
    qint64 to = size;
    qint64 need = limit;
    bool cut = false;
    while (need > 0 && to > source.textStart() && !cut && !loader.isInterruptionRequested()) {
        qint64 found = 0;
        const qint64 from = ends.startOfLast(to, need, &found);
        if (found == 0 || from >= to)
            break;
        std::vector<ParsedBlock> blocks = parseRange(source, loader, from, to, step, fromCamera, threads);
        for (ParsedBlock& block : blocks) {
            // A last line without its line end at a size the file no longer
            // has was torn by a writer (or by the cut): no record.
            if (to == size && &block == &blocks.back() && block.lastUnterminated &&
                !block.records.isEmpty() &&
                (block.cut || source.cutShort() || source.currentSize() != size)) {
                block.records.removeLast();
                block.ends.removeLast();
                if (!block.boards.isEmpty() && block.boards.constLast().record == block.records.size())
                    block.boards.removeLast();
            }
            need -= block.records.size();
            cut = cut || block.cut;
        }
        ranges.push_back(std::move(blocks));
        to = from;
    }
    const qint64 leftOut = ends.linesBefore(to);

    qint64 chars = to;
    bool stopped = false;
    for (auto range = ranges.rbegin(); range != ranges.rend() && !stopped; ++range) {
        for (ParsedBlock& block : *range) {
            int board = 0;
            for (int i = 0; i < block.records.size(); ++i) {
                if (loader.isInterruptionRequested()) {
                    stopped = true;
                    break;
                }
                BoardSpan span;
                if (board < block.boards.size() && block.boards.at(board).record == i)
                    span = block.boards.at(board++).span;
                sink.take(std::move(block.records[i]), chars + block.ends.at(i), span);
            }
            chars += block.chars;
            // A cut file ends the load: what follows the cut is gone, or
            // belongs to what was written in its place.
            stopped = stopped || block.cut;
            block = ParsedBlock();
            if (stopped)
                break;
        }
    }
    sink.finish();
    return leftOut;
}
