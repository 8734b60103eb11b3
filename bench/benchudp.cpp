#include "benchcontext.h"
#include "journalwriter.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "socketflow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int timeTextLength = 24;  // yy/MM/dd hh:mm:ss.uuuuuu

// A generated line cut around its time text, which the sender fills in, so
// that every datagram is later than the one before across both libraries.
struct LineTemplate
{
    QByteArray head;  // up to and including "|{"
    QByteArray tail;  // from the "}" behind the time text
};

std::vector<LineTemplate> makeTemplates(bool camera, int count)
{
    LogGenerator generator(camera ? 4711 : 4712, camera);
    std::vector<LineTemplate> templates;
    while (int(templates.size()) < count) {
        const QByteArray line = generator.nextLine().toUtf8();
        const int open = line.indexOf("|{");
        if (open < 0 || line.size() <= open + 2 + timeTextLength ||
            line.at(open + 2 + timeTextLength) != '}')
            continue;
        templates.push_back({line.left(open + 2), line.mid(open + 2 + timeTextLength)});
    }
    return templates;
}

inline char* twoDigits(char* out, int value)
{
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
    return out + 2;
}

// 23/11/28 09:00:00.000000 plus micros (below one day).
void writeTimeText(char* out, quint64 micros)
{
    const quint64 seconds = 9 * 3600 + micros / 1000000;
    const int fraction = int(micros % 1000000);
    std::memcpy(out, "23/11/28 ", 9);
    char* p = out + 9;
    p = twoDigits(p, int(seconds / 3600 % 24));
    *p++ = ':';
    p = twoDigits(p, int(seconds / 60 % 60));
    *p++ = ':';
    p = twoDigits(p, int(seconds % 60));
    *p++ = '.';
    for (int i = 5, f = fraction; i >= 0; --i, f /= 10)
        p[i] = char('0' + f % 10);
}

struct SendResult
{
    qint64 sent = 0;
    qint64 failed = 0;  // send calls the system refused (not counted as sent)
    double seconds = 0;
    double cpuSeconds = 0;   // the sender thread's, with the system's receive path on loopback
    bool segmented = false;  // sent with segmentation offload
};

// Datagram number `number` goes to library number & 1 and carries its number
// as time text, so both libraries' datagrams together count up through time.
class DatagramMaker
{
public:
    static constexpr int maxLength = 1000;

    // cameraAhead: microseconds the camera library's clock is ahead of the other's.
    DatagramMaker(const std::vector<LineTemplate>* templates, quint64 cameraAhead)
        : templates(templates), cameraAhead(cameraAhead)
    {
    }

    int length(qint64 number) const
    {
        const LineTemplate& line = lineOf(number);
        return std::min(line.head.size() + timeTextLength + line.tail.size(), maxLength);
    }
    // Writes datagram `number` to out (room for length(number) bytes); returns its length.
    int write(qint64 number, char* out) const
    {
        const LineTemplate& line = lineOf(number);
        const int headSize = line.head.size();
        const int tailSize = std::min(line.tail.size(), maxLength - headSize - timeTextLength);
        std::memcpy(out, line.head.constData(), size_t(headSize));
        writeTimeText(out + headSize, quint64(number) + ((number & 1) == 0 ? cameraAhead : 0));
        std::memcpy(out + headSize + timeTextLength, line.tail.constData(), size_t(tailSize));
        return headSize + timeTextLength + tailSize;
    }

private:
    const LineTemplate& lineOf(qint64 number) const
    {
        const std::vector<LineTemplate>& lines = templates[number & 1];
        return lines[size_t((number / 2) % qint64(lines.size()))];
    }
    const std::vector<LineTemplate>* templates;
    quint64 cameraAhead;
};

// The sending side of one paced run: puts datagrams first..first+count-1 on
// the wire. Returns how many of them, from the first on, are done with, or -1
// when the system refused them all; unsent counts those among the done ones
// that did not go after all.
class DatagramSender
{
public:
    virtual ~DatagramSender() = default;
    virtual int send(qint64 first, int count) = 0;
    virtual int maxPerCall() const = 0;
    qint64 unsent = 0;
};

// Up to a batch of datagrams per system call, as a busy library's sender
// would manage; each goes out as a datagram of its own.
class BatchedSender : public DatagramSender
{
public:
    BatchedSender(int fd, const sockaddr_in* addresses, const DatagramMaker& maker)
        : fd(fd), addresses(addresses), maker(maker), buffer(size_t(batch) * DatagramMaker::maxLength)
    {
    }
    int maxPerCall() const override { return batch; }
    int send(qint64 first, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const qint64 number = first + i;
            char* datagram = buffer.data() + size_t(i) * DatagramMaker::maxLength;
            vectors[i].iov_base = datagram;
            vectors[i].iov_len = size_t(maker.write(number, datagram));
            std::memset(&messages[i], 0, sizeof messages[i]);
            messages[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&addresses[number & 1]);
            messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::sendmmsg(fd, messages, unsigned(count), 0);
        return n > 0 ? n : -1;
    }

private:
    static constexpr int batch = 32;
    const int fd;
    const sockaddr_in* addresses;
    const DatagramMaker& maker;
    std::vector<char> buffer;
    mmsghdr messages[batch];
    iovec vectors[batch];
};

// Each library's share of a call leaves in runs of equal-size segments, one
// send each, which the system cuts into separate datagrams before the
// receiving socket sees them: the receiver reads exactly what separate sends
// would have given it, and the sender's core, which on loopback also runs the
// system's receive path, pays the sending path once per run instead of once
// per datagram. Segments are padded to the longest in their run with NUL
// bytes, which end a datagram's text; the few long lines go alone, so that
// they do not double the bytes of a whole run.
class SegmentedSender : public DatagramSender
{
public:
    SegmentedSender(int fd, const sockaddr_in* addresses, const DatagramMaker& maker)
        : fd(fd), addresses(addresses), maker(maker),
          buffer(size_t(maxPerCallCount) * DatagramMaker::maxLength)
    {
    }
    // False where the system offers no segmentation for this socket.
    bool available() const
    {
        int size = 0;
        socklen_t length = sizeof size;
        return ::getsockopt(fd, SOL_UDP, UDP_SEGMENT, &size, &length) == 0;
    }
    int maxPerCall() const override { return maxPerCallCount; }
    int send(qint64 first, int count) override
    {
        used = 0;
        char* out = buffer.data();
        for (int library = 0; library < 2; ++library) {
            // This library's datagrams among first..first+count-1 go every
            // second number.
            const qint64 end = first + count;
            qint64 runStart = first + ((first & 1) == library ? 0 : 1);
            while (runStart < end) {
                int size = maker.length(runStart);
                int segments = 1;
                if (size <= longLine) {
                    for (qint64 n = runStart + 2 * segments; n < end && segments < maxSegments;
                         n += 2, ++segments) {
                        const int length = maker.length(n);
                        if (length > longLine)
                            break;
                        size = std::max(size, length);
                    }
                }
                for (int i = 0; i < segments; ++i) {
                    char* segment = out + size_t(i) * size_t(size);
                    const int length = maker.write(runStart + 2 * qint64(i), segment);
                    std::memset(segment + length, 0, size_t(size - length));
                }
                addMessage(library, out, segments, size);
                out += size_t(segments) * size_t(size);
                runStart += 2 * qint64(segments);
            }
        }
        int done = 0;
        while (done < used) {
            const int n = ::sendmmsg(fd, headers + done, unsigned(used - done), 0);
            if (n <= 0)
                break;
            done += n;
        }
        if (done == 0)
            return -1;
        // A message refused after others went: its datagrams count as not sent,
        // never as sent twice.
        for (int i = done; i < used; ++i)
            unsent += segmentsOf[i];
        return count;
    }

private:
    // Up to 64 segments per send (the limit older systems set), at most 1000
    // bytes each: always below the 64 KiB of a datagram.
    static constexpr int maxSegments = 64;
    static constexpr int maxPerCallCount = 4 * maxSegments;
    // Lines longer than this (a few in a hundred) are sent alone.
    static constexpr int longLine = 160;

    void addMessage(int library, char* data, int segments, int size)
    {
        Message& message = messages[used];
        message.vector.iov_base = data;
        message.vector.iov_len = size_t(segments) * size_t(size);
        std::memset(&message.control, 0, sizeof message.control);
        std::memset(&headers[used], 0, sizeof headers[used]);
        msghdr& header = headers[used].msg_hdr;
        header.msg_name = const_cast<sockaddr_in*>(&addresses[library]);
        header.msg_namelen = sizeof(sockaddr_in);
        header.msg_iov = &message.vector;
        header.msg_iovlen = 1;
        header.msg_control = message.control.bytes;
        header.msg_controllen = sizeof message.control.bytes;
        cmsghdr* control = CMSG_FIRSTHDR(&header);
        control->cmsg_level = SOL_UDP;
        control->cmsg_type = UDP_SEGMENT;
        control->cmsg_len = CMSG_LEN(sizeof(quint16));
        const quint16 segmentSize = quint16(size);
        std::memcpy(CMSG_DATA(control), &segmentSize, sizeof segmentSize);
        segmentsOf[used] = segments;
        ++used;
    }

    struct Message
    {
        iovec vector;
        union {
            char bytes[CMSG_SPACE(sizeof(quint16))];
            cmsghdr align;
        } control;
    };
    const int fd;
    const sockaddr_in* addresses;
    const DatagramMaker& maker;
    std::vector<char> buffer;
    // One message per datagram at worst, when every line is long.
    int used = 0;
    Message messages[maxPerCallCount];
    mmsghdr headers[maxPerCallCount];
    int segmentsOf[maxPerCallCount] = {};
};

enum class SendMode { Segmented, Batched };

// Sends rate datagrams per second in total, alternately to both ports, for the
// given time; paced against the clock (it sleeps whenever it is ahead) and ends
// by itself. Runs pinned to the last processor when there is more than one.
// Falls back to batched separate sends where segmentation is refused.
void sendPaced(const std::vector<LineTemplate>* templates, const quint16* ports, int rate,
               double seconds, SendMode mode, SendResult* result, std::atomic<bool>* done,
               quint64 cameraAhead)
{
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    if (cpus > 1) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(int(cpus - 1), &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addresses[2];
    for (int i = 0; i < 2; ++i) {
        std::memset(&addresses[i], 0, sizeof addresses[i]);
        addresses[i].sin_family = AF_INET;
        addresses[i].sin_port = htons(ports[i]);
        addresses[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    const DatagramMaker maker(templates, cameraAhead);
    BatchedSender batched(fd, addresses, maker);
    SegmentedSender segmented(fd, addresses, maker);
    DatagramSender* sender = &batched;
    if (mode == SendMode::Segmented && segmented.available())
        sender = &segmented;
    const qint64 total = qint64(double(rate) * seconds);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    qint64 next = 0;  // number of the next datagram
    while (next < total) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const qint64 due = std::min(total, qint64(elapsed * rate) + 1);
        if (next >= due) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        const int count = int(std::min<qint64>(sender->maxPerCall(), due - next));
        const int n = sender->send(next, count);
        if (n < 0 && sender == &segmented && next == 0) {
            sender = &batched;  // refused at the first send: no offload here after all
            continue;
        }
        if (n < 0) {
            ++result->failed;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        next += n;
    }
    const qint64 sent = next - segmented.unsent - batched.unsent;
    result->seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result->sent = sent;
    result->segmented = sender == &segmented;
    rusage usage;
    if (::getrusage(RUSAGE_THREAD, &usage) == 0)
        result->cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    ::close(fd);
    done->store(true);
}

// Records that reached the model since reset(), across the clears that its
// size limit makes (each shows as the type counters dropping back).
class IntakeCounter
{
public:
    IntakeCounter()
    {
        QObject::connect(logModel(), &LogModel::logCountChange, &context, [this] { update(); });
    }
    void reset()
    {
        accumulated = 0;
        last = 0;
    }
    qint64 total() const { return accumulated + last; }

private:
    void update()
    {
        qint64 info = 0, warning = 0, error = 0;
        logModel()->typeCounts(info, warning, error);
        const qint64 now = info + warning + error;
        if (now < last)
            accumulated += last;
        last = now;
    }
    QObject context;
    qint64 accumulated = 0;
    qint64 last = 0;
};

// Datagrams the kernel dropped for full receive buffers, system-wide.
qint64 kernelReceiveBufferErrors()
{
    QFile snmp(QStringLiteral("/proc/net/snmp"));
    if (!snmp.open(QIODevice::ReadOnly))
        return -1;
    QList<QByteArray> names;
    for (QByteArray line = snmp.readLine(); !line.isEmpty(); line = snmp.readLine()) {
        if (!line.startsWith("Udp:"))
            continue;
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        const int at = names.indexOf("RcvbufErrors");
        return at > 0 && at < fields.size() ? fields.at(at).toLongLong() : -1;
    }
    return -1;
}

// CPU time in seconds spent so far by this process's threads: the receivers
// (named after their class) and the GUI thread.
struct CpuTimes
{
    double receivers = 0;
    double gui = 0;
};

CpuTimes cpuTimes()
{
    CpuTimes times;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(getpid());
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QByteArray name = text.mid(open + 1, close - open - 1);
        // Fields after the name: state is field 3, utime 14 and stime 15.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        const double seconds = (fields.at(11).toDouble() + fields.at(12).toDouble()) / tick;
        if (name == "SocketFlow")
            times.receivers += seconds;
        else if (task == self)
            times.gui += seconds;
    }
    return times;
}

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

struct RateStep
{
    int rate;
    qint64 sent;
    qint64 received;
    qint64 backlog;  // datagrams sent and not yet in the model when the sender ended
    double achieved;
    bool segmented;
    double senderCpu;  // seconds
    CpuTimes cpu;      // the viewer's, spent during the run
};

// One run at the given rate; the GUI thread keeps its event loop going meanwhile.
// The longest time the GUI thread went without serving a 5 ms timer.
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this] {
            longest = std::max(longest, msSince(since));
            since.start();
        });
        since.start();
        timer.start();
    }
    double longest = 0;  // ms

private:
    QTimer timer;
    QElapsedTimer since;
};

RateStep runAtRate(const std::vector<LineTemplate>* templates, const quint16* ports, int rate,
                   double seconds, IntakeCounter& counter, SocketFlow* const* flows,
                   quint64 cameraAhead = 0, double* longestStall = nullptr)
{
    logModel()->clear();
    logModel()->waitForRetiredRecords();
    counter.reset();
    SendResult result;
    std::atomic<bool> done{false};
    const CpuTimes before = cpuTimes();
    std::unique_ptr<StallWatch> stalls(longestStall ? new StallWatch : nullptr);
    std::thread sender(sendPaced, templates, ports, rate, seconds, SendMode::Segmented, &result,
                       &done, cameraAhead);
    while (!done.load())
        runEventsFor(50);
    sender.join();
    // A viewer that keeps up has only the records of the last hand-over
    // interval and of the partial batches outstanding here; one that falls
    // behind lives off its socket buffers, which a longer run overflows.
    const qint64 backlog = result.sent - counter.total();

    // Let the last records through the timer flush; stop once nothing moves.
    QElapsedTimer quiet;
    quiet.start();
    qint64 seen = counter.total();
    while (counter.total() < result.sent && quiet.elapsed() < 1500) {
        runEventsFor(50);
        if (counter.total() != seen || flows[0]->pendingRecords() + flows[1]->pendingRecords() > 0) {
            seen = counter.total();
            quiet.restart();
        }
    }
    if (stalls)
        *longestStall = stalls->longest;
    CpuTimes cpu = cpuTimes();
    cpu.receivers -= before.receivers;
    cpu.gui -= before.gui;
    return {rate, result.sent, counter.total(), backlog, double(result.sent) / result.seconds,
            result.segmented, result.cpuSeconds, cpu};
}

// Steps the rate up until records go missing; adds a row per step and returns
// the highest rate that lost nothing.
int findZeroLossRate(BenchContext& ctx, const QString& label,
                     const std::vector<LineTemplate>* templates, const quint16* ports,
                     IntakeCounter& counter, SocketFlow* const* flows)
{
    static const int rates[] = {25000, 50000, 100000, 150000, 200000, 250000, 300000, 400000};
    int best = 0;
    for (const int rate : rates) {
        const qint64 dropsBefore = kernelReceiveBufferErrors();
        const RateStep step = runAtRate(templates, ports, rate, ctx.udpSeconds, counter, flows);
        const qint64 drops = kernelReceiveBufferErrors() - dropsBefore;
        const qint64 lost = step.sent - step.received;
        ctx.table.add(QStringLiteral("UDP %1, %2/s for %3 s: lost of %4 (kernel drops %5)")
                          .arg(label)
                          .arg(rate)
                          .arg(ctx.udpSeconds)
                          .arg(step.sent)
                          .arg(drops),
                      double(lost), QStringLiteral("dgrams"));
        const double perDatagram = 1e6 / double(qMax<qint64>(1, step.sent));
        std::printf("   receiver threads %.2f us, GUI thread %.2f us of CPU per datagram; "
                    "behind by %lld when the sender ended (%.0f ms of sending)\n"
                    "   sender %.2f us of CPU per datagram (%s)\n",
                    step.cpu.receivers * perDatagram, step.cpu.gui * perDatagram,
                    static_cast<long long>(step.backlog), double(step.backlog) * 1000.0 / rate,
                    step.senderCpu * perDatagram,
                    step.segmented ? "segmented sends" : "separate sends");
        // A sender that cannot keep the pace has found the machine's limit: the
        // rate it did reach counts when nothing was lost. One that kept it to
        // within the clock's grain reached the rate asked for.
        if (lost == 0)
            best = std::max(best, step.achieved >= 0.999 * rate ? rate : int(step.achieved));
        const bool paced = step.achieved >= 0.97 * rate;
        if (!paced)
            std::printf("   sender reached only %.0f/s\n", step.achieved);
        if (lost != 0 || !paced)
            break;
    }
    return best;
}

}  // namespace

void benchUdp(BenchContext& ctx)
{
    // The viewer on the first processor, the sender on the last: the libraries
    // run in programs of their own. The receiver threads inherit this.
    cpu_set_t previous;
    pthread_getaffinity_np(pthread_self(), sizeof previous, &previous);
    if (sysconf(_SC_NPROCESSORS_ONLN) > 1) {
        cpu_set_t first;
        CPU_ZERO(&first);
        CPU_SET(0, &first);
        pthread_setaffinity_np(pthread_self(), sizeof first, &first);
    }

    const std::vector<LineTemplate> templates[2] = {makeTemplates(true, 4096),
                                                    makeTemplates(false, 4096)};
    IntakeCounter counter;
    SocketFlow camera(nullptr, true);
    SocketFlow board(nullptr, false);
    const quint16 ports[2] = {freePort(), freePort()};
    if (!camera.connectSocket(QStringLiteral("127.0.0.1"), ports[0]) ||
        !board.connectSocket(QStringLiteral("127.0.0.1"), ports[1])) {
        std::fprintf(stderr, "udp: cannot bind the receivers\n");
        return;
    }
    SocketFlow* const flows[2] = {&camera, &board};
    ctx.table.add(QStringLiteral("UDP receive buffer granted per socket (as reported)"),
                  double(camera.receiveBufferSize()) / (1024 * 1024), QStringLiteral("MiB"));

    const int bare = findZeroLossRate(ctx, QStringLiteral("receivers only"), templates, ports,
                                      counter, flows);
    const int bareRow = ctx.table.add(QStringLiteral("UDP highest zero-loss rate, receivers only"),
                                      bare, QStringLiteral("/s"), -1, QStringLiteral(">= 100000/s"));

    {
        MainWindow window;
        window.findChild<QAction*>(QStringLiteral("actionScrollBottom"))->setChecked(true);
        window.show();
        runEventsFor(200);
        const int shown = findZeroLossRate(ctx, QStringLiteral("window showing the table"),
                                           templates, ports, counter, flows);
        const int shownRow =
            ctx.table.add(QStringLiteral("UDP highest zero-loss rate, window showing the table"),
                          shown, QStringLiteral("/s"), bareRow, QStringLiteral(">= 100000/s"));

        // Every record received goes to the session journal as well, as in the viewer.
        QTemporaryDir journalDir;
        JournalWriter journal(journalDir.filePath(QStringLiteral("journal")));
        QString error;
        if (!journal.start(error))
            std::fprintf(stderr, "udp: no journal: %s\n", qPrintable(error));
        camera.setJournal(&journal);
        board.setJournal(&journal);
        const int journalled = findZeroLossRate(ctx, QStringLiteral("window showing the table, journal on"),
                                                templates, ports, counter, flows);
        ctx.table.add(QStringLiteral("UDP highest zero-loss rate, window showing the table, journal on"),
                      journalled, QStringLiteral("/s"), shownRow, QStringLiteral(">= 400000/s"));
        const JournalWriter::Stats written = journal.stats();
        ctx.table.add(QStringLiteral("UDP journal: records written (of all the runs above)"),
                      double(written.records), QStringLiteral("records"));
        ctx.table.add(QStringLiteral("UDP journal: records dropped"), double(written.dropped),
                      QStringLiteral("records"), -1, QStringLiteral("0"));
        ctx.table.add(QStringLiteral("UDP journal: longest time from hand-over to write"),
                      double(written.longestDelayMs), QStringLiteral("ms"), -1,
                      QStringLiteral("under 100 ms"));
        // Two libraries whose clocks are ten minutes apart: every batch of the
        // one behind goes in before the rows the other sent meanwhile.
        double stall = 0;
        const RateStep skewed = runAtRate(templates, ports, 100000, ctx.udpSeconds, counter, flows,
                                          quint64(600) * 1000000, &stall);
        ctx.table.add(QStringLiteral("UDP clocks 10 min apart, 50000/s each for %1 s: lost of %2")
                          .arg(ctx.udpSeconds)
                          .arg(skewed.sent),
                      double(skewed.sent - skewed.received), QStringLiteral("dgrams"));
        ctx.table.add(QStringLiteral("UDP clocks 10 min apart, 50000/s each: longest GUI stall"),
                      stall, QStringLiteral("ms"), -1, QStringLiteral("under 100 ms"));
        logModel()->clear();
        camera.setJournal(nullptr);
        board.setJournal(nullptr);
        journal.stop();
    }
    camera.disconnectSocket();
    board.disconnectSocket();
    pthread_setaffinity_np(pthread_self(), sizeof previous, &previous);
}
