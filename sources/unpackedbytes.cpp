/*
 * Stores a growing byte sequence in fixed-size pieces and maps each absolute offset to a piece by
 * division and to a place in it by remainder. Appending and truncating keep just the pieces that
 * the total needs, and searching and reading rely on that. The device wraps the same bytes for
 * QIODevice readers and shares their ownership, so they stay alive as long as it does.
 */
#include "unpackedbytes.h"

#include <QIODevice>

#include <cstring>
#include <utility>

namespace {

// Reads the bytes as a sequential file would be read.
class UnpackedDevice : public QIODevice
{
public:
    explicit UnpackedDevice(std::shared_ptr<const UnpackedBytes> bytes) : bytes(std::move(bytes)) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes->size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        return bytes->read(pos(), data, maxSize);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const std::shared_ptr<const UnpackedBytes> bytes;
};

}  // namespace

void UnpackedBytes::append(const char* data, qint64 length)
{
    while (length > 0) {
        const qint64 at = total % pieceSize;
        // A piece is added only when the total fills those held: at 4194304 bytes one piece is
        // full, so the next byte starts a second.
        if (at == 0 && qint64(pieces.size()) * pieceSize <= total)
            pieces.emplace_back(new char[size_t(pieceSize)]);
        const qint64 room = qMin(length, pieceSize - at);
        char* const to = pieces[size_t(total / pieceSize)].get() + at;
        if (data) {
            std::memcpy(to, data, size_t(room));
            data += room;
        } else {
            std::memset(to, 0, size_t(room));
        }
        total += room;
        length -= room;
    }
}

void UnpackedBytes::truncate(qint64 length)
{
    if (length >= total)
        return;
    total = qMax<qint64>(0, length);
    // Rounds up so a partly used piece stays: 4194305 bytes keep two pieces, 4194304 keep one and
    // 0 keeps none.
    pieces.resize(size_t((total + pieceSize - 1) / pieceSize));
}

qint64 UnpackedBytes::lastLineEnd() const
{
    for (qint64 end = total; end > 0;) {
        // Subtracting 1 keeps a full last piece in reach: with end at 8388608, start is 4194304,
        // not 8388608, which would index past the pieces.
        const qint64 start = (end - 1) / pieceSize * pieceSize;
        const char* const piece = pieces[size_t(start / pieceSize)].get();
        for (qint64 at = end - start; at > 0; --at) {
            if (piece[at - 1] == '\n')
                return start + at;
        }
        end = start;
    }
    return 0;
}

qint64 UnpackedBytes::read(qint64 offset, char* data, qint64 length) const
{
    // An offset past the total makes this negative, so the check below returns 0.
    length = qMin(length, total - offset);
    if (length <= 0 || offset < 0)
        return 0;
    qint64 done = 0;
    while (done < length) {
        const qint64 at = (offset + done) % pieceSize;
        const qint64 room = qMin(length - done, pieceSize - at);
        std::memcpy(data + done, pieces[size_t((offset + done) / pieceSize)].get() + at, size_t(room));
        done += room;
    }
    return done;
}

std::unique_ptr<QIODevice> UnpackedBytes::device(std::shared_ptr<const UnpackedBytes> bytes)
{
    std::unique_ptr<QIODevice> device(new UnpackedDevice(std::move(bytes)));
    device->open(QIODevice::ReadOnly);
    return device;
}
