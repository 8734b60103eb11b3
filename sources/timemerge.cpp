#include "timemerge.h"

#include "blockfile.h"
#include "filepass.h"
#include "recordsink.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One record on its way from a file's parse to the merge, with where it
// names its board.
struct MergeEntry
{
    LogMessage record;
    BoardSpan board;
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
class PartSink : public RecordSink
{
public:
    explicit PartSink(PartStream& stream) : stream(stream) { chunk.entries.reserve(PartStream::chunkSize); }

    void take(LogMessage&& record, qint64 chars, BoardSpan board) override
    {
        chunk.entries.push_back({std::move(record), board});
        chunk.chars = chars;
        if (int(chunk.entries.size()) == PartStream::chunkSize) {
            push();
            chunk.entries.reserve(PartStream::chunkSize);
        }
    }

    void finish() override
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

TimeMerge::TimeMerge(const QThread& loader, qint64 blockSize, int blocksAhead,
                     std::atomic<int>* peakAhead)
    : loader(loader), blockSize(blockSize), blocksAhead(blocksAhead), peakAhead(peakAhead)
{
}

void TimeMerge::run(const std::vector<Part>& parts, qint64 skip, RecordSink& feed) const
{
    // Every file is parsed at once, the cores shared among them.
    const int count = int(parts.size());
    std::vector<PartStream> streams(static_cast<size_t>(count));
    std::vector<std::thread> parsers;
    const int threadsEach = qMax(1, QThread::idealThreadCount() / count);
    for (int p = 0; p < count; ++p) {
        parsers.emplace_back([this, &parts, &streams, p, threadsEach, skip] {
            FilePass::yieldToGuiThread();
            const Part& part = parts[size_t(p)];
            PartSink sink(streams[size_t(p)]);
            FilePass pass(*part.file, loader, peakAhead);
            pass.blockSize = blockSize;
            pass.blocksAhead = blocksAhead;
            // The merge may leave out the first record with a name.
            pass.everyBoard = skip > 0;
            if (part.file->needsTextStream())
                pass.loadLines(sink, part.fromCamera, 0);
            else
                pass.loadBlocks(sink, part.fromCamera, 0, threadsEach);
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
            if (loader.isInterruptionRequested())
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

    while (!loader.isInterruptionRequested()) {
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
            continue;
        }
        feed.take(std::move(entry.record), chars, entry.board);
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
    if (!loader.isInterruptionRequested())
        feed.finish();
}
