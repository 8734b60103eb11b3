/*
 * Exercises the time strip through a shown window, with simulated clicks, drags and resizes, and
 * checks the signals, header text and bucket counts that follow. QtTest runs init before each test
 * function and data row, so each run starts from a fresh model and widget holding ten records one
 * second apart. The tests feed the model directly and take bar positions from the widget's own
 * barRect.
 */
#include "logmessage.h"
#include "timecode.h"
#include "timeoverview.h"
#include "timeoverviewwidget.h"

#include <QSignalSpy>
#include <QtTest>

// The strip on a real widget: where bars lie, what a click and a drag
// report, and the bucket limit it derives from its width.
class TestTimeOverviewWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clickReportsBucketAndRow_data();
    void clickReportsBucketAndRow();
    void dragReportsBucketRange_data();
    void dragReportsBucketRange();
    void widthSetsBucketLimit();
    void headerCountsLeftOut();

private:
    TimeOverview* overview = nullptr;
    TimeOverviewWidget* widget = nullptr;
};

namespace {

// Pads the second to two digits, so 5 gives 09:00:05; callers keep it within 0 to 59 to form a
// real time.
LogMessage record(int second, bool camera, int type)
{
    LogMessage msg;
    msg.timeCode = timeCodeFromText(
        QStringLiteral("23/11/28 09:00:%1.000000").arg(second, 2, 10, QLatin1Char('0')));
    msg.fromCamera = camera;
    msg.type = quint8(type);
    return msg;
}

}  // namespace

void TestTimeOverviewWidget::init()
{
    overview = new TimeOverview;
    widget = new TimeOverviewWidget(overview);
    widget->resize(500, 160);
    widget->show();
    // The window is exposed before the limit is set below: the widget derives a limit of its own
    // from its width, which could otherwise replace the 10.
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    // One record a second over ten seconds: ten one-second buckets at most
    // buckets of 10 or fewer.
    overview->setMaxBuckets(10);
    // Even seconds come from the camera library and odd ones from the board library, so in
    // separate rows each bucket has a record in one row only.
    QVector<LogMessage> records;
    for (int s = 0; s < 10; ++s)
        records.append(record(s, s % 2 == 0, s % 3));
    overview->rebuild(records);
    QCOMPARE(overview->bucketCount(), 10);
}

void TestTimeOverviewWidget::cleanup()
{
    delete widget;
    delete overview;
}

void TestTimeOverviewWidget::clickReportsBucketAndRow_data()
{
    QTest::addColumn<bool>("combined");
    QTest::addColumn<int>("bucket");
    QTest::addColumn<int>("source");
    QTest::newRow("combined, first bar") << true << 0 << -1;
    QTest::newRow("combined, last bar") << true << 9 << -1;
    // Second 4 is even, so its record lies in the camera row, source 1; bucket 7 below is odd and
    // lies in row 0.
    QTest::newRow("separate, ZelkC row") << false << 4 << 1;
    QTest::newRow("separate, ZelkBoard row") << false << 7 << 0;
}

void TestTimeOverviewWidget::clickReportsBucketAndRow()
{
    QFETCH(bool, combined);
    QFETCH(int, bucket);
    QFETCH(int, source);
    widget->setCombined(combined);
    QSignalSpy clicked(widget, &TimeOverviewWidget::bucketClicked);
    QSignalSpy dragged(widget, &TimeOverviewWidget::bucketsDragged);

    const QRect bar = widget->barRect(bucket, source);
    QVERIFY(widget->rect().contains(bar));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, bar.center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), bucket);
    QCOMPARE(clicked.at(0).at(1).toInt(), source);
    QCOMPARE(dragged.count(), 0);

    // Above the bars (the span line) nothing is reported.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(bar.center().x(), 2));
    QCOMPARE(clicked.count(), 1);
}

void TestTimeOverviewWidget::dragReportsBucketRange_data()
{
    QTest::addColumn<bool>("combined");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("combined, left to right") << true << 2 << 6;
    QTest::newRow("separate, right to left") << false << 8 << 1;
}

void TestTimeOverviewWidget::dragReportsBucketRange()
{
    QFETCH(bool, combined);
    QFETCH(int, from);
    QFETCH(int, to);
    widget->setCombined(combined);
    QSignalSpy clicked(widget, &TimeOverviewWidget::bucketClicked);
    QSignalSpy dragged(widget, &TimeOverviewWidget::bucketsDragged);

    // Bucket 1, where the right-to-left drag ends, holds a board record only, so the test relies
    // on barRect for a bucket that is empty in its row.
    const int source = combined ? -1 : 1;
    const QPoint start = widget->barRect(from, source).center();
    const QPoint end = widget->barRect(to, source).center();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(widget, (start + end) / 2);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, end);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(dragged.count(), 1);
    // The range arrives low bucket first whatever the direction: the drag from 8 to 1 is expected
    // as 1 and 8.
    QCOMPARE(dragged.at(0).at(0).toInt(), std::min(from, to));
    QCOMPARE(dragged.at(0).at(1).toInt(), std::max(from, to));
}

void TestTimeOverviewWidget::widthSetsBucketLimit()
{
    widget->resize(800, 160);
    // Retried, since a resize may take effect only through the event loop. More than 300 buckets
    // within 800 pixels also means a least bar width below 2.67 pixels.
    QTRY_VERIFY(overview->maxBuckets() > 300);
    const int wide = overview->maxBuckets();
    QVERIFY(wide * TimeOverviewWidget::minBarWidth <= 800);
    widget->resize(300, 160);
    // 300 of 800 pixels is 0.375 of the width, so a limit in proportion falls below half the wide
    // one.
    QTRY_VERIFY(overview->maxBuckets() < wide / 2);
    QVERIFY(overview->maxBuckets() * TimeOverviewWidget::minBarWidth <= 300);
}

void TestTimeOverviewWidget::headerCountsLeftOut()
{
    const QString note = QString::fromUtf8("（2 条时间无效，未计入）");
    QVERIFY(!widget->headerText().contains(QString::fromUtf8("无效")));

    // Ten good records and two whose times are no real date: the span stays
    // the ten seconds, and the header says what it left out.
    QVector<LogMessage> records;
    for (int s = 0; s < 10; ++s)
        records.append(record(s, true, 0));
    LogMessage month13 = record(5, true, 0);
    month13.timeCode = timeCodeFromText(QStringLiteral("23/13/28 09:00:05.000000"));
    LogMessage wrapped = record(5, true, 0);
    wrapped.timeCode = timeCodeFromText(QString(100, QLatin1Char('9')));
    // One bad record goes in the middle and one at the end, so neither place may stretch the span.
    records.insert(6, month13);
    records.append(wrapped);
    overview->rebuild(records);
    QCOMPARE(overview->bucketCount(), 10);
    QVERIFY2(widget->headerText().startsWith(QLatin1String("23/11/28 09:00:00.000")),
             qPrintable(widget->headerText()));
    QVERIFY2(widget->headerText().endsWith(note), qPrintable(widget->headerText()));

    // Only impossible times: nothing on the strip, still counted.
    overview->rebuild({month13, wrapped});
    QVERIFY(overview->isEmpty());
    QCOMPARE(widget->headerText(), QString::fromUtf8("暂无日志") + note);
}

// The Q_OBJECT class stands in a .cpp, so moc's output has to be included after it.
QTEST_MAIN(TestTimeOverviewWidget)
#include "tst_timeoverviewwidget.moc"
