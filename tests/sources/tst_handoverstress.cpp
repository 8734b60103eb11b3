// Runs the places where records change threads many thousands of times under
// load and checks every record that comes out: datagrams decoded on a
// receiver's worker and handed to the GUI thread in full and partial batches,
// flushes that race the worker's full batches, and filter and search passes
// on the pool that read the model while batches keep arriving.

#include "logfilter.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "socketflow.h"
#include "testsettings.h"
#include "timecode.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

constexpr quint64 firstTimeCode = 231128000000000000ULL;
const char* const words[] = {"alpha", "beta", "gamma", "delta", "alphabet", "omega", "Alpha"};
constexpr int wordCount = int(sizeof words / sizeof words[0]);

// Record n as it must arrive: everything in it follows from n, so any record
// that is lost, doubled, reordered or mixed with another shows.
LogMessage expectedRecord(int n, bool fromCamera)
{
    LogMessage msg;
    msg.fromCamera = fromCamera;
    msg.type = quint8(n % 3);
    msg.threadId = 1 + n % 7;
    msg.timeCode = firstTimeCode + quint64(n) * 10;
    if (n % 4 == 0) {
        msg.sourceFile = QStringLiteral("zc_stress%1.cpp").arg(n % 5);
        msg.lineNumber = qint16(n % 3000);
    }
    // Lengths vary so that the strings' storage varies too.
    msg.message = QStringLiteral("r%1 %2 %3")
                      .arg(n)
                      .arg(QString(1 + n % 37, QLatin1Char('x')))
                      .arg(QString::fromLatin1(words[n % wordCount]));
    return msg;
}

QByteArray lineOf(const LogMessage& msg)
{
    QString line = QStringLiteral("[%1]|%2|{%3}")
                       .arg(typeNames.at(msg.type))
                       .arg(msg.threadId)
                       .arg(timeCodeToText(msg.timeCode));
    if (!msg.sourceFile.isEmpty())
        line += QStringLiteral("<%1:%2>").arg(msg.sourceFile).arg(msg.lineNumber);
    return (line + msg.message).toUtf8();
}

QString describe(const LogMessage& msg)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(msg.fromCamera)
        .arg(msg.type)
        .arg(msg.threadId)
        .arg(msg.timeCode)
        .arg(msg.sourceFile)
        .arg(msg.lineNumber)
        .arg(msg.message);
}

quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// A receiver whose flushes come many times more often than its own timer
// would bring them, at uneven intervals of 0 to maxFlushGapMs so that they
// fall anywhere between the worker's full batches; with a negative gap only
// its own timer flushes.
class RacedFlow : public SocketFlow
{
public:
    RacedFlow(bool fromCamera, int maxFlushGapMs) : SocketFlow(nullptr, fromCamera), maxGap(maxFlushGapMs)
    {
        // The receiver's own timer, known from the start: flushes race the
        // very first batches, however soon a fast machine is done with them.
        const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(this);
        for (const QAbstractEventDispatcher::TimerInfo& timer : timers) {
            if (timer.interval == SocketFlow::flushInterval)
                flushTimerId = timer.timerId;
        }
        flusher.setSingleShot(true);
        flusher.setTimerType(Qt::PreciseTimer);
        QObject::connect(&flusher, &QTimer::timeout, &flusher, [this] {
            QTimerEvent event(flushTimerId);
            SocketFlow::timerEvent(&event);
            ++flushes;
            flusher.start(int(random.bounded(maxGap + 1)));
        });
        if (maxGap >= 0)
            flusher.start(0);
    }

    int flushes = 0;
    bool knowsFlushTimer() const { return flushTimerId != 0; }

private:
    const int maxGap;
    int flushTimerId = 0;
    QTimer flusher;
    QRandomGenerator random{20231128};
};

// Sends records 0..count-1 to a port, one datagram each, from a thread of its
// own. It keeps at most window() datagrams between itself and the receiver's
// queue, so that no system buffer overflows and every datagram must arrive.
class Sender : public QThread
{
public:
    Sender(quint16 port, int count, bool fromCamera, const SocketFlow& flow,
           const std::atomic<int>& delivered)
        : port(port), count(count), fromCamera(fromCamera), flow(flow), delivered(delivered)
    {
    }

    std::atomic<bool> stalled{false};
    std::atomic<int> sent{0};

protected:
    void run() override
    {
        QUdpSocket socket;
        const QHostAddress target(QHostAddress::LocalHost);
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        int lastReceived = -1;
        for (int n = 0; n < count; ++n) {
            for (;;) {
                const int received = flow.pendingRecords() + delivered.load();
                if (received != lastReceived) {
                    lastReceived = received;
                    sinceProgress.restart();
                }
                if (n - received < window())
                    break;
                // Generous: a race checker may hold every thread for seconds
                // while it writes a report.
                if (sinceProgress.elapsed() > 60000) {
                    stalled = true;  // datagrams were lost: the test reports the count
                    return;
                }
                QThread::usleep(50);
            }
            const QByteArray line = lineOf(expectedRecord(n, fromCamera));
            if (socket.writeDatagram(line, target, port) != line.size()) {
                stalled = true;
                return;
            }
            sent = n + 1;
        }
    }

private:
    // What the receiver's socket buffer holds with room to spare, taking a
    // small datagram at the 2 KiB the system may count for it.
    int window() const { return qBound(100, flow.receiveBufferSize() / 4096, 2000); }

    const quint16 port;
    const int count;
    const bool fromCamera;
    const SocketFlow& flow;
    const std::atomic<int>& delivered;
};

// What the model did, seen from the GUI thread: the sizes of the batches it
// took in, and any insertion that did not append at the end or any removal,
// either of which means batches overtook each other.
struct BatchLog
{
    int fullBatches = 0;
    int partialBatches = 0;
    int misplaced = 0;
    int removals = 0;
    // Batches beyond the batch size: the worker reads many datagrams at a
    // time, and a full batch must end at the exact record all the same.
    int oversized = 0;
    // Batches taken in while a filter or search pass was running.
    bool passRunning = false;
    int duringPass = 0;
};

}  // namespace

class TestHandOverStress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void receiverBatchesArriveWhole_data();
    void receiverBatchesArriveWhole();
    void passesAgainstIncomingBatches();

private:
    // Connects a receiver, starts a sender of `count` records and follows the
    // model's batches in `batches`.
    bool startFeed(RacedFlow& flow, int count, bool fromCamera, BatchLog& batches);
    void finishFeed(RacedFlow& flow, int count);
    void compareAll(int count, bool fromCamera);

    TestSettings settings;
    std::unique_ptr<Sender> sender;
    std::atomic<int> delivered{0};
    QObject* feedScope = nullptr;
};

void TestHandOverStress::initTestCase()
{
    registerLogMessageTypes();
    QVERIFY(logModel());
}

void TestHandOverStress::init()
{
    logModel()->clear();
    delivered = 0;
    feedScope = new QObject(this);
}

void TestHandOverStress::cleanup()
{
    if (sender) {
        sender->wait();
        sender.reset();
    }
    delete feedScope;
    feedScope = nullptr;
    logModel()->clear();
}

bool TestHandOverStress::startFeed(RacedFlow& flow, int count, bool fromCamera, BatchLog& batches)
{
    LogModel* model = logModel();
    connect(model, &QAbstractItemModel::rowsInserted, feedScope,
            [&batches, model](const QModelIndex&, int first, int last) {
                const int size = last - first + 1;
                if (last != model->rowCount() - 1)
                    ++batches.misplaced;
                if (batches.passRunning)
                    ++batches.duringPass;
                if (size > SocketFlow::batchSize)
                    ++batches.oversized;
                if (size == SocketFlow::batchSize)
                    ++batches.fullBatches;
                else
                    ++batches.partialBatches;
            });
    connect(model, &QAbstractItemModel::rowsRemoved, feedScope, [&batches] { ++batches.removals; });
    connect(model, &LogModel::logCountChange, feedScope,
            [this, model] { delivered = model->rowCount(); });

    const quint16 port = freePort();
    if (!flow.connectSocket(QStringLiteral("127.0.0.1"), port))
        return false;
    sender = std::make_unique<Sender>(port, count, fromCamera, flow, delivered);
    return true;
}

void TestHandOverStress::finishFeed(RacedFlow& flow, int count)
{
    // The sender stops when datagrams go missing; then the counts say how many.
    QTRY_VERIFY_WITH_TIMEOUT(sender->isFinished(), 240000);
    QVERIFY2(!sender->stalled, qPrintable(QStringLiteral("sent %1 of %2, %3 arrived")
                                              .arg(sender->sent.load())
                                              .arg(count)
                                              .arg(flow.pendingRecords() + delivered.load())));
    QTRY_COMPARE_WITH_TIMEOUT(logModel()->rowCount(), count, 5000);
    QCOMPARE(flow.pendingRecords(), 0);
    flow.disconnectSocket();
}

void TestHandOverStress::compareAll(int count, bool fromCamera)
{
    const QVector<LogMessage>& got = logModel()->messages();
    QCOMPARE(got.size(), count);
    for (int n = 0; n < count; ++n) {
        const QString want = describe(expectedRecord(n, fromCamera));
        const QString have = describe(got.at(n));
        if (have != want)
            QFAIL(qPrintable(QStringLiteral("row %1: %2, expected %3").arg(n).arg(have, want)));
    }
}

void TestHandOverStress::receiverBatchesArriveWhole_data()
{
    QTest::addColumn<int>("maxFlushGapMs");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("fromCamera");

    // Full batches only at the receiver's own pace: the worker's hand-overs
    // and the half-second flush.
    QTest::newRow("own timer") << -1 << 40000 << true;
    // Flushes every few milliseconds take partial batches from under a
    // worker that keeps filling and handing over full ones.
    QTest::newRow("flushes racing full batches") << 2 << 300000 << false;
    // A flush at every pass of the event loop: thousands of small batches.
    QTest::newRow("flush at every pass") << 0 << 100000 << true;
}

void TestHandOverStress::receiverBatchesArriveWhole()
{
    QFETCH(int, maxFlushGapMs);
    QFETCH(int, count);
    QFETCH(bool, fromCamera);

    RacedFlow flow(fromCamera, maxFlushGapMs);
    QVERIFY(flow.knowsFlushTimer());
    BatchLog batches;
    QVERIFY(startFeed(flow, count, fromCamera, batches));
    sender->start();
    finishFeed(flow, count);
    if (QTest::currentTestFailed())
        return;
    compareAll(count, fromCamera);

    QCOMPARE(batches.removals, 0);
    QCOMPARE(batches.misplaced, 0);
    QCOMPARE(batches.oversized, 0);
    // The hand-overs this row is about took part.
    if (maxFlushGapMs != 0)
        QVERIFY(batches.fullBatches > 0);
    if (maxFlushGapMs >= 0)
        QVERIFY2(batches.partialBatches > 0, qPrintable(QString::number(flow.flushes)));
    qInfo("%d full and %d partial batches, %d extra flushes", batches.fullBatches,
          batches.partialBatches, flow.flushes);
}

void TestHandOverStress::passesAgainstIncomingBatches()
{
    // The GUI thread spends nearly all its time waiting for pool passes in
    // local event loops, as the search and filter dialogs make it do; the
    // batches arrive inside those loops.
    const int count = 30000;
    RacedFlow flow(true, 2);
    QVERIFY(flow.knowsFlushTimer());
    BatchLog batches;
    QVERIFY(startFeed(flow, count, true, batches));

    LogFilterModel proxy(this);
    proxy.setSourceModel(logModel());
    LogFilter filter;
    filter.types = QStringList({QStringLiteral("warning"), QStringLiteral("error")});
    filter.keyWord = QStringLiteral("alpha");  // not case-sensitive: also "Alpha", "alphabet"
    const auto passes = [](const LogMessage& msg) {
        return msg.type != 0 && msg.message.contains(QLatin1String("alpha"), Qt::CaseInsensitive);
    };
    const QString key = QStringLiteral("\\bgamma\\b|omega");
    const auto hits = [](const LogMessage& msg) {
        return msg.message.endsWith(QLatin1String(" gamma")) ||
               msg.message.contains(QLatin1String("omega"));
    };

    sender->start();
    int filterPasses = 0;
    int searchPasses = 0;
    while (!sender->isFinished() || filterPasses < 20) {
        // A filter pass; its rows then follow the model live.
        batches.passRunning = true;
        proxy.filter(filter);
        batches.passRunning = false;
        ++filterPasses;
        const QVector<LogMessage>& rows = logModel()->messages();
        QVector<int> want;
        for (int row = 0; row < rows.size(); ++row) {
            if (passes(rows.at(row)))
                want << row;
        }
        QVector<int> have;
        for (int row = 0; row < proxy.rowCount(); ++row)
            have << proxy.mapToSource(proxy.index(row, 0)).row();
        QCOMPARE(have, want);

        // A search pass over the rows the model has when the pass takes the
        // model; batches that come later are not searched.
        const int rowsBefore = logModel()->rowCount();
        QEventLoop loop;
        QFutureWatcher<QModelIndexList> watcher;
        connect(&watcher, &QFutureWatcher<QModelIndexList>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(QtConcurrent::run(
            [key] { return logModel()->matchStr(key, LogMatchFlags(LogMatchRegExp)); }));
        batches.passRunning = true;
        loop.exec();
        batches.passRunning = false;
        ++searchPasses;
        const QModelIndexList found = watcher.result();
        const QVector<LogMessage>& after = logModel()->messages();
        QVector<int> foundRows;
        for (const QModelIndex& index : found)
            foundRows << index.row();
        // The hits are all the matching rows of some first part of the model
        // that covers at least the rows it had before the pass.
        QVector<int> matching;
        int covered = foundRows.isEmpty() ? 0 : foundRows.last() + 1;
        for (int row = 0; row < after.size(); ++row) {
            if (hits(after.at(row)) && (row < qMax(covered, rowsBefore)))
                matching << row;
        }
        QCOMPARE(foundRows, matching);
        for (const QModelIndex& index : found)
            QCOMPARE(index.column(), int(LogModel::MessageColumn));
    }
    finishFeed(flow, count);
    if (QTest::currentTestFailed())
        return;
    compareAll(count, true);
    QCOMPARE(batches.removals, 0);
    QCOMPARE(batches.misplaced, 0);
    QVERIFY(batches.duringPass > 0);

    // The filter's rows after the last batches came in live.
    QVector<int> want;
    for (int row = 0; row < count; ++row) {
        if (passes(logModel()->messages().at(row)))
            want << row;
    }
    QVector<int> have;
    for (int row = 0; row < proxy.rowCount(); ++row)
        have << proxy.mapToSource(proxy.index(row, 0)).row();
    QCOMPARE(have, want);
    qInfo("%d filter and %d search passes against %d full and %d partial batches, %d of them "
          "during a pass", filterPasses, searchPasses, batches.fullBatches, batches.partialBatches,
          batches.duringPass);
}

QTEST_MAIN(TestHandOverStress)
#include "tst_handoverstress.moc"
