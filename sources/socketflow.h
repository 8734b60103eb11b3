#pragma once

#include "logmessage.h"
#include "logprovider.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <mutex>

class JournalWriter;
class QTimer;
class QUdpSocket;

// Receives one library's log lines, one UDP datagram each, on a worker thread of
// its own and hands them to logModel() in batches: at once when a full batch has
// gathered, otherwise at the next tick of a half-second timer in the GUI thread.
// Every worker step (bind, receive, close) is a fresh start of this thread; it
// never runs an event loop.
class SocketFlow : public QThread, public LogProvider
{
    Q_OBJECT

public:
    static constexpr int batchSize = 1000;
    static constexpr int flushInterval = 500;    // ms
    static constexpr int bindTimeout = 2000;     // ms before a bind counts as failed
    static constexpr int wantedReceiveBuffer = 8 * 1024 * 1024;
    // Full batches reach the model at most this often (ms): under a flood
    // each delivery brings several, and the table lays out and paints its
    // rows once per delivery rather than once per batch.
    static constexpr int minHandOverInterval = 100;

    SocketFlow(QObject* parent, bool fromCamera);
    ~SocketFlow() override;

    // Binds address:port and starts receiving. Keeps the caller's events flowing
    // while it waits; a failed bind is reported after a little over bindTimeout.
    bool connectSocket(const QString& address, quint16 port);
    // Stops receiving and releases the socket; returns when the worker has ended.
    void disconnectSocket();
    bool isConnected() const { return connected.load(); }
    // The port the socket is bound to (the system's pick when connectSocket
    // was given 0); 0 while not connected.
    quint16 boundPort() const { return connected.load() ? boundPortValue.load() : 0; }

    // Where every accepted line goes as well, as it was received; null for
    // nowhere. Once this returns, no line goes to an earlier journal.
    void setJournal(JournalWriter* journal);

    // Records received and not yet handed to the model.
    int pendingRecords() const;
    // Socket receive buffer the system granted at the last successful bind, in
    // bytes as the system reports it; 0 before.
    int receiveBufferSize() const { return grantedBuffer.load(); }

protected:
    void timerEvent(QTimerEvent* event) override;
    void run() override;

private:
    enum Command { None = 0, Bind = 1, Close = 2, Receive = 3 };

    void startStep(int step);
    void bindStep();
    void closeStep();
    void receiveStep();
    void enlargeReceiveBuffer();
    // Reads datagrams until none is pending; with stopping, also ends at a stop
    // request. Their records reach the queue together, under one lock.
    void readPending(bool stopping);
    // Parses one datagram into incoming; one that yields no record is dropped.
    void takeDatagram(const char* data, qint64 size);
    // Adds an accepted record's text to journalLines.
    void keepLine(const char* data, int length);
    void enqueueIncoming();
    // GUI thread: gives the model the full batches and, with partial, the rest of
    // the queue, in arrival order.
    void handOver(bool partial);
    void waitForWorker();

    const bool fromCamera;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> connected{false};
    int command = None;
    qint64 port = 0;
    QString address;
    QUdpSocket* socket = nullptr;
    // The standard library's lock, which a race checker sees through, unlike
    // the mutexes of a Qt built without it.
    mutable std::mutex queueLock;
    QVector<LogMessage> queue;

    // Full batches waiting for the GUI thread, oldest first; under queueLock.
    // The worker only ever appends here, so it never waits for the model.
    QVector<QVector<LogMessage>> fullBatches;
    bool handOverPosted = false;  // under queueLock
    // GUI thread only: a hand-over is delivering batches (re-entered from a nested
    // event loop), one asked for meanwhile, and whether any of those was a timer
    // flush, which must also take the partial batch when it runs after all.
    bool handingOver = false;
    bool handOverMissed = false;
    bool partialMissed = false;
    // GUI thread only: when full batches were last given to the model, and
    // the hand-over put off until minHandOverInterval has passed.
    QElapsedTimer lastHandOver;
    QTimer* deferredHandOver = nullptr;
    int flushTimer = 0;
    // Worker only: room for the datagrams of one read, each read whole, and
    // their records on the way to the queue.
    QByteArray buffer;
    QVector<LogMessage> incoming;
    // Worker only: the lines of `incoming` for the journal, each ending in
    // "\r\n", while journalWanted was set when the read began.
    QByteArray journalLines;
    int journalCount = 0;
    bool journalling = false;
    std::atomic<bool> journalWanted{false};
    JournalWriter* journal = nullptr;  // under queueLock
    std::atomic<int> grantedBuffer{0};
    std::atomic<quint16> boundPortValue{0};
    // Ended worker runs: the worker's writes are seen by whoever reads this
    // after the run has ended, in terms a race checker understands too.
    std::atomic<int> endedRuns{0};
};
