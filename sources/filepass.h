#pragma once

#include <QtGlobal>

#include <atomic>

class BlockFile;
class LineEnds;
class QThread;
class RecordSink;

// The passes of a load through one open file: the loading pass, one line
// after another or in parallel blocks straight from the file's bytes, and the
// counts that tell whether the file holds more records than the load keeps.
// Every pass stops early when `loader` is asked to stop.
class FilePass
{
public:
    // peakAhead, if given, keeps the most blocks parsed ahead of the
    // hand-over at once (several passes may share it).
    FilePass(const BlockFile& file, const QThread& loader, std::atomic<int>* peakAhead = nullptr);

    // Bytes per block of the parallel pass.
    qint64 blockSize = 1 << 20;
    // No block is parsed this many blocks or more ahead of the hand-over.
    int blocksAhead = 16;
    // Whether the parallel pass gives the sink every record's board name,
    // not only the first of each name in a thread's blocks: for a sink that
    // may leave out records, and so the first of a name.
    bool everyBoard = false;

    // The pass one line after another, for files read through a QTextStream.
    // The records after the first `skip` go to sink.take(record, characters
    // read, board name) and at the end sink.finish().
    void loadLines(RecordSink& sink, bool fromCamera, qint64 skip) const;
    // The pass in parallel blocks (UTF-8 files and encodings that decode
    // line by line), on at most `threads` threads; the sink still gets the
    // records in file order, on the calling thread.
    void loadBlocks(RecordSink& sink, bool fromCamera, qint64 skip, int threads) const;

    // The last `limit` records of a file whose `ends` were counted, parsed
    // on at most `threads` threads from where they begin, then given to the
    // sink in file order: what lies before them is never parsed. The
    // characters given with a record count those left out as one per byte.
    // Returns the lines left out (see LineEnds).
    qint64 loadLast(RecordSink& sink, bool fromCamera, const LineEnds& ends, qint64 limit,
                    int threads) const;

    // The shortest line that can be a record, "[a]|b|{c}d" and its line
    // feed, in bytes, in any encoding the loader reads: a file of fewer than
    // `limit` times as many bytes holds no more than `limit` records.
    static constexpr int shortestRecordBytes = 11;
    // Whether a file of `size` bytes may hold more than `limit` records.
    static bool mayHoldMore(qint64 size, qint64 limit) { return (size + 1) / shortestRecordBytes > limit; }

    // A bound on the file's records, never below their number, and above
    // `limit` only when its lines are: a read of the file, without a parse,
    // unless the file is too small to hold more.
    qint64 linesUpTo(qint64 limit) const;
    // The file's records, in a parse of their own.
    qint64 countRecords() const;

    // Lowers the calling thread's priority so that the GUI thread, which adds
    // the records, gets a core first whenever it wants one.
    static void yieldToGuiThread();

private:
    const BlockFile& source;
    const QThread& loader;
    std::atomic<int>* const peakAhead;
};
