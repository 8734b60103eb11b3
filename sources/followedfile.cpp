#include "followedfile.h"

#include "blockfile.h"
#include "logprovider.h"
#include "recordsink.h"

#include <QFile>

#include <chrono>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Which file a path or a handle stands for: a rotation gives the path a new one.
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator!=(const Identity& other) const
    {
        return device != other.device || inode != other.inode;
    }
};

// False when nothing stands at the path.
bool identityOfPath(const QString& path, Identity* identity)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *identity = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
#else
    // Windows keeps a file that is open from being renamed or deleted unless
    // its writer allows it; a path that is there names the file read.
    *identity = Identity();
    return QFile::exists(path);
#endif
}

Identity identityOfDevice(const QFile& device)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::fstat(device.handle(), &st) != 0)
        return Identity();
    return {quint64(st.st_dev), quint64(st.st_ino)};
#else
    Q_UNUSED(device);
    return Identity();
#endif
}

qint64 sizeOf(const QFile& device)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::fstat(device.handle(), &st) != 0)
        return -1;
    return qint64(st.st_size);
#else
    return device.size();
#endif
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

FollowedFile::FollowedFile(const Start& start)
    : path(start.name), device(start.device), lineCodec(start.lineCodec),
      maxLineBytes(start.maxLineBytes), fromCamera(start.fromCamera), readTo(start.offset)
{
    decoder.setCodec(lineCodec);
}

FollowedFile::~FollowedFile() = default;

qint64 FollowedFile::wholeLinesEnd(const BlockFile& file)
{
    const qint64 size = file.size();
    if (file.needsTextStream())
        return size;
    // A "\n" byte is a line end in UTF-8 and in every encoding read in
    // blocks: none of them uses it within a character.
    constexpr qint64 piece = 64 << 10;
    QByteArray buffer(int(piece), Qt::Uninitialized);
    for (qint64 to = size; to > file.textStart();) {
        const qint64 from = qMax<qint64>(file.textStart(), to - piece);
        const qint64 got = file.read(from, buffer.data(), to - from);
        if (got <= 0)
            break;
        for (qint64 i = got - 1; i >= 0; --i) {
            if (buffer.at(int(i)) == '\n')
                return from + i + 1;
        }
        to = from;
    }
    return file.textStart();
}

void FollowedFile::restart()
{
    readTo = 0;
    skippingLongLine = false;
    // The byte-order mark that a UTF-8 decoder drops, as the loader does.
    char head[3] = {};
    if (!lineCodec && device->seek(0) && device->read(head, 3) == 3 &&
        std::memcmp(head, "\xef\xbb\xbf", 3) == 0)
        readTo = 3;
}

FollowedFile::Change FollowedFile::readAppended(RecordSink& sink)
{
    Change change = Change::None;
    const qint64 size = sizeOf(*device);
    if (size >= 0 && size < readTo) {
        restart();
        change = Change::Truncated;
    }
    // Whatever the old file got before the path moved on is read first.
    readLines(sink);

    Identity atPath;
    if (!identityOfPath(path, &atPath)) {
        const qint64 now = steadyMs();
        if (missingSince < 0)
            missingSince = now;
        return now - missingSince >= vanishGraceMs ? Change::Vanished : change;
    }
    missingSince = -1;
    if (atPath != identityOfDevice(*device)) {
        auto next = std::make_shared<QFile>(path);
        // Not readable yet (being created): the next round tries again.
        if (!next->open(QIODevice::ReadOnly))
            return change;
        device = std::move(next);
        restart();
        readLines(sink);
        change = Change::Replaced;
    }
    return change;
}

void FollowedFile::readLines(RecordSink& sink)
{
    // A piece that holds the longest line with its line end; a longer line
    // fills it without a "\n" and is passed over.
    const qint64 piece = qint64(maxLineBytes) + 2;
    for (;;) {
        const qint64 size = sizeOf(*device);
        if (size <= readTo || !device->seek(readTo))
            return;
        const qint64 want = qMin(size - readTo, piece);
        buffer.resize(int(want));
        const qint64 got = device->read(buffer.data(), want);
        if (got <= 0)
            return;
        const char* const data = buffer.constData();
        qint64 lineStart = 0;
        for (const void* found;
             (found = std::memchr(data + lineStart, '\n', size_t(got - lineStart))) != nullptr;) {
            const qint64 end = static_cast<const char*>(found) - data;
            if (skippingLongLine) {
                skippingLongLine = false;
            } else if (end - lineStart <= maxLineBytes) {
                LogMessage msg;
                int length = 0;
                if (decoder.decode(data + lineStart, int(end - lineStart), true, readTo + lineStart,
                                   &msg, &length) == LineDecoder::Accepted) {
                    msg.fromCamera = fromCamera;
                    const BoardSpan board = BoardSpan::of(msg.message);
                    sink.take(std::move(msg), 0, board);
                }
            }
            lineStart = end + 1;
        }
        if (got - lineStart > maxLineBytes) {
            // No line end within the longest line: no record, whatever follows.
            skippingLongLine = true;
            lineStart = got;
        }
        readTo += lineStart;
        // Only an unfinished line is left: it waits for its line end.
        if (lineStart == 0 || got < want)
            return;
    }
}
