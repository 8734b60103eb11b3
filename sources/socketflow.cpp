#include "socketflow.h"

#include "journalwriter.h"
#include "logmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>
#include <QTimerEvent>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>
#include <mutex>

#ifdef Q_OS_LINUX
#include <poll.h>
#include <sys/socket.h>
#endif

namespace {

// Longest drain of already pending datagrams when a connection is closed.
constexpr qint64 closeDrainLimitMs = 100;
// A datagram is read whole: an IPv4 one is below 64 KiB.
constexpr int datagramCapacity = 65536;
// Room for the journal's lines of one read of many datagrams.
constexpr int journalReserve = 256 << 10;

#ifdef Q_OS_LINUX
// Datagrams read by one system call. The slots lie a cache line more than
// 64 KiB apart, so that their first lines, the only ones most datagrams
// fill, do not all compete for the same cache sets.
constexpr int receiveSlots = 64;
constexpr int slotStride = datagramCapacity + 64;
#endif

}  // namespace

SocketFlow::SocketFlow(QObject* parent, bool fromCamera) : QThread(parent), fromCamera(fromCamera)
{
    registerLogMessageTypes();
    flushTimer = startTimer(flushInterval, Qt::CoarseTimer);
    deferredHandOver = new QTimer(this);
    deferredHandOver->setSingleShot(true);
    deferredHandOver->setTimerType(Qt::PreciseTimer);
    connect(deferredHandOver, &QTimer::timeout, this, [this] { handOver(false); });
}

SocketFlow::~SocketFlow()
{
    // The flush would reach the model while the owner is being torn down; the
    // records still queued are dropped with the receiver.
    killTimer(flushTimer);
    stopRequested = true;
    wait();
    endedRuns.load(std::memory_order_acquire);
    if (socket) {
        // No event processing here: the window that owns us is half destroyed,
        // and the close step needs nothing from this thread.
        startStep(Close);
        wait();
        endedRuns.load(std::memory_order_acquire);
    }
}

bool SocketFlow::connectSocket(const QString& bindAddress, quint16 bindPort)
{
    stopRequested = true;
    waitForWorker();

    address = bindAddress;
    port = bindPort;
    startStep(Bind);

    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        // A bind takes well under a millisecond: do not sit out the whole pass.
        connect(this, &QThread::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (!isRunning()) {
            endedRuns.load(std::memory_order_acquire);
            if (connected)
                break;
        }
        if (elapsed.elapsed() > bindTimeout)
            return false;
    }

    startStep(Receive);
    return true;
}

void SocketFlow::disconnectSocket()
{
    stopRequested = true;
    waitForWorker();
    startStep(Close);
    waitForWorker();
}

void SocketFlow::startStep(int step)
{
    // Cleared here, not by the worker: a stop asked for right after this start
    // (a disconnection just after a connection) would otherwise be wiped out by
    // the worker starting late, and the wait for it would never end.
    stopRequested = false;
    command = step;
    start();
}

void SocketFlow::waitForWorker()
{
    while (isRunning()) {
        QEventLoop loop;
        connect(this, &QThread::finished, &loop, &QEventLoop::quit);
        // finished may have been sent before the connection was made.
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    endedRuns.load(std::memory_order_acquire);
}

void SocketFlow::setJournal(JournalWriter* writer)
{
    std::lock_guard<std::mutex> locker(queueLock);
    journal = writer;
    journalWanted = writer != nullptr;
}

int SocketFlow::pendingRecords() const
{
    std::lock_guard<std::mutex> locker(queueLock);
    int count = queue.size();
    for (const auto& batch : fullBatches)
        count += batch.size();
    return count;
}

void SocketFlow::run()
{
    switch (command) {
    case Bind:
        bindStep();
        break;
    case Close:
        closeStep();
        break;
    case Receive:
        receiveStep();
        break;
    default:
        break;
    }
    endedRuns.fetch_add(1, std::memory_order_release);
}

void SocketFlow::bindStep()
{
    if (socket) {
        if (socket->isOpen())
            socket->close();
        delete socket;
        socket = nullptr;
    }
    connected = false;
    socket = new QUdpSocket;
    const bool bound = socket->bind(QHostAddress(address), quint16(port));
    if (bound) {
        boundPortValue = socket->localPort();
        enlargeReceiveBuffer();
    }
    connected = bound;
}

void SocketFlow::enlargeReceiveBuffer()
{
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, wantedReceiveBuffer);
    int granted = socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
#ifdef Q_OS_LINUX
    // Linux reports twice the size it was given (the rest is its bookkeeping) and
    // caps a request at net.core.rmem_max; only a process allowed to administer the
    // network may go beyond that. Anyone else keeps what was granted.
    if (granted < 2 * wantedReceiveBuffer) {
        const int size = wantedReceiveBuffer;
        if (::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_RCVBUFFORCE, &size,
                         sizeof size) == 0)
            granted = socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    }
#endif
    grantedBuffer = granted;
}

void SocketFlow::closeStep()
{
    // A socket left by a failed bind is released here too.
    if (!socket)
        return;
    if (connected && socket->state() == QAbstractSocket::BoundState)
        readPending(false);
    socket->disconnectFromHost();
    delete socket;
    socket = nullptr;
    connected = false;
}

void SocketFlow::receiveStep()
{
    if (!connected || !socket)
        return;
    while (!stopRequested) {
        if (socket->state() != QAbstractSocket::BoundState) {
            msleep(10);  // cannot happen to a bound datagram socket; never spin
            continue;
        }
#ifdef Q_OS_LINUX
        pollfd ready = {int(socket->socketDescriptor()), POLLIN, 0};
        if (::poll(&ready, 1, 10) > 0)
            readPending(true);
#else
        if (socket->waitForReadyRead(10))
            readPending(true);
#endif
    }
}

#ifdef Q_OS_LINUX

void SocketFlow::readPending(bool stopping)
{
    // Under a flood the system call per datagram costs more than all the rest
    // of its way to the queue: read them a batch at a time.
    if (buffer.size() < receiveSlots * slotStride)
        buffer.resize(receiveSlots * slotStride);
    char* data = buffer.data();
    mmsghdr headers[receiveSlots];
    iovec vectors[receiveSlots];
    std::memset(headers, 0, sizeof headers);
    for (int i = 0; i < receiveSlots; ++i) {
        vectors[i].iov_base = data + i * slotStride;
        vectors[i].iov_len = datagramCapacity;
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    const int fd = int(socket->socketDescriptor());
    journalling = journalWanted.load(std::memory_order_relaxed);
    // Reserved, so that emptying it after each hand-over keeps its storage.
    if (journalling && journalLines.capacity() < journalReserve)
        journalLines.reserve(journalReserve);
    QElapsedTimer drain;
    drain.start();
    for (;;) {
        if (stopping ? stopRequested.load() : drain.elapsed() > closeDrainLimitMs)
            break;
        const int count = ::recvmmsg(fd, headers, receiveSlots, MSG_DONTWAIT, nullptr);
        if (count <= 0)
            break;  // nothing left (or a read error, which yields no record)
        for (int i = 0; i < count; ++i)
            takeDatagram(data + i * slotStride, qint64(headers[i].msg_len));
        if (count < receiveSlots)
            break;  // the socket had no more just now; the caller waits for the next
    }
    enqueueIncoming();
}

#else

void SocketFlow::readPending(bool stopping)
{
    if (buffer.size() < datagramCapacity)
        buffer.resize(datagramCapacity);
    char* data = buffer.data();
    const qint64 capacity = buffer.size();
    journalling = journalWanted.load(std::memory_order_relaxed);
    // Reserved, so that emptying it after each hand-over keeps its storage.
    if (journalling && journalLines.capacity() < journalReserve)
        journalLines.reserve(journalReserve);
    QElapsedTimer drain;
    drain.start();
    int count = 0;
    for (;;) {
        if (stopping) {
            if (stopRequested)
                break;
        } else if ((++count & 63) == 0 && drain.elapsed() > closeDrainLimitMs) {
            break;
        }
        const qint64 size = socket->readDatagram(data, capacity);
        if (size < 0)
            break;  // nothing left (or a read error, which yields no record)
        takeDatagram(data, size);
        if (incoming.size() >= 64)
            enqueueIncoming();
    }
    enqueueIncoming();
}

#endif

void SocketFlow::takeDatagram(const char* data, qint64 size)
{
    // The text ends at the first NUL byte.
    const void* nul = std::memchr(data, 0, size_t(size));
    const int length = nul ? int(static_cast<const char*>(nul) - data) : int(size);
    if (length == 0)
        return;
    const QString text = QString::fromUtf8(data, length);
    LogMessage msg;
    if (!parseLine(text, &msg))
        return;
    msg.fromCamera = fromCamera;
    incoming.append(std::move(msg));
    if (journalling)
        keepLine(data, length);
}

void SocketFlow::keepLine(const char* data, int length)
{
    // The journal holds one record a line: a line end that came with the
    // text is left out, and one inside it becomes a blank.
    while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r'))
        --length;
    const int at = journalLines.size();
    journalLines.append(data, length);
    if (std::memchr(data, '\n', size_t(length)) || std::memchr(data, '\r', size_t(length))) {
        char* line = journalLines.data() + at;
        std::replace_if(line, line + length, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    }
    journalLines.append("\r\n", 2);
    ++journalCount;
}

void SocketFlow::enqueueIncoming()
{
    if (incoming.isEmpty())
        return;
    bool post = false;
    {
        std::lock_guard<std::mutex> locker(queueLock);
        if (journalCount > 0) {
            // Under queueLock, so that setJournal knows when no line can
            // reach the journal it replaces.
            if (journal)
                journal->submit(fromCamera, journalLines, journalCount);
            journalLines.resize(0);
            journalCount = 0;
        }
        for (LogMessage& msg : incoming) {
            queue.append(std::move(msg));
            if (queue.size() < batchSize)
                continue;
            fullBatches.append(std::move(queue));
            queue = QVector<LogMessage>();
            queue.reserve(batchSize);
            post = post || !handOverPosted;
            handOverPosted = true;
        }
    }
    incoming.clear();
    if (post)
        QMetaObject::invokeMethod(this, [this] { handOver(false); }, Qt::QueuedConnection);
}

void SocketFlow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != flushTimer) {
        QThread::timerEvent(event);
        return;
    }
    handOver(true);
}

void SocketFlow::handOver(bool partial)
{
    // A slot of the model's signals may run a nested event loop; a hand-over from
    // there would put newer records before the older ones still being delivered.
    if (handingOver) {
        handOverMissed = true;
        partialMissed = partialMissed || partial;
        return;
    }
    if (partial) {
        deferredHandOver->stop();
    } else if (lastHandOver.isValid() && lastHandOver.elapsed() < minHandOverInterval) {
        // The batches wait with the worker, which posts no further hand-over meanwhile.
        if (!deferredHandOver->isActive())
            deferredHandOver->start(int(minHandOverInterval - lastHandOver.elapsed()));
        return;
    }
    QVector<QVector<LogMessage>> batches;
    {
        std::lock_guard<std::mutex> locker(queueLock);
        batches.swap(fullBatches);
        handOverPosted = false;
        if (partial && !queue.isEmpty()) {
            // Move the records out so that the queue keeps its storage.
            QVector<LogMessage> rest;
            rest.reserve(queue.size());
            std::move(queue.begin(), queue.end(), std::back_inserter(rest));
            queue.clear();
            batches.append(std::move(rest));
        }
    }
    // The model is called without queueLock: a slow insertion (or one waiting
    // for a search or a save to release the model) must never hold up the
    // worker, or the system drops datagrams.
    LogModel* model = logModel();
    if (batches.isEmpty() || !model)
        return;
    lastHandOver.start();
    handingOver = true;
    for (auto& batch : batches)
        model->addLogMessages(std::move(batch));
    handingOver = false;
    if (handOverMissed) {
        // A flush put off here would otherwise leave the partial batch for the
        // next tick.
        const bool withPartial = partialMissed;
        handOverMissed = false;
        partialMissed = false;
        QMetaObject::invokeMethod(this, [this, withPartial] { handOver(withPartial); },
                                  Qt::QueuedConnection);
    }
}
