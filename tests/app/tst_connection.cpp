/*
 * Drives the connection dialog, alone and inside the main window, with real UDP sockets on the
 * loopback address, and compares labels, ports, stored settings, message boxes and model rows. The
 * settings decide which libraries a new dialog connects, so a test writes them before it builds
 * one; with both keys absent, both libraries connect. A message box runs its own event loop inside
 * the call that raises it, so the handler that closes it has to be installed before that call. The
 * log model is shared by the whole process and is emptied around every test. Receivers listen on
 * ports picked by the system unless a test sets one with setListenPorts().
 */
#include "appsettings.h"
#include "connectiondialog.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "testhelpers.h"
#include "testsettings.h"

#include <QUdpSocket>
#include <QtTest>
#include <QtWidgets>

#include <functional>
#include <memory>

namespace {

// Settings keys, one per library. At start-up a missing key or the value 1 connects the library;
// the values 0 and 2 leave it unconnected.
const QString zelkcKey = QStringLiteral("ZelkC");
const QString zelkboardKey = QStringLiteral("ZelkBoard");

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// The probe gives the port back on return, so the answer holds only for the moment of the call.
// Port 0 asks the system for any port and would tell nothing.
bool portFree(quint16 port)
{
    QUdpSocket probe;
    return probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), port);
}

// Whether a receiver is bound: it names its port, and that port is taken.
bool listening(quint16 boundPort)
{
    // Zero is ruled out first: it is what the dialog gives for a library that is not connected,
    // and no port to probe.
    return boundPort != 0 && !portFree(boundPort);
}

// Settings value for a key; an invalid variant removes the key.
void setKey(const QString& key, const QVariant& value)
{
    const auto settings = openAppSettings();
    if (value.isValid())
        settings->setValue(key, value);
    else
        settings->remove(key);
}

QVariant keyValue(const QString& key)
{
    return openAppSettings()->value(key);
}

// Clicks the middle of the indicator, as a user would. The widgets stretch with the grid, and the
// middle of a wide check box may lie beyond its indicator and text, where a click does nothing.
void clickBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// What a modal message box showed before the test closed it.
struct BoxSeen
{
    // The members are filled by position in boxDescription(), so their order matters.
    QString className;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

    // Puts all parts in one string, so that one comparison covers them and a failure shows them:
    // an error box with only an OK button ends in "|1024|3", the values of QMessageBox::Ok and
    // QMessageBox::Critical.
    QString describe() const
    {
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(className, title, text)
            .arg(int(buttons))
            .arg(int(icon));
    }
};

// What describe() gives for a plain QMessageBox whose only button is OK, for comparison with what
// closeNextBox() has recorded.
QString boxDescription(const char* title, const char* text, QMessageBox::Icon icon)
{
    BoxSeen box{QStringLiteral("QMessageBox"), u8(title), u8(text), QMessageBox::Ok, icon};
    return box.describe();
}

}  // namespace

// The tests hold their dialogs and windows as locals, so the receivers have released their ports
// before the next test starts.
class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void startupFromSettings_data();
    void startupFromSettings();
    void uncheckDisconnectsThatLibraryOnly();
    void failureBoxLeavesBoxUnchecked_data();
    void failureBoxLeavesBoxUnchecked();
    void laterConnectionClearsModel();
    void recordsDuringStartupAreCounted();
    void connectActionShowsDialogModally();
    void openRefusedWhileConnected();
    void windowNamesLiveLibraries();
    void besideAViewerHoldingTheLibrariesPorts();

private:
    // Records and closes the next message box.
    void closeNextBox(QStringList* seen);
    void addRecords(int count);

    TestSettings settings;
};

void TestConnection::initTestCase()
{
    failOnUnmatchedSlots();
    // A native file dialog would be no Qt widget: the modal handler could neither recognise nor
    // reject it, and the test would wait for a user.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestConnection::init()
{
    settings.reset();
    // Records left by one test would change the row counts and the save questions of the next.
    logModel()->clear();
}

void TestConnection::cleanup()
{
    logModel()->clear();
}

// Has to be called before the action that raises the box, and the list must still exist when the
// box comes up.
void TestConnection::closeNextBox(QStringList* seen)
{
    onNextModal(this, [seen](QWidget* modal) {
        // A modal widget that is no message box is recorded as well, with class and title but no
        // text, so the comparison fails and names what appeared.
        BoxSeen box;
        box.className = QString::fromLatin1(modal->metaObject()->className());
        box.title = modal->windowTitle();
        if (auto* message = qobject_cast<QMessageBox*>(modal)) {
            box.text = message->text();
            box.buttons = message->standardButtons();
            box.icon = message->icon();
            // Ends the box's event loop; until then the call that raised it does not return.
            message->button(QMessageBox::Ok)->click();
        } else {
            modal->close();
        }
        *seen << box.describe();
    });
}

// Puts records straight into the model, without a socket. Each time is one higher than the last,
// so their order is definite, and the level stays at its default, which the window counts as info.
void TestConnection::addRecords(int count)
{
    QVector<LogMessage> batch(count);
    for (int i = 0; i < count; ++i) {
        batch[i].timeCode = 231128000000000000ULL + quint64(i);
        batch[i].message = QStringLiteral("kept %1").arg(i);
    }
    logModel()->addLogMessages(batch);
}

void TestConnection::form()
{
    ConnectionDialog dialog;  // settings keep both libraries unconnected
    QCOMPARE(dialog.objectName(), QStringLiteral("ConnectionDialog"));
    QCOMPARE(dialog.windowTitle(), u8("连接设置"));
    QCOMPARE(dialog.size(), QSize(327, 92));
    // The question-mark button in the title bar is switched off.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!dialog.isConnected());

    auto* grid = dialog.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    QVERIFY(grid);
    QCOMPARE(dialog.layout(), grid);
    struct Cell
    {
        const char* name;
        int row, column, rowSpan, columnSpan;
        const char* text;
    };
    // Each entry gives name, row, column, row span, column span and text. The heading takes all
    // four columns of the first row; below it each check box is followed by its state label.
    const Cell cells[] = {
        {"label", 0, 0, 1, 4, "选择要获取的日志："},
        {"checkBox_zelkc", 1, 0, 1, 1, "ZelkC"},
        {"label_zelkcInfo", 1, 1, 1, 1, "未连接"},
        {"checkBox_zelkboard", 1, 2, 1, 1, "ZelkBoard"},
        {"label_zelkboardInfo", 1, 3, 1, 1, "未连接"},
    };
    QStringList seen;
    QStringList expected;
    for (const Cell& cell : cells) {
        auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(cell.name));
        QVERIFY2(widget, cell.name);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        const QSizePolicy policy = widget->sizePolicy();
        // Read as a property because QLabel and QCheckBox have no common base class with text().
        QString text = widget->property("text").toString();
        // Each arg() call fills the lowest marker still open, so the calls must follow the order
        // of the numbers.
        seen << QStringLiteral("%1 %2,%3,%4,%5 %6 %7/%8 %9/%10")
                    .arg(QString::fromLatin1(cell.name))
                    .arg(row).arg(column).arg(rowSpan).arg(columnSpan)
                    .arg(text)
                    .arg(policy.horizontalPolicy()).arg(policy.verticalPolicy())
                    .arg(policy.horizontalStretch()).arg(policy.verticalStretch());
        // The last pair is fixed text: no widget in the form has a stretch factor.
        expected << QStringLiteral("%1 %2,%3,%4,%5 %6 %7/%8 0/0")
                        .arg(QString::fromLatin1(cell.name))
                        .arg(cell.row).arg(cell.column).arg(cell.rowSpan).arg(cell.columnSpan)
                        .arg(u8(cell.text))
                        .arg(QSizePolicy::Expanding).arg(QSizePolicy::Fixed);
    }
    QCOMPARE(seen, expected);
    // Checked by the form; the first showing then shows the real states.
    auto* zelkc = dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc"));
    auto* zelkboard = dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkboard"));
    QVERIFY(zelkc->isChecked());
    QVERIFY(zelkboard->isChecked());
    dialog.show();
    QVERIFY(!zelkc->isChecked());
    QVERIFY(!zelkboard->isChecked());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_zelkcInfo"))->styleSheet(),
             QStringLiteral("color: gray;"));
    QVERIFY(!dialog.isConnected());
}

void TestConnection::startupFromSettings_data()
{
    // The settings are variants so that a row can ask for an absent key: setKey() removes the key
    // for an invalid one.
    QTest::addColumn<QVariant>("zelkcSetting");
    QTest::addColumn<QVariant>("zelkboardSetting");
    QTest::addColumn<bool>("zelkcConnected");
    QTest::addColumn<bool>("zelkboardConnected");

    QTest::newRow("absent") << QVariant() << QVariant() << true << true;
    QTest::newRow("0 and 1") << QVariant(0) << QVariant(1) << false << true;
    QTest::newRow("1 and 2") << QVariant(1) << QVariant(2) << true << false;
    // A number stored as text counts like the number itself.
    QTest::newRow("text 1 and 0") << QVariant(QStringLiteral("1")) << QVariant(0) << true << false;
}

void TestConnection::startupFromSettings()
{
    QFETCH(QVariant, zelkcSetting);
    QFETCH(QVariant, zelkboardSetting);
    QFETCH(bool, zelkcConnected);
    QFETCH(bool, zelkboardConnected);
    // Removes both keys, so that the "absent" row really starts without them.
    settings.clearAll();
    setKey(zelkcKey, zelkcSetting);
    setKey(zelkboardKey, zelkboardSetting);

    auto dialog = std::make_unique<ConnectionDialog>();
    dialog->show();
    // Joins check state, label text and style: a connected library gives "2 已连接 color: green;",
    // where 2 is Qt::Checked.
    const auto state = [&dialog](const char* box, const char* label) {
        auto* info = dialog->findChild<QLabel*>(QString::fromLatin1(label));
        return QStringLiteral("%1 %2 %3")
            .arg(dialog->findChild<QCheckBox*>(QString::fromLatin1(box))->checkState())
            .arg(info->text(), info->styleSheet());
    };
    const auto expected = [](bool connected) {
        return connected ? QStringLiteral("2 %1 color: green;").arg(u8("已连接"))
                         : QStringLiteral("0 %1 color: gray;").arg(u8("未连接"));
    };
    QCOMPARE(state("checkBox_zelkc", "label_zelkcInfo"), expected(zelkcConnected));
    QCOMPARE(state("checkBox_zelkboard", "label_zelkboardInfo"), expected(zelkboardConnected));
    // Kept for the last check, when the dialog that knows the ports is gone.
    const quint16 zelkcPort = dialog->cameraPort();
    const quint16 zelkboardPort = dialog->boardPort();
    QCOMPARE(listening(zelkcPort), zelkcConnected);
    QCOMPARE(listening(zelkboardPort), zelkboardConnected);
    QCOMPARE(dialog->isConnected(), zelkcConnected || zelkboardConnected);

    // Closing by the window button keeps the connections.
    dialog->close();
    QCOMPARE(listening(dialog->cameraPort()), zelkcConnected);

    dialog.reset();
    // The destroyed dialog has stored its real state as 1 or 0: an absent key becomes 1, and the 2
    // of the third row becomes 0.
    QCOMPARE(keyValue(zelkcKey).toInt(), zelkcConnected ? 1 : 0);
    QCOMPARE(keyValue(zelkboardKey).toInt(), zelkboardConnected ? 1 : 0);
    // A library that was never connected has port 0 and nothing to release; the other ports must
    // be free again.
    for (const quint16 port : {zelkcPort, zelkboardPort})
        QVERIFY(port == 0 || portFree(port));
}

void TestConnection::uncheckDisconnectsThatLibraryOnly()
{
    settings.clearAll();
    ConnectionDialog dialog;
    dialog.show();
    // The clicks are sent to positions in the window, which has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    int connections = 0;
    // Attached after the start-up connections, so the count covers only those made by clicks.
    connect(&dialog, &ConnectionDialog::socketConnect, this, [&connections] { ++connections; });

    clickBox(dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc")));
    QVERIFY(!dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc"))->isChecked());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_zelkcInfo"))->text(), u8("未连接"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_zelkcInfo"))->styleSheet(),
             QStringLiteral("color: gray;"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_zelkboardInfo"))->text(), u8("已连接"));
    // The port is given up at once, while the other library goes on listening.
    QCOMPARE(dialog.cameraPort(), quint16(0));
    QVERIFY(listening(dialog.boardPort()));
    QVERIFY(dialog.isConnected());
    // A disconnection is not announced as a connection.
    QCOMPARE(connections, 0);

    // And back on: a new connection is announced.
    clickBox(dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc")));
    QVERIFY(dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc"))->isChecked());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_zelkcInfo"))->text(), u8("已连接"));
    QVERIFY(listening(dialog.cameraPort()));
    QCOMPARE(connections, 1);

    clickBox(dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc")));
    clickBox(dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkboard")));
    QVERIFY(!dialog.isConnected());
}

void TestConnection::failureBoxLeavesBoxUnchecked_data()
{
    // The same failure reached in two ways: by the user's click, or by the remembered choice when
    // the dialog starts.
    QTest::addColumn<bool>("atStartup");
    QTest::newRow("on a click") << false;
    QTest::newRow("at start-up") << true;
}

void TestConnection::failureBoxLeavesBoxUnchecked()
{
    QFETCH(bool, atStartup);
    // Another process holds the port ZelkBoard listens on.
    QUdpSocket holder;
    // Port 0 lets the system pick a free one, which is then set as ZelkBoard's port. The bind of
    // the receiver is thus sure to meet a port in use.
    QVERIFY(holder.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    ConnectionDialog::setListenPorts(0, holder.localPort());
    // The ports are set for the class, not for one dialog. The guard puts them back even when a
    // failed check leaves the function early; later tests would otherwise try the same port.
    const auto systemPorts = qScopeGuard([] { ConnectionDialog::setListenPorts(0, 0); });

    QStringList boxes;
    // Comes before the dialog is built, since with the start-up choice the box appears without any
    // click.
    closeNextBox(&boxes);
    if (atStartup)
        settings.clearAll();
    ConnectionDialog dialog;
    dialog.show();
    if (!atStartup) {
        // The settings made by init() keep both libraries unconnected, so nothing has been tried
        // yet.
        QVERIFY(boxes.isEmpty());
        clickBox(dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkboard")));
    }
    // Can be compared at once: the call that raised the box returned only after the handler had
    // closed it.
    QCOMPARE(boxes, QStringList({boxDescription("错误", "连接到ZelkBoard失败！",
                                                QMessageBox::Critical)}));
    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkboard"));
    QCOMPARE(box->checkState(), Qt::Unchecked);
    // The user can try again once the port is free.
    QVERIFY(box->isEnabled());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_zelkboardInfo"))->text(), u8("未连接"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_zelkboardInfo"))->styleSheet(),
             QStringLiteral("color: gray;"));
    // The other library is as the settings asked.
    QCOMPARE(dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc"))->isChecked(), atStartup);
    QCOMPARE(dialog.isConnected(), atStartup);
}

void TestConnection::recordsDuringStartupAreCounted()
{
    settings.clearAll();
    // A batch that reaches the model while the start-up connections wait for
    // their receivers, in a local event loop of the window's constructor.
    bool addedDuringConstruction = false;
    // Tells the queued call below when it ran: still true inside the window's constructor, false
    // afterwards.
    bool constructing = true;
    // Queued, so the call waits for the next event loop that runs in this thread. If the
    // constructor waits for its receivers in one, the records arrive before the window is
    // complete.
    QMetaObject::invokeMethod(
        logModel(),
        [&] {
            addedDuringConstruction = constructing;
            addRecords(3);
        },
        Qt::QueuedConnection);
    MainWindow window;
    constructing = false;
    // Without such a loop the records could not arrive early, and the count below would prove
    // nothing.
    if (!addedDuringConstruction)
        QSKIP("the start-up connections ran no local event loop");
    // The counter has to include records added before the constructor had returned.
    QCOMPARE(window.findChild<QAction*>(QStringLiteral("actionInfo"))->text(),
             QStringLiteral("info(3)"));
}

void TestConnection::laterConnectionClearsModel()
{
    settings.clearAll();
    addRecords(2);
    MainWindow window;
    // The start-up connections do not clear the model.
    QCOMPARE(logModel()->rowCount(), 2);
    auto* dialog = window.findChild<ConnectionDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isConnected());
    // Created after the window, so it counts only what the later clicks cause.
    QSignalSpy cleared(logModel(), &LogModel::logCleared);

    dialog->show();
    auto* zelkc = dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc"));
    clickBox(zelkc);  // a disconnection keeps the records
    QCOMPARE(logModel()->rowCount(), 2);
    // The records are live and unsaved: the connection asks first, and 取消
    // leaves the library unconnected and the records as they are.
    for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Discard}) {
        // The order of the answers matters: Cancel leaves the box unchecked, so the same click
        // asks again in the second round. After Discard the library is connected, and another
        // click would disconnect it.
        QString asked;
        QString question;
        onNextModal(this, [&asked, &question, answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Another kind of modal widget leaves the name empty, and the comparison after the
            // click fails.
            asked = box ? box->objectName() : QString();
            question = box ? box->text() : QString();
            if (box)
                box->button(answer)->click();
            else
                modal->close();
        });
        clickBox(zelkc);
        QCOMPARE(asked, QStringLiteral("unsavedRecordsBox"));
        // It says what the connection does to the records shown.
        QVERIFY2(question.startsWith(QStringLiteral("连接会清空当前的 2 条日志，是否先保存？")),
                 qPrintable(question));
        if (answer == QMessageBox::Cancel) {
            QCOMPARE(logModel()->rowCount(), 2);
            QVERIFY(!zelkc->isChecked());
        }
    }
    QVERIFY(zelkc->isChecked());
    QCOMPARE(logModel()->rowCount(), 0);
    // One signal for two attempts: the cancelled one cleared nothing.
    QCOMPARE(cleared.count(), 1);

    // Live records arrive in the window's model.
    QUdpSocket sender;
    sender.writeDatagram(QByteArrayLiteral("[error]|3|{23/11/28 09:41:07.000001}live"),
                         QHostAddress(QStringLiteral("127.0.0.1")), dialog->boardPort());
    // A single record fills no batch, so it reaches the model only with the receiver's half-second
    // flush. The check is repeated until then.
    QTRY_COMPARE(logModel()->rowCount(), 1);
    QCOMPARE(logModel()->messages().first().message, QStringLiteral("live"));
    // The port it was sent to decides this, not the text of the record.
    QCOMPARE(logModel()->messages().first().fromCamera, false);
}

void TestConnection::connectActionShowsDialogModally()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* connect = window.findChild<QAction*>(QStringLiteral("actionConnect"));
    QVERIFY(connect);

    QList<QWidget*> shown;
    for (int i = 0; i < 2; ++i) {
        onNextModal(this, [&shown](QWidget* modal) {
            // The pointer can be compared later because the dialog is a child of the window and
            // outlives its closing.
            shown << modal;
            modal->close();
        });
        // Returns only when the modal dialog has closed, so the handler must already be waiting.
        connect->trigger();
    }
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0), shown.at(1));  // one dialog, reused
    QVERIFY(qobject_cast<ConnectionDialog*>(shown.at(0)));
    QCOMPARE(shown.at(0)->parentWidget(), &window);
    QCOMPARE(window.findChildren<ConnectionDialog*>().size(), 1);
}

void TestConnection::openRefusedWhileConnected()
{
    // The other library stays unconnected; a single connection is enough to refuse the command.
    setKey(zelkcKey, 1);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Added once the window is up, to show that the refusal leaves them alone.
    addRecords(3);
    auto* open = window.findChild<QAction*>(QStringLiteral("action_open"));

    QStringList boxes;
    closeNextBox(&boxes);
    open->trigger();
    QCOMPARE(boxes, QStringList({boxDescription(
                        "提示", "请断开与日志模块的连接后再打开日志文件，以避免日志混乱",
                        QMessageBox::Warning)}));
    // Nothing else happened: no file dialog, the records are kept.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(logModel()->rowCount(), 3);
    QVERIFY(open->isEnabled());

    // Disconnected, the command asks for a file again.
    auto* dialog = window.findChild<ConnectionDialog*>();
    dialog->show();
    clickBox(dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc")));
    QVERIFY(!dialog->isConnected());
    dialog->hide();
    QString modalClass;
    // Records only the first modal widget to appear, so a question or warning ahead of the file
    // dialog would show up as the wrong class.
    onNextModal(this, [&modalClass](QWidget* modal) {
        modalClass = QString::fromLatin1(modal->metaObject()->className());
        if (auto* files = qobject_cast<QFileDialog*>(modal))
            files->reject();
        else
            modal->close();
    });
    open->trigger();
    QCOMPARE(modalClass, QStringLiteral("QFileDialog"));
}

void TestConnection::windowNamesLiveLibraries()
{
    setKey(zelkcKey, 1);
    setKey(zelkboardKey, 0);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* camera = window.findChild<QLabel*>(QStringLiteral("cameraStateField"));
    auto* board = window.findChild<QLabel*>(QStringLiteral("boardStateField"));
    QVERIFY(camera && board);
    // The title names the connected libraries, joined by " + ", ahead of the program's name; with
    // none connected only the program's name is left.
    QCOMPARE(window.windowTitle(), u8("ZelkC 实时日志 — ZelkLogViewer"));
    QCOMPARE(camera->text(), u8("ZelkC 已连接"));
    QCOMPARE(board->text(), u8("ZelkBoard 未连接"));

    auto* dialog = window.findChild<ConnectionDialog*>();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The clicks go through every state: ZelkC alone, both, ZelkBoard alone, none. Title and
    // labels must follow each of them at once.
    clickBox(dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_zelkboard")));
    QCOMPARE(window.windowTitle(), u8("ZelkC + ZelkBoard 实时日志 — ZelkLogViewer"));
    QCOMPARE(board->text(), u8("ZelkBoard 已连接"));
    clickBox(dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc")));
    QCOMPARE(window.windowTitle(), u8("ZelkBoard 实时日志 — ZelkLogViewer"));
    QCOMPARE(camera->text(), u8("ZelkC 未连接"));
    clickBox(dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_zelkboard")));
    QCOMPARE(window.windowTitle(), QStringLiteral("ZelkLogViewer"));
    QCOMPARE(board->text(), u8("ZelkBoard 未连接"));
    dialog->hide();
}

void TestConnection::besideAViewerHoldingTheLibrariesPorts()
{
    // A viewer left open on this machine holds both ports (or this test does,
    // in its place): the tests' receivers listen elsewhere, connect without a
    // box, and get the records sent to them.
    QUdpSocket zelkcHolder;
    QUdpSocket zelkboardHolder;
    // The results are not looked at: if a viewer already has the port the bind fails, and the port
    // is taken either way, which the next checks confirm.
    zelkcHolder.bind(QHostAddress(QStringLiteral("127.0.0.1")), ConnectionDialog::zelkcPort);
    zelkboardHolder.bind(QHostAddress(QStringLiteral("127.0.0.1")), ConnectionDialog::zelkboardPort);
    QVERIFY(!portFree(ConnectionDialog::zelkcPort));
    QVERIFY(!portFree(ConnectionDialog::zelkboardPort));

    settings.clearAll();
    QStringList boxes;
    // No box is expected. The handler is there so that one would be closed and recorded instead of
    // holding up the test.
    closeNextBox(&boxes);
    MainWindow window;
    auto* dialog = window.findChild<ConnectionDialog*>();
    QVERIFY(dialog->isCameraConnected());
    QVERIFY(dialog->isBoardConnected());
    QCOMPARE(boxes, QStringList());
    QVERIFY(dialog->cameraPort() != ConnectionDialog::zelkcPort);
    QVERIFY(dialog->boardPort() != ConnectionDialog::zelkboardPort);

    QUdpSocket sender;
    // One datagram for each receiver, with the camera's record one microsecond earlier than the
    // board's.
    sender.writeDatagram(QByteArrayLiteral("[info]|3|{23/11/28 09:41:07.000001}<zc_api.cpp:1>camera"),
                         QHostAddress(QStringLiteral("127.0.0.1")), dialog->cameraPort());
    sender.writeDatagram(QByteArrayLiteral("[info]|3|{23/11/28 09:41:07.000002}board"),
                         QHostAddress(QStringLiteral("127.0.0.1")), dialog->boardPort());
    // The two records come through separate receivers, so the wait is for both before the rows are
    // looked at.
    QTRY_COMPARE(logModel()->rowCount(), 2);
    QCOMPARE(logModel()->messages().at(0).fromCamera, true);
    QCOMPARE(logModel()->messages().at(1).fromCamera, false);
}

// The tests build dialogs and windows, so the main function made here has to set up a QApplication
// before any slot runs.
QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
