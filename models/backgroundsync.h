#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Syncs files to the disk on a thread of its own every few dozen megabytes
// written, while the writer goes on producing the rest. A disk that caches
// writes (a virtual machine's disk, a drive's own cache) does the work of a
// sync only when asked: asked once at the end, it starts only when the writer
// is done, and that last sync then takes about as long as the writing did.
class BackgroundSync
{
public:
    // The files' descriptors with their names for messages; -1 for none.
    explicit BackgroundSync(std::vector<std::pair<int, QString>> files);
    ~BackgroundSync();

    // From the writing thread: `bytes` more went to the files.
    void written(qint64 bytes);
    // Stops the thread. False, with the file and the system's reason, when a
    // sync on the way failed.
    bool finish(QString& fileName, QString& reason);

    // Waits until what was written to fd is on the disk. True for special
    // files (a pipe, a device), which have no disk to sync to.
    static bool syncToDisk(int fd, QString& reason);

    static constexpr qint64 syncEvery = qint64(32) << 20;

private:
    void loop();
    void stopWorker();

    const std::vector<std::pair<int, QString>> targets;
    qint64 pendingBytes = 0;  // the writing thread's own
    std::mutex mutex;
    std::condition_variable changed;
    int requested = 0;
    bool stop = false;
    // The worker's own until it is joined.
    QString failedFile;
    QString failure;
    std::thread worker;
};
