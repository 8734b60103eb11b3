#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class QFile;
class QLockFile;

// Keeps every live record on disk as it arrives: the receivers hand over the
// lines they accepted, as received, and a thread of its own appends them to
// the running session's files in a JournalFolder, "<stem>-Camera.txt" and
// "<stem>-Grabber.txt". The lines reach the system within writeInterval of
// their hand-over and the disk within syncInterval. The folder (with the
// archive folder, when given) keeps at most maxBytes: whole old sessions and
// archives go first, then the oldest parts of this session.
//
// A failure (a full disk, a folder that cannot be written or is gone, a file
// deleted under the writer) is told once by `stopped`. Every retryInterval
// the writer tries again in a new file with the lines handed over meanwhile
// (those that a try could not write are dropped), telling `resumed` when
// that works.
class JournalWriter : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 defaultMaxBytes = qint64(2) << 30;
    static constexpr int defaultWriteInterval = 20;   // ms
    static constexpr int defaultSyncInterval = 500;   // ms
    static constexpr int retryInterval = 1000;        // ms
    // Lines held for a writer that is behind, beyond which they are dropped
    // (and the journal counts as failed) rather than filling the memory.
    static constexpr qint64 maxPendingBytes = qint64(256) << 20;

    struct Stats
    {
        qint64 records = 0;      // written to the files
        qint64 bytes = 0;
        qint64 dropped = 0;      // handed over while the journal could not write
        qint64 syncs = 0;        // syncs of the files to the disk that have ended
        qint64 longestDelayMs = 0;  // from a hand-over to the write of its lines
    };

    explicit JournalWriter(const QString& folder, QObject* parent = nullptr);
    // Ends the session cleanly if it runs.
    ~JournalWriter() override;

    QString folder() const { return folderPath; }
    // The folder of the archives at the record limit, which count against
    // the same size (JournalFolder); before start().
    void setArchiveFolder(const QString& path) { archivePath = path; }
    QString archiveFolder() const { return archivePath; }
    void setMaxBytes(qint64 bytes);
    qint64 maxBytes() const { return maxTotal.load(); }
    // Intervals in ms; before start(). Tests make them short.
    void setIntervals(int writeMs, int syncMs);
    // The clock (ms) that times the syncs and retries; before start().
    void setClock(std::function<qint64()> clock);
    // Size of a part of a session's file: the unit in which the running
    // session gives up its oldest records when the folder is full.
    qint64 partBytes() const;

    // Begins a session: creates the folder and the session's lock file and
    // starts the thread. False, with the reason, when the folder cannot be
    // used; the writer then stays stopped.
    bool start(QString& error);
    // Writes what was handed over, syncs and closes the files, and removes
    // the lock file: the session ended cleanly.
    void stop();
    bool isRunning() const { return running.load(); }
    QString sessionStem() const { return stem; }
    // The files the running session has written so far (parts that were
    // deleted to keep the size are left out).
    QStringList sessionFiles() const;
    Stats stats() const;

    // Any thread: appends `lines`, each ending in "\r\n", `count` records of
    // one library, and empties `lines` (keeping its storage). Does nothing
    // while the writer is stopped.
    void submit(bool camera, QByteArray& lines, int count);

signals:
    // From the writer's thread, once per failure: why the journal stopped.
    void stopped(QString reason);
    // From the writer's thread: writing works again, in `file`.
    void resumed(QString file);

private:
    struct Target;

    void loop();
    // Writer thread: one pass over what was handed over.
    void writePending(bool final);
    bool writeLines(int library, const QByteArray& lines, int count, QString& reason);
    bool openTarget(int library, QString& reason);
    void closeTarget(int library);
    // Hands the files' lines written since their last request to the sync
    // thread.
    void requestSync(std::initializer_list<int> libraries);
    void syncLoop();
    void waitForSyncs();
    bool targetsIntact(QString& reason) const;
    void fail(const QString& reason);
    void keepSize();
    void relock();
    qint64 now() const;

    const QString folderPath;
    QString archivePath;
    std::atomic<qint64> maxTotal{defaultMaxBytes};
    int writeInterval = defaultWriteInterval;
    int syncInterval = defaultSyncInterval;
    std::function<qint64()> clock;
    QString stem;
    std::unique_ptr<QLockFile> lock;
    std::atomic<bool> running{false};

    // Handed over and not yet taken by the writer.
    mutable std::mutex pendingLock;
    std::condition_variable wake;
    bool stopRequested = false;      // under pendingLock
    bool accepting = false;          // under pendingLock
    QByteArray pending[2];           // under pendingLock; camera, grabber
    int pendingCount[2] = {0, 0};    // under pendingLock
    qint64 pendingSince = -1;        // under pendingLock: ms of the oldest hand-over
    qint64 droppedRecords = 0;       // under pendingLock

    // The writer thread's own while it runs.
    std::unique_ptr<Target> targets[2];
    QByteArray taken[2];
    bool failing = false;        // cannot write; retries every retryInterval
    bool told = false;           // `stopped` was sent and `resumed` not yet
    bool dirty = false;
    qint64 lastSync = 0;
    qint64 lastCheck = 0;
    qint64 lastRetry = 0;
    qint64 folderBytes = 0;
    int partCounter[2] = {0, 0};
    QStringList closedParts;  // oldest first

    mutable std::mutex statsLock;
    Stats counters;                 // under statsLock
    QStringList writtenFiles;       // under statsLock
    std::thread worker;

    // The sync thread: descriptors (duplicates, closed after the sync) with
    // their file names, a request at a time.
    std::mutex syncLock;
    std::condition_variable syncWake;
    std::condition_variable syncIdle;
    std::deque<std::vector<std::pair<int, QString>>> syncQueue;  // under syncLock
    bool syncBusy = false;     // under syncLock
    bool syncStop = false;     // under syncLock
    QString syncFailure;       // under syncLock: taken by the writer thread
    std::thread syncer;
};
