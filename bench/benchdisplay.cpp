#include "benchcontext.h"
#include "logfiltermodel.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "logtableview.h"
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

QVector<LogMessage> bothLibraries(LogGenerator& generator, int count)
{
    QVector<LogMessage> records = generator.batch(count);
    for (int i = 0; i < records.size(); ++i)
        records[i].fromCamera = i % 2 == 0;
    return records;
}

namespace {

double meanBatchMs(LogGenerator& generator, int batches)
{
    double sum = 0;
    for (int i = 0; i < batches; ++i) {
        const QVector<LogMessage> batch = bothLibraries(generator, 1000);
        QElapsedTimer timer;
        timer.start();
        logModel()->addLogMessages(batch);
        sum += msSince(timer);
    }
    return sum / batches;
}

// Copies `rows` selected rows of a table over model: the rows from the first
// and every second row of the rest, so that the selection is many ranges.
// Returns the milliseconds of the copy, clipboard included, and the lines copied.
double copyRows(QAbstractItemModel* model, int rows, bool scattered, int* lines)
{
    LogTableView view;
    view.setModel(model);
    QItemSelection selection;
    const int lastColumn = model->columnCount() - 1;
    if (scattered) {
        for (int i = 0; i < rows; ++i)
            selection.select(model->index(2 * i, 0), model->index(2 * i, lastColumn));
    } else {
        selection.select(model->index(0, 0), model->index(rows - 1, lastColumn));
    }
    view.selectionModel()->select(selection, QItemSelectionModel::Select);
    QElapsedTimer timer;
    timer.start();
    const QString text = view.selectedRowsText();
    std::printf("   text of the rows %.1f ms\n", msSince(timer));
    timer.start();
    view.copySelectedRows();
    // A large copy is written on a worker; the clipboard gets it at the end.
    while (view.isCopyingRows()) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
    const double ms = msSince(timer);
    *lines = QApplication::clipboard()->text().count(QLatin1Char('\n'));
    return ms;
}

// Paints the rows of a table's page over model, in the middle of the rows,
// with two more columns shown: the time-span columns or the source columns,
// which show stored fields; the median milliseconds.
double pageMs(QAbstractItemModel* model, bool withSpans)
{
    LogTableView view;
    view.setModel(model);
    view.setColumnHidden(LogModel::IntervalColumn, !withSpans);
    view.setColumnHidden(LogModel::RelativeColumn, !withSpans);
    view.setColumnHidden(LogModel::SourceFileColumn, withSpans);
    view.setColumnHidden(LogModel::LineColumn, withSpans);
    view.resize(1400, 40 * view.verticalHeader()->defaultSectionSize() +
                          view.horizontalHeader()->height() + 4);
    view.show();
    QCoreApplication::processEvents();
    view.scrollTo(model->index(model->rowCount() / 2, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    return medianMs(31, [&view, &image]() { view.viewport()->render(&image); });
}

}  // namespace

// Painting a page of a full table: the time-span columns are worked out as
// they are painted, from the row before and the time base; they cost about
// what two columns of stored fields cost.
void benchPaint(BenchContext& ctx)
{
    BenchTable& table = ctx.table;
    const int n = std::min(ctx.records, LogModel::maxRecords);
    LogGenerator generator(53, true);
    logModel()->clear();
    logModel()->waitForRetiredRecords();
    for (int i = 0; i < n; i += 1000)
        logModel()->addLogMessages(bothLibraries(generator, std::min(1000, n - i)));
    logModel()->setTimeBase(logModel()->messages().at(n / 3));
    LogFilterModel camera(nullptr);
    camera.setSourceModel(logModel());
    LogFilter filter;
    filter.source = 1;
    camera.filter(filter);

    const struct
    {
        const char* name;
        QAbstractItemModel* model;
    } cases[] = {{"log model", logModel()}, {"library tab's proxy", &camera}};
    for (const auto& c : cases) {
        const int plain = table.add(
            QStringLiteral("paint a page of 40 rows, %1 records, %2, source columns (median)")
                .arg(n)
                .arg(QLatin1String(c.name)),
            pageMs(c.model, false), QStringLiteral("ms"));
        table.add(QStringLiteral("  the same with the interval and relative-time columns instead"),
                  pageMs(c.model, true), QStringLiteral("ms"), plain, QStringLiteral("< 1.2x"));
    }
    camera.setSourceModel(nullptr);
    logModel()->clear();
}

// Copying selected rows (Ctrl+C) in the line form, from the log model and
// through a library tab's proxy.
void benchCopy(BenchContext& ctx)
{
    const int rows = 100000;
    LogGenerator generator(91, true);
    logModel()->clear();
    logModel()->waitForRetiredRecords();
    for (int i = 0; i < 4 * rows; i += 1000)
        logModel()->addLogMessages(bothLibraries(generator, 1000));
    LogFilterModel camera(nullptr);
    camera.setSourceModel(logModel());
    LogFilter filter;
    filter.source = 1;
    camera.filter(filter);

    const QString target = QStringLiteral("< 200 ms");
    int lines = 0;
    const struct
    {
        const char* name;
        QAbstractItemModel* model;
        bool scattered;
    } cases[] = {{"log model, one range", logModel(), false},
                 {"log model, every second row", logModel(), true},
                 {"library tab's proxy, one range", &camera, false}};
    for (const auto& c : cases) {
        const double ms = copyRows(c.model, rows, c.scattered, &lines);
        ctx.table.add(QStringLiteral("copy %1 selected rows, %2").arg(rows).arg(QLatin1String(c.name)),
                      ms, QStringLiteral("ms"), -1, target);
        if (lines != rows)
            std::printf("   copied %d lines, not %d\n", lines, rows);
    }
    camera.setSourceModel(nullptr);
    logModel()->clear();
}

// Live reception after many type toggles in separate display: the window
// keeps only the two proxies its tabs show. The comparison row keeps the
// replaced proxies attached, as they would stay if they were not released.
void benchDisplay(BenchContext& ctx)
{
    BenchTable& table = ctx.table;
    const int n = std::min(ctx.records, 300000);
    const int toggles = 20;
    LogGenerator generator(77, true);
    logModel()->clear();
    logModel()->waitForRetiredRecords();
    for (int i = 0; i < n; i += 1000)
        logModel()->addLogMessages(bothLibraries(generator, std::min(1000, n - i)));

    MainWindow window;
    window.findChild<QAction*>(QStringLiteral("action_combine"))->trigger();
    QAction* info = window.findChild<QAction*>(QStringLiteral("actionInfo"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < toggles; ++i)
        info->trigger();
    table.add(QStringLiteral("type toggle, separate display, %1 records (mean)").arg(n),
              msSince(timer) / toggles, QStringLiteral("ms"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int kept = window.findChildren<LogFilterModel*>().size();

    const int released = table.add(
        QStringLiteral("batch of 1000 after %1 toggles, %2 proxies kept (mean)").arg(toggles).arg(kept),
        meanBatchMs(generator, 5), QStringLiteral("ms"));

    std::vector<std::unique_ptr<LogFilterModel>> stale;
    LogFilter filter;
    filter.types = QStringList{QStringLiteral("warning"), QStringLiteral("error")};
    for (int i = 0; i < 2 * toggles; ++i) {
        filter.source = i % 2 == 0 ? 1 : 0;
        stale.emplace_back(new LogFilterModel(nullptr));
        stale.back()->setSourceModel(logModel());
        stale.back()->filter(filter);
    }
    table.add(QStringLiteral("batch of 1000 with %1 replaced proxies left attached (mean)")
                  .arg(2 * toggles),
              meanBatchMs(generator, 5), QStringLiteral("ms"), released);
    stale.clear();
    logModel()->clear();
}
