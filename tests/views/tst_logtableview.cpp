/*
 * Drives a log table through synthetic mouse, wheel, key and menu events, then checks scroll
 * position, clipboard, column layout and tool tips. Records go into the application-wide log
 * model, and the table shows that model directly or through a filter proxy. Qt Test calls init()
 * before and cleanup() after each data row, so a test starts with fresh settings and an empty
 * model. Helpers above the class build records with rising time codes, which lets a test name the
 * expected row or text exactly. Most tests get their table from makeView(), which waits until the
 * window is exposed, because hit tests and scroll ranges need a finished layout.
 */
#include "appsettings.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "logprovider.h"
#include "logtableview.h"
#include "markableheader.h"
#include "testsettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <QMenu>
#include <QTimer>
#include <QContextMenuEvent>
#include <QReadWriteLock>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Records in both line forms, with Chinese text, in time order.
QVector<LogMessage> sampleRecords()
{
    // Plain aggregate for the table below. The strings are UTF-8 literals and go through
    // QString::fromUtf8(), which the Chinese text needs.
    struct Row
    {
        quint8 type;
        qint32 thread;
        const char* file;  // null: short form
        qint16 line;
        const char* message;
        bool camera;
    };
    // Order and flags matter to other tests: copyRows_data() names these rows by index,
    // copyCellStays() expects the message of row 3, and timeBaseFromRowMenu() relies on rows 2, 3
    // and 5 having camera false. Add new rows at the end and adjust those lists.
    const Row rows[] = {
        {0, 12, "a\\b_io", 7, "hello", true},
        {1, 4120, nullptr, -1, "曝光设置 完成", true},
        {2, -1, "cam_io", 88, "打开相机失败 code=5", false},
        {1, 7, "board_io", 3, "board:CXP-2 ready", false},
        {0, 1, nullptr, -1, "x", true},
        {1, 99, "中文源文件", 12, "中文消息 ok", false},
    };
    QVector<LogMessage> records;
    // Codes rise by one per record. One unit is a microsecond, so neighbouring rows show an
    // interval of +0.000001.
    quint64 code = 231128094107512347ULL;
    for (const Row& row : rows) {
        LogMessage msg;
        msg.type = row.type;
        msg.threadId = row.thread;
        msg.timeCode = code++;
        // A short-form record keeps the defaults of LogMessage for file and line; the -1 in its
        // row is not copied. A parsed short line must come back with the same defaults to compare
        // equal in copyRows().
        if (row.file) {
            msg.sourceFile = QString::fromUtf8(row.file);
            msg.lineNumber = row.line;
        }
        msg.message = QString::fromUtf8(row.message);
        msg.fromCamera = row.camera;
        records << msg;
    }
    return records;
}

// Gives codes firstCode to firstCode + count - 1 and puts the code in the message, so that records
// differ. Callers that add several batches move nextCode on by the count, which keeps time rising
// from batch to batch.
QVector<LogMessage> plainRecords(int count, quint64 firstCode)
{
    QVector<LogMessage> records;
    for (int i = 0; i < count; ++i) {
        LogMessage msg;
        msg.threadId = 3;
        msg.timeCode = firstCode + quint64(i);
        msg.message = QStringLiteral("record %1").arg(firstCode + quint64(i));
        records << msg;
    }
    return records;
}

// "type|thread|time|file|line|message" of each record, for comparison.
QStringList fields(const QVector<LogMessage>& records)
{
    // The fromCamera flag is left out, so lists that compare equal here may still differ in it.
    QStringList out;
    for (const LogMessage& msg : records) {
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(msg.type)
                   .arg(msg.threadId)
                   .arg(msg.timeCode)
                   .arg(msg.sourceFile)
                   .arg(msg.lineNumber)
                   .arg(msg.message);
    }
    return out;
}

// Records of all three types and both libraries, long and short forms, with
// Chinese messages, enough of them that copying them all runs on a worker.
QVector<LogMessage> manyRecords(int count)
{
    // The sample is repeated in turn: with its six records, record 7 is sample 1 with " #7" added.
    // The number makes each message unique, so a lost, doubled or swapped line shows up in a
    // comparison.
    const QVector<LogMessage> sample = sampleRecords();
    QVector<LogMessage> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        LogMessage msg = sample.at(i % sample.size());
        // Replaces the sample's own code, which would otherwise jump back at each repeat and break
        // the time order.
        msg.timeCode = 231128094107000000ULL + quint64(i);
        msg.message += QStringLiteral(" #%1").arg(i);
        records << msg;
    }
    return records;
}

// The clipboard text of records, each line as the reference writer gives it,
// ended by "\n".
QString linesOf(const QVector<LogMessage>& records)
{
    QString text;
    for (const LogMessage& msg : records) {
        QString line = formatLogLine(msg);
        // The writer's line carries a two-character ending; copied rows end in a single "\n"
        // instead.
        line.chop(2);
        text += line + QLatin1Char('\n');
    }
    return text;
}

}  // namespace

// Fixture that owns at most one table at a time. Tests that need two tables or a proxy keep those
// as locals.
class TestLogTableView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void follow_data();
    void follow();
    void barReturnsToBottom();
    void copyRows_data();
    void copyRows();
    void copyCellStays();
    void largeCopy_data();
    void largeCopy();
    void largeCopyShowsProgressAndCancels();
    void columnsRemembered_data();
    void columnsRemembered();
    void messageColumnTakesRoom();
    void messageToolTip();
    void intervalFromHeaderMenu();
    void timeBaseFromRowMenu();

private:
    // Opens the context menu of `target` at `pos` as a right-click does and
    // clicks the entry of that text; false when there was no such entry.
    bool chooseFromMenu(QWidget* target, const QPoint& pos, const QString& text);
    // Replaces the fixture's table by a new one on `model`, which stays the caller's. Null means
    // that the window was not exposed in time, hence the QVERIFY around each call.
    LogTableView* makeView(QAbstractItemModel* model);
    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    TestSettings settings;
    // Owned here; deleted by makeView() and cleanup().
    LogTableView* view = nullptr;
    // Next unused time code. It is not reset between tests, since Qt Test runs them all on one
    // object.
    quint64 nextCode = 200101000000000000ULL;
};

void TestLogTableView::init()
{
    // Has to come before a table is made: tables take their hidden columns from the settings, and
    // a choice stored by an earlier test would change the layout.
    settings.reset();
    logModel()->clear();
}

void TestLogTableView::cleanup()
{
    // The table goes before the model is emptied, so it does not have to react to the clear.
    // Deleting null is harmless for tests that made no table.
    delete view;
    // Without this the next makeView() would delete the same table again.
    view = nullptr;
    logModel()->clear();
}

LogTableView* TestLogTableView::makeView(QAbstractItemModel* model)
{
    delete view;
    view = new LogTableView;
    view->setModel(model);
    view->resize(700, 300);
    view->show();
    // Row rectangles and scroll ranges are not dependable before the window is laid out. On
    // failure the table stays in `view`, and cleanup() removes it.
    if (!QTest::qWaitForWindowExposed(view))
        return nullptr;
    return view;
}

void TestLogTableView::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    // `row` counts in the model the table shows, so through a proxy it is a proxy row.
    // visualRect() answers in viewport coordinates, which is why the click goes to the viewport.
    // The row must be in sight, as nothing scrolls to it.
    const QRect cell = view->visualRect(view->model()->index(row, LogModel::MessageColumn));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
}

// Relies on the menu running its own event loop inside sendEvent(): the timer fires in that loop,
// finds the popup and clicks or closes it, and only then does sendEvent() return with `found`
// settled.
bool TestLogTableView::chooseFromMenu(QWidget* target, const QPoint& pos, const QString& text)
{
    bool found = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&poll, &found, text] {
        // Null while no popup is open yet; the timer then simply tries again 10 ms later.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before the click, because the click can run further events, and another tick
        // would act on the menu a second time.
        poll.stop();
        for (QAction* entry : menu->actions()) {
            // A disabled entry counts as not found. timeBaseFromRowMenu() uses this to check that
            // the base cannot be cleared when there is none.
            if (entry->text() == text && entry->isEnabled()) {
                found = true;
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                  menu->actionGeometry(entry).center());
                break;
            }
        }
        // An open menu would keep sendEvent() from returning, so it is closed when nothing was
        // clicked.
        if (!found)
            menu->close();
    });
    // Must run before the event is sent, since control may not come back here until the menu is
    // gone.
    poll.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    return found;
}

void TestLogTableView::follow_data()
{
    // `action` is a comma-separated list of steps that follow() carries out. `follows` tells
    // whether the table must then stay at the bottom, and `counted` how many of the 50 later
    // records the bar must announce.
    QTest::addColumn<bool>("followOn");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("follows");
    QTest::addColumn<int>("counted");

    QTest::newRow("nothing done") << true << "" << true << 0;
    QTest::newRow("wheel up") << true << "wheel up" << false << 50;
    QTest::newRow("wheel up, back down") << true << "wheel up,wheel down" << true << 0;
    QTest::newRow("scroll bar page up") << true << "page up bar" << false << 50;
    // Selecting the last row first gives the key a current row to start from: Up moves it from row
    // 199 to 198, and that alone must end the following.
    QTest::newRow("key up from the last row") << true << "select last,key up" << false << 50;
    QTest::newRow("last row selected") << true << "select last" << true << 0;
    QTest::newRow("key up, then Ctrl+End") << true << "select last,key up,ctrl end" << true << 0;
    QTest::newRow("row above clicked") << true << "click above" << false << 50;
    // A held slider stops the table from moving under the user's hand, but it does not count as
    // having left the bottom: no scrolling and no announcement.
    QTest::newRow("scroll bar held at the bottom") << true << "hold bar" << false << 0;
    // With following switched off nothing is counted, however far up the table stands.
    QTest::newRow("follow off, wheel up") << false << "wheel up" << false << 0;
}

void TestLogTableView::follow()
{
    QFETCH(bool, followOn);
    QFETCH(QString, action);
    QFETCH(bool, follows);
    QFETCH(int, counted);

    QVERIFY(makeView(logModel()));
    logModel()->addLogMessages(plainRecords(200, nextCode));
    nextCode += 200;
    // Following is on at first in every case, to bring the table to its last row. The setting
    // under test comes after that, so the "follow off" case starts from the bottom too.
    view->setFollowEnabled(true);
    QScrollBar* bar = view->verticalScrollBar();
    // The range is worked out after the rows arrive. Asking for a maximum above 0 keeps an empty
    // range, where value and maximum are both 0, from passing.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    view->setFollowEnabled(followOn);

    // A delta of 120 is one notch of a common wheel, positive for up. sendEvent() handles it
    // before returning, so the next step sees the result.
    const auto wheel = [this](int delta) {
        const QPoint at = view->viewport()->rect().center();
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    // Skipping empty parts turns the empty action of "nothing done" into no steps at all.
    for (const QString& step : action.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // One notch up is answered by ten down, more than enough to reach the end again. An
        // unknown step name fails the test instead of being passed over.
        if (step == QLatin1String("wheel up"))
            wheel(120);
        else if (step == QLatin1String("wheel down"))
            for (int i = 0; i < 10; ++i)
                wheel(-120);
        else if (step == QLatin1String("page up bar"))
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        else if (step == QLatin1String("select last"))
            view->selectRow(view->model()->rowCount() - 1);
        else if (step == QLatin1String("key up"))
            QTest::keyClick(view, Qt::Key_Up);
        else if (step == QLatin1String("ctrl end"))
            QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        else if (step == QLatin1String("click above"))
            clickRow(view->rowAt(view->viewport()->height() / 2));
        else if (step == QLatin1String("hold bar"))
            bar->setSliderDown(true);
        else
            QFAIL(qPrintable(step));
    }
    // Taken after the steps and before new records, as the place where a table that does not
    // follow must stay.
    const int before = bar->value();

    logModel()->addLogMessages(plainRecords(50, nextCode));
    nextCode += 50;
    QTest::qWait(80);
    // An empty batch after the real one must neither move the table nor change the count; the
    // checks below run after both.
    logModel()->addLogMessages(QVector<LogMessage>());
    QCoreApplication::processEvents();

    auto* newRecords = view->findChild<QPushButton*>(QStringLiteral("newRecordsBar"));
    QVERIFY(newRecords);
    if (follows) {
        // 200 + 50 records make 249 the last row. The point two pixels above the lower edge must
        // hit it, so the row is really in sight and not merely in the model.
        QTRY_COMPARE(view->rowAt(view->viewport()->height() - 2), 249);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(view->isFollowing());
    } else {
        QCOMPARE(bar->value(), before);
        QVERIFY(view->rowAt(view->viewport()->height() - 2) < 249);
    }
    QCOMPARE(view->newRecordCount(), counted);
    // The bar shows exactly when there is something to announce.
    QCOMPARE(newRecords->isVisible(), counted > 0);
    if (counted > 0)
        QCOMPARE(newRecords->text(), QString::fromUtf8("有 %1 条新记录，回到底部").arg(counted));
    // Ends the hold begun by the "hold bar" step; for other cases the slider is already up.
    bar->setSliderDown(false);
}

void TestLogTableView::barReturnsToBottom()
{
    QVERIFY(makeView(logModel()));
    logModel()->addLogMessages(plainRecords(200, nextCode));
    nextCode += 200;
    view->setFollowEnabled(true);
    QScrollBar* bar = view->verticalScrollBar();
    // Moving the bar from code counts as leaving the bottom, just as a wheel turn does.
    bar->setValue(10);
    QVERIFY(!view->isFollowing());
    // Three batches of 7 must add up to one count of 21 while the rows stay where they are.
    for (int i = 0; i < 3; ++i) {
        logModel()->addLogMessages(plainRecords(7, nextCode));
        nextCode += 7;
    }
    auto* newRecords = view->findChild<QPushButton*>(QStringLiteral("newRecordsBar"));
    QVERIFY(newRecords->isVisible());
    QCOMPARE(newRecords->text(), QString::fromUtf8("有 21 条新记录，回到底部"));
    QCOMPARE(bar->value(), 10);
    // A strip of its own under the rows: it hides no row and no scroll bar,
    // and the last row is still reached at the end of the scroll range.
    const QRect rows = view->viewport()->geometry();
    QVERIFY(!rows.intersects(newRecords->geometry()));
    // QRect::bottom() is the last pixel inside the rectangle, so + 1 is the first one below: the
    // strip touches the rows with no gap or overlap.
    QCOMPARE(newRecords->geometry().top(), rows.bottom() + 1);
    QCOMPARE(newRecords->width(), rows.width());
    QVERIFY(newRecords->height() > 0);
    // The scroll bar's geometry is relative to its parent widget, so it is moved into the table's
    // coordinates before the two are compared.
    QVERIFY(!newRecords->geometry().intersects(bar->geometry().translated(bar->parentWidget()->mapTo(view, QPoint()))));
    QCOMPARE(view->verticalHeader()->height(), rows.height());
    // Whole rows only, by integer division: a height of 250 with rows of 20 would give 12, the
    // cut-off row not counted.
    const int fullRows = rows.height() / view->verticalHeader()->defaultSectionSize();
    QCOMPARE(bar->pageStep(), fullRows);
    // Scrolling goes by rows. With the first visible row at rowCount - fullRows, the last row fits
    // completely, even though the strip has taken some height.
    QTRY_COMPARE(bar->maximum(), view->model()->rowCount() - fullRows);

    QTest::mouseClick(newRecords, Qt::LeftButton);
    QVERIFY(view->isFollowing());
    QVERIFY(!newRecords->isVisible());
    // 200 + 21 records, so the last row is 220. The 30 added below make it 250, which shows that a
    // click on the bar resumes following for later batches too.
    QTRY_COMPARE(view->rowAt(view->viewport()->height() - 2), 220);
    logModel()->addLogMessages(plainRecords(30, nextCode));
    QTRY_COMPARE(view->rowAt(view->viewport()->height() - 2), 250);
    QVERIFY(!newRecords->isVisible());

    // A clear starts the count again.
    bar->setValue(0);
    logModel()->clear();
    // The batch of 30 above did not move nextCode on, so + 100 steps past the codes it used.
    logModel()->addLogMessages(plainRecords(3, nextCode + 100));
    // Accepts 0 to 3, as the test leaves open whether the table follows again after a clear.
    QVERIFY(view->newRecordCount() <= 3);
}

void TestLogTableView::copyRows_data()
{
    QTest::addColumn<QStringList>("types");  // filter of the table's proxy; empty: the model
    QTest::addColumn<QList<int>>("clicks");  // rows clicked, the first plain, then with Ctrl
    QTest::addColumn<int>("shiftTo");        // then Shift-clicked, or -1
    // In table order, whatever the order of the clicks. Through a filter the clicks are proxy
    // rows: warnings are records 1, 3 and 5, so clicking rows 2 and 0 must copy records 5 and 1,
    // given as 1, 5.
    QTest::addColumn<QList<int>>("expected");  // indexes into sampleRecords()

    QTest::newRow("one row, long form") << QStringList() << QList<int>{0} << -1 << QList<int>{0};
    QTest::newRow("one row, short form, Chinese")
        << QStringList() << QList<int>{1} << -1 << QList<int>{1};
    QTest::newRow("shift range") << QStringList() << QList<int>{1} << 4 << QList<int>{1, 2, 3, 4};
    QTest::newRow("ctrl picks, out of order, in table order")
        << QStringList() << QList<int>{5, 0, 2} << -1 << QList<int>{0, 2, 5};
    QTest::newRow("every row") << QStringList() << QList<int>{0} << 5
                               << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("across a filter") << QStringList{QStringLiteral("warning")} << QList<int>{2, 0}
                                     << -1 << QList<int>{1, 5};
    // Types info and error leave records 0, 2 and 4. The Shift range over proxy rows 0 to 2 must
    // not take in the hidden records between them.
    QTest::newRow("range across a filter")
        << QStringList{QStringLiteral("info"), QStringLiteral("error")} << QList<int>{0} << 2
        << QList<int>{0, 2, 4};
}

// Checks the copy by a round trip: the clipboard lines are read back by the log file parser and
// compared field by field with the records that were selected.
void TestLogTableView::copyRows()
{
    QFETCH(QStringList, types);
    QFETCH(QList<int>, clicks);
    QFETCH(int, shiftTo);
    QFETCH(QList<int>, expected);

    const QVector<LogMessage> records = sampleRecords();
    logModel()->addLogMessages(records);
    QAbstractItemModel* shown = logModel();
    LogFilterModel proxy(nullptr);
    if (!types.isEmpty()) {
        LogFilter filter;
        filter.types = types;
        proxy.setSourceModel(logModel());
        proxy.filter(filter);
        shown = &proxy;
    }
    QVERIFY(makeView(shown));
    // The plain click drops any earlier selection, and the Ctrl clicks add single rows to it.
    for (int i = 0; i < clicks.size(); ++i)
        clickRow(clicks.at(i), i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    if (shiftTo >= 0)
        clickRow(shiftTo, Qt::ShiftModifier);

    // A marker without a line end: if the key copied nothing, the endsWith() check below would
    // fail on it.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QString text = QApplication::clipboard()->text();
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), expected.size());

    QVector<LogMessage> parsed;
    const LogProvider provider;
    for (const QString& line : lines) {
        LogMessage msg;
        QVERIFY2(provider.parseLine(line, &msg), qPrintable(line));
        parsed << msg;
    }
    QVector<LogMessage> wanted;
    for (int i : qAsConst(expected))
        wanted << records.at(i);
    QCOMPARE(fields(parsed), fields(wanted));

    // The context entry copies the same.
    QApplication::clipboard()->clear();
    // The context menu is built from the table's actions, so being a child object is not enough;
    // the entry has to be in actions() as well.
    QAction* entry = view->findChild<QAction*>(QStringLiteral("actionCopyRows"));
    QVERIFY(entry && view->actions().contains(entry));
    QCOMPARE(entry->text(), QString::fromUtf8("复制行"));
    entry->trigger();
    QCOMPARE(QApplication::clipboard()->text(), text);
}

void TestLogTableView::copyCellStays()
{
    logModel()->addLogMessages(sampleRecords());
    QVERIFY(makeView(logModel()));
    clickRow(1);
    clickRow(3, Qt::ShiftModifier);
    QList<QAction*> entries = view->actions();
    QStringList texts;
    for (const QAction* entry : qAsConst(entries))
        texts << entry->text();
    // The empty strings at places 3 and 6 are separators. The order matters below, where entry 0
    // is triggered.
    QCOMPARE(texts, (QStringList{QString::fromUtf8("复制"), QString::fromUtf8("复制行"),
                                 QString::fromUtf8("编辑备注…"), QString(),
                                 QString::fromUtf8("设为时间基准"),
                                 QString::fromUtf8("清除时间基准"), QString(),
                                 QString::fromUtf8("高亮所选文字"),
                                 QString::fromUtf8("清除快速高亮")}));
    // Rows 1 to 3 are selected, but this entry copies one cell: the message of row 3, the last one
    // clicked.
    entries.at(0)->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("board:CXP-2 ready"));
}

void TestLogTableView::largeCopy_data()
{
    QTest::addColumn<QStringList>("types");  // filter of the table's proxy; empty: the model
    QTest::addColumn<int>("step");           // every step-th row of the table selected

    QTest::newRow("every row, Ctrl+A") << QStringList() << 1;
    QTest::newRow("every row through a filter")
        << QStringList{QStringLiteral("info"), QStringLiteral("error")} << 1;
    QTest::newRow("every other row") << QStringList() << 2;
    QTest::newRow("every third row through a filter")
        << QStringList{QStringLiteral("warning")} << 3;
}

// A copy of many rows leaves the GUI thread free: the key returns at once,
// and the clipboard gets the rows, all of them, when the worker is done.
void TestLogTableView::largeCopy()
{
    QFETCH(QStringList, types);
    QFETCH(int, step);
    // Eight times the limit leaves enough rows in each case. Warnings are half of the records, so
    // about four times the limit pass the filter, and every third of those is still about 1.3
    // times the limit.
    const QVector<LogMessage> records = manyRecords(8 * LogTableView::directCopyRows);
    logModel()->addLogMessages(records);
    QAbstractItemModel* shown = logModel();
    LogFilterModel proxy(nullptr);
    if (!types.isEmpty()) {
        LogFilter filter;
        filter.types = types;
        proxy.setSourceModel(logModel());
        proxy.filter(filter);
        shown = &proxy;
    }
    QVERIFY(makeView(shown));
    QVector<LogMessage> wanted;
    if (step == 1) {
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    } else {
        // Collected into one selection and applied in a single call, so the table handles one
        // change instead of one per row.
        QItemSelection selection;
        const int lastColumn = shown->columnCount() - 1;
        for (int row = 0; row < shown->rowCount(); row += step)
            selection.select(shown->index(row, 0), shown->index(row, lastColumn));
        view->selectionModel()->select(selection, QItemSelectionModel::Select);
    }
    // Reads the expected records through the table itself, with the same step as the selection, so
    // they are in table order and the filter is taken into account.
    for (int row = 0; row < shown->rowCount(); row += step) {
        LogMessage msg;
        QVERIFY(view->recordAt(row, &msg));
        wanted << msg;
    }
    // Guards the test's own premise: at or below the limit the copy would not have to use the
    // worker.
    QVERIFY(wanted.size() > LogTableView::directCopyRows);

    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // Checked straight after the key, with no event loop in between. The copy must be under way
    // and the clipboard still untouched.
    QVERIFY(view->isCopyingRows());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    // The wait keeps the event loop running, which the worker's result needs to reach the
    // clipboard on the GUI thread.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isCopyingRows(), 30000);
    const QString text = QApplication::clipboard()->text();
    const QString expected = linesOf(wanted);
    QCOMPARE(text.count(QLatin1Char('\n')), wanted.size());
    // QVERIFY2 gives a short message on failure; the count above already tells whether lines are
    // missing.
    QVERIFY2(text == expected, "the copied lines differ from the reference writer's");
}

// A copy that takes a while shows how far it is; Escape ends it and the
// clipboard keeps what it had.
void TestLogTableView::largeCopyShowsProgressAndCancels()
{
    const int rows = 3 * LogTableView::directCopyRows;
    logModel()->addLogMessages(manyRecords(rows));
    QVERIFY(makeView(logModel()));
    QApplication::setActiveWindow(view);
    // Activation is asynchronous, and Qt passes shortcuts only to the active window, so the keys
    // below wait for it.
    QVERIFY(QTest::qWaitForWindowActive(view));
    QSignalSpy progress(view, &LogTableView::rowsCopyProgress);
    QSignalSpy ended(view, &LogTableView::rowsCopyEnded);
    // Selected once for both passes, so the cancelled copy must leave the selection as it was.
    view->selectAll();

    // The cancelled pass comes first, so the second also proves that a new copy can start and
    // finish after a cancel.
    for (const bool cancel : {true, false}) {
        progress.clear();
        ended.clear();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        // The worker waits for the records while a batch is being merged.
        logLock()->lockForWrite();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        // With the lock held the copy cannot finish, so repeated progress reports are certain to
        // be seen while it runs. The first must report 0.
        QTRY_VERIFY(progress.count() >= 2);
        QCOMPARE(progress.at(0).at(0).toInt(), 0);
        QCOMPARE(progress.at(0).at(1).toString(),
                 QString::fromUtf8("正在复制 %1 行，按 Esc 取消").arg(rows));
        QVERIFY(ended.isEmpty());
        // Pressed while the worker is still held back, so the cancel cannot come too late.
        if (cancel)
            QTest::keyClick(view, Qt::Key_Escape);
        // Lets the worker go on, either to notice the cancel or to finish. Both ways must end in
        // exactly one rowsCopyEnded.
        logLock()->unlock();
        QTRY_COMPARE(ended.count(), 1);
        QVERIFY(!view->isCopyingRows());
        if (cancel) {
            QCOMPARE(ended.at(0).at(0).toString(), QString::fromUtf8("已取消复制"));
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        } else {
            QCOMPARE(ended.at(0).at(0).toString(), QString::fromUtf8("已复制 %1 行").arg(rows));
            QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\n')), rows);
        }
    }
    // Escape with no copy running ends nothing.
    QTest::keyClick(view, Qt::Key_Escape);
    // Still the one signal of the second pass, as the spy was last cleared when that pass began.
    QCOMPARE(ended.count(), 1);
}

void TestLogTableView::columnsRemembered_data()
{
    QTest::addColumn<QVariant>("displaySource");
    // A stored list replaces the default one: {"1", "4", "5"} leaves column 6 shown, though it is
    // hidden by default. DisplaySource 1 then takes 4 and 5 out of the list, and the time spans 7
    // and 8 are added.
    QTest::addColumn<QVariant>("stored");     // "HiddenColumns" before the first table
    QTest::addColumn<int>("toggled");         // column switched in the first table, or -1
    QTest::addColumn<QList<int>>("hiddenFirst");
    QTest::addColumn<QList<int>>("hiddenNext");  // in a table made afterwards

    // An invalid QVariant means that the key is not written at all, which differs from storing an
    // empty value.
    const QVariant none;
    QTest::newRow("defaults") << none << none << -1 << QList<int>{4, 5, 6, 7, 8}
                              << QList<int>{4, 5, 6, 7, 8};
    QTest::newRow("DisplaySource 1") << QVariant(1) << none << -1 << QList<int>{6, 7, 8}
                                     << QList<int>{6, 7, 8};
    QTest::newRow("library column shown")
        << none << none << 6 << QList<int>{4, 5, 7, 8} << QList<int>{4, 5, 7, 8};
    QTest::newRow("source file shown") << none << none << 4 << QList<int>{5, 6, 7, 8}
                                       << QList<int>{5, 6, 7, 8};
    QTest::newRow("time hidden") << none << none << 2 << QList<int>{2, 4, 5, 6, 7, 8}
                                 << QList<int>{2, 4, 5, 6, 7, 8};
    // Stored with the columns it knew, the choice shows the interval later too.
    QTest::newRow("interval shown") << none << none << 7 << QList<int>{4, 5, 6, 8}
                                    << QList<int>{4, 5, 6, 8};
    // A choice stored before the time-span columns came leaves them hidden.
    QTest::newRow("DisplaySource 1 beats a stored choice")
        << QVariant(1) << QVariant(QStringList{"1", "4", "5"}) << -1 << QList<int>{1, 7, 8}
        << QList<int>{1, 7, 8};
    // Of the five entries only "0" takes effect. "x" is no number, "9" and "-1" name no column,
    // and column 3 stays shown although the list names it.
    QTest::newRow("stored choice, bad entries dropped")
        << none << QVariant(QStringList{"x", "9", "3", "0", "-1"}) << -1 << QList<int>{0, 7, 8}
        << QList<int>{0, 7, 8};
}

void TestLogTableView::columnsRemembered()
{
    QFETCH(QVariant, displaySource);
    QFETCH(QVariant, stored);
    QFETCH(int, toggled);
    QFETCH(QList<int>, hiddenFirst);
    QFETCH(QList<int>, hiddenNext);
    {
        // Both keys must be in place before the first table is built, since it starts from them.
        auto store = openAppSettings();
        if (displaySource.isValid())
            store->setValue(QStringLiteral("DisplaySource"), displaySource);
        if (stored.isValid())
            store->setValue(QStringLiteral("HiddenColumns"), stored);
    }
    // Lists the hidden columns in rising order. When a menu entry's check mark disagrees with the
    // column, it adds -100 - c, such as -104 for column 4. No expected list holds such a value, so
    // the comparison fails and names the column.
    const auto hiddenOf = [](const LogTableView& table) {
        QList<int> hidden;
        const QList<QAction*> entries = table.horizontalHeader()->actions();
        for (int c = 0; c < LogModel::ColumnCount; ++c) {
            if (table.isColumnHidden(c))
                hidden << c;
            // The header menu shows every column, checked when it is shown.
            if (entries.value(c) && entries.at(c)->isChecked() == table.isColumnHidden(c))
                hidden << -100 - c;
        }
        return hidden;
    };

    LogTableView first;
    first.setModel(logModel());
    const QList<QAction*> entries = first.horizontalHeader()->actions();
    // One entry per column, in column order; the at() calls below use the column number as the
    // index.
    QCOMPARE(entries.size(), int(LogModel::ColumnCount));
    QCOMPARE(entries.at(LogModel::FromCameraColumn)->text(), QString::fromUtf8("来源"));
    QCOMPARE(entries.at(LogModel::SourceFileColumn)->text(), QString::fromUtf8("源文件"));
    // Triggering the action takes the same way as a click in the header menu.
    if (toggled >= 0)
        entries.at(toggled)->trigger();
    QCOMPARE(hiddenOf(first), hiddenFirst);

    // Built while the first table still exists, so the choice must have been stored when it was
    // made and not when that table goes away.
    LogTableView next;
    next.setModel(logModel());
    QCOMPARE(hiddenOf(next), hiddenNext);
    // A new model for the table (a type toggle) keeps its columns.
    LogFilterModel proxy(nullptr);
    proxy.setSourceModel(logModel());
    proxy.filter(LogFilter());
    first.setModel(&proxy);
    QCOMPARE(hiddenOf(first), hiddenFirst);
    // So does their order: the time spans right after the time.
    QCOMPARE(first.horizontalHeader()->visualIndex(LogModel::IntervalColumn),
             first.horizontalHeader()->visualIndex(LogModel::TimeColumn) + 1);
    QCOMPARE(first.horizontalHeader()->visualIndex(LogModel::RelativeColumn),
             first.horizontalHeader()->visualIndex(LogModel::TimeColumn) + 2);
    // The proxy is declared after the table and so is destroyed before it; the table lets go of it
    // first.
    first.setModel(nullptr);
}

void TestLogTableView::messageColumnTakesRoom()
{
    logModel()->addLogMessages(sampleRecords());
    QVERIFY(makeView(logModel()));
    // Wider than the 700 of makeView(), so there is spare room for the message column to take.
    view->resize(1200, 300);
    QHeaderView* header = view->horizontalHeader();
    QTRY_COMPARE(header->length(), view->viewport()->width());
    QVERIFY(view->columnWidth(LogModel::MessageColumn) > 480);

    // Showing another column takes its room from the message.
    const int wide = view->columnWidth(LogModel::MessageColumn);
    // The total width stays the same, so the message column must shrink by exactly the width of
    // the new one.
    view->setColumnShown(LogModel::FromCameraColumn, true);
    QCOMPARE(view->columnWidth(LogModel::MessageColumn),
             wide - view->columnWidth(LogModel::FromCameraColumn));

    // Once the user sizes it, it keeps that width.
    header->resizeSection(LogModel::MessageColumn, 500);
    view->resize(1400, 300);
    // Gives a late refit the chance to run; without the wait the check could pass too early.
    QTest::qWait(10);
    QCOMPARE(view->columnWidth(LogModel::MessageColumn), 500);
}

void TestLogTableView::messageToolTip()
{
    QVector<LogMessage> records = sampleRecords();
    // Sixty repeats of six characters are far more than a cell shows. "END" stands last, so
    // finding it proves that the tip holds the uncut text.
    const QString longText = QString::fromUtf8("很长的消息 ").repeated(60) + QStringLiteral("END");
    records[0].message = longText;
    logModel()->addLogMessages(records);
    QVERIFY(makeView(logModel()));
    const QRect cell = view->visualRect(logModel()->index(0, LogModel::MessageColumn));
    // Built by hand, as no mouse rests on the cell. The position is in viewport coordinates,
    // matching the widget it is sent to.
    QHelpEvent event(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view->viewport(), &event);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(QStringLiteral("END")));
    QVERIFY(QToolTip::text().contains(QString::fromUtf8("很长的消息")));
    // The tool tip belongs to the whole application and would otherwise still be showing in the
    // next test.
    QToolTip::hideText();
}

void TestLogTableView::intervalFromHeaderMenu()
{
    logModel()->addLogMessages(sampleRecords());
    QVERIFY(makeView(logModel()));
    QHeaderView* header = view->horizontalHeader();
    QVERIFY(view->isColumnHidden(LogModel::IntervalColumn));
    // Shown, it stands right after the time it counts from.
    QCOMPARE(header->visualIndex(LogModel::IntervalColumn),
             header->visualIndex(LogModel::TimeColumn) + 1);

    const QString interval = QString::fromUtf8("间隔");
    // Any point on the header will do, since the entry is found by its text and not by the column
    // under the mouse.
    const QPoint onHeader = header->viewport()->rect().center();
    QVERIFY(chooseFromMenu(header->viewport(), onHeader, interval));
    QVERIFY(!view->isColumnHidden(LogModel::IntervalColumn));
    QVERIFY(header->actions().at(LogModel::IntervalColumn)->isChecked());
    // Compares pixels as well as order: the interval must begin exactly where the time column
    // ends.
    QCOMPARE(header->sectionViewportPosition(LogModel::IntervalColumn),
             header->sectionViewportPosition(LogModel::TimeColumn) +
                 header->sectionSize(LogModel::TimeColumn));
    QVERIFY(header->sectionSize(LogModel::IntervalColumn) > 0);
    // Row 1 is one time code later than row 0, hence +0.000001.
    const QModelIndex second = logModel()->index(1, LogModel::IntervalColumn);
    QVERIFY(view->visualRect(second).isValid());
    QCOMPARE(second.data().toString(), QStringLiteral("+0.000001"));

    // The same entry works as a switch, so choosing it again hides the column.
    QVERIFY(chooseFromMenu(header->viewport(), onHeader, interval));
    QVERIFY(view->isColumnHidden(LogModel::IntervalColumn));
    QVERIFY(!header->actions().at(LogModel::IntervalColumn)->isChecked());
}

void TestLogTableView::timeBaseFromRowMenu()
{
    const QVector<LogMessage> records = sampleRecords();
    logModel()->addLogMessages(records);
    // The library tab of the grabber: rows 2, 3 and 5 of the model.
    LogFilterModel grabber(nullptr);
    grabber.setSourceModel(logModel());
    LogFilter filter;
    filter.source = 0;
    grabber.filter(filter);
    QVERIFY(makeView(&grabber));
    QVERIFY(view->isColumnHidden(LogModel::RelativeColumn));

    const QString setBase = QString::fromUtf8("设为时间基准");
    const QString clearBase = QString::fromUtf8("清除时间基准");
    // No base is set yet, so the entry must be missing or disabled. chooseFromMenu() closes the
    // menu and returns false for both.
    QVERIFY(!chooseFromMenu(view->viewport(), QPoint(5, 5), clearBase));
    // Row 1 of the proxy is record 3 of the model, and the base below must be that record's time
    // code.
    const QRect cell = view->visualRect(grabber.index(1, LogModel::MessageColumn));
    // chooseFromMenu() sends just the context menu event, without the mouse press that comes
    // before it in real use, so the press is given here.
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
    QVERIFY(chooseFromMenu(view->viewport(), cell.center(), setBase));
    // Setting a base also brings up the relative time column, without a visit to the header menu.
    QVERIFY(!view->isColumnHidden(LogModel::RelativeColumn));
    QVERIFY(logModel()->hasTimeBase());
    QCOMPARE(logModel()->timeBase(), records.at(3).timeCode);
    const auto relativeTexts = [&grabber] {
        QStringList out;
        for (int row = 0; row < grabber.rowCount(); ++row)
            out << grabber.index(row, LogModel::RelativeColumn).data().toString();
        return out;
    };
    // Records 2, 3 and 5 lie -1, 0 and +2 codes from the base, record 3. Zero carries a plus sign.
    QCOMPARE(relativeTexts(), (QStringList{"-0.000001", "+0.000000", "+0.000002"}));

    QVERIFY(chooseFromMenu(view->viewport(), cell.center(), clearBase));
    QVERIFY(!logModel()->hasTimeBase());
    // Without a base the cells are empty rather than zero.
    QCOMPARE(relativeTexts(), (QStringList{"", "", ""}));
    QVERIFY(!chooseFromMenu(view->viewport(), cell.center(), clearBase));
    // Cuts the proxy off from the shared model, which lives on after this function, before the
    // proxy is destroyed.
    grabber.setSourceModel(nullptr);
}

QTEST_MAIN(TestLogTableView)
#include "tst_logtableview.moc"
