#include "logmodel.h"
#include "logprovider.h"
#include "modelannouncements.h"
#include "socketflow.h"
#include "testsettings.h"
#include "timecode.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// A port nobody listens on right now.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// A record line whose time stamp grows with n, so that arrival order is time order.
QByteArray recordLine(int n, const char* text = "record")
{
    const QString time = timeCodeToText(231128000000000000ULL + quint64(n) * 10);
    return QStringLiteral("[info]|7|{%1}%2 %3").arg(time, QString::fromUtf8(text)).arg(n).toUtf8();
}

// A receiver whose flush timer only works when the test lets it, so that what
// the worker hands over by itself can be told from what the timer brings.
// tick() runs one flush at a moment of the test's choosing.
class HeldFlow : public SocketFlow
{
public:
    explicit HeldFlow(bool fromCamera = true) : SocketFlow(nullptr, fromCamera) {}
    bool flushAllowed = false;
    int flushTimerId = 0;

    void tick()
    {
        QVERIFY(flushTimerId != 0);
        QTimerEvent event(flushTimerId);
        SocketFlow::timerEvent(&event);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        // The flush timer is the only one that reaches this object's timerEvent.
        flushTimerId = event->timerId();
        if (flushAllowed)
            SocketFlow::timerEvent(event);
    }
};

// Waits for the worker to have queued `count` records without running the
// event loop, so that nothing is handed over meanwhile.
bool waitForPending(const SocketFlow& flow, int count)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (flow.pendingRecords() != count) {
        if (elapsed.elapsed() > 5000)
            return false;
        QThread::msleep(1);
    }
    return true;
}

}  // namespace

class TestSocketFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void datagramForms();
    void fromCameraPerReceiver();
    void fullBatchAtOnceRestWaitsForTimer();
    void burstArrivesInOrder();
    void flushDuringNestedHandOverKeepsPartialBatch();
    void queuedRecordsSurviveDisconnect();
    void burstJustBeforeDisconnectArrives();
    void portTakenFailsAfterTimeout();
    void reconnectAndIdleDisconnect();
    void destructorEndsReceiving();

private:
    void send(quint16 port, const QByteArray& payload);
    QStringList messages() const;

    TestSettings settings;
    QUdpSocket sender;
    ModelAnnouncements* announced = nullptr;
};

void TestSocketFlow::initTestCase()
{
    LogModel* model = logModel();
    announced = new ModelAnnouncements(model, this);
}

void TestSocketFlow::init()
{
    logModel()->clear();
    announced->log.clear();
}

void TestSocketFlow::cleanup()
{
    logModel()->clear();
}

void TestSocketFlow::send(quint16 port, const QByteArray& payload)
{
    QCOMPARE(sender.writeDatagram(payload, QHostAddress(QHostAddress::LocalHost), port),
             qint64(payload.size()));
}

QStringList TestSocketFlow::messages() const
{
    QStringList list;
    for (const LogMessage& msg : logModel()->messages())
        list << msg.message;
    return list;
}

void TestSocketFlow::datagramForms()
{
    SocketFlow flow(nullptr, true);
    const quint16 port = freePort();
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    QVERIFY(flow.isConnected());
    QVERIFY(flow.receiveBufferSize() > 0);

    // The largest payload an IPv4 datagram can carry.
    const int maxPayload = 65507;
    QByteArray longLine = recordLine(20, "");
    longLine += QByteArray(maxPayload - longLine.size(), 'x');
    QByteArray maxGarbage(maxPayload, '\xff');

    struct Case
    {
        QByteArray payload;
        QString message;  // empty: the datagram yields no record
    };
    const QVector<Case> cases = {
        {recordLine(1, "plain"), QStringLiteral("plain 1")},
        {recordLine(2, "before") + QByteArray("\0after [error]|1|{}x", 20), QStringLiteral("before 2")},
        {QByteArray(), QString()},
        {QByteArray("\0", 1) + recordLine(4), QString()},
        {QByteArray("no line form at all"), QString()},
        {QByteArray("\xc3\x28\xa0\xa1 [x]|\xff|{"), QString()},
        // Not cut at line breaks: the whole text is one line.
        {recordLine(7, "first\nsecond"), QStringLiteral("first\nsecond 7")},
        // Bad bytes inside an otherwise good line become replacement characters.
        {recordLine(8, "bad \xff byte"), QStringLiteral("bad %1 byte 8").arg(QChar(QChar::ReplacementCharacter))},
        {longLine, QString::fromLatin1(longLine.mid(longLine.indexOf('}') + 1)).trimmed()},
        {maxGarbage, QString()},
        {recordLine(30, "last"), QStringLiteral("last 30")},
    };
    QStringList expected;
    for (const Case& c : cases) {
        send(port, c.payload);
        if (!c.message.isEmpty())
            expected << c.message;
    }
    QTRY_COMPARE(messages().size(), expected.size());
    QCOMPARE(messages(), expected);
    QCOMPARE(flow.pendingRecords(), 0);
}

void TestSocketFlow::fromCameraPerReceiver()
{
    SocketFlow camera(nullptr, true);
    SocketFlow board(nullptr, false);
    const quint16 cameraPort = freePort();
    QVERIFY(camera.connectSocket(QStringLiteral("127.0.0.1"), cameraPort));
    const quint16 boardPort = freePort();
    QVERIFY(board.connectSocket(QStringLiteral("127.0.0.1"), boardPort));

    // The same lines to both: only the receiver decides the library.
    for (int i = 0; i < 3; ++i) {
        send(cameraPort, recordLine(2 * i, "to camera"));
        send(boardPort, recordLine(2 * i + 1, "to board"));
    }
    QTRY_COMPARE(logModel()->rowCount(), 6);
    QStringList seen;
    for (const LogMessage& msg : logModel()->messages())
        seen << QStringLiteral("%1:%2").arg(msg.message).arg(msg.fromCamera);
    QCOMPARE(seen, QStringList({"to camera 0:1", "to board 1:0", "to camera 2:1",
                                "to board 3:0", "to camera 4:1", "to board 5:0"}));

    // The record's own type survives; only fromCamera is set by the receiver.
    QCOMPARE(int(logModel()->messages().first().type), 0);
    QCOMPARE(camera.qt_metacast("LogProvider"), static_cast<void*>(static_cast<LogProvider*>(&camera)));
}

void TestSocketFlow::fullBatchAtOnceRestWaitsForTimer()
{
    HeldFlow flow;
    const quint16 port = freePort();
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));

    for (int i = 0; i < SocketFlow::batchSize - 1; ++i)
        send(port, recordLine(i));
    QTRY_COMPARE(flow.pendingRecords(), SocketFlow::batchSize - 1);
    QCoreApplication::processEvents();
    QCOMPARE(logModel()->rowCount(), 0);

    // The 1000th record makes the worker hand the batch over without the timer.
    send(port, recordLine(SocketFlow::batchSize - 1));
    QTRY_COMPARE(logModel()->rowCount(), SocketFlow::batchSize);
    QCOMPARE(flow.pendingRecords(), 0);
    QCOMPARE(announced->log, QStringList({"inserted 0-999"}));

    for (int i = 0; i < SocketFlow::batchSize - 1; ++i)
        send(port, recordLine(SocketFlow::batchSize + i));
    QTRY_COMPARE(flow.pendingRecords(), SocketFlow::batchSize - 1);
    QCoreApplication::processEvents();
    QCOMPARE(logModel()->rowCount(), SocketFlow::batchSize);

    flow.flushAllowed = true;
    QTRY_COMPARE(logModel()->rowCount(), 2 * SocketFlow::batchSize - 1);
    QCOMPARE(announced->log, QStringList({"inserted 0-999", "inserted 1000-1998"}));
    QCOMPARE(messages().last(), QStringLiteral("record 1998"));
}

void TestSocketFlow::burstArrivesInOrder()
{
    // Full batches by the worker and partial ones by the timer interleave; the
    // model must see them in arrival order, so every batch is a plain append.
    SocketFlow flow(nullptr, false);
    const quint16 port = freePort();
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    const int total = 5300;
    int sent = 0;
    while (sent < total) {
        // In steps small enough for the smallest receive buffer a system grants.
        const int step = qMin(150, total - sent);
        for (int i = 0; i < step; ++i)
            send(port, recordLine(sent + i));
        sent += step;
        QTRY_COMPARE(flow.pendingRecords() + logModel()->rowCount(), sent);
        if (sent % 1050 == 0)
            QTRY_COMPARE(flow.pendingRecords(), 0);  // let a timer flush fall in between
    }
    QTRY_COMPARE(logModel()->rowCount(), total);
    QVERIFY(!announced->log.join(QLatin1Char(' ')).contains(QLatin1String("removed")));
    const QStringList got = messages();
    for (int i = 0; i < total; ++i)
        QCOMPARE(got.at(i), QStringLiteral("record %1").arg(i));
}

void TestSocketFlow::flushDuringNestedHandOverKeepsPartialBatch()
{
    // A slot of the model's signals may run a local event loop (a message box,
    // a search), and the flush timer may fire in there. That flush is put off
    // until the outer hand-over has ended; it must still bring the partial
    // batch then, not leave it to wait for the next tick.
    HeldFlow flow;
    const quint16 port = freePort();
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    QTRY_VERIFY(flow.flushTimerId != 0);  // learn the flush timer; nothing is queued yet

    const int partial = 7;
    const int total = SocketFlow::batchSize + partial;
    for (int sent = 0; sent < total;) {
        // In steps small enough for the smallest receive buffer a system grants.
        const int step = qMin(150, total - sent);
        for (int i = 0; i < step; ++i)
            send(port, recordLine(sent + i));
        sent += step;
        QVERIFY(waitForPending(flow, sent));
    }
    QCOMPARE(logModel()->rowCount(), 0);

    int nestedTicks = 0;
    QObject scope;  // ends the connection with this test, failed or not
    connect(logModel(), &LogModel::logCountChange, &scope, [&] {
        if (nestedTicks++ > 0)
            return;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            flow.tick();
            loop.quit();
        });
        loop.exec();
    });
    // Delivers the full batch; the tick inside it finds a hand-over under way.
    // The held timer never ticks again, so only the put-off flush can bring
    // the rest.
    QTRY_COMPARE_WITH_TIMEOUT(logModel()->rowCount(), total, 1000);
    QVERIFY(nestedTicks >= 1);
    QCOMPARE(flow.pendingRecords(), 0);
    QCOMPARE(announced->log, QStringList({"inserted 0-999", "inserted 1000-1006"}));
    QCOMPARE(messages().last(), QStringLiteral("record 1006"));
}

void TestSocketFlow::queuedRecordsSurviveDisconnect()
{
    HeldFlow flow;
    const quint16 port = freePort();
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    for (int i = 0; i < 500; ++i)
        send(port, recordLine(i));
    QTRY_COMPARE(flow.pendingRecords(), 500);

    flow.disconnectSocket();
    QVERIFY(!flow.isConnected());
    QVERIFY(!flow.isRunning());
    QCOMPARE(logModel()->rowCount(), 0);

    flow.flushAllowed = true;
    QTRY_COMPARE(logModel()->rowCount(), 500);
    QCOMPARE(announced->log, QStringList({"inserted 0-499"}));
}

void TestSocketFlow::burstJustBeforeDisconnectArrives()
{
    // Datagrams that reached the socket while connected are read before it closes.
    SocketFlow flow(nullptr, true);
    const quint16 port = freePort();
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    const int total = 150;
    for (int i = 0; i < total; ++i)
        send(port, recordLine(i));
    flow.disconnectSocket();
    QVERIFY(!flow.isConnected());
    QTRY_COMPARE(logModel()->rowCount(), total);
    QCOMPARE(flow.pendingRecords(), 0);
}

void TestSocketFlow::portTakenFailsAfterTimeout()
{
    const quint16 port = freePort();
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(QStringLiteral("127.0.0.1")), port));

    SocketFlow flow(nullptr, true);
    bool eventsFlowed = false;
    QTimer::singleShot(300, this, [&eventsFlowed] { eventsFlowed = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    QVERIFY2(elapsed.elapsed() >= SocketFlow::bindTimeout, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(eventsFlowed);
    QVERIFY(!flow.isConnected());

    // Once the port is free the same receiver binds it.
    holder.close();
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    send(port, recordLine(1, "after"));
    QTRY_COMPARE(messages(), QStringList({"after 1"}));
}

void TestSocketFlow::reconnectAndIdleDisconnect()
{
    SocketFlow flow(nullptr, true);
    flow.disconnectSocket();  // never connected: an empty close step
    QVERIFY(!flow.isConnected());
    QVERIFY(!flow.isRunning());

    const quint16 port = freePort();
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    send(port, recordLine(1, "first"));
    QTRY_COMPARE(messages(), QStringList({"first 1"}));

    // Connecting while receiving replaces the socket.
    QVERIFY(flow.connectSocket(QStringLiteral("127.0.0.1"), port));
    send(port, recordLine(2, "second"));
    QTRY_COMPARE(messages(), QStringList({"first 1", "second 2"}));

    flow.disconnectSocket();
    QVERIFY(!flow.isConnected());
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), port));
}

void TestSocketFlow::destructorEndsReceiving()
{
    const quint16 port = freePort();
    {
        auto flow = std::make_unique<SocketFlow>(nullptr, true);
        QVERIFY(flow->connectSocket(QStringLiteral("127.0.0.1"), port));
    }
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), port));
    probe.close();

    // Also after a failed bind, whose socket is left behind.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(QStringLiteral("127.0.0.1")), port));
    auto flow = std::make_unique<SocketFlow>(nullptr, true);
    QVERIFY(!flow->connectSocket(QStringLiteral("127.0.0.1"), port));
    flow.reset();
}

QTEST_MAIN(TestSocketFlow)
#include "tst_socketflow.moc"
