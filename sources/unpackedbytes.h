#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

class QIODevice;

// The unpacked bytes of one member of a compressed file or archive, held in
// memory in pieces of a fixed size, so that growing it never copies what it
// holds and it may pass the 2 GiB of a QByteArray. Filled by one thread, then
// only read, from any number of threads at once.
class UnpackedBytes
{
public:
    static constexpr qint64 pieceSize = qint64(1) << 22;

    qint64 size() const { return total; }
    // Appends `length` bytes; zeros where data is null.
    void append(const char* data, qint64 length);
    // Keeps the first `length` bytes.
    void truncate(qint64 length);
    // Where the last line ends: the size up to and including the last "\n",
    // 0 without one.
    qint64 lastLineEnd() const;
    // Copies up to `length` bytes at `offset`; fewer only at the end.
    qint64 read(qint64 offset, char* data, qint64 length) const;
    // A read-only device over the bytes, open at their start, for a reader
    // that takes a QIODevice. `bytes` must outlive it only through the
    // shared ownership the device keeps.
    static std::unique_ptr<QIODevice> device(std::shared_ptr<const UnpackedBytes> bytes);

private:
    std::vector<std::unique_ptr<char[]>> pieces;
    qint64 total = 0;
};
