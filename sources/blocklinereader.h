#pragma once

#include <QByteArray>
#include <QtGlobal>

class BlockFile;

// The lines of a BlockFile that start in a range of its bytes, read in large
// pieces. A line belongs to the range its first byte lies in, so ranges that
// split a file anywhere hand out each line exactly once: a reader skips the
// piece of line its range starts in and finishes the line its range ends in.
// A line of more than holdLimit bytes is reported without its bytes and is
// never held whole, so memory stays within holdLimit plus one piece.
class BlockLineReader
{
public:
    struct Line
    {
        const char* data = nullptr;  // the bytes without the "\n"; valid until next()
        int size = 0;
        qint64 offset = 0;           // where the line starts in the file
        bool terminated = false;     // a "\n" follows, at data[size]
        bool tooLong = false;        // more than holdLimit bytes: no data
    };

    static constexpr int defaultPieceSize = 1 << 20;

    BlockLineReader(const BlockFile& file, qint64 begin, qint64 end, int holdLimit,
                    int pieceSize = defaultPieceSize);

    // Goes on with another range, keeping the buffer (fresh memory costs a
    // page fault per page).
    void setRange(qint64 begin, qint64 end);

    // The next line, or false after the last one (or on a read error).
    bool next(Line* line);
    // The range's lines ran out where a read ended before the size the file
    // had when it was opened: the file was cut within them, and the last
    // line may be torn.
    bool cut() const { return endedShort; }

private:
    // Reads the next piece behind what the buffer holds; false at the end.
    bool readMore();
    void dropBuffer();
    // Drops bytes up to and including the next "\n"; false if the file ends first.
    bool skipPastNewline();

    const BlockFile& file;
    qint64 end = 0;
    const int holdLimit;
    const int pieceSize;
    QByteArray buffer;
    qint64 bufferOffset = 0;  // file offset of buffer[0]
    int filled = 0;           // bytes of the buffer that hold file data
    int cursor = 0;           // start of the next line in the buffer
    int scanned = 0;          // no "\n" in [cursor, scanned)
    bool atEnd = false;       // the file has no bytes behind the buffer's
    bool started = false;
    bool finished = false;
    bool readShort = false; // since setRange
    bool endedShort = false;
};
