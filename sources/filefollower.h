#pragma once

#include "followedfile.h"

#include <QObject>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <deque>
#include <mutex>

class LogModel;
class QThread;

// Follows log files after their load: a thread of its own reads the lines
// appended to them and hands their records to the model as live records
// come (time-ordered by the model, its record limit's rule, one batch per
// round). The thread wakes on the file system's notices, a few milliseconds
// after the first of a burst, and costs nothing while the files are still;
// a file on a network share, where notices do not come, and a path missing
// for the moment are looked at every pollMs instead. Created and used on the
// GUI thread.
class FileFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollMs = 500;
    // How long a round waits after a notice, so that a writer's burst of
    // lines comes in as one batch rather than one per write.
    static constexpr int gatherMs = 20;
    // Batches handed over that the GUI thread has not added yet; a follower
    // this far ahead waits.
    static constexpr int mostQueued = 32;
    static constexpr int batchSize = 1000;

    explicit FileFollower(LogModel* model, QObject* parent = nullptr);
    // Stops following and waits for the thread.
    ~FileFollower() override;

    // Follows `files` from where their load ended, after reading at once what
    // came meanwhile; whatever was followed before is no longer.
    void follow(const QVector<FollowedFile::Start>& files);
    // No file is followed from now on; batches still on their way are dropped.
    void stop();
    // While paused nothing is read; resumed, what was appended meanwhile is
    // read at once.
    void setPaused(bool paused);
    bool isPaused() const { return paused; }
    // The files being followed (the names given to follow()).
    QStringList followedFiles() const { return followed; }

    // Before follow(): read on the poll for every file, as on a network share.
    void setPollOnly(bool on) { pollOnly = on; }
    // The follower's thread is looking at the files on the poll now.
    bool isPolling() const { return polling.load(); }

    // Whether the file system's notices can be missing for `path` (a network
    // share): such a file is followed on the poll.
    static bool needsPolling(const QString& path);

signals:
    // The file was cut, or its path now names another file; it is read from its start.
    void truncated(const QString& name);
    void replaced(const QString& name);
    // The path has gone; the file is no longer followed.
    void vanished(const QString& name);
    // A batch of followed records is in the model.
    void recordsAdded(int count);
    // From the follower's thread: batches or notes wait in the hand-over
    // queue (connected to takeHandedOver, queued, once).
    void handedOver();

private:
    class Worker;
    friend class Worker;

    // A batch of records, or a note on a file (change not None), from the
    // follower's round `round`.
    struct Handed
    {
        quint64 round = 0;
        int change = 0;
        QString name;
        QVector<LogMessage> records;
        QStringList boards;
        quint64 namesSince = 0;
    };
    // The follower's thread queues under handedLock and signals handedOver;
    // the GUI thread takes the queue whole. A queue the checkers see, rather
    // than a functor per batch handed through the toolkit's event queue.
    void handOver(Handed&& item);
    void takeHandedOver();
    // On the GUI thread; dropped when a later follow() or stop() came first.
    void deliver(quint64 round, QVector<LogMessage>&& records, QStringList&& boards,
                 quint64 namesSince);
    void tell(quint64 round, int change, const QString& name);

    LogModel* const model;
    QThread* thread = nullptr;
    Worker* worker = nullptr;
    QStringList followed;
    // Counts follow() and stop(): what a follower sent before either is dropped.
    quint64 generation = 0;
    bool pollOnly = false;
    bool paused = false;
    std::atomic<int> queued{0};
    std::mutex handedLock;
    std::deque<Handed> handed;
    std::atomic<bool> polling{false};
};
