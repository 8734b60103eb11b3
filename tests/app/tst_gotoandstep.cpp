/*
 * Drives the go-to-time and next/previous error and warning commands on a real main window, and
 * checks the selected record and the status bar. Each test adds records written as a type letter
 * and a time offset, gives a table the focus, then triggers an action or sends keys. goTo()
 * answers the modal dialog from inside the triggering call, and showTypes() narrows the table
 * first where a row asks for it. The window is opened and closed around every data row, while the
 * log model is reached through the global logModel().
 */
#include "logmodel.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "testhelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

const quint64 base = timedRecordsBase;

}  // namespace

// Going to a time and stepping through errors and warnings, through the
// window's commands on its real tables.
class TestGoToAndStep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandsInEditMenu();
    void goToTime_data();
    void goToTime();
    void goToTimeCentresTheRow();
    void badTimeSelectsNothing();
    void stepping_data();
    void stepping();
    void stepsInFocusedDockTable();
    void shortcutsStepOneRow_data();
    void shortcutsStepOneRow();

private:
    // Types the text into the go-to dialog and confirms it; the dialog's
    // message when it stayed open (it is cancelled then).
    QString goTo(const QString& text);
    void showTypes(bool info, bool warning, bool error);

    MainWindowFixture fixture;
    // A reference to the fixture's own pointer, so it follows each open() and close(). It must
    // stay declared after the fixture, since members are initialised in that order.
    MainWindow*& window = fixture.window;
};

void TestGoToAndStep::initTestCase()
{
    registerLogMessageTypes();
}

void TestGoToAndStep::init()
{
    QVERIFY(fixture.open());
}

void TestGoToAndStep::cleanup()
{
    fixture.close();
}

// An empty result means that the dialog came and accepted the time. Otherwise it is the dialog's
// message or one of the fixed texts set here: "no message", "no dialog" or "another modal: " with
// the object name.
QString TestGoToAndStep::goTo(const QString& text)
{
    QString message;
    bool seen = false;
    // The watch ends with this call, whether a dialog came or not.
    QObject watch;
    // Set up before the action is triggered, because the dialog is handled while trigger() is
    // still running; seen and message are filled in by the time it returns.
    onNextModal(&watch, [&](QWidget* dialog) {
        seen = dialog->objectName() == QLatin1String("GoToTimeDialog");
        // An unexpected modal is closed as well, otherwise trigger() would keep waiting for it and
        // the test would hang instead of failing.
        if (!seen) {
            message = QStringLiteral("another modal: ") + dialog->objectName();
            dialog->close();
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("timeEdit"));
        QTest::keyClicks(edit, text);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                              ->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        // Still visible after OK means that the input was refused. The message has to be read
        // before the dialog is rejected, and rejecting it lets trigger() return.
        if (dialog->isVisible()) {
            auto* label = dialog->findChild<QLabel*>(QStringLiteral("messageLabel"));
            message = label->isVisible() ? label->text() : QStringLiteral("no message");
            qobject_cast<QDialog*>(dialog)->reject();
        }
    });
    fixture.action("action_goToTime")->trigger();
    // The test for an empty message keeps the "another modal" text, which is also set with seen
    // false, from being replaced by "no dialog".
    if (!seen && message.isEmpty())
        return QStringLiteral("no dialog");
    return message;
}

// setChecked() emits toggled() but not triggered(), so the info action is first set to the
// opposite and then triggered, which flips it to the wanted state as a user's click would. It
// comes last so that the other two states are already in place when the filter is applied.
void TestGoToAndStep::showTypes(bool info, bool warning, bool error)
{
    fixture.action("actionInfo")->setChecked(!info);
    fixture.action("actionWarning")->setChecked(warning);
    fixture.action("actionError")->setChecked(error);
    fixture.action("actionInfo")->trigger();
}

void TestGoToAndStep::commandsInEditMenu()
{
    const QList<QPair<const char*, QString>> commands{
        {"action_goToTime", QStringLiteral("Ctrl+G")},
        {"action_nextError", QStringLiteral("F8")},
        {"action_previousError", QStringLiteral("Shift+F8")},
        {"action_nextWarning", QStringLiteral("F7")},
        {"action_previousWarning", QStringLiteral("Shift+F7")}};
    auto* edit = window->findChild<QMenu*>(QStringLiteral("menu_3"));
    QVERIFY(edit);
    // The shortcut and the place in the menu are checked separately, as an action can have its
    // shortcut without being in this menu.
    for (const auto& command : commands) {
        QAction* action = fixture.action(command.first);
        QVERIFY2(action, command.first);
        QCOMPARE(action->shortcut(), QKeySequence(command.second));
        QVERIFY2(edit->actions().contains(action), command.first);
    }
}

// The offsets are milliseconds from 23/11/28 09:41, so w1000 lies at 09:41:01. The rule under test
// is that the first shown record at or after the time is selected, and that the status bar reports
// when there is none.
void TestGoToAndStep::goToTime_data()
{
    QTest::addColumn<QString>("types");  // letters of the types shown; empty: all
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("reported");  // the status bar says there is no such record

    QTest::newRow("before the first") << QString() << "09:40" << "i0@0" << false;
    QTest::newRow("equal to the first") << QString() << "09:41" << "i0@0" << false;
    QTest::newRow("between") << QString() << "09:41:00.5" << "w1000@0" << false;
    // w1000 and e1000 share this time; the one that comes first in the table is taken.
    QTest::newRow("equal times: the first of them") << QString() << "09:41:01" << "w1000@0" << false;
    // One microsecond past i2000 is enough to pass it by, so the next record, e5000, is selected.
    // Rounding to milliseconds would give i2000.
    QTest::newRow("with the date") << QString() << "23/11/28 09:41:02.000001" << "e5000@0" << false;
    QTest::newRow("after the last") << QString() << "09:41:05.000001" << "" << true;
    // With a date the day counts too: 00:00 on the next day is past every record, though the clock
    // time alone would be before them all.
    QTest::newRow("a later day") << QString() << "23/11/29 00:00" << "" << true;
    QTest::newRow("an earlier day") << QString() << "23/11/27 23:59" << "i0@0" << false;
    // The same time as in "between", but w1000 is hidden, so e1000 is the first match that is
    // shown.
    QTest::newRow("filtered: between") << "e" << "09:41:00.5" << "e1000@0" << false;
    // i2000 would match but is hidden, and the only warning lies at 09:41:01, so the command finds
    // nothing.
    QTest::newRow("filtered: after the shown ones") << "w" << "09:41:02" << "" << true;
}

void TestGoToAndStep::goToTime()
{
    QFETCH(QString, types);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(bool, reported);

    logModel()->addLogMessages(timedRecords(QStringLiteral("i0 w1000 e1000 i2000 e5000")));
    if (!types.isEmpty()) {
        showTypes(types.contains(QLatin1Char('i')), types.contains(QLatin1Char('w')),
                  types.contains(QLatin1Char('e')));
        // Filtering may finish later, hence the wait. The count fits just the two filters used:
        // "e" leaves e1000 and e5000, "w" leaves w1000 alone. Another filter in the data needs its
        // own count here.
        QTRY_COMPARE(window->currentTableView()->model()->rowCount(), 2 - int(types == "w"));
    }
    window->currentTableView()->setFocus();
    QCOMPARE(goTo(text), QString());
    QCOMPARE(fixture.selection(), selected);
    // Checked both ways: a successful jump must leave the status bar empty, not merely select the
    // right row.
    QCOMPARE(fixture.statusText().isEmpty(), !reported);
}

void TestGoToAndStep::goToTimeCentresTheRow()
{
    // Rows are 10 ms apart, so row 1001 is i10010. With about a thousand rows on either side,
    // neither end of the table can keep it from being centred.
    QStringList words;
    for (int i = 0; i < 2000; ++i)
        words << QStringLiteral("i%1").arg(i * 10);
    logModel()->addLogMessages(timedRecords(words.join(QLatin1Char(' '))));
    QTableView* view = window->currentTableView();
    view->setFocus();
    // 09:41:10.001 lies between rows 1000 and 1001.
    QCOMPARE(goTo(QStringLiteral("09:41:10.001")), QString());
    QCOMPARE(fixture.selection(), QStringLiteral("i10010@0"));
    QCOMPARE(view->currentIndex().row(), 1001);
    // visualRect() is in viewport coordinates, so its centre can be compared directly with half
    // the viewport's height.
    const QRect cell = view->visualRect(view->model()->index(1001, LogModel::MessageColumn));
    const int middle = view->viewport()->height() / 2;
    // The table scrolls by whole rows: within a row or two of the middle.
    QVERIFY2(qAbs(cell.center().y() - middle) <= 2 * cell.height(),
             qPrintable(QStringLiteral("row at %1, middle %2, height %3").arg(cell.center().y()).arg(middle).arg(cell.height())));
}

void TestGoToAndStep::badTimeSelectsNothing()
{
    // An empty table: the command says so and asks nothing.
    window->currentTableView()->setFocus();
    QCOMPARE(goTo(QStringLiteral("09:41")), QStringLiteral("no dialog"));
    QVERIFY(!fixture.statusText().isEmpty());

    logModel()->addLogMessages(timedRecords(QStringLiteral("i0 w1000 e1000")));
    window->currentTableView()->setFocus();
    // An hour out of range, text that is no time, and nothing typed at all: each must keep the
    // dialog open with a visible message.
    for (const QString& text : {QStringLiteral("25:00"), QStringLiteral("tomorrow"), QString()}) {
        const QString message = goTo(text);
        // "no message" and "no dialog" are goTo()'s own words for a missing explanation or dialog,
        // so a text that is merely not empty wouldn't be enough.
        QVERIFY2(!message.isEmpty() && message != QLatin1String("no message") &&
                     message != QLatin1String("no dialog"),
                 qPrintable(text + QStringLiteral(": ") + message));
        QCOMPARE(fixture.selection(), QString());
    }
}

// The three lists run in parallel, one entry per step, over the records i0 e1 w2 i3 e4 i5, where
// the number is also the row.
void TestGoToAndStep::stepping_data()
{
    QTest::addColumn<QString>("types");  // letters of the types shown; empty: all
    QTest::addColumn<QStringList>("steps");  // action names
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("notes");  // "wrap" where the step went round the end

    const QString nE = QStringLiteral("action_nextError");
    const QString pE = QStringLiteral("action_previousError");
    const QString nW = QStringLiteral("action_nextWarning");
    const QString pW = QStringLiteral("action_previousWarning");
    QTest::newRow("errors forward, round the end")
        << QString() << QStringList{nE, nE, nE} << QStringList{"e1@0", "e4@0", "e1@0"}
        << QStringList{"", "", "wrap"};
    // With nothing selected yet, a backward step begins at the end of the table, so reaching e4
    // first doesn't count as going round.
    QTest::newRow("errors backward, round the start")
        << QString() << QStringList{pE, pE, pE} << QStringList{"e4@0", "e1@0", "e4@0"}
        << QStringList{"", "", "wrap"};
    // w2 is the only warning, so the second and third steps come back to the same row and still
    // report going round. The last step gives e4, not e1: the search starts from the current row,
    // whatever its type.
    QTest::newRow("warnings both ways")
        << QString() << QStringList{nW, nW, pW, nE} << QStringList{"w2@0", "w2@0", "w2@0", "e4@0"}
        << QStringList{"", "wrap", "wrap", ""};
    // Hidden errors aren't stepped to. The selection stays on w2 and the status bar says that the
    // table has none.
    QTest::newRow("filtered: errors hidden")
        << "iw" << QStringList{nW, nE} << QStringList{"w2@0", "w2@0"} << QStringList{"", "none"};
}

void TestGoToAndStep::stepping()
{
    QFETCH(QString, types);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, notes);

    logModel()->addLogMessages(timedRecords(QStringLiteral("i0 e1 w2 i3 e4 i5")));
    if (!types.isEmpty()) {
        showTypes(types.contains(QLatin1Char('i')), types.contains(QLatin1Char('w')),
                  types.contains(QLatin1Char('e')));
        // "iw" leaves i0, w2, i3 and i5. Stepping before the filter is done could still find the
        // errors.
        QTRY_COMPARE(window->currentTableView()->model()->rowCount(), 4);
    }
    window->currentTableView()->setFocus();
    const QString wrapForward = QString::fromUtf8("已到表格末尾，从开头继续");
    const QString wrapBackward = QString::fromUtf8("已到表格开头，从末尾继续");
    const QString noErrors = QString::fromUtf8("当前表格中没有错误");
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = QStringLiteral("step %1 %2").arg(i).arg(steps.at(i));
        fixture.action(qPrintable(steps.at(i)))->trigger();
        QVERIFY2(fixture.selection() == selected.at(i),
                 qPrintable(step + QStringLiteral(": ") + fixture.selection()));
        // Read after every step, so an empty note also proves that the message of an earlier wrap
        // is gone, as in the last step of "warnings both ways".
        const QString status = fixture.statusText();
        if (notes.at(i) == QLatin1String("wrap"))
            QVERIFY2(status == wrapForward || status == wrapBackward, qPrintable(step + status));
        else if (notes.at(i) == QLatin1String("none"))
            QCOMPARE(status, noErrors);
        else
            QVERIFY2(status.isEmpty(), qPrintable(step + QStringLiteral(": ") + status));
    }
}

void TestGoToAndStep::stepsInFocusedDockTable()
{
    // Only e1, e3 and e5 contain an "e", so the dock gets three rows, with e3 in row 1. In the
    // central table row 1 is e1, which tells the two tables apart.
    logModel()->addLogMessages(timedRecords(QStringLiteral("i0 e1 w2 e3 i4 e5")));
    // The filter command puts the records with "e" in the dock.
    onNextModal(this, [](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_keyWord"))->setText(QStringLiteral("e"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")),
                          Qt::LeftButton);
    });
    fixture.action("action_filter")->trigger();
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("filterDock"));
    QTRY_VERIFY(dock && qobject_cast<QTableView*>(dock->widget()));
    auto* table = qobject_cast<QTableView*>(dock->widget());
    QTRY_COMPARE(table->model()->rowCount(), 3);
    // The focus decides which table the step commands work on; without it they could move the
    // selection in the central table.
    table->setFocus();
    QCOMPARE(window->focusWidget(), table);

    fixture.action("action_nextError")->trigger();
    // The first step selects e1 in row 0 of the dock, the second goes on to e3 in row 1.
    fixture.action("action_nextError")->trigger();
    QCOMPARE(table->currentIndex().row(), 1);
    QCOMPARE(table->currentIndex().sibling(1, LogModel::MessageColumn).data().toString(),
             QStringLiteral("e3"));
    // The central table is left as it was.
    QCOMPARE(fixture.selection(), QString());
}

// Row numbers match the numbers in the record names. In each case the target differs from the
// clicked row, so a range would hold at least two rows: Shift+F8 from i5 would select both e4 and
// i5.
void TestGoToAndStep::shortcutsStepOneRow_data()
{
    QTest::addColumn<int>("clicked");      // the row clicked first
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("selected"); // the one row selected after the step

    QTest::newRow("Shift+F8 from i5") << 5 << int(Qt::Key_F8) << int(Qt::ShiftModifier) << "e4";
    QTest::newRow("Shift+F7 from i5") << 5 << int(Qt::Key_F7) << int(Qt::ShiftModifier) << "w2";
    QTest::newRow("Shift+F8 from i3") << 3 << int(Qt::Key_F8) << int(Qt::ShiftModifier) << "e1";
    QTest::newRow("F8 from i0") << 0 << int(Qt::Key_F8) << int(Qt::NoModifier) << "e1";
    QTest::newRow("F7 from i3") << 3 << int(Qt::Key_F7) << int(Qt::NoModifier) << "w2";
}

// The shortcuts as typed, the Shift held while the step selects: one row,
// not a range from the row clicked before.
void TestGoToAndStep::shortcutsStepOneRow()
{
    QFETCH(int, clicked);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, selected);

    logModel()->addLogMessages(timedRecords(QStringLiteral("i0 e1 w2 i3 e4 i5")));
    QTableView* view = window->currentTableView();
    // Shortcuts sent as key events reach their actions only in the active window, so the test
    // waits for activation before it goes on.
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    const QRect cell = view->visualRect(view->model()->index(clicked, LogModel::MessageColumn));
    // A real click, since it sets the current row and also the start from which a selection with
    // Shift held would extend.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(view->currentIndex().row(), clicked);

    // The keys go in as the window system sends them: the modifier's own key
    // first, so that the application sees it held while the step runs.
    const auto mods = Qt::KeyboardModifiers(modifiers);
    if (mods & Qt::ShiftModifier)
        QTest::keyPress(view, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key(key), mods);
    // Shift is let go before the copy below, so that it no longer counts as held when Ctrl+C is
    // sent.
    if (mods & Qt::ShiftModifier)
        QTest::keyRelease(view, Qt::Key_Shift, Qt::NoModifier);

    QStringList rows;
    // selectedRows() lists a row only if all its columns are selected, so selecting a single cell
    // would fail here too.
    for (const QModelIndex& row : view->selectionModel()->selectedRows(LogModel::MessageColumn))
        rows << row.data().toString();
    QCOMPARE(rows, QStringList{selected});
    // And a copy then holds that one record.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // One record gives one line break in the copied text; a range of rows would give more.
    QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\n')), 1);
}

QTEST_MAIN(TestGoToAndStep)
#include "tst_gotoandstep.moc"
