/*
 * Finds where non-empty lines end by scanning the text in fixed pieces, and answers questions
 * about line positions from the tally kept for each piece. One scan routine serves both the
 * threaded count and the later lookups, so they agree on which lines matter. The count has to
 * succeed before a lookup, because lookups index its tallies and scan again only pieces they need
 * in part or must look inside.
 */
#include "lineends.h"

#include "blockfile.h"
#include "filepass.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <cstring>
#include <thread>

LineEnds::LineEnds(const BlockFile& file, const QThread& loader)
    : file(file), loader(loader), begin(file.textStart()), end(file.size())
{
}

bool LineEnds::endsIn(qint64 from, qint64 to, std::vector<qint64>* ends, QByteArray* buffer) const
{
    // Two bytes before the piece tell whether its first line end closes an
    // empty line.
    const qint64 readFrom = qMax(begin, from - 2);
    const qint64 length = to - readFrom;
    if (length <= 0)
        return true;
    // Grows but never shrinks, so bytes past `length` may be left from an earlier piece; `stop`
    // keeps the scan off them.
    if (buffer->size() < length)
        buffer->resize(int(length));
    if (file.read(readFrom, buffer->data(), length) != length)
        return false;
    const char* const data = buffer->constData();
    // The byte at file offset `at`, for at >= readFrom.
    const auto byteAt = [&](qint64 at) { return data[at - readFrom]; };
    const auto closesEmpty = [&](qint64 at) {
        // The line ending at `at` starts at `at`, or holds a "\r" alone.
        if (at == begin || byteAt(at - 1) == '\n')
            return true;
        // With the text starting at 0, the "\n" at 3 in "a\n\r\n" closes an empty line, while the
        // one at 2 in "a\r\n" does not.
        return byteAt(at - 1) == '\r' && (at - 1 == begin || byteAt(at - 2) == '\n');
    };
    const char* const stop = data + length;
    // Starts at `from`, not `readFrom`: a line feed in the two extra bytes belongs to the piece
    // before and would be counted twice.
    for (const char* at = data + (from - readFrom);
         (at = static_cast<const char*>(std::memchr(at, '\n', size_t(stop - at)))) != nullptr; ++at) {
        const qint64 offset = readFrom + (at - data);
        if (!closesEmpty(offset))
            ends->push_back(offset);
    }
    // A last line without its line feed ends at the file's last byte.
    if (to == end && end > begin && byteAt(end - 1) != '\n') {
        const qint64 last = end - 1;
        const bool empty = (last == begin || byteAt(last - 1) == '\n') && byteAt(last) == '\r';
        if (!empty)
            ends->push_back(last);
    }
    return true;
}

bool LineEnds::count()
{
    // Rounds up, so 600 KiB make three pieces, the last of 88 KiB.
    const qint64 pieces = end > begin ? (end - begin + piece - 1) / piece : 0;
    perPiece.assign(size_t(pieces), 0);
    std::atomic<qint64> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        std::vector<qint64> ends;
        QByteArray buffer;
        for (qint64 p; !loader.isInterruptionRequested() && !failed.load(std::memory_order_relaxed) &&
                       (p = next.fetch_add(1)) < pieces;) {
            ends.clear();
            const qint64 from = pieceStart(int(p));
            if (!endsIn(from, qMin(end, from + piece), &ends, &buffer))
                failed.store(true);
            // fetch_add gives each index to one thread, so the writes hit separate elements and
            // need no lock.
            perPiece[size_t(p)] = qint64(ends.size());
        }
    };
    std::vector<std::thread> helpers;
    // Counts from 1 because this thread works too: 8 cores and 3 pieces start two helpers.
    for (int h = 1; h < qMin<qint64>(QThread::idealThreadCount(), pieces); ++h) {
        helpers.emplace_back([&work] {
            FilePass::yieldToGuiThread();
            work();
        });
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    total = 0;
    for (const qint64 lines : perPiece)
        total += lines;
    return !failed.load() && !loader.isInterruptionRequested();
}

qint64 LineEnds::lineStartBefore(qint64 at) const
{
    char buffer[4096];
    while (at > begin) {
        // The byte at `at` is left out, so a line's own "\n" is not taken for the one before it.
        const qint64 from = qMax(begin, at - qint64(sizeof buffer));
        const qint64 length = at - from;
        if (file.read(from, buffer, length) != length)
            return begin;
        for (qint64 i = length - 1; i >= 0; --i) {
            if (buffer[i] == '\n')
                return from + i + 1;
        }
        at = from;
    }
    return begin;
}

qint64 LineEnds::startOfLast(qint64 to, qint64 n, qint64* found) const
{
    *found = 0;
    if (n <= 0 || to <= begin)
        return to;
    std::vector<qint64> ends;
    QByteArray buffer;
    // The piece that `to` ends within is counted again up to `to`; those
    // below from what count() found, until the piece that holds the n-th.
    int p = pieceOf(to - 1);
    qint64 from = pieceStart(p);
    qint64 upTo = to;
    for (;;) {
        ends.clear();
        qint64 inPiece = 0;
        // A piece used up to its end needs no second read, as its tally already holds the answer.
        if (upTo == qMin(end, from + piece)) {
            inPiece = perPiece[size_t(p)];
        } else {
            if (!endsIn(from, upTo, &ends, &buffer))
                return begin;
            inPiece = qint64(ends.size());
        }
        if (*found + inPiece >= n) {
            if (ends.empty() && !endsIn(from, upTo, &ends, &buffer))
                return begin;
            // With 5 ends here, n = 7 and 4 found in later pieces, 3 are still wanted, so index 2
            // is the first of them.
            const qint64 lastEnd = ends[size_t(qint64(ends.size()) - (n - *found))];
            *found = n;
            return lineStartBefore(lastEnd);
        }
        *found += inPiece;
        if (p == 0)
            return begin;
        --p;
        from = pieceStart(p);
        upTo = from + piece;
    }
}

qint64 LineEnds::linesBefore(qint64 start) const
{
    if (start <= begin)
        return 0;
    // A `start` right on a piece's edge belongs with the piece before, where the preceding line
    // feed lies.
    const int p = pieceOf(start - 1);
    qint64 lines = 0;
    for (int q = 0; q < p; ++q)
        lines += perPiece[size_t(q)];
    std::vector<qint64> ends;
    QByteArray buffer;
    if (endsIn(pieceStart(p), start, &ends, &buffer))
        lines += qint64(ends.size());
    return lines;
}
