#include "blocklinereader.h"

#include "blockfile.h"

#include <cstring>

BlockLineReader::BlockLineReader(const BlockFile& file, qint64 begin, qint64 end, int holdLimit,
                                 int pieceSize)
    : file(file), holdLimit(holdLimit), pieceSize(qMax(pieceSize, 16))
{
    setRange(begin, end);
}

void BlockLineReader::setRange(qint64 begin, qint64 rangeEnd)
{
    end = rangeEnd;
    // The first line starts behind a byte-order mark; any other range starts
    // with its first line start, just behind a "\n".
    const qint64 textStart = file.textStart();
    bufferOffset = qMax(begin <= textStart ? textStart : begin - 1, textStart);
    started = begin <= textStart;
    filled = 0;
    cursor = 0;
    scanned = 0;
    atEnd = false;
    finished = false;
    readShort = false;
    endedShort = false;
}

void BlockLineReader::dropBuffer()
{
    bufferOffset += filled;
    filled = 0;
    cursor = 0;
    scanned = 0;
}

bool BlockLineReader::readMore()
{
    if (atEnd)
        return false;
    if (cursor > 0) {
        // Keep only the line begun so far.
        std::memmove(buffer.data(), buffer.constData() + cursor, size_t(filled - cursor));
        bufferOffset += cursor;
        filled -= cursor;
        scanned -= cursor;
        cursor = 0;
    }
    // One byte to spare, so that a line always has room behind it.
    const int wanted = filled + pieceSize + 1;
    if (buffer.size() < wanted)
        buffer.resize(wanted);
    const qint64 from = bufferOffset + filled;
    const qint64 got = file.read(from, buffer.data() + filled, pieceSize);
    if (got < qMin<qint64>(pieceSize, file.size() - from))
        readShort = true;
    if (got <= 0) {
        atEnd = true;
        return false;
    }
    filled += int(got);
    if (got < pieceSize)
        atEnd = true;
    return true;
}

bool BlockLineReader::skipPastNewline()
{
    for (;;) {
        const char* from = buffer.constData() + cursor;
        if (const void* nl = std::memchr(from, '\n', size_t(filled - cursor))) {
            cursor = int(static_cast<const char*>(nl) - buffer.constData()) + 1;
            scanned = cursor;
            return true;
        }
        dropBuffer();
        if (!readMore())
            return false;
    }
}

bool BlockLineReader::next(Line* line)
{
    if (finished)
        return false;
    if (!started) {
        started = true;
        if (!skipPastNewline()) {
            finished = true;
            endedShort = readShort;
            return false;
        }
    }
    // Lines that start at or behind the range's end belong to the next range.
    if (bufferOffset + cursor >= end) {
        finished = true;
        return false;
    }
    for (;;) {
        const int from = qMax(cursor, scanned);
        const void* nl = std::memchr(buffer.constData() + from, '\n', size_t(filled - from));
        if (nl) {
            const int at = int(static_cast<const char*>(nl) - buffer.constData());
            *line = Line();
            line->offset = bufferOffset + cursor;
            line->size = at - cursor;
            if (line->size > holdLimit) {
                line->tooLong = true;
            } else {
                line->data = buffer.constData() + cursor;
            }
            line->terminated = true;
            cursor = at + 1;
            scanned = cursor;
            return true;
        }
        scanned = filled;
        if (filled - cursor > holdLimit) {
            // Far too long to be a record: pass over it without keeping it.
            *line = Line();
            line->offset = bufferOffset + cursor;
            line->tooLong = true;
            line->size = holdLimit + 1;
            dropBuffer();
            line->terminated = skipPastNewline();
            if (!line->terminated) {
                finished = true;
                endedShort = readShort;
            }
            return true;
        }
        if (!readMore()) {
            endedShort = readShort;
            if (cursor >= filled) {
                finished = true;
                return false;
            }
            // The last line of the file, without a line end.
            *line = Line();
            line->offset = bufferOffset + cursor;
            line->data = buffer.constData() + cursor;
            line->size = filled - cursor;
            cursor = filled;
            scanned = filled;
            return true;
        }
    }
}
