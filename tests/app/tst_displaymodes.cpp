#include "logfiltermodel.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "markableheader.h"
#include "mainwindowfixture.h"
#include "recordlayout.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

class TestDisplayModes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabsSelectByLibrary();
    void typeToggles_data();
    void typeToggles();
    void switchDropsTypesAndColumnsKeepsMarks();
    void replacedProxiesAreReleased();
    void autoScrollMovesCurrentTabOnly();
    void staleFilterYieldsToNewerToggle();
    void actionsDuringSwitch_data();
    void actionsDuringSwitch();

private:
    QTabWidget* tabs() const { return qobject_cast<QTabWidget*>(window->centralWidget()); }
    QTableView* tab(int i) const { return qobject_cast<QTableView*>(tabs()->widget(i)); }
    QTableView* combined() const { return qobject_cast<QTableView*>(window->centralWidget()); }
    // Sets the three type actions and applies them through a real toggle.
    void setTypes(bool info, bool warning, bool error);
    // Switches the display mode through the action.
    void toggleDisplay();
    // Puts a model tester on every proxy the central tables show.
    void testCentralProxies();

    MainWindowFixture fixture;
    MainWindow*& window = fixture.window;
};

void TestDisplayModes::initTestCase()
{
    registerLogMessageTypes();
    failOnUnmatchedSlots();
}

void TestDisplayModes::init()
{
    QVERIFY(fixture.open());
}

void TestDisplayModes::cleanup()
{
    fixture.close();
}

void TestDisplayModes::testCentralProxies()
{
    QList<QTableView*> views = window->centralWidget()->findChildren<QTableView*>();
    views << combined();
    for (QTableView* view : qAsConst(views)) {
        auto* proxy = view ? qobject_cast<LogFilterModel*>(view->model()) : nullptr;
        if (proxy && !proxy->findChild<QAbstractItemModelTester*>())
            new QAbstractItemModelTester(proxy, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                         proxy);
    }
}

void TestDisplayModes::toggleDisplay()
{
    fixture.action("action_combine")->trigger();
    testCentralProxies();
}

void TestDisplayModes::setTypes(bool info, bool warning, bool error)
{
    fixture.action("actionInfo")->setChecked(!info);
    fixture.action("actionWarning")->setChecked(warning);
    fixture.action("actionError")->setChecked(error);
    fixture.action("actionInfo")->trigger();
    QCOMPARE(fixture.action("actionInfo")->isChecked(), info);
    testCentralProxies();
}

void TestDisplayModes::tabsSelectByLibrary()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce1 bi1 bi2 cw1"));

    toggleDisplay();
    QVERIFY(!fixture.action("action_combine")->isChecked());
    QVERIFY(tabs());
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(tabs()->tabText(0), QStringLiteral("ZelkC"));
    QCOMPARE(tabs()->tabText(1), QStringLiteral("ZelkBoard"));
    QCOMPARE(shownMessages(tab(0)->model()), QStringLiteral("ci1 ce1 cw1"));
    QCOMPARE(shownMessages(tab(1)->model()), QStringLiteral("bw1 bi1 bi2"));
    QCOMPARE(window->currentTableView(), tab(0));

    // New records land in the tab of their library.
    logModel()->addLogMessages(recordsFromLayout("be1 ci2"));
    QCOMPARE(shownMessages(tab(0)->model()), QStringLiteral("ci1 ce1 cw1 ci2"));
    QCOMPARE(shownMessages(tab(1)->model()), QStringLiteral("bw1 bi1 bi2 be1"));

    tabs()->setCurrentIndex(1);
    QCOMPARE(window->currentTableView(), tab(1));
    tabs()->setCurrentIndex(0);
    QCOMPARE(window->currentTableView(), tab(0));

    // Back to one table showing the log model itself.
    toggleDisplay();
    QVERIFY(combined());
    QCOMPARE(window->currentTableView(), combined());
    QCOMPARE(combined()->model(), static_cast<QAbstractItemModel*>(logModel()));
    QCOMPARE(shownMessages(combined()->model()), QStringLiteral("ci1 bw1 ce1 bi1 bi2 cw1 be1 ci2"));
}

void TestDisplayModes::typeToggles_data()
{
    QTest::addColumn<bool>("separate");
    QTest::addColumn<QString>("checked");  // letters of the checked type actions
    QTest::addColumn<QString>("first");    // combined table, or the ZelkC tab
    QTest::addColumn<QString>("second");   // the ZelkBoard tab

    const QString all = QStringLiteral("ci1 bi1 cw1 bw1 ce1 be1 ci2 bi2 cw2 bw2 ce2 be2");
    QTest::newRow("combined, all") << false << "iwe" << all << "";
    QTest::newRow("combined, none") << false << "" << all << "";
    QTest::newRow("combined, info") << false << "i" << "ci1 bi1 ci2 bi2" << "";
    QTest::newRow("combined, warning+error")
        << false << "we" << "cw1 bw1 ce1 be1 cw2 bw2 ce2 be2" << "";
    QTest::newRow("separate, all") << true << "iwe" << "ci1 cw1 ce1 ci2 cw2 ce2"
                                   << "bi1 bw1 be1 bi2 bw2 be2";
    QTest::newRow("separate, none") << true << "" << "ci1 cw1 ce1 ci2 cw2 ce2"
                                    << "bi1 bw1 be1 bi2 bw2 be2";
    QTest::newRow("separate, error") << true << "e" << "ce1 ce2" << "be1 be2";
    QTest::newRow("separate, info+warning")
        << true << "iw" << "ci1 cw1 ci2 cw2" << "bi1 bw1 bi2 bw2";
}

void TestDisplayModes::typeToggles()
{
    QFETCH(bool, separate);
    QFETCH(QString, checked);
    QFETCH(QString, first);
    QFETCH(QString, second);

    logModel()->addLogMessages(recordsFromLayout("ci1 bi1 cw1 bw1 ce1 be1"));
    if (separate)
        toggleDisplay();
    setTypes(checked.contains(QLatin1Char('i')), checked.contains(QLatin1Char('w')),
             checked.contains(QLatin1Char('e')));
    // Records arriving after the toggle pass the same test.
    logModel()->addLogMessages(recordsFromLayout("ci2 bi2 cw2 bw2 ce2 be2"));

    if (separate) {
        QCOMPARE(shownMessages(tab(0)->model()), first);
        QCOMPARE(shownMessages(tab(1)->model()), second);
        QCOMPARE(window->currentTableView(), tab(0));
    } else {
        QVERIFY(qobject_cast<LogFilterModel*>(combined()->model()));
        QCOMPARE(shownMessages(combined()->model()), first);
        QCOMPARE(window->currentTableView(), combined());
    }
}

void TestDisplayModes::switchDropsTypesAndColumnsKeepsMarks()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce1 bi1"));
    QTableView* view = combined();
    QCOMPARE(view->model(), static_cast<QAbstractItemModel*>(logModel()));
    auto* header = qobject_cast<MarkableHeader*>(view->verticalHeader());
    QVERIFY(header);
    header->addMarker(1);
    view->setColumnHidden(LogModel::TimeColumn, true);
    view->setColumnWidth(LogModel::MessageColumn, 300);

    // Type toggles keep the table and its columns, from the log model to a
    // proxy and from proxy to proxy; the mark stays on its record, bw1.
    for (bool info : {false, true}) {
        setTypes(info, true, true);
        QCOMPARE(combined(), view);
        QCOMPARE(shownMessages(view->model()),
                 info ? QStringLiteral("ci1 bw1 ce1 bi1") : QStringLiteral("bw1 ce1"));
        QVERIFY(header->hasMarker(info ? 1 : 0));
        QVERIFY(!header->hasMarker(info ? 0 : 1));
        QVERIFY(view->isColumnHidden(LogModel::TimeColumn));
        QVERIFY(view->isColumnHidden(LogModel::SourceFileColumn));
        QVERIFY(view->isColumnHidden(LogModel::FromCameraColumn));
        QCOMPARE(view->columnWidth(LogModel::MessageColumn), 300);
    }

    setTypes(false, true, true);
    toggleDisplay();
    QCOMPARE(shownMessages(tab(0)->model()), QStringLiteral("ci1 ce1"));
    QCOMPARE(shownMessages(tab(1)->model()), QStringLiteral("bw1 bi1"));
    QVERIFY(!fixture.action("actionInfo")->isChecked());
    for (int i = 0; i < 2; ++i) {
        auto* tabHeader = qobject_cast<MarkableHeader*>(tab(i)->verticalHeader());
        QVERIFY(tabHeader);
        // The new tables show the mark where they show its record.
        QCOMPARE(tabHeader->hasMarkers(), i == 1);
        QCOMPARE(tabHeader->hasMarker(0), i == 1);
        QVERIFY(!tab(i)->isColumnHidden(LogModel::TimeColumn));
        QCOMPARE(tab(i)->columnWidth(LogModel::MessageColumn), 480);
    }

    // The next toggle applies all current check states again.
    fixture.action("actionError")->trigger();
    QCOMPARE(shownMessages(tab(0)->model()), QString());
    QCOMPARE(shownMessages(tab(1)->model()), QStringLiteral("bw1"));

    toggleDisplay();
    QCOMPARE(shownMessages(combined()->model()), QStringLiteral("ci1 bw1 ce1 bi1"));
}

void TestDisplayModes::replacedProxiesAreReleased()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce1 bi1"));
    // A proxy of the window that no central table shows (as the filter result
    // dock has) must survive the toggles.
    QPointer<LogFilterModel> foreign = new LogFilterModel(window);
    foreign->setSourceModel(logModel());

    QList<QPointer<QAbstractItemModel>> replaced;
    auto centralModels = [&] {
        QList<QAbstractItemModel*> models;
        if (combined())
            models << combined()->model();
        else
            models << tab(0)->model() << tab(1)->model();
        return models;
    };
    // Every LogFilterModel the window still owns: those in use and the foreign one.
    auto checkOnlyUsedProxiesLeft = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QAbstractItemModel*> expected = centralModels();
        expected.removeAll(logModel());
        expected << foreign.data();
        const auto owned = window->findChildren<LogFilterModel*>();
        QCOMPARE(owned.size(), expected.size());
        for (LogFilterModel* proxy : owned)
            QVERIFY(expected.contains(proxy));
        for (const auto& old : replaced)
            QVERIFY(old.isNull() || expected.contains(old.data()));
    };
    auto remember = [&] {
        for (QAbstractItemModel* m : centralModels())
            if (m != logModel())
                replaced << m;
    };

    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) {
            remember();
            fixture.action(i % 2 ? "actionInfo" : "actionError")->trigger();
        }
        checkOnlyUsedProxiesLeft();
        if (QTest::currentTestFailed())
            return;
        remember();
        toggleDisplay();
        checkOnlyUsedProxiesLeft();
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(!foreign.isNull());
    QVERIFY(!replaced.isEmpty());
}

void TestDisplayModes::autoScrollMovesCurrentTabOnly()
{
    toggleDisplay();
    fixture.action("actionScrollBottom")->setChecked(true);
    QCOMPARE(window->currentTableView(), tab(0));

    logModel()->addLogMessages(manyRecords(true, 200) + manyRecords(false, 200));
    QScrollBar* first = tab(0)->verticalScrollBar();
    QVERIFY(first->maximum() > 0);
    QCOMPARE(first->value(), first->maximum());

    // The hidden tab did not scroll; shown, it comes up at its bottom.
    QScrollBar* second = tab(1)->verticalScrollBar();
    QCOMPARE(second->value(), 0);
    tabs()->setCurrentIndex(1);
    QCOMPARE(window->currentTableView(), tab(1));
    QTRY_VERIFY(second->maximum() > 0 && second->value() == second->maximum());

    // Now the ZelkBoard tab follows; the ZelkC tab, scrolled up, stays where it was.
    first->setValue(0);
    logModel()->addLogMessages(manyRecords(false, 10));
    QCOMPARE(second->value(), second->maximum());
    QCOMPARE(first->value(), 0);
}

void TestDisplayModes::staleFilterYieldsToNewerToggle()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce1 bi1"));
    // Hold the log lock so the first toggle's filtering waits in its local
    // event loop; the user toggles again meanwhile, then the lock is released.
    logLock()->lockForWrite();
    QTimer::singleShot(0, window, [this] { fixture.action("actionWarning")->trigger(); });
    QTimer::singleShot(0, window, [] { logLock()->unlock(); });
    fixture.action("actionInfo")->trigger();

    QVERIFY(!fixture.action("actionInfo")->isChecked());
    QVERIFY(!fixture.action("actionWarning")->isChecked());
    QCOMPARE(shownMessages(combined()->model()), QStringLiteral("ce1"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(window->findChildren<LogFilterModel*>().size(), 1);
}

void TestDisplayModes::actionsDuringSwitch_data()
{
    QTest::addColumn<QString>("during");   // action triggered while the tabs are built
    QTest::addColumn<bool>("separate");    // display mode at the end
    QTest::addColumn<QString>("first");    // combined table, or the ZelkC tab
    QTest::addColumn<int>("proxies");      // LogFilterModels left

    // Back to combined display before the tabs were done: the tabs are dropped.
    QTest::newRow("switch back") << "action_combine" << false << "ci1 bw1 ce1 bi1" << 0;
    // Nothing to apply while the central area is rebuilt; the tabs show all types.
    QTest::newRow("type toggle") << "actionInfo" << true << "ci1 ce1" << 2;
}

void TestDisplayModes::actionsDuringSwitch()
{
    QFETCH(QString, during);
    QFETCH(bool, separate);
    QFETCH(QString, first);
    QFETCH(int, proxies);

    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce1 bi1"));
    // The lock keeps the tabs' filtering waiting in its local event loop.
    logLock()->lockForWrite();
    QTimer::singleShot(0, window, [this, during] {
        window->findChild<QAction*>(during)->trigger();
    });
    QTimer::singleShot(0, window, [] { logLock()->unlock(); });
    fixture.action("action_combine")->trigger();

    QCOMPARE(fixture.action("action_combine")->isChecked(), !separate);
    QTableView* view = separate ? tab(0) : combined();
    QVERIFY(view);
    QCOMPARE(window->currentTableView(), view);
    QCOMPARE(shownMessages(view->model()), first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(window->findChildren<LogFilterModel*>().size(), proxies);
    QCOMPARE(window->findChildren<QTabWidget*>().size(), separate ? 1 : 0);
}

QTEST_MAIN(TestDisplayModes)
#include "tst_displaymodes.moc"
