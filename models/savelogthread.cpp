#include "savelogthread.h"

#include "backgroundsync.h"
#include "loglibrary.h"
#include "loglinewriter.h"
#include "logmodel.h"
#include "parallelblocks.h"
#include "recordcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QReadLocker>
#include <QTextCodec>
#include <QtConcurrent>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace {

// Asks the system to start writing the bytes just written to the disk, so
// that the sync at the end finds little left and the disk works while the
// next blocks are formatted.
void startWriteback(QFile* file, qint64 length)
{
#ifdef Q_OS_LINUX
    const int fd = file->handle();
    if (fd >= 0)
        ::sync_file_range(fd, file->pos() - length, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(file)
    Q_UNUSED(length)
#endif
}

// A failure as the window shows it: what failed, the file, the system's reason.
QString describeFailure(const QString& what, const QString& fileName, const QString& reason)
{
    QStringList parts;
    if (!what.isEmpty())
        parts << what;
    parts << QDir::toNativeSeparators(fileName) << reason;
    return parts.join(QLatin1Char('\n'));
}

QString libraryFileName(const QString& fileName, const char* suffix)
{
    // Only the file-name part: a folder such as "a.txt.d" must not cut the path.
    const int slash = std::max(fileName.lastIndexOf(QLatin1Char('/')),
                               fileName.lastIndexOf(QLatin1Char('\\')));
    const int extension = fileName.indexOf(QLatin1String(".txt"), slash + 1, Qt::CaseSensitive);
    const QString base = extension >= 0 ? fileName.left(extension) : fileName;
    return base + QLatin1String(suffix);
}

inline void prefetch(const QString& text)
{
#if defined(__GNUC__)
    const char* header = reinterpret_cast<const char*>(const_cast<QString&>(text).data_ptr());
    __builtin_prefetch(header);
    __builtin_prefetch(header + 64);
#else
    Q_UNUSED(text)
#endif
}

// Formatted blocks waiting to be written: at most this many per thread, so
// that a slow disk never lets the text of the whole log pile up in memory.
constexpr int blocksAheadPerThread = 3;

}  // namespace

SaveLogThread::SaveLogThread(Mode mode, const QString& fileName, QObject* parent)
    : QThread(parent), saveMode(mode), chosenName(fileName), model(logModel()),
      codec(QTextCodec::codecForLocale())
{
}

SaveLogThread::~SaveLogThread()
{
    wait();
    // The toolkit's end of the thread is invisible to race checkers; this is not.
    runEnded.load(std::memory_order_acquire);
}

bool SaveLogThread::waitForEnd()
{
    const bool ended = wait();
    runEnded.load(std::memory_order_acquire);
    return ended;
}

QString SaveLogThread::cameraFileName(const QString& fileName)
{
    return libraryFileName(fileName, LogLibrary::of(true).fileSuffix);
}

QString SaveLogThread::grabberFileName(const QString& fileName)
{
    return libraryFileName(fileName, LogLibrary::of(false).fileSuffix);
}

QStringList SaveLogThread::targets() const
{
    if (saveMode == Mode::SelectedRecords)
        return {chosenName};
    return {cameraFileName(chosenName), grabberFileName(chosenName)};
}

QString SaveLogThread::targetKey(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool SaveLogThread::openTargets(QString& errorStr)
{
    const QStringList names = targets();
    const QString failures[2] = {
        saveMode != Mode::SelectedRecords ? tr("操作相机日志失败") : QString(),
        tr("操作采集卡日志失败"),
    };
    bool created[2] = {false, false};
    const auto undo = [&](int count) {
        for (int k = 0; k < count; ++k) {
            if (files[k])
                files[k]->close();
            files[k].reset();
            if (created[k])
                QFile::remove(names.at(k));
        }
    };

    // Every target is checked without emptying it before any is emptied.
    // Appending keeps a file as it is; pipes and devices are not emptied by
    // opening them, and cannot seek to an end.
    for (int k = 0; k < names.size(); ++k) {
        const QFileInfo info(names.at(k));
        created[k] = !info.exists();
        QFile probe(names.at(k));
        const QIODevice::OpenMode keep =
            info.exists() && !info.isFile() ? QIODevice::NotOpen : QIODevice::Append;
        if (!probe.open(QIODevice::WriteOnly | keep)) {
            errorStr = describeFailure(failures[k], names.at(k), probe.errorString());
            created[k] = false;
            undo(k);
            return false;
        }
    }
    for (int k = 0; k < names.size(); ++k) {
        files[k].reset(new QFile(names.at(k)));
        // Emptying a large file frees its cached pages, which takes a while:
        // the worker does it. Until then appending keeps the file as it is.
        emptyFirst[k] = QFileInfo(names.at(k)).isFile();
        // Unbuffered: the blocks are large and go to the system as they are.
        const QIODevice::OpenMode keep = emptyFirst[k] ? QIODevice::Append : QIODevice::NotOpen;
        if (!files[k]->open(QIODevice::WriteOnly | QIODevice::Unbuffered | keep)) {
            errorStr = describeFailure(failures[k], names.at(k), files[k]->errorString());
            undo(names.size());
            return false;
        }
    }
    return true;
}

void SaveLogThread::setRecords(QVector<LogMessage> records)
{
    selected = std::move(records);
}

RecordCopy SaveLogThread::takeSnapshot()
{
    QReadWriteLock* lock = logLock();
    // Room for what the model holds and some batches more, made before the
    // copy: page faults under the lock would hold up every batch meanwhile.
    const auto roomFor = [](int records) {
        return std::min(LogModel::maxRecords, records + records / 16 + 8000);
    };
    int expected = 0;
    {
        QReadLocker locker(lock);
        expected = model->messages().size();
    }
    RecordCopy copy(roomFor(expected));
    // Piece by piece, letting batches in between. What a batch or a clear
    // changed of the rows copied so far is copied again, so the result is
    // the model as it was when the last piece was taken. Batches that keep
    // changing early rows could start it over and over: after enough pieces
    // the rest is copied in one go.
    const int piecesBeforeAll = 2 * LogModel::maxRecords / snapshotPiece;
    for (int pieces = 1;; ++pieces) {
        QReadLocker locker(lock);
        const QVector<LogMessage>& logs = model->messages();
        copy.truncate(std::min(changes.firstChanged, copy.size()));
        changes.firstChanged = std::numeric_limits<int>::max();
        const int n = logs.size();
        if (n > copy.capacity()) {
            locker.unlock();
            copy.grow(roomFor(n));
            continue;
        }
        const int end =
            pieces < piecesBeforeAll ? std::min(n, copy.size() + snapshotPiece) : n;
        copy.append(logs.constData() + copy.size(), end - copy.size());
        if (end == n)
            return copy;
    }
}

void SaveLogThread::reportProgress(int from, int to, int count)
{
    // The values of a pass that reports every step-th record: about a hundred
    // in all, rising from 0 to 99.
    const int step = std::max(1, count / 100);
    for (int i = (from + step - 1) / step * step; i < to; i += step)
        emit model->progressChange(int(qint64(100) * i / count));
}

void SaveLogThread::reportProgressOnce(int from, int to, int count)
{
    to = std::min(to, count);
    from = std::max(from, progressReported);
    if (from >= to)
        return;
    reportProgress(from, to, count);
    progressReported = to;
}

bool SaveLogThread::cutFiles(const qint64* sizes, QString& error)
{
    for (int k = 0; k < 2; ++k) {
        QFile* file = files[k].get();
        if (file && !file->resize(sizes[k])) {
            error = describeFailure(tr("写入文件失败"), file->fileName(), file->errorString());
            return false;
        }
    }
    return true;
}

bool SaveLogThread::writeModel(BackgroundSync& sync, QString& error)
{
    QReadWriteLock* lock = logLock();

    const int workers = std::max(1, QThread::idealThreadCount());
    std::vector<std::unique_ptr<LogLineWriter>> writers;
    for (int w = 0; w < workers; ++w)
        writers.emplace_back(new LogLineWriter(codec));
    struct Block
    {
        QByteArray texts[2];  // camera, grabber
    };
    std::vector<Block> blocks;
    // Where each written block ends: its end row and the files' sizes then.
    struct BlockEnd
    {
        int row;
        qint64 sizes[2];
    };
    std::vector<BlockEnd> ends{{0, {0, 0}}};

    int count = -1;  // rows of the model when the first piece was taken
    // Batches that keep changing early rows could send it back over and
    // over: after enough pieces the rest is taken in one go.
    const int piecesBeforeAll = 2 * LogModel::maxRecords / formatPiece;
    for (int pieces = 1;; ++pieces) {
        QReadLocker locker(lock);
        const QVector<LogMessage>& logs = model->messages();
        const int changed = std::exchange(changes.firstChanged, std::numeric_limits<int>::max());
        if (changed < ends.back().row) {
            locker.unlock();
            while (ends.size() > 1 && ends.back().row > changed)
                ends.pop_back();
            if (!cutFiles(ends.back().sizes, error))
                return false;
            continue;
        }
        const int n = logs.size();
        if (count < 0)
            count = n;
        const int from = ends.back().row;
        const int to = pieces < piecesBeforeAll ? std::min(n, from + formatPiece) : n;
        const int pieceBlocks = (to - from + blockSize - 1) / blockSize;
        if (int(blocks.size()) < pieceBlocks)
            blocks.resize(size_t(pieceBlocks));
        const LogMessage* data = logs.constData();
        // Every core formats while the lock is held, so that it is held briefly.
        ParallelBlocks::run(pieceBlocks, ParallelBlocks::workersFor(to - from),
                            [&](int block, int worker) {
                                Block& target = blocks[size_t(block)];
                                for (QByteArray& text : target.texts) {
                                    // Reserved, so that emptying keeps the storage.
                                    text.reserve(std::max(text.capacity(), 1 << 20));
                                    text.resize(0);
                                }
                                LogLineWriter& writer = *writers[size_t(worker % workers)];
                                const int first = from + block * blockSize;
                                const int end = std::min(to, first + blockSize);
                                for (int i = first; i < end; ++i) {
                                    // Each message is a string of its own somewhere in the heap.
                                    if (i + 8 < end)
                                        prefetch(data[i + 8].message);
                                    const LogMessage& msg = data[i];
                                    writer.append(msg, target.texts[msg.fromCamera ? 0 : 1]);
                                }
                            });
        const bool last = to == n;
        locker.unlock();

        for (int block = 0; block < pieceBlocks; ++block) {
            if (!writeBlock(blocks[size_t(block)].texts, sync, error))
                return false;
            const qint64* before = ends.back().sizes;
            BlockEnd end{std::min(to, from + (block + 1) * blockSize),
                         {before[0] + blocks[size_t(block)].texts[0].size(),
                          before[1] + blocks[size_t(block)].texts[1].size()}};
            ends.push_back(end);
            reportProgressOnce(from + block * blockSize, end.row, count);
        }
        if (last)
            return true;
    }
}

bool SaveLogThread::writeBlock(const QByteArray* texts, BackgroundSync& sync, QString& error)
{
    for (int k = 0; k < 2; ++k) {
        QFile* file = files[k].get();
        if (!file || texts[k].isEmpty())
            continue;
        if (file->write(texts[k]) != texts[k].size()) {
            error = describeFailure(tr("写入文件失败"), file->fileName(), file->errorString());
            return false;
        }
        startWriteback(file, texts[k].size());
        sync.written(texts[k].size());
    }
    return true;
}

bool SaveLogThread::writeRecords(LogMessage* data, int n, BackgroundSync& sync, QString& error)
{
    const int size = blockSize;
    const int blocks = (n + size - 1) / size;
    const int helpers = ParallelBlocks::workersFor(n) - 1;
    const int window = blocksAheadPerThread * (helpers + 1);
    const bool split = saveMode != Mode::SelectedRecords;

    struct Slot
    {
        QByteArray texts[2];  // camera (or the one file), grabber
        bool ready = false;
    };
    std::vector<Slot> pending(static_cast<size_t>(window));
    // The standard primitives, which race checkers see through.
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;     // first block nobody has taken
    int written = 0;  // blocks written, in order
    bool stop = false;

    const auto format = [&](int block, LogLineWriter& writer) {
        Slot& slot = pending[size_t(block % window)];
        for (QByteArray& text : slot.texts) {
            // Reserved, so that emptying keeps the storage for the next block.
            text.reserve(std::max(text.capacity(), 1 << 20));
            text.resize(0);
        }
        const int end = std::min(n, (block + 1) * size);
        for (int i = block * size; i < end; ++i) {
            // Each message is a string of its own somewhere in the heap.
            if (i + 8 < end)
                prefetch(data[i + 8].message);
            LogMessage& msg = data[i];
            writer.append(msg, slot.texts[split && !msg.fromCamera ? 1 : 0]);
            // The strings are let go while they are in cache, so the copy is
            // freed as the save goes and not in one long pass at its end.
            msg.sourceFile = QString();
            msg.message = QString();
        }
    };
    // Takes the next block unless it would run too far ahead of the writing.
    const auto claim = [&]() -> int {
        if (stop || next >= blocks || next >= written + window)
            return -1;
        return next++;
    };
    // Formats a claimed block outside the lock and marks it ready to write.
    const auto formatClaimed = [&](int block, LogLineWriter& writer,
                                   std::unique_lock<std::mutex>& locker) {
        locker.unlock();
        format(block, writer);
        locker.lock();
        pending[size_t(block % window)].ready = true;
    };
    const auto helper = [&] {
        LogLineWriter writer(codec);
        std::unique_lock<std::mutex> locker(mutex);
        while (!stop && next < blocks) {
            const int block = claim();
            if (block < 0) {
                changed.wait(locker);
                continue;
            }
            formatClaimed(block, writer, locker);
            changed.notify_all();
        }
    };
    std::atomic<int> helpersEnded{0};
    QVector<QFuture<void>> running;
    for (int h = 0; h < helpers; ++h) {
        running.append(QtConcurrent::run([&helper, &helpersEnded] {
            helper();
            helpersEnded.fetch_add(1, std::memory_order_release);
        }));
    }

    // This thread writes the blocks in order and formats one itself whenever
    // the next to write is not ready.
    LogLineWriter writer(codec);
    bool ok = true;
    std::unique_lock<std::mutex> locker(mutex);
    while (written < blocks) {
        Slot& slot = pending[size_t(written % window)];
        if (slot.ready) {
            locker.unlock();
            ok = writeBlock(slot.texts, sync, error);
            if (ok)
                reportProgress(written * size, std::min(n, (written + 1) * size), n);
            locker.lock();
            slot.ready = false;
            ++written;
            if (!ok)
                break;
            changed.notify_all();
            continue;
        }
        const int block = claim();
        if (block < 0) {
            changed.wait(locker);
            continue;
        }
        formatClaimed(block, writer, locker);
    }
    stop = true;
    changed.notify_all();
    locker.unlock();
    for (QFuture<void>& future : running)
        future.waitForFinished();
    // The futures' ends are invisible to race checkers; this count is not.
    helpersEnded.load(std::memory_order_acquire);
    return ok;
}

void SaveLogThread::run()
{
    // Files that can be cut back are written straight from the model; a pipe
    // or a device gets a copy of the records, written once it is complete.
    bool straight = saveMode == Mode::AllRecords;
    for (int k = 0; k < 2; ++k)
        straight = straight && (!files[k] || emptyFirst[k]);
    RecordCopy snapshot;
    QVector<LogMessage> given;
    LogMessage* data = nullptr;
    int n = 0;
    if (saveMode != Mode::AllRecords) {
        given = std::exchange(selected, {});
        data = given.data();
        n = given.size();
    } else if (!straight) {
        snapshot = takeSnapshot();
        data = snapshot.data();
        n = snapshot.size();
    }
    emit model->progressStart();
    QString error;
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
        if (files[k] && emptyFirst[k] && !files[k]->resize(0)) {
            ok = false;
            error = describeFailure(tr("写入文件失败"), files[k]->fileName(),
                                    files[k]->errorString());
        }
    }
    if (ok) {
        std::vector<std::pair<int, QString>> syncTargets;
        for (const std::unique_ptr<QFile>& file : files) {
            if (file)
                syncTargets.emplace_back(file->handle(), file->fileName());
        }
        BackgroundSync sync(std::move(syncTargets));
        ok = straight ? writeModel(sync, error) : writeRecords(data, n, sync, error);
        QString failedFile;
        QString reason;
        if (!sync.finish(failedFile, reason) && ok) {
            ok = false;
            error = describeFailure(tr("写入文件失败"), failedFile, reason);
        }
    }
    for (std::unique_ptr<QFile>& file : files) {
        if (!file)
            continue;
        QString reason;
        if (ok && !BackgroundSync::syncToDisk(file->handle(), reason)) {
            ok = false;
            error = describeFailure(tr("写入文件失败"), file->fileName(), reason);
        }
        // Closing reports what the system could not write in the end.
        file->close();
        if (ok && file->error() != QFileDevice::NoError) {
            ok = false;
            error = describeFailure(tr("写入文件失败"), file->fileName(), file->errorString());
        }
    }
    targetsClosed.store(true, std::memory_order_release);
    snapshot = RecordCopy();
    given = QVector<LogMessage>();
    emit model->progressFinish();
    emit saveFinished(ok, error);
    runEnded.store(true, std::memory_order_release);
}
