#include "filefollower.h"

#include "batchfeed.h"
#include "filepass.h"
#include "logmodel.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Lives on the follower's thread: the files, the watcher, the timers and
// the rounds that read them.
class FileFollower::Worker : public QObject
{
public:
    Worker(FileFollower* owner, quint64 round, const QVector<FollowedFile::Start>& starts,
           bool pollOnly)
        : owner(owner), round(round), pollOnly(pollOnly),
          feed(
              0, batchSize,
              [this](QVector<LogMessage>&& batch, QStringList&& boards, quint64 since) {
                  handOver(std::move(batch), std::move(boards), since);
              },
              [](int) {})
    {
        for (const FollowedFile::Start& start : starts)
            files.push_back(std::make_unique<FollowedFile>(start));
    }

    // On the follower's thread, once.
    void begin()
    {
        FilePass::yieldToGuiThread();
        watcher = new QFileSystemWatcher(this);
        connect(watcher, &QFileSystemWatcher::fileChanged, this, [this] { readSoon(); });
        gather = new QTimer(this);
        gather->setSingleShot(true);
        gather->setInterval(gatherMs);
        connect(gather, &QTimer::timeout, this, [this] { readRound(); });
        poll = new QTimer(this);
        poll->setInterval(pollMs);
        connect(poll, &QTimer::timeout, this, [this] { readRound(); });
        readRound();
    }

    void setPaused(bool on)
    {
        paused = on;
        if (paused) {
            if (!watcher->files().isEmpty())
                watcher->removePaths(watcher->files());
            gather->stop();
            poll->stop();
            owner->polling.store(false);
        } else {
            readRound();
        }
    }

private:
    void readSoon()
    {
        if (!paused && !gather->isActive())
            gather->start();
    }

    void readRound()
    {
        if (paused)
            return;
        readFiles();
        // Lines written after that read but before a new watch began would
        // wait for the next change of the file: read once more behind it.
        if (watchFiles()) {
            readFiles();
            watchFiles();
        }
    }

    void readFiles()
    {
        for (auto file = files.begin(); file != files.end();) {
            const FollowedFile::Change change = (*file)->readAppended(feed);
            // A batch of one file each: the model appends a batch later than
            // its rows as it comes, and merges one that is not by time.
            feed.finish();
            if (change != FollowedFile::Change::None) {
                tell(change, (*file)->name());
                // The watch may still be on the file that the path named before.
                watcher->removePath((*file)->name());
            }
            if (change == FollowedFile::Change::Vanished) {
                file = files.erase(file);
            } else {
                ++file;
            }
        }
    }

    // Watches every path that is there (a rotation or a removal ends the
    // watch of a path); polls where that cannot tell of changes. Returns
    // whether a watch began.
    bool watchFiles()
    {
        bool began = false;
        bool needPoll = pollOnly && !files.empty();
        const QStringList watched = watcher->files();
        for (const auto& file : files) {
            if (pollOnly || file->isMissing() || needsPolling(file->name())) {
                needPoll = true;
                continue;
            }
            if (watched.contains(file->name()))
                continue;
            if (watcher->addPath(file->name()))
                began = true;
            else
                needPoll = true;
        }
        if (needPoll && !poll->isActive())
            poll->start();
        else if (!needPoll && poll->isActive())
            poll->stop();
        owner->polling.store(needPoll);
        return began;
    }

    void tell(FollowedFile::Change change, const QString& name)
    {
        Handed note;
        note.round = round;
        note.change = int(change);
        note.name = name;
        owner->handOver(std::move(note));
    }

    void handOver(QVector<LogMessage>&& batch, QStringList&& boards, quint64 since)
    {
        // The GUI thread is behind: wait for it rather than fill the memory.
        while (owner->queued.load() >= mostQueued && !thread()->isInterruptionRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (thread()->isInterruptionRequested())
            return;
        owner->queued.fetch_add(1);
        Handed records;
        records.round = round;
        records.records = std::move(batch);
        records.boards = std::move(boards);
        records.namesSince = since;
        owner->handOver(std::move(records));
    }

    FileFollower* const owner;
    const quint64 round;
    const bool pollOnly;
    bool paused = false;
    std::vector<std::unique_ptr<FollowedFile>> files;
    BatchFeed feed;
    QFileSystemWatcher* watcher = nullptr;
    QTimer* gather = nullptr;
    QTimer* poll = nullptr;
};

FileFollower::FileFollower(LogModel* model, QObject* parent) : QObject(parent), model(model)
{
    connect(this, &FileFollower::handedOver, this, &FileFollower::takeHandedOver,
            Qt::QueuedConnection);
}

void FileFollower::handOver(Handed&& item)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> locker(handedLock);
        first = handed.empty();
        handed.push_back(std::move(item));
    }
    // One wake-up takes everything queued until it runs.
    if (first)
        emit handedOver();
}

void FileFollower::takeHandedOver()
{
    std::deque<Handed> items;
    {
        std::lock_guard<std::mutex> locker(handedLock);
        items.swap(handed);
    }
    for (Handed& item : items) {
        if (item.change != int(FollowedFile::Change::None))
            tell(item.round, item.change, item.name);
        else
            deliver(item.round, std::move(item.records), std::move(item.boards), item.namesSince);
    }
}

FileFollower::~FileFollower()
{
    stop();
}

bool FileFollower::needsPolling(const QString& path)
{
#if defined(Q_OS_LINUX)
    struct statfs fs
    {
    };
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE (sshfs and the like)
    case 0x01021997UL: // 9P
    case 0x00C36400UL: // Ceph
    case 0x5346414FUL: // AFS
        return true;
    default:
        return false;
    }
#elif defined(Q_OS_WIN)
    const QString native = QFileInfo(path).absoluteFilePath();
    if (native.startsWith(QLatin1String("//")) || native.startsWith(QLatin1String("\\\\")))
        return true;
    const QString root = native.left(3);
    return GetDriveTypeW(reinterpret_cast<const wchar_t*>(root.utf16())) == DRIVE_REMOTE;
#else
    Q_UNUSED(path);
    return true;
#endif
}

void FileFollower::follow(const QVector<FollowedFile::Start>& files)
{
    stop();
    if (files.isEmpty())
        return;
    for (const FollowedFile::Start& start : files)
        followed.append(start.name);
    thread = new QThread(this);
    thread->setObjectName(QStringLiteral("FileFollower"));
    worker = new Worker(this, generation, files, pollOnly);
    worker->moveToThread(thread);
    Worker* const started = worker;
    const bool pausedNow = paused;
    QMetaObject::invokeMethod(
        worker,
        [started, pausedNow] {
            started->begin();
            if (pausedNow)
                started->setPaused(true);
        },
        Qt::QueuedConnection);
    thread->start();
}

void FileFollower::stop()
{
    ++generation;
    followed.clear();
    if (!thread)
        return;
    thread->requestInterruption();
    // Its timers and watcher go on their own thread, when it ends.
    worker->deleteLater();
    thread->quit();
    thread->wait();
    delete thread;
    thread = nullptr;
    worker = nullptr;
    polling.store(false);
}

void FileFollower::setPaused(bool on)
{
    paused = on;
    if (!worker)
        return;
    Worker* const target = worker;
    QMetaObject::invokeMethod(
        worker, [target, on] { target->setPaused(on); }, Qt::QueuedConnection);
}

void FileFollower::deliver(quint64 round, QVector<LogMessage>&& records, QStringList&& boards,
                           quint64 namesSince)
{
    queued.fetch_sub(1);
    if (round != generation || records.isEmpty())
        return;
    const int count = records.size();
    model->addLogMessagesWithBoards(std::move(records), boards, namesSince);
    // They stand in the file: nothing to ask before they go.
    model->markKept();
    emit recordsAdded(count);
}

void FileFollower::tell(quint64 round, int change, const QString& name)
{
    if (round != generation)
        return;
    switch (FollowedFile::Change(change)) {
    case FollowedFile::Change::Truncated:
        emit truncated(name);
        break;
    case FollowedFile::Change::Replaced:
        emit replaced(name);
        break;
    case FollowedFile::Change::Vanished:
        followed.removeAll(name);
        emit vanished(name);
        break;
    case FollowedFile::Change::None:
        break;
    }
}
