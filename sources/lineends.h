#pragma once

#include <QtGlobal>

#include <vector>

class BlockFile;
class QByteArray;
class QThread;

// The lines of a file that a pass would read, counted without a parse: their
// ends, found among the bytes in pieces, on every core. A line that is empty
// (or holds a "\r" alone) is no record and is not counted; any other line may
// be one, so the lines counted up to a point bound the records there.
// Only for text in which every byte 0x0A is a line feed (UTF-8, and the
// encodings that decode line by line).
class LineEnds
{
public:
    LineEnds(const BlockFile& file, const QThread& loader);

    // Counts the lines of the whole file; false when the load was stopped or
    // a read failed.
    bool count();

    // The lines counted in the file.
    qint64 lines() const { return total; }
    // Where the last `n` lines before `end` begin (end: a line start or the
    // file's size); *found: how many there are, fewer than n only when the
    // text starts first. Reads the pieces that hold the two ends again.
    qint64 startOfLast(qint64 end, qint64 n, qint64* found) const;
    // The lines before `start`, a line start.
    qint64 linesBefore(qint64 start) const;

    // Pieces that stay in a core's cache between the read and the count;
    // each counting thread holds one.
    static constexpr qint64 piece = 256 << 10;

private:
    // The ends of counted lines in [from, to) of one piece, in file order: a
    // line's end is its "\n", or the last byte of a last line without one.
    // `buffer` is kept from piece to piece.
    bool endsIn(qint64 from, qint64 to, std::vector<qint64>* ends, QByteArray* buffer) const;
    // The same, each end given to visit(offset).
    template <typename Visit>
    bool visitEnds(qint64 from, qint64 to, QByteArray* buffer, const Visit& visit) const;
    // The line start at or before `at`: behind the last "\n" before it.
    qint64 lineStartBefore(qint64 at) const;
    int pieceOf(qint64 offset) const { return int((offset - begin) / piece); }
    qint64 pieceStart(int p) const { return begin + p * piece; }

    const BlockFile& file;
    const QThread& loader;
    qint64 begin = 0;  // the text's start
    qint64 end = 0;    // the file's size
    std::vector<qint64> perPiece;  // lines ending in each piece
    qint64 total = 0;
};
