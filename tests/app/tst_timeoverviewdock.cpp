/*
 * Drives a real main window through its actions and synthetic mouse events, then checks the dock,
 * the selection, the filter result and the stored setting. Records enter through logModel(),
 * TimeOverview counts them into time buckets, and TimeOverviewWidget maps those buckets to bars on
 * screen. Tests that aim at a bar call showStrip() first, because the number of buckets depends on
 * the width of the strip, and then ask barAt() for the pixel to press. A fresh window is opened
 * before and closed after each test function and data row.
 */
#include "appsettings.h"
#include "logfilter.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "testhelpers.h"
#include "timecode.h"
#include "timeoverview.h"
#include "timeoverviewwidget.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

// The time overview dock in the real window: its toggle and the remembered
// choice, a click that selects a record, a drag that filters a time range,
// and the reset on clear.
class TestTimeOverviewDock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hiddenAtStartAndRemembered();
    void layoutSurvivesClose_data();
    void layoutSurvivesClose();
    void clickSelectsFirstShownRecord_data();
    void clickSelectsFirstShownRecord();
    void dragFiltersCustomRange();
    void clearResets();

private:
    // Looked up anew on each call instead of being kept, since two tests delete the window and
    // build another, which would leave a stored pointer dangling.
    QDockWidget* dock() const
    {
        return window->findChild<QDockWidget*>(QStringLiteral("timeOverviewDock"));
    }
    TimeOverviewWidget* strip() const { return window->findChild<TimeOverviewWidget*>(); }
    TimeOverview* overview() const { return window->findChild<TimeOverview*>(); }
    // Shows the dock and waits until the strip has settled on its width.
    void showStrip();
    // Where the bar holding the record at time lies, in the row of source.
    QPoint barAt(const QString& time, int source) const;

    MainWindowFixture fixture;
    // A reference to the fixture's own pointer, so a test that replaces the window also replaces
    // it for the fixture, and cleanup() works on the new one.
    MainWindow*& window = fixture.window;
};

namespace {

// name as the record layouts of the other window tests: library, type, rest.
LogMessage record(const QString& name, const QString& time)
{
    // The name carries the fields: "bw1" gives fromCamera false and type 1, the position of w in
    // "iwe", while "ce2" gives fromCamera true and type 2. The whole name becomes the message, so
    // a test can tell from the table which record it sees. The second character must be one of
    // those three letters, as indexOf() would otherwise give -1.
    LogMessage msg;
    msg.fromCamera = name.at(0) == QLatin1Char('c');
    msg.type = quint8(QStringLiteral("iwe").indexOf(name.at(1)));
    msg.threadId = 7;
    msg.timeCode = timeCodeFromText(QStringLiteral("24/03/05 10:20:") + time);
    msg.message = name;
    return msg;
}

}  // namespace

void TestTimeOverviewDock::initTestCase()
{
    registerLogMessageTypes();
    failOnUnmatchedSlots();
}

void TestTimeOverviewDock::init()
{
    // Qt Test runs this before every data row too, so toggles triggered by one row don't carry
    // over in the window of the next.
    QVERIFY(fixture.open());
}

void TestTimeOverviewDock::cleanup()
{
    fixture.close();
}

void TestTimeOverviewDock::showStrip()
{
    // The action is a toggle, so triggering it while the dock is visible would hide it.
    if (!dock()->isVisible())
        fixture.action("actionTimeOverview")->trigger();
    QVERIFY(dock()->isVisible());
    // The new width reaches the overview through the event loop, hence the retrying compare. A bar
    // position taken before the two agree could belong to an older bucket layout.
    QTRY_COMPARE(overview()->maxBuckets(),
                 std::max(strip()->stripRect().width() / TimeOverviewWidget::minBarWidth, 1));
}

QPoint TestTimeOverviewDock::barAt(const QString& time, int source) const
{
    // Takes the same fixed date, hour and minute as record(), so the same seconds text finds the
    // bucket that record went into. The source -1 stands for the single row of the combined view.
    const quint64 code = timeCodeFromText(QStringLiteral("24/03/05 10:20:") + time);
    const int bucket = overview()->bucketOf(TimeOverview::microsOf(code));
    return strip()->barRect(bucket, source).center();
}

void TestTimeOverviewDock::hiddenAtStartAndRemembered()
{
    QAction* toggle = fixture.action("actionTimeOverview");
    QVERIFY(toggle);
    QCOMPARE(toggle->text(), QString::fromUtf8("时间分布"));
    QVERIFY(toggle->isCheckable());
    QVERIFY(!toggle->isChecked());
    QVERIFY(!dock()->isVisible());
    QVERIFY(window->findChild<QMenu*>(QStringLiteral("menu_2"))->actions().contains(toggle));
    QVERIFY(window->findChild<QToolBar*>(QStringLiteral("toolBar"))->actions().contains(toggle));

    toggle->trigger();
    QVERIFY(dock()->isVisible());
    QCOMPARE(openAppSettings()->value(QStringLiteral("TimeOverview")).toBool(), true);

    // The next window starts with the dock shown; closing the window does
    // not count as hiding it.
    delete window;
    // Assigned through the reference member, so the fixture holds the new window as well.
    window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(dock()->isVisible());
    QVERIFY(fixture.action("actionTimeOverview")->isChecked());

    // The dock's close button unchecks it, and that is remembered too.
    dock()->close();
    // Closing the dock goes past the action, so this shows that the check mark follows the dock's
    // visibility and not just its own trigger.
    QVERIFY(!fixture.action("actionTimeOverview")->isChecked());
    QCOMPARE(openAppSettings()->value(QStringLiteral("TimeOverview")).toBool(), false);
}

void TestTimeOverviewDock::layoutSurvivesClose_data()
{
    QTest::addColumn<bool>("overviewShown");
    QTest::newRow("overview shown") << true;
    QTest::newRow("overview hidden") << false;
}

void TestTimeOverviewDock::layoutSurvivesClose()
{
    QFETCH(bool, overviewShown);
    if (overviewShown)
        fixture.action("actionTimeOverview")->trigger();
    QCOMPARE(dock()->isVisible(), overviewShown);
    // What the user left: a size, the overview at the bottom, a result shown.
    window->resize(900, 520);
    // Moves the dock to a chosen area, so that the later check of the area tests a restored
    // layout. The visibility is set again after the move to match the data row.
    window->addDockWidget(Qt::BottomDockWidgetArea, dock());
    dock()->setVisible(overviewShown);
    // A record and a filter result bring up the result dock before the close, which gives the last
    // check of this test something to disprove.
    logModel()->addLogMessages({record(QStringLiteral("ci1"), QStringLiteral("01.000000"))});
    auto* result = new LogFilterModel(window);
    result->setSourceModel(logModel());
    result->filter(LogFilter());
    window->showFilterResult(result);
    // Lets pending resize and layout events be handled before the window is closed.
    QCoreApplication::processEvents();

    // Closed as the user closes it, which hides the docks on the way.
    QVERIFY(window->close());
    delete window;
    window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // The new window was given no size or dock area here, so both values must come from what the
    // closed one stored.
    QCOMPARE(window->size(), QSize(900, 520));
    QCOMPARE(dock()->isVisible(), overviewShown);
    QCOMPARE(fixture.action("actionTimeOverview")->isChecked(), overviewShown);
    QCOMPARE(window->dockWidgetArea(dock()), Qt::BottomDockWidgetArea);
    // The result dock has nothing to show at start.
    QVERIFY(!window->findChild<QDockWidget*>(QStringLiteral("filterDock"))->isVisible());
}

// Rows differ in view mode, in the types left visible and in the bar clicked. The source row is -1
// in the combined view, 1 for records starting with c and 0 for those starting with b.
void TestTimeOverviewDock::clickSelectsFirstShownRecord_data()
{
    QTest::addColumn<bool>("separate");
    QTest::addColumn<QString>("types"); // letters of the checked type actions
    QTest::addColumn<QString>("time");  // of a record in the bar to click
    QTest::addColumn<int>("row");       // source of the strip row
    QTest::addColumn<QString>("selected");

    QTest::newRow("combined, all types") << false << "iwe"
                                         << "01.100000" << -1 << "bw1@0";
    // With warnings hidden, bw1 at 01.100000 drops out and ci1, 2 ms later in the same bar,
    // becomes the first shown record.
    QTest::newRow("combined, warnings hidden") << false << "ie"
                                               << "01.100000" << -1 << "ci1@0";
    // The bar at 02.100000 holds only the information record bi2, so with errors alone visible the
    // click has nothing to select.
    QTest::newRow("combined, errors only, none there") << false << "e"
                                                       << "02.100000" << -1 << "";
    QTest::newRow("separate, ZelkC row") << true << "iwe"
                                         << "01.100000" << 1 << "ci1@0";
    QTest::newRow("separate, ZelkBoard row") << true << "iwe"
                                             << "01.100000" << 0 << "bw1@1";
    // The time given is that of ci0, but be0 at 00.102000 lies in the same 10 ms bucket, so the
    // lower-numbered source row still has a bar there.
    QTest::newRow("separate, ZelkBoard row, errors only") << true << "e"
                                                          << "00.100000" << 0 << "be0@1";
}

void TestTimeOverviewDock::clickSelectsFirstShownRecord()
{
    QFETCH(bool, separate);
    QFETCH(QString, types);
    QFETCH(QString, time);
    QFETCH(int, row);
    QFETCH(QString, selected);

    // Two seconds in buckets of 10 ms: the records of one second share a bucket.
    logModel()->addLogMessages({record("ci0", "00.100000"), record("be0", "00.102000"),
                                record("bw1", "01.100000"), record("ci1", "01.102000"),
                                record("ce1", "01.104000"), record("bi2", "02.100000")});
    if (separate)
        fixture.action("action_combine")->trigger();
    const QString letters = QStringLiteral("iwe");
    const char* actions[] = {"actionInfo", "actionWarning", "actionError"};
    // Triggers the toggle of each type missing from the row, relying on all three being checked in
    // a new window. For "ie" only t = 1 is missing, so only actionWarning is triggered.
    for (int t = 0; t < 3; ++t) {
        if (!types.contains(letters.at(t)))
            fixture.action(actions[t])->trigger();
    }
    showStrip();
    QCOMPARE(strip()->isCombined(), !separate);
    // The total stays at six in every row: neither hiding types nor splitting the view takes
    // records out of the overview.
    QCOMPARE(overview()->total(), qint64(6));
    // In microseconds. The expected selections rest on this step, because a finer one could put
    // the records of one second into separate bars.
    QCOMPARE(overview()->step(), qint64(10000));

    const QPoint bar = barAt(time, row);
    // Makes sure the point lies in the intended row before clicking, so a layout error isn't
    // mistaken for a wrong selection.
    QCOMPARE(strip()->sourceAt(bar), row);
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::NoModifier, bar);
    QCOMPARE(fixture.selection(), selected);
    if (selected.isEmpty())
        QCOMPARE(fixture.statusText(), QString::fromUtf8("该时间段内没有可显示的日志"));
}

void TestTimeOverviewDock::dragFiltersCustomRange()
{
    logModel()->addLogMessages({record("ci0", "00.500000"), record("ci1", "01.500000"),
                                record("ce2", "02.500000"), record("bw2", "02.600000"),
                                record("ci3", "03.500000")});
    showStrip();
    const int first = overview()->bucketOf(
        TimeOverview::microsOf(timeCodeFromText(QStringLiteral("24/03/05 10:20:01.500000"))));
    const int last = overview()->bucketOf(
        TimeOverview::microsOf(timeCodeFromText(QStringLiteral("24/03/05 10:20:02.600000"))));
    // The range runs from the start of the first bucket to one millisecond before the bucket after
    // the last, so it covers whole bars. The checks below prove that it takes in 01.500 and 02.600
    // but ends before 03.500.
    const QDateTime begin = TimeOverview::dateTimeOf(overview()->bucketBegin(first));
    const QDateTime end = TimeOverview::dateTimeOf(overview()->bucketBegin(last + 1)).addMSecs(-1);
    QVERIFY(begin <= QDateTime(QDate(2024, 3, 5), QTime(10, 20, 1, 500)));
    QVERIFY(end >= QDateTime(QDate(2024, 3, 5), QTime(10, 20, 2, 600)));
    QVERIFY(end < QDateTime(QDate(2024, 3, 5), QTime(10, 20, 3, 500)));

    QString seen;
    // Registered before the drag, so it is in place when the dialog opens. It notes the chosen
    // range, both times and whether both editors are enabled, then presses OK so that the modal
    // dialog doesn't block the test.
    onNextModal(this, [&seen](QWidget* dialog) {
        const auto* range = dialog->findChild<QComboBox*>(QStringLiteral("comboBox_logTime"));
        const auto* from = dialog->findChild<QDateTimeEdit*>(QStringLiteral("dateTimeEdit_begin"));
        const auto* to = dialog->findChild<QDateTimeEdit*>(QStringLiteral("dateTimeEdit_end"));
        seen = QStringLiteral("%1 %2 %3 %4")
                   .arg(range->currentIndex())
                   .arg(from->dateTime().toString(QStringLiteral("hh:mm:ss.zzz")))
                   .arg(to->dateTime().toString(QStringLiteral("hh:mm:ss.zzz")))
                   .arg(from->isEnabled() && to->isEnabled());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")),
                          Qt::LeftButton);
    });
    const QPoint from = barAt(QStringLiteral("01.500000"), -1);
    const QPoint to = barAt(QStringLiteral("02.600000"), -1);
    // Keeps press and release more than 10 pixels apart, so the gesture counts as a drag and not
    // as a click.
    QVERIFY(to.x() - from.x() > 10);
    QTest::mousePress(strip(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(strip(), to);
    QTest::mouseRelease(strip(), Qt::LeftButton, Qt::NoModifier, to);

    // Index 5 is the range entry expected after a drag, and the final 1 is the enabled state of
    // both editors printed as a number.
    QTRY_COMPARE(seen, QStringLiteral("5 %1 %2 1")
                           .arg(begin.toString(QStringLiteral("hh:mm:ss.zzz")),
                                end.toString(QStringLiteral("hh:mm:ss.zzz"))));
    auto* filterDock = window->findChild<QDockWidget*>(QStringLiteral("filterDock"));
    QTRY_VERIFY(filterDock->isVisible());
    auto* table = qobject_cast<QTableView*>(filterDock->widget());
    QVERIFY(table);
    QStringList names;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        names << table->model()->index(r, LogModel::MessageColumn).data().toString();
    // The records at 00.500000 and 03.500000 are left out, and bw2 shows that the range filter
    // takes both sources.
    QCOMPARE(names.join(QLatin1Char(' ')), QStringLiteral("ci1 ce2 bw2"));
    QCOMPARE(fixture.statusText(), QString::fromUtf8("共筛选出3条"));
}

void TestTimeOverviewDock::clearResets()
{
    showStrip();
    logModel()->addLogMessages({record("ci0", "00.500000"), record("be1", "01.500000")});
    QCOMPARE(overview()->total(), qint64(2));
    fixture.action("action_clear")->trigger();
    QVERIFY(overview()->isEmpty());
    // With no buckets left, even the place where bar 0 would be drawn must not map to a bucket.
    QCOMPARE(strip()->bucketAt(strip()->barRect(0, -1).center()), -1);

    // A new span starts from the next records alone.
    logModel()->addLogMessages({record("ci5", "30.500000")});
    // Had the old span survived the clear, it would reach from 00.5 to 30.5 seconds and need more
    // than one bucket.
    QCOMPARE(overview()->total(), qint64(1));
    QCOMPARE(overview()->bucketCount(), 1);
}

QTEST_MAIN(TestTimeOverviewDock)
#include "tst_timeoverviewdock.moc"
