#include "logmodel.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include <QAction>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

// The window under live intake: batches in quick succession, as the
// receivers deliver them, with auto-scroll on.
class TestLiveIntake : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void autoScrollFollowsBatchesInQuickSuccession_data();
    void autoScrollFollowsBatchesInQuickSuccession();

private:
    QVector<LogMessage> batch(int count);

    MainWindowFixture fixture;
    quint64 code = 231128094107000000ULL;
};

void TestLiveIntake::init()
{
    QVERIFY(fixture.open());
}

void TestLiveIntake::cleanup()
{
    fixture.close();
    logModel()->clear();
}

QVector<LogMessage> TestLiveIntake::batch(int count)
{
    QVector<LogMessage> records;
    for (int i = 0; i < count; ++i) {
        LogMessage msg;
        msg.threadId = 7;
        msg.timeCode = ++code;
        msg.message = QStringLiteral("live %1").arg(code % 100000);
        records.append(msg);
    }
    return records;
}

void TestLiveIntake::autoScrollFollowsBatchesInQuickSuccession_data()
{
    QTest::addColumn<bool>("eventsBetween");
    QTest::newRow("one pass of the event loop between batches") << true;
    QTest::newRow("batches back to back") << false;
}

void TestLiveIntake::autoScrollFollowsBatchesInQuickSuccession()
{
    QFETCH(bool, eventsBetween);
    fixture.action("actionScrollBottom")->setChecked(true);
    QTableView* view = fixture.window->currentTableView();
    QScrollBar* bar = view->verticalScrollBar();
    for (int i = 0; i < 30; ++i) {
        logModel()->addLogMessages(batch(100));
        // Right after each batch the table stands at the bottom of what it has laid out.
        QCOMPARE(bar->value(), bar->maximum());
        if (eventsBetween)
            QCoreApplication::processEvents();
    }
    QCOMPARE(logModel()->rowCount(), 3000);
    // Once laid out, the last record is in sight.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    QTRY_COMPARE(view->rowAt(view->viewport()->height() - 2), 2999);

    // Scrolled away with auto-scroll off, the table stays where it is.
    fixture.action("actionScrollBottom")->setChecked(false);
    bar->setValue(0);
    logModel()->addLogMessages(batch(100));
    QTest::qWait(20);
    QCOMPARE(bar->value(), 0);
}

QTEST_MAIN(TestLiveIntake)
#include "tst_liveintake.moc"
