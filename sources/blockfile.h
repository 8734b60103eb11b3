#pragma once

#include <QMutex>
#include <QString>
#include <QTextCodec>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>

class QIODevice;
class UnpackedBytes;

// A log file opened to be read in large blocks, from several threads at once.
// Only regular files are read: opening never blocks (a FIFO without a writer
// would hold the opener until one comes), and a FIFO, socket, device or folder
// is refused with "not a regular file".
class BlockFile
{
public:
    BlockFile();
    ~BlockFile();
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    // Before open(): read the file in `codec` whatever its first bytes say;
    // null (the default) decides from them.
    void setEncoding(QTextCodec* codec) { chosen = codec; }
    // Before open(): the system's encoding, where a file without a byte-order
    // mark that is no UTF-8 is read (GB18030 where this is UTF-8 too).
    void setLocaleCodec(QTextCodec* codec) { locale = codec; }

    bool open(const QString& fileName);
    // Opens bytes unpacked from a compressed file or archive instead of a
    // file; it never changes under the load.
    void openUnpacked(std::shared_ptr<const UnpackedBytes> bytes);
    // Whether the bytes come from openUnpacked(), not from a file.
    bool isUnpacked() const { return unpacked != nullptr; }
    // Why open() failed.
    QString errorString() const { return error; }

    // The size when the file was opened; reading ends there.
    qint64 size() const { return fileSize; }
    // Reading ends at `end` from now on, where that is below size().
    void limitTo(qint64 end) { fileSize = qMin(fileSize, end); }
    // The size the file has now (-1 if it cannot be told): a log still being
    // written grows behind size(), one truncated or replaced shrinks.
    qint64 currentSize() const;
    // A read came back with fewer bytes than size() promised: the file was
    // cut while it was read.
    bool cutShort() const { return shortRead.load(std::memory_order_acquire); }
    // Reads up to `length` bytes at `offset` into data; fewer only at the end
    // of the file. Returns the bytes read, or -1 on a read error. May run on
    // several threads at once.
    qint64 read(qint64 offset, char* data, qint64 length) const;

    // Where the text starts: behind a UTF-8 byte-order mark, else 0.
    int textStart() const { return bomSize; }
    // The encoding the text is read in: chosen, or given by a byte-order
    // mark, or detected (see FileEncoding::detect).
    QTextCodec* codec() const { return textCodec; }
    // Whether setEncoding() chose it.
    bool encodingChosen() const { return chosen != nullptr; }
    // The text is read through a QTextStream in codec() (UTF-16, UTF-32 or
    // an encoding not known to decode line by line).
    bool needsTextStream() const { return otherEncoding; }
    // Null for UTF-8 text; else the encoding other than UTF-8 whose lines are
    // decoded one by one from the file's bytes (FileEncoding::decodesByLine).
    QTextCodec* lineCodec() const { return byLine; }
    // The most bytes a line within LineDecoder::maxLineLength characters can
    // take in this file's encoding.
    int maxLineBytes() const;
    // A device open read-only on this same file, from its start, for a
    // QTextStream; null if that fails.
    std::unique_ptr<QIODevice> openDevice() const;

    // Whether a QTextStream reading this UTF-8 file from its start would drop
    // a byte-order mark opening its piece at `pieceStart` (see
    // LineDecoder::MarkRule). Decodes the file up to there once, as the
    // stream does, and only when asked: a mark at a piece start is rare.
    // Safe on several threads at once.
    bool streamDropsMarkAt(qint64 pieceStart) const;

private:
    void inspectStart();

    QString error;
    qint64 fileSize = 0;
    // The stream's decoding state behind the first markCheckedTo bytes, and
    // the first piece start from which it keeps marks (-1: none so far).
    mutable std::mutex markLock;
    mutable std::unique_ptr<QTextCodec::ConverterState> markState;
    mutable qint64 markCheckedTo = 0;
    mutable qint64 markKeptFrom = -1;
    mutable std::atomic<bool> shortRead{false};
    int bomSize = 0;
    bool otherEncoding = false;
    QTextCodec* chosen = nullptr;
    QTextCodec* locale = QTextCodec::codecForLocale();
    QTextCodec* textCodec = nullptr;
    QTextCodec* byLine = nullptr;
    std::shared_ptr<const UnpackedBytes> unpacked;
#ifdef Q_OS_UNIX
    int fd = -1;
#else
    std::unique_ptr<QFile> file;
    mutable QMutex fileLock;
#endif
};
