/*
 * Counts written bytes on the caller's thread and wakes a worker to sync the targets at each
 * threshold. The mutex guards only the request counter and the stop flag; the failure texts reach
 * finish() through the join. Requests still waiting at the stop are dropped, so the last bytes
 * need the owner's own syncToDisk().
 */
#include "backgroundsync.h"

#include <cerrno>

#if defined(Q_OS_WIN)
#include <io.h>
#elif defined(Q_OS_UNIX)
#include <unistd.h>
#endif

// The worker is declared last, so what loop() uses exists before the thread starts.
BackgroundSync::BackgroundSync(std::vector<std::pair<int, QString>> files)
    : targets(std::move(files)), worker([this] { loop(); })
{
}

BackgroundSync::~BackgroundSync()
{
    stopWorker();
}

bool BackgroundSync::syncToDisk(int fd, QString& reason)
{
    if (fd < 0)
        return true;
#if defined(Q_OS_WIN)
    if (::_commit(fd) != 0 && errno != EBADF) {
        reason = qt_error_string(errno);
        return false;
    }
#elif defined(Q_OS_UNIX)
    // The data and what is needed to read it back; times can wait.
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        reason = qt_error_string(errno);
        return false;
    }
#endif
    return true;
}

void BackgroundSync::written(qint64 bytes)
{
    pendingBytes += bytes;
    if (pendingBytes < syncEvery)
        return;
    pendingBytes = 0;
    {
        std::lock_guard<std::mutex> locker(mutex);
        ++requested;
    }
    changed.notify_one();
}

bool BackgroundSync::finish(QString& fileName, QString& reason)
{
    stopWorker();
    if (failedFile.isEmpty())
        return true;
    fileName = failedFile;
    reason = failure;
    return false;
}

void BackgroundSync::stopWorker()
{
    {
        std::lock_guard<std::mutex> locker(mutex);
        stop = true;
    }
    changed.notify_one();
    // Already joined when the destructor follows finish().
    if (worker.joinable())
        worker.join();
}

void BackgroundSync::loop()
{
    std::unique_lock<std::mutex> locker(mutex);
    int done = 0;
    for (;;) {
        changed.wait(locker, [&] { return stop || requested > done; });
        if (stop)
            return;
        // One round serves all requests so far: with done 1 and requested 3, done becomes 3.
        done = requested;
        // Unlocked, so that written() need not wait for the disk.
        locker.unlock();
        for (const auto& target : targets) {
            QString reason;
            if (failedFile.isEmpty() && !syncToDisk(target.first, reason)) {
                failure = reason;
                failedFile = target.second;
            }
        }
        locker.lock();
    }
}
