#include "blockfile.h"

#include "fileencoding.h"
#include "linedecoder.h"
#include "unpackedbytes.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char* const notRegular = "not a regular file";

}  // namespace

BlockFile::BlockFile() = default;

BlockFile::~BlockFile()
{
#ifdef Q_OS_UNIX
    if (fd >= 0)
        ::close(fd);
#endif
}

bool BlockFile::open(const QString& fileName)
{
#ifdef Q_OS_UNIX
    // Non-blocking, so that a FIFO is opened (and then refused) at once; a
    // regular file reads the same either way.
    const QByteArray path = QFile::encodeName(fileName);
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The system's own words where it has them.
        error = S_ISDIR(st.st_mode) ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                    : QString::fromLatin1(notRegular);
        ::close(fd);
        fd = -1;
        return false;
    }
    fileSize = qint64(st.st_size);
#else
    if (!QFileInfo(fileName).isFile()) {
        error = QString::fromLatin1(notRegular);
        return false;
    }
    file.reset(new QFile(fileName));
    if (!file->open(QIODevice::ReadOnly)) {
        error = file->errorString();
        file.reset();
        return false;
    }
    fileSize = file->size();
#endif
    inspectStart();
    return true;
}

void BlockFile::openUnpacked(std::shared_ptr<const UnpackedBytes> bytes)
{
    unpacked = std::move(bytes);
    fileSize = unpacked->size();
    inspectStart();
}

void BlockFile::inspectStart()
{
    char head[4] = {};
    const qint64 got = read(0, head, sizeof head);
    const QByteArray start(head, int(qMax<qint64>(0, got)));
    // As a QTextStream decides from the first bytes: a Unicode byte-order
    // mark picks the encoding. Without one, the first lines tell UTF-8 from
    // the encoding of the system that wrote the file.
    QTextCodec* const byMark = chosen ? nullptr : QTextCodec::codecForUtfText(start, nullptr);
    textCodec = chosen ? chosen : byMark;
    if (!textCodec) {
        QByteArray sample(int(qMin<qint64>(fileSize, FileEncoding::sampleSize)), Qt::Uninitialized);
        const qint64 read = this->read(0, sample.data(), sample.size());
        sample.truncate(int(qMax<qint64>(0, read)));
        textCodec = FileEncoding::detect(sample, read >= fileSize, locale);
    }
    const bool utf8 = textCodec->mibEnum() == 106;
    byLine = !utf8 && FileEncoding::decodesByLine(textCodec) ? textCodec : nullptr;
    otherEncoding = !utf8 && !byLine;
    // A UTF-8 decoder drops a mark that opens the text, chosen or not.
    bomSize = utf8 && start.startsWith("\xef\xbb\xbf") ? 3 : 0;
}

int BlockFile::maxLineBytes() const
{
    // GB18030 takes up to four bytes for a character of one code unit.
    return byLine ? 4 * LineDecoder::maxLineLength + 1 : LineDecoder::maxLineBytes;
}

std::unique_ptr<QIODevice> BlockFile::openDevice() const
{
    if (unpacked)
        return UnpackedBytes::device(unpacked);
    std::unique_ptr<QFile> device(new QFile);
#ifdef Q_OS_UNIX
    // A handle of its own: the device moves its file position, the block reads never look at it.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return nullptr;
    if (!device->open(copy, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(copy);
        return nullptr;
    }
    if (!device->seek(0))
        return nullptr;
#else
    device->setFileName(file->fileName());
    if (!device->open(QIODevice::ReadOnly))
        return nullptr;
#endif
    return device;
}

bool BlockFile::streamDropsMarkAt(qint64 pieceStart) const
{
    std::lock_guard<std::mutex> locker(markLock);
    if (!markState)
        markState.reset(new QTextCodec::ConverterState);
    // The stream reads a piece at a time from the file's start, a UTF-8 file
    // with the same codec and a fresh state whether or not it starts with a
    // mark; once the state ignores marks, it always will.
    QTextCodec* codec = QTextCodec::codecForMib(106);
    QByteArray piece;
    while (markCheckedTo < pieceStart && markKeptFrom < 0) {
        piece.resize(LineDecoder::streamPieceSize);
        const qint64 got = read(markCheckedTo, piece.data(), piece.size());
        if (got <= 0)
            break;
        codec->toUnicode(piece.constData(), int(got), markState.get());
        markCheckedTo += got;
        if (markState->flags & QTextCodec::IgnoreHeader)
            markKeptFrom = markCheckedTo;
    }
    // Blocks ask out of order: an earlier piece may come after a later one.
    return markKeptFrom < 0 || pieceStart < markKeptFrom;
}

qint64 BlockFile::currentSize() const
{
    if (unpacked)
        return fileSize;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    return qint64(st.st_size);
#else
    QMutexLocker locker(&fileLock);
    return QFileInfo(file->fileName()).size();
#endif
}

qint64 BlockFile::read(qint64 offset, char* data, qint64 length) const
{
    length = qMin(length, fileSize - offset);
    if (length <= 0)
        return 0;
    if (unpacked)
        return unpacked->read(offset, data, length);
#ifdef Q_OS_UNIX
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, data + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done > 0 ? done : -1;
        if (n == 0)
            break;
        done += n;
    }
#else
    QMutexLocker locker(&fileLock);
    if (!file->seek(offset))
        return -1;
    const qint64 done = file->read(data, length);
    if (done < 0)
        return -1;
#endif
    // The end came before the size the file had when it was opened.
    if (done < length)
        shortRead.store(true, std::memory_order_release);
    return done;
}
