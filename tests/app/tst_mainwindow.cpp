/*
 * Checks the main window's fixed outline and its everyday behaviour: actions, menus, table
 * columns, docks, title and status bar. Tests find widgets and actions mostly by object name and
 * work them as a user would, by triggering actions or clicking into the table's viewport. Records
 * go into the shared logModel(), often through addRecords(), and the window is then read back to
 * see what followed. init() and cleanup() open and close the fixture's window around each test
 * function and data row, and the tests count on an empty model and default settings when they
 * start.
 */
#include "appsettings.h"
#include "logmodel.h"
#include "logtableview.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "testhelpers.h"

#include <QAction>
#include <QClipboard>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

// Counts the paint events of the widgets it filters.
class PaintCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event go on to the widget, so counting does not stop the painting.
        return false;
    }
};

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void actions_data();
    void actions();
    void menusAndToolBar();
    void initialState();
    void typeCounters();
    void clearAction();
    void copyCell();
    void autoScroll();
    void autoScrollRemembered();
    void columns_data();
    void columns();
    void columnMenuHidesInOneTable();
    void stayOnTop();
    void titleAndStatusInFileMode();
    void encodingField();
    void aboutAndQuit();
    void recordDetailsDock();
    void jumpsCentreTheRecord();
    void progressBarFollowsModel();

private:
    void addRecords(int count, int type = 0);

    MainWindowFixture fixture;
    // Another name for the fixture's own pointer, so it follows the window that init() opens for
    // each test. It has to stay below fixture, since members are initialised in the order of their
    // declaration.
    MainWindow*& window = fixture.window;
};

void TestMainWindow::initTestCase()
{
    failOnUnmatchedSlots();
}

void TestMainWindow::init()
{
    QVERIFY(fixture.open());
}

void TestMainWindow::cleanup()
{
    fixture.close();
}

// Adds count records of one type to the model as a single batch. The texts start again at "message
// 0" in each call, while the time code runs on through all tests, so no two records made here
// share a time.
void TestMainWindow::addRecords(int count, int type)
{
    QVector<LogMessage> batch;
    static quint64 code = 231128094107000000ULL;
    for (int i = 0; i < count; ++i) {
        LogMessage msg;
        msg.type = quint8(type);
        msg.threadId = 10 + i % 3;
        msg.timeCode = ++code;
        msg.message = QStringLiteral("message %1").arg(i);
        batch.append(msg);
    }
    logModel()->addLogMessages(batch);
}

void TestMainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    auto row = [](const char* name, const char* text, const char* tip, const char* shortcut,
                  bool checkable, bool checked) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(text)
                            << QString::fromUtf8(tip) << QString::fromLatin1(shortcut) << checkable
                            << checked;
    };
    row("action_open", "打开", "打开日志文件", "Ctrl+O", false, false);
    row("action_save", "保存", "保存", "Ctrl+S", false, false);
    row("actionSaveFilter", "保存筛选结果", "保存筛选结果", "", false, false);
    row("actionConnect", "连接", "日志连接", "", false, false);
    row("actionStayOnTop", "窗口置顶", "窗口置顶", "", true, false);
    row("actionScrollBottom", "自动滚动到底部", "日志刷新时，表格是否滚动到底部", "", true, false);
    row("action_combine", "合并显示", "将ZelkC和ZelkBoard的日志合并显示", "", true, true);
    row("action_lastMarker", "上一处标记", "跳转到上一处标记的行", "Ctrl+Up", false, false);
    row("action_nextMarker", "下一处标记", "跳转到下一处标记的行", "Ctrl+Down", false, false);
    row("action_search", "搜索", "在日志中搜索内容", "Ctrl+F", false, false);
    row("action_filter", "筛选", "筛选日志内容", "Ctrl+T", false, false);
    row("action_clear", "清空", "清空日志", "", false, false);
    // The capital letter belongs to a window that has had no records yet; after the first count
    // the text reads like "info(3)", as typeCounters() shows.
    row("actionInfo", "Info(0)", "Info(0)", "", true, true);
    row("actionWarning", "Warning(0)", "Warning(0)", "", true, true);
    row("actionError", "Error(0)", "Error(0)", "", true, true);
    row("action_quit", "退出", "退出", "Ctrl+Q", false, false);
    row("action_about", "关于", "关于", "", false, false);
}

void TestMainWindow::actions()
{
    QFETCH(QString, name);
    auto* a = window->findChild<QAction*>(name);
    // Stops here with the missing name, before the null pointer is used below.
    QVERIFY2(a, qPrintable(name));
    QTEST(a->text(), "text");
    QTEST(a->toolTip(), "toolTip");  // without a tool tip of its own, an action shows its text
    QTEST(a->shortcut().toString(), "shortcut");
    QTEST(a->isCheckable(), "checkable");
    QTEST(a->isChecked(), "checked");
    QVERIFY(a->isEnabled());
}

void TestMainWindow::menusAndToolBar()
{
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("ZelkLogViewer"));
    // Turns a list of actions into names that can be compared in one go: a separator becomes "|",
    // an entry with a submenu gives the menu's name, and anything else its own. The order counts,
    // as the lists are compared whole.
    auto names = [](const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions)
            out << (a->isSeparator() ? QStringLiteral("|")
                    : a->menu()      ? a->menu()->objectName()
                                     : a->objectName());
        return out;
    };
    QMenuBar* bar = window->menuBar();
    QCOMPARE(bar->objectName(), QStringLiteral("menubar"));
    QStringList titles;
    // An entry of the menu bar must have a menu, since its name is read without a check; the first
    // gives "menu=文件".
    for (QAction* a : bar->actions())
        titles << a->menu()->objectName() + QLatin1Char('=') + a->text();
    QCOMPARE(titles, (QStringList{QString::fromUtf8("menu=文件"), QString::fromUtf8("menu_2=设置"),
                                  QString::fromUtf8("menu_3=编辑"),
                                  QString::fromUtf8("menu_help=帮助")}));
    QCOMPARE(names(window->findChild<QMenu*>("menu")->actions()),
             (QStringList{"action_open", "action_reopenEncoding", "menu_recent", "|", "action_save",
                          "actionSaveFilter", "actionExportMarks", "|", "action_openArchive",
                          "action_openJournal", "|", "action_quit"}));
    QCOMPARE(names(window->findChild<QMenu*>("menu_help")->actions()),
             (QStringList{"action_about"}));
    QCOMPARE(names(window->findChild<QMenu*>("menu_2")->actions()),
             (QStringList{"actionConnect", "|", "actionStayOnTop", "actionScrollBottom", "|",
                          "actionFollowFiles", "actionArchiveAtLimit", "actionSessionJournal",
                          "actionJournalSize", "|", "action_combine", "|", "action_lastMarker",
                          "action_nextMarker", "|", "actionTimeOverview", "actionRecordDetails",
                          "actionMarksDock", "action_highlightRules", "|", "menu_language"}));
    QCOMPARE(names(window->findChild<QMenu*>("menu_3")->actions()),
             (QStringList{"action_search", "action_filter", "menu_filterPresets", "action_clear", "|",
                          "action_goToTime",
                          "action_nextError", "action_previousError", "action_nextWarning",
                          "action_previousWarning"}));
    auto* toolBar = window->findChild<QToolBar*>("toolBar");
    QVERIFY(toolBar);
    QCOMPARE(toolBar->windowTitle(), QString::fromUtf8("日志类型"));
    QCOMPARE(window->toolBarArea(toolBar), Qt::TopToolBarArea);
    QCOMPARE(names(toolBar->actions()), (QStringList{"actionInfo", "actionWarning", "actionError",
                                                     "|", "actionTimeOverview"}));
    QCOMPARE(window->statusBar()->objectName(), QStringLiteral("statusbar"));
}

void TestMainWindow::initialState()
{
    QCOMPARE(window->size(), QSize(832, 425));
    // The table itself is the central widget, with no container around it, which the search for
    // "centralwidget" confirms below.
    auto* view = qobject_cast<QTableView*>(window->centralWidget());
    QVERIFY(view);
    QCOMPARE(view, window->currentTableView());
    QCOMPARE(view->model(), static_cast<QAbstractItemModel*>(logModel()));
    QVERIFY(!window->findChild<QWidget*>("centralwidget"));
    // Without a name findChild() takes the first dock it meets, and the window has more than one,
    // the details dock among them. The title checked next tells that this is the dock of the
    // filter results.
    auto* dock = window->findChild<QDockWidget*>();
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QString::fromUtf8("筛选结果"));
    QVERIFY(!dock->isVisible());
    QCOMPARE(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    QVERIFY(!window->findChild<QProgressBar*>()->isVisible());
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view->verticalScrollMode(), QAbstractItemView::ScrollPerItem);
    QCOMPARE(view->styleSheet(), QStringLiteral("QWidget:focus{outline: none;}"));
}

void TestMainWindow::typeCounters()
{
    // Types 0, 1 and 2 are info, warning and error. Three different counts show a mix-up between
    // the counters, which equal ones would hide.
    addRecords(3, 0);
    addRecords(2, 1);
    addRecords(1, 2);
    QCOMPARE(fixture.action("actionInfo")->text(), QStringLiteral("info(3)"));
    QCOMPARE(fixture.action("actionWarning")->text(), QStringLiteral("warning(2)"));
    QCOMPARE(fixture.action("actionError")->text(), QStringLiteral("error(1)"));
}

void TestMainWindow::clearAction()
{
    // Clearing an empty model announces nothing, so the counters keep their first form.
    fixture.action("action_clear")->trigger();
    QCOMPARE(fixture.action("actionInfo")->text(), QStringLiteral("Info(0)"));
    // With records to remove, the clear is announced and the counters start over: error(4) becomes
    // error(0).
    addRecords(4, 2);
    fixture.action("action_clear")->trigger();
    QCOMPARE(logModel()->rowCount(), 0);
    QCOMPARE(fixture.action("actionInfo")->text(), QStringLiteral("info(0)"));
    QCOMPARE(fixture.action("actionError")->text(), QStringLiteral("error(0)"));
}

void TestMainWindow::copyCell()
{
    addRecords(5);
    QTableView* view = window->currentTableView();
    QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Copy, copy rows, the note of a mark, a separator, the time base's two
    // entries, a separator, and the quick highlight's two entries.
    QCOMPARE(view->actions().size(), 9);
    QAction* copy = view->actions().constFirst();
    QCOMPARE(copy->text(), QString::fromUtf8("复制"));

    // A known text goes in first: the copy without a current cell has to empty the clipboard,
    // which could not be told from one that was empty all along.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString());  // no current cell

    // visualRect() answers in the viewport's coordinates, so the click goes to the viewport, not
    // to the view. It makes row 2 current, and since the texts count from 0 the copy gives
    // "message 2".
    const QRect cell = view->visualRect(logModel()->index(2, LogModel::MessageColumn));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("message 2"));
}

void TestMainWindow::autoScroll()
{
    QTableView* view = window->currentTableView();
    addRecords(200);
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    fixture.action("actionScrollBottom")->trigger();
    QVERIFY(fixture.action("actionScrollBottom")->isChecked());
    addRecords(200);
    QVERIFY(view->verticalScrollBar()->maximum() > 0);
    // Polled, since the bar may reach its end after a later layout; the maximum is read anew in
    // each try, as it can still grow.
    QTRY_COMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

// 自动滚动到底部 starts off on a first start and is remembered from then on,
// as the table's columns are.
void TestMainWindow::autoScrollRemembered()
{
    QVERIFY(!fixture.action("actionScrollBottom")->isChecked());
    // On first, then off. The setting starts off, so both passes really toggle it, and the second
    // shows that a return to off is stored as well.
    for (const bool on : {true, false}) {
        if (fixture.action("actionScrollBottom")->isChecked() != on)
            fixture.action("actionScrollBottom")->trigger();
        MainWindow next;  // the next start, on the same settings
        QCOMPARE(next.findChild<QAction*>(QStringLiteral("actionScrollBottom"))->isChecked(), on);
        // The check mark alone could be right while the table does not follow, so the table is
        // asked as well.
        auto* view = qobject_cast<LogTableView*>(next.currentTableView());
        QVERIFY(view);
        QCOMPARE(view->followEnabled(), on);
    }
}

void TestMainWindow::columns_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("widths");
    // Every column has an entry, checked when the column is shown.
    const QStringList four = columnNames.mid(0, 4);
    const QStringList six = columnNames;
    // An invalid QVariant means that the key is not written at all. No value, 0 and a text that is
    // no number all give the first four columns.
    QTest::newRow("absent") << QVariant() << four << QList<int>{60, 50, 160, 480};
    QTest::newRow("0") << QVariant(0) << four << QList<int>{60, 50, 160, 480};
    QTest::newRow("text") << QVariant(QStringLiteral("yes")) << four << QList<int>{60, 50, 160, 480};
    // The message column pays for the two extra ones: 480 - 330 = 150 = 100 + 50, so the widths
    // add up to 750 in either layout.
    QTest::newRow("1") << QVariant(1) << six << QList<int>{60, 50, 160, 330, 100, 50};
}

void TestMainWindow::columns()
{
    QFETCH(QVariant, setting);
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, widths);
    auto store = openAppSettings();
    if (setting.isValid())
        store->setValue(QStringLiteral("DisplaySource"), setting);
    // The store is let go before the table is made, so that the value is in place when
    // createTableView() asks for it.
    store.reset();

    // The fixture's window was built before the setting was written, so a new table is created to
    // take it up.
    QTableView* view = window->createTableView(logModel(), true);
    QStringList texts;
    const QList<QAction*> columnEntries = view->horizontalHeader()->actions();
    QCOMPARE(columnEntries.size(), int(LogModel::ColumnCount));
    QCOMPARE(columnEntries.at(6)->text(), QString::fromUtf8("来源"));
    QCOMPARE(columnEntries.at(7)->text(), QString::fromUtf8("间隔"));
    QCOMPARE(columnEntries.at(8)->text(), QString::fromUtf8("相对时间"));
    for (QAction* a : columnEntries) {
        QVERIFY(a->isCheckable());
        if (a->isChecked())
            texts << a->text();
    }
    QCOMPARE(texts, entries);
    QCOMPARE(view->horizontalHeader()->contextMenuPolicy(), Qt::ActionsContextMenu);
    for (int i = 0; i < widths.size(); ++i) {
        QVERIFY(!view->isColumnHidden(i));
        // The narrow columns widen to their header and texts (tst_language,
        // tst_desktop); never narrower. The message column's width stands
        // until the table is laid out.
        if (i != LogModel::MessageColumn)
            QVERIFY(view->columnWidth(i) >= widths.at(i));
        else
            QCOMPARE(view->columnWidth(i), widths.at(i));
    }
    // Columns beyond the listed widths must be hidden, so a row with four widths checks from
    // column 4 onward.
    for (int i = widths.size(); i < LogModel::ColumnCount; ++i)
        QVERIFY(view->isColumnHidden(i));
}

void TestMainWindow::columnMenuHidesInOneTable()
{
    // A second table on the same model, to show that hiding a column belongs to one table and not
    // to the model or the window.
    QTableView* other = window->createTableView(logModel(), false);
    QTableView* view = window->currentTableView();
    // The entries stand in column order, so entry 2 is the time column.
    QAction* time = view->horizontalHeader()->actions().at(2);
    time->trigger();
    QVERIFY(!time->isChecked());
    QVERIFY(view->isColumnHidden(LogModel::TimeColumn));
    QVERIFY(!other->isColumnHidden(LogModel::TimeColumn));
    time->trigger();
    QVERIFY(!view->isColumnHidden(LogModel::TimeColumn));
}

void TestMainWindow::stayOnTop()
{
    // The hint is expected on the native window, with the widget's own flags left as they are.
    // QWidget::setWindowFlags() would change those flags and hide the window, so going that way
    // would fail the checks below.
    const Qt::WindowFlags widgetFlags = window->windowFlags();
    fixture.action("actionStayOnTop")->trigger();
    QVERIFY(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(window->windowFlags(), widgetFlags);
    QVERIFY(window->isVisible());
    fixture.action("actionStayOnTop")->trigger();
    QVERIFY(!(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
}

void TestMainWindow::progressBarFollowsModel()
{
    auto* bar = window->findChild<QProgressBar*>();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    emit logModel()->progressStart();
    QVERIFY(bar->isVisible());
    // The window's first paints should be over before the counter is installed, or they would be
    // counted as paints caused by the progress.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();

    // A step of progress shows with the window's next update: painting at
    // once would also paint the table, which changes with every batch.
    PaintCounter tablePaints;
    auto* view = window->findChild<QTableView*>();
    // An item view paints on its viewport, so that is where the filter has to sit.
    view->viewport()->installEventFilter(&tablePaints);
    // update() merely asks for a paint. If progressChange() made the window paint at once, this
    // waiting paint would be done with it and the count would be above 0 right after the signal.
    // The poll afterwards shows that the paint does come, so the 0 is not due to a filter in the
    // wrong place.
    view->viewport()->update();
    emit logModel()->progressChange(42);
    QCOMPARE(bar->value(), 42);
    QCOMPARE(tablePaints.count, 0);
    QTRY_VERIFY(tablePaints.count > 0);
    emit logModel()->progressFinish();
    QVERIFY(!bar->isVisible());
}

void TestMainWindow::titleAndStatusInFileMode()
{
    auto* rows = window->findChild<QLabel*>("rowsField");
    auto* camera = window->findChild<QLabel*>("cameraStateField");
    auto* board = window->findChild<QLabel*>("boardStateField");
    QVERIFY(rows && camera && board);
    QCOMPARE(rows->text(), QString::fromUtf8("显示 0 / 共 0 条"));
    QCOMPARE(camera->text(), QString::fromUtf8("ZelkC 未连接"));
    QCOMPARE(board->text(), QString::fromUtf8("ZelkBoard 未连接"));

    QTemporaryDir dir;
    QStringList lines;
    for (int i = 0; i < 5; ++i)
        lines << QStringLiteral("[%1]|3|{23/11/28 09:00:0%2.000000}<zc_api.cpp:1>line %2")
                     .arg(i < 2 ? QStringLiteral("warning") : QStringLiteral("info"))
                     .arg(i);
    const QString file = writeLogFile(dir.filePath(QStringLiteral("相机 log.txt")), lines);
    QVERIFY(window->openLogFile(file));
    QCOMPARE(window->windowTitle(), QString::fromUtf8("相机 log.txt — ZelkLogViewer"));
    // The title is set by the time openLogFile() returns, but the rows are read only after
    // action_open is enabled, which the test takes as the end of loading.
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(window->windowTitle(), QString::fromUtf8("相机 log.txt — ZelkLogViewer"));
    QCOMPARE(rows->text(), QString::fromUtf8("显示 5 / 共 5 条"));
    // The current table shows fewer than the model holds.
    fixture.action("actionInfo")->trigger();
    // Hiding the three infos leaves the two warnings; the total still counts all five.
    QTRY_COMPARE(rows->text(), QString::fromUtf8("显示 2 / 共 5 条"));
    for (QLabel* field : {rows, camera, board})
        QVERIFY(field->isVisible());

    // Cleared, the file's records are gone and so is its name.
    fixture.action("action_clear")->trigger();
    QCOMPARE(window->windowTitle(), QStringLiteral("ZelkLogViewer"));
    QCOMPARE(rows->text(), QString::fromUtf8("显示 0 / 共 0 条"));
}

void TestMainWindow::encodingField()
{
    auto* field = window->findChild<QLabel*>("encodingField");
    QVERIFY(field);
    QVERIFY(!field->isVisible());
    // The field shows while there is an encoding to name: a name brings it up and an empty one
    // hides it again.
    window->setFileEncoding(QStringLiteral("GB18030"));
    QVERIFY(field->isVisible());
    QVERIFY(field->text().contains(QStringLiteral("GB18030")));
    window->setFileEncoding(QString());
    QVERIFY(!field->isVisible());
}

void TestMainWindow::aboutAndQuit()
{
    QString text;
    QString title;
    // The handler waits before the action is triggered, because the box has to be accepted before
    // the test can go on. Title and text are copied out, since the box may be gone by the time
    // they are compared.
    onNextModal(this, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    fixture.action("action_about")->trigger();
    QCOMPARE(title, QString::fromUtf8("关于"));
    QVERIFY2(text.contains(QString::fromLatin1(qVersion())), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(openAppSettings()->fileName())),
             qPrintable(text));
    const QString archive = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                            QStringLiteral("/archive");
    QVERIFY2(text.contains(QDir::toNativeSeparators(archive)), qPrintable(text));

    fixture.action("action_quit")->trigger();
    QVERIFY(!window->isVisible());
}

void TestMainWindow::recordDetailsDock()
{
    auto* dock = window->findChild<QDockWidget*>("detailDock");
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QString::fromUtf8("记录详情"));
    QVERIFY(!dock->isVisible());
    fixture.action("actionRecordDetails")->trigger();
    QVERIFY(dock->isVisible());
    auto* details = dock->findChild<QPlainTextEdit*>();
    QVERIFY(details && details->isReadOnly());
    QVERIFY(details->textInteractionFlags() & Qt::TextSelectableByMouse);

    LogMessage board;
    board.type = 2;
    board.threadId = 4120;
    // The digits are date and time down to the microsecond: 231128094107512347 has to show as
    // 23/11/28 09:41:07.512347. The camera record is one microsecond later and stands in row 1.
    board.timeCode = 231128094107512347ULL;
    board.sourceFile = QStringLiteral("src\\board_io.cpp");
    board.lineNumber = 88;
    // Five characters 40 times and "END" make 203, long enough to show up a text that is cut short
    // or loses its end.
    board.message = QString::fromUtf8("打开失败 ").repeated(40) + QStringLiteral("END");
    board.fromCamera = false;
    LogMessage camera;
    camera.timeCode = board.timeCode + 1;
    camera.message = QStringLiteral("short");
    logModel()->addLogMessages({board, camera});

    QTableView* view = window->currentTableView();
    const QRect cell = view->visualRect(logModel()->index(0, LogModel::TypeColumn));
    // The click gives the table the focus as well as the row, which the Down key and the last
    // check of this test rely on.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    const QString text = details->toPlainText();
    for (const char* part : {"error", "4120", "23/11/28 09:41:07.512347", "ZelkBoard",
                             "src\\board_io.cpp:88"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(text));
    QVERIFY(text.endsWith(board.message));
    QTest::keyClick(view, Qt::Key_Down);
    QVERIFY(details->toPlainText().contains(QStringLiteral("ZelkC")));
    QVERIFY(details->toPlainText().endsWith(QStringLiteral("short")));

    // A table without the focus does not change what the dock shows.
    QTableView* other = window->createTableView(logModel(), false);
    other->selectRow(0);
    QVERIFY(details->toPlainText().endsWith(QStringLiteral("short")));
    fixture.action("actionRecordDetails")->trigger();
}

void TestMainWindow::jumpsCentreTheRecord()
{
    addRecords(300);
    QTableView* view = window->currentTableView();
    // The search's and the dock's road to a record.
    QMetaObject::invokeMethod(window, "onScrollToIndex",
                              Q_ARG(QModelIndex, logModel()->index(150, LogModel::MessageColumn)));
    QCOMPARE(view->currentIndex().row(), 150);
    // rowAt() takes a height within the viewport: 0 gives the first row in sight, the viewport's
    // height minus 1 the last. Rows 143 to 157 would pass with 7 on each side of row 150; with 150
    // as the last row, bottom - 150 is 0 and the check fails.
    const int top = view->rowAt(0);
    const int bottom = view->rowAt(view->viewport()->height() - 1);
    // Rows before and after it in sight, not at an edge as EnsureVisible leaves it.
    QVERIFY2(150 - top >= 2 && bottom - 150 >= 2,
             qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
