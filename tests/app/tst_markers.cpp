/*
 * Triggers the marker jump actions of a real main window and checks which row becomes the current
 * marker, gets selected and is scrolled into view. For each test function and data row, init()
 * opens a window and adds 300 records, and cleanup() closes it again. The markers are set through
 * a table's header but cleared through the log model's marks, which the headers reflect. A jump
 * acts on the table that has the window's focus, so the tests set the focus before they trigger an
 * action. The remaining tests cover the delegates, the status bar messages and the reset after the
 * log is cleared.
 */
#include "logdelegate.h"
#include "logmodel.h"
#include "logtableview.h"
#include "mainwindow.h"
#include "markableheader.h"
#include "recordmarks.h"
#include "mainwindowfixture.h"

#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// The static counter keeps rising across calls, so a later batch is dated after an earlier one and
// record i of a first batch stays at row i. Even records come from the camera library and odd ones
// from the other, which gives each library 150 of 300.
QVector<LogMessage> manyRecords(int count)
{
    static quint64 time = 240101120000000000ULL;
    QVector<LogMessage> batch;
    for (int i = 0; i < count; ++i) {
        LogMessage msg;
        msg.fromCamera = i % 2 == 0;
        msg.threadId = 3;
        msg.timeCode = ++time;
        msg.message = QStringLiteral("record %1").arg(i);
        batch << msg;
    }
    return batch;
}

// Evaluates "v+p+15" and the like: v the top visible row, p the page step.
int rowOf(const QString& expression, int v, int p)
{
    // With v = 40 and p = 20, "v+p+9" gives 69. A term that is neither v, p nor a number adds 0,
    // because toInt() returns 0 when it fails.
    int row = 0;
    for (const QString& term : expression.split(QLatin1Char('+'))) {
        if (term == QLatin1String("v"))
            row += v;
        else if (term == QLatin1String("p"))
            row += p;
        else
            row += term.toInt();
    }
    return row;
}

// The selection model reports a row here only if all its columns are selected, so comparing with a
// list of one row also proves that nothing else is selected as a whole row.
QList<int> selectedRows(const QTableView* view)
{
    QList<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

// The whole cell must lie inside the viewport; a row cut off at the bottom edge counts as not
// visible.
bool rowVisible(const QTableView* view, int row)
{
    const QRect cell = view->visualRect(view->model()->index(row, LogModel::TypeColumn));
    return view->viewport()->rect().contains(cell);
}

}  // namespace

class TestMarkers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyTableHasHeaderAndCentralOnesTheDelegate();
    void jumpsFromCurrentMarker();
    void jumpFromVisiblePage_data();
    void jumpFromVisiblePage();
    void jumpInFocusedTab();
    void messages();
    void clearRemovesAllMarkers();

private:
    MarkableHeader* headerOf(QTableView* view) const
    {
        return qobject_cast<MarkableHeader*>(view->verticalHeader());
    }
    // The combined table with the keyboard focus.
    QTableView* focusedTable();

    MainWindowFixture fixture;
    // A reference to the fixture's own pointer, so it follows each newly opened window. The
    // fixture must stay declared above it, as members are initialised in that order.
    MainWindow*& window = fixture.window;
};

void TestMarkers::initTestCase()
{
    registerLogMessageTypes();
    failOnUnmatchedSlots();
}

void TestMarkers::init()
{
    QVERIFY(fixture.open());
    logModel()->addLogMessages(manyRecords(300));
    // The scroll bar gets its range only once the view has laid out the new rows; the tests that
    // scroll need it.
    QTRY_VERIFY(window->currentTableView()->verticalScrollBar()->maximum() > 0);
}

void TestMarkers::cleanup()
{
    fixture.close();
}

// Returns null when the focus was not taken. Callers check that themselves, since QVERIFY can't be
// used in a function that returns a value.
QTableView* TestMarkers::focusedTable()
{
    QTableView* view = window->currentTableView();
    view->setFocus();
    // The jumps use the window's focus widget, which is set even when the
    // window is not the active one.
    if (window->focusWidget() != view)
        return nullptr;
    return view;
}

void TestMarkers::everyTableHasHeaderAndCentralOnesTheDelegate()
{
    // The search stops at the window's direct children, so a delegate owned deeper down, such as
    // by a table, is not picked up instead.
    auto* delegate = window->findChild<LogDelegate*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(delegate);
    QTableView* view = window->currentTableView();
    QVERIFY(headerOf(view));
    QCOMPARE(view->itemDelegate(), delegate);

    QTableView* plain = window->createTableView(logModel(), false);
    QVERIFY(headerOf(plain));
    // Another delegate, which paints the highlight rules alone.
    QVERIFY(plain->itemDelegate() != delegate);
    QVERIFY(qobject_cast<LogDelegate*>(plain->itemDelegate()));
    QVERIFY(headerOf(plain) != headerOf(view));

    fixture.action("action_combine")->trigger();
    auto* tabs = qobject_cast<QTabWidget*>(window->centralWidget());
    QVERIFY(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        auto* tab = qobject_cast<QTableView*>(tabs->widget(i));
        QCOMPARE(tab->itemDelegate(), delegate);
        QVERIFY(headerOf(tab));
    }
}

// From 20 the jumps go forward to 30 and wrap to 10, then back they wrap to 30 and go on to 20 and
// 10.
void TestMarkers::jumpsFromCurrentMarker()
{
    QTableView* view = focusedTable();
    QVERIFY(view);
    MarkableHeader* header = headerOf(view);
    for (int row : {10, 20, 30})
        header->addMarker(row);
    header->setCurrentMarker(20);

    QStringList visited;
    auto jump = [&](const char* name) {
        fixture.action(name)->trigger();
        const int row = header->getCurrentMarker();
        // A failed check leaves the lambda alone, not the test function; the row is then missing
        // from visited and the comparison of the whole path fails too.
        QCOMPARE(selectedRows(view), QList<int>{row});
        QVERIFY(rowVisible(view, row));
        visited << QString::number(row);
    };
    jump("action_nextMarker");
    jump("action_nextMarker");
    jump("action_lastMarker");
    jump("action_lastMarker");
    jump("action_lastMarker");
    QCOMPARE(visited.join(QLatin1Char(' ')), QStringLiteral("30 10 30 20 10"));

    // One marker: both jumps reach it from anywhere.
    logModel()->marks()->clear();
    header->addMarker(250);
    jump("action_lastMarker");
    jump("action_nextMarker");
    // Row 3 holds no marker, so the backward jump has to wrap round to 250.
    header->setCurrentMarker(3);
    jump("action_lastMarker");
    QCOMPARE(visited.mid(5).join(QLatin1Char(' ')), QStringLiteral("250 250 250"));
}

void TestMarkers::jumpFromVisiblePage_data()
{
    // Rows written as sums of v (top visible row), p (rows in a page) and numbers.
    QTest::addColumn<int>("top");
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");

    QTest::newRow("marker in view is the reference")
        << 0 << QStringList{"5", "v+p+15"} << "v+p+15" << "v+p+15";
    QTest::newRow("none in view: top row is the reference")
        << 50 << QStringList{"10", "v+p+5"} << "v+p+5" << "10";
    // With v = 40 the marked row 42 is the reference, so the next jump goes to 44 and the previous
    // one to 3.
    QTest::newRow("first marked row of the page wins")
        << 40 << QStringList{"3", "v+2", "v+4", "v+p+9"} << "v+4" << "3";
    // The page includes row v+p. With p = 20, a marker at 60 is the reference; in the data row
    // below, one at 61 is not, so that jump starts from the unmarked row 40 and lands on 61.
    QTest::newRow("last row of the page counts")
        << 40 << QStringList{"3", "v+p", "v+p+9"} << "v+p+9" << "3";
    QTest::newRow("row after the page does not")
        << 40 << QStringList{"3", "v+p+1", "v+p+9"} << "v+p+1" << "3";
    QTest::newRow("top row marked") << 40 << QStringList{"3", "v", "v+1"} << "v+1" << "3";
}

void TestMarkers::jumpFromVisiblePage()
{
    QFETCH(int, top);
    QFETCH(QStringList, markers);
    QFETCH(QString, next);
    QFETCH(QString, previous);

    QTableView* view = focusedTable();
    QVERIFY(view);
    MarkableHeader* header = headerOf(view);
    QScrollBar* bar = view->verticalScrollBar();
    const int p = bar->pageStep();
    // The data relies on this: row 5 must be on the page that starts at row 0, and v+4 on the one
    // that starts at 40.
    QVERIFY2(p >= 5, "the table shows too few rows");

    for (const char* command : {"action_nextMarker", "action_lastMarker"}) {
        logModel()->marks()->clear();
        for (const QString& m : markers)
            header->addMarker(rowOf(m, top, p));
        view->clearSelection();
        bar->setValue(top);
        // setValue() clamps to the bar's range, so this proves that top really is the first row
        // shown.
        QCOMPARE(bar->value(), top);

        fixture.action(command)->trigger();
        const bool forward = qstrcmp(command, "action_nextMarker") == 0;
        const int expected = rowOf(forward ? next : previous, top, p);
        QCOMPARE(header->getCurrentMarker(), expected);
        QCOMPARE(selectedRows(view), QList<int>{expected});
        QVERIFY(rowVisible(view, expected));
    }
}

void TestMarkers::jumpInFocusedTab()
{
    fixture.action("action_combine")->trigger();
    auto* tabs = qobject_cast<QTabWidget*>(window->centralWidget());
    QVERIFY(tabs);
    tabs->setCurrentIndex(1);
    auto* board = qobject_cast<QTableView*>(tabs->widget(1));
    auto* camera = qobject_cast<QTableView*>(tabs->widget(0));
    headerOf(camera)->addMarker(7);
    // Rows count within each tab: row 120 here is record 241 of the batch, and row 7 of the camera
    // tab is record 14. The jump must leave the camera tab's current marker at -1.
    headerOf(board)->addMarker(120);
    board->setFocus();
    QCOMPARE(window->focusWidget(), board);

    fixture.action("action_nextMarker")->trigger();
    QCOMPARE(headerOf(board)->getCurrentMarker(), 120);
    QCOMPARE(selectedRows(board), QList<int>{120});
    QCOMPARE(headerOf(camera)->getCurrentMarker(), -1);
}

void TestMarkers::messages()
{
    const QString noTable = QString::fromUtf8("未找到可跳转的表格");
    const QString noMarker = QString::fromUtf8("当前表格无可跳转的标记");

    auto* edit = new QLineEdit(window);
    window->statusBar()->addWidget(edit);
    edit->setFocus();
    QCOMPARE(window->focusWidget(), edit);
    fixture.action("action_nextMarker")->trigger();
    QCOMPARE(fixture.statusText(), noTable);

    QTableView* view = focusedTable();
    QVERIFY(view);
    fixture.action("action_lastMarker")->trigger();
    QCOMPARE(fixture.statusText(), noMarker);

    // With no focus widget at all, the answer is the same as with the focus on a line edit.
    view->clearFocus();
    QVERIFY(!window->focusWidget());
    fixture.action("action_lastMarker")->trigger();
    QCOMPARE(fixture.statusText(), noTable);
}

void TestMarkers::clearRemovesAllMarkers()
{
    QTableView* view = focusedTable();
    QVERIFY(view);
    // A table without the delegate, as the filter result dock holds.
    QTableView* result = window->createTableView(logModel(), false);
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("filterDock"));
    QVERIFY(dock);
    dock->setWidget(result);
    dock->show();

    headerOf(view)->addMarker(2);
    headerOf(view)->addMarker(200);
    // Both tables get a current marker first, so that the -1 checked after the clear is a real
    // change.
    headerOf(view)->setCurrentMarker(200);
    headerOf(result)->addMarker(4);
    headerOf(result)->setCurrentMarker(4);

    // The log holds records, so clearing it announces logCleared.
    logModel()->clear();
    for (QTableView* table : {view, result}) {
        QVERIFY(!headerOf(table)->hasMarkers());
        QCOMPARE(headerOf(table)->getCurrentMarker(), -1);
    }

    // The next jump starts from the visible page again.
    logModel()->addLogMessages(manyRecords(300));
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
    // Row 1 is on the visible page and so is the reference, which makes 150 the next. A current
    // marker left over at 200 would wrap to row 1 instead.
    headerOf(view)->addMarker(1);
    headerOf(view)->addMarker(150);
    view->verticalScrollBar()->setValue(0);
    fixture.action("action_nextMarker")->trigger();
    QCOMPARE(headerOf(view)->getCurrentMarker(), 150);
}

QTEST_MAIN(TestMarkers)
#include "tst_markers.moc"
