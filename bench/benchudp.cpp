#include "benchcontext.h"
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
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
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
};

// Sends rate datagrams per second in total, alternately to both ports, for the
// given time; paced against the clock (it sleeps whenever it is ahead) and ends
// by itself. Runs pinned to the last processor when there is more than one.
void sendPaced(const std::vector<LineTemplate>* templates, const quint16* ports, int rate,
               double seconds, SendResult* result, std::atomic<bool>* done)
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
    const qint64 total = qint64(double(rate) * seconds);
    // Up to a batch of datagrams per system call, as a busy library's sender
    // would manage; each still goes out as a datagram of its own.
    constexpr int batch = 32;
    static thread_local char datagrams[batch][1024];
    mmsghdr messages[batch];
    iovec vectors[batch];
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    qint64 sent = 0;
    while (sent < total) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const qint64 due = std::min(total, qint64(elapsed * rate) + 1);
        if (sent >= due) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        const int count = int(std::min<qint64>(batch, due - sent));
        for (int i = 0; i < count; ++i) {
            const qint64 number = sent + i;
            const int library = int(number & 1);
            const LineTemplate& line =
                templates[library][size_t((number / 2) % qint64(templates[library].size()))];
            char* datagram = datagrams[i];
            const int headSize = line.head.size();
            const int tailSize =
                std::min(line.tail.size(), int(sizeof datagrams[i]) - headSize - timeTextLength);
            std::memcpy(datagram, line.head.constData(), size_t(headSize));
            writeTimeText(datagram + headSize, quint64(number));
            std::memcpy(datagram + headSize + timeTextLength, line.tail.constData(),
                        size_t(tailSize));
            vectors[i].iov_base = datagram;
            vectors[i].iov_len = size_t(headSize + timeTextLength + tailSize);
            std::memset(&messages[i], 0, sizeof messages[i]);
            messages[i].msg_hdr.msg_name = &addresses[library];
            messages[i].msg_hdr.msg_namelen = sizeof addresses[library];
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::sendmmsg(fd, messages, unsigned(count), 0);
        if (n <= 0) {
            ++result->failed;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        sent += n;
    }
    result->seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result->sent = sent;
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
    double achieved;
    CpuTimes cpu;  // spent during the run
};

// One run at the given rate; the GUI thread keeps its event loop going meanwhile.
RateStep runAtRate(const std::vector<LineTemplate>* templates, const quint16* ports, int rate,
                   double seconds, IntakeCounter& counter, SocketFlow* const* flows)
{
    logModel()->clear();
    counter.reset();
    SendResult result;
    std::atomic<bool> done{false};
    const CpuTimes before = cpuTimes();
    std::thread sender(sendPaced, templates, ports, rate, seconds, &result, &done);
    while (!done.load())
        runEventsFor(50);
    sender.join();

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
    CpuTimes cpu = cpuTimes();
    cpu.receivers -= before.receivers;
    cpu.gui -= before.gui;
    return {rate, result.sent, counter.total(), double(result.sent) / result.seconds, cpu};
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
        std::printf("   receiver threads %.2f us, GUI thread %.2f us of CPU per datagram\n",
                    step.cpu.receivers * 1e6 / double(qMax<qint64>(1, step.sent)),
                    step.cpu.gui * 1e6 / double(qMax<qint64>(1, step.sent)));
        // A sender that cannot keep the pace has found the machine's limit: the
        // rate it did reach counts when nothing was lost.
        if (lost == 0)
            best = std::max(best, int(step.achieved));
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
        ctx.table.add(QStringLiteral("UDP highest zero-loss rate, window showing the table"),
                      shown, QStringLiteral("/s"), bareRow, QStringLiteral(">= 100000/s"));
        logModel()->clear();
    }
    camera.disconnectSocket();
    board.disconnectSocket();
    pthread_setaffinity_np(pthread_self(), sizeof previous, &previous);
}
