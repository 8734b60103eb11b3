/*
 * Times how the time overview counts and draws generated records, and adds the figures to the
 * context's table. One list, 200,000 records longer than the measured count, supplies both the
 * records counted from scratch and the batches that follow them in time. A single TimeOverview is
 * carried from step to step, so a step starts from the counts the one before it left; the rebuilds
 * in between put it back to the first n records.
 */
#include "benchcontext.h"
#include "loggenerator.h"
#include "timeoverview.h"
#include "timeoverviewwidget.h"

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <functional>

// Sorting puts the middle time at index size / 2: 5 runs give index 2, 21 give index 10, and an
// even count gives the upper of the two middle ones. Needs at least one run, since an empty list
// has no element to return.
double medianMs(int runs, const std::function<void()>& work)
{
    QVector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(msSince(timer));
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

namespace {

// Both libraries' records in time order, as the model holds them; the
// messages are dropped, counting never reads them.
QVector<LogMessage> generateRecords(int count)
{
    LogGenerator camera(20231128, true);
    LogGenerator board(20231129, false);
    QVector<LogMessage> records;
    records.reserve(count);
    LogMessage nextCamera = camera.next();
    LogMessage nextBoard = board.next();
    while (records.size() < count) {
        // Each generator has one record waiting; the earlier one is taken, the camera's on a tie.
        // The reference makes the refill below go into the slot just used.
        LogMessage& pick = nextCamera.timeCode <= nextBoard.timeCode ? nextCamera : nextBoard;
        pick.message.clear();
        pick.sourceFile.clear();
        records.append(pick);
        // append has copied the record, so the slot can be overwritten; fromCamera is read before
        // that and picks the generator to draw from.
        pick = pick.fromCamera ? camera.next() : board.next();
    }
    return records;
}

}  // namespace

void benchOverview(BenchContext& ctx)
{
    BenchTable& table = ctx.table;
    const int n = ctx.records;
    const QVector<LogMessage> all = generateRecords(n + 200 * 1000);
    const QVector<LogMessage> records = all.mid(0, n);

    // What any pass over the records costs: their types summed.
    qint64 sum = 0;
    const double floor = medianMs(5, [&records, &sum]() {
        for (const LogMessage& msg : records)
            sum += msg.type + (msg.fromCamera ? 1 : 0);
    });
    const int floorRow = table.add(
        QStringLiteral("overview: bare pass over %1 records (floor)").arg(n), floor,
        QStringLiteral("ms"));

    TimeOverview overview;
    overview.setMaxBuckets(1920 / TimeOverviewWidget::minBarWidth);
    const double build = medianMs(5, [&overview, &records]() { overview.rebuild(records); });
    table.add(QStringLiteral("overview: count %1 records from scratch (median)").arg(n), build,
              QStringLiteral("ms"), floorRow, QStringLiteral("< 30 ms"));

    // New batches after the last record, as live reception brings them.
    const int batches = 200;
    QElapsedTimer timer;
    timer.start();
    for (int b = 0; b < batches; ++b) {
        // Batch 0 covers indexes n to n + 999, and batch 199 ends at n + 199,999, the last record
        // generated.
        const LogMessage* first = all.constData() + n + b * 1000;
        overview.addRecords(first, first + 1000);
    }
    table.add(QStringLiteral("overview: update for a batch of 1000 (mean of %1)").arg(batches),
              msSince(timer) * 1000 / batches, QStringLiteral("us"), -1,
              QStringLiteral("< 200 us"));

    // A batch that starts before the last 500 records: the model removes
    // them and inserts them again, merged with the batch.
    overview.rebuild(records);
    const LogMessage* tail = records.constData() + n - 500;
    const LogMessage* batch = all.constData() + n;
    QVector<double> merges;
    for (int i = 0; i < 101; ++i) {
        timer.restart();
        overview.removeRecords(tail, tail + 500);
        overview.addRecords(tail, tail + 500);
        overview.addRecords(batch, batch + 1000);
        merges.append(msSince(timer));
        // Outside the timed stretch: takes the batch out again, so that the next round starts from
        // the same counts.
        overview.removeRecords(batch, batch + 1000);
    }
    std::sort(merges.begin(), merges.end());
    const double merge = merges.at(merges.size() / 2);
    table.add(QStringLiteral("overview: batch of 1000 merged into the last 500 (median)"),
              merge * 1000, QStringLiteral("us"), -1, QStringLiteral("< 200 us"));

    // Two library rows, the most there is to draw.
    overview.rebuild(records);
    TimeOverviewWidget widget(&overview);
    widget.setCombined(false);
    widget.resize(1920, 160);
    overview.setMaxBuckets(widget.stripRect().width() / TimeOverviewWidget::minBarWidth);
    overview.rebuild(records);
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    const double paint = medianMs(21, [&widget, &image]() { widget.render(&image); });
    table.add(QStringLiteral("overview: one repaint at 1920 px, %1 bars, two rows (median)")
                  .arg(overview.bucketCount()),
              paint, QStringLiteral("ms"), -1, QStringLiteral("< 5 ms"));
    // Reading sum here keeps the compiler from dropping the floor pass as work without effect.
    if (sum == 0)
        std::printf("no records counted\n");
}
