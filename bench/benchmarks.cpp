#include "benchcontext.h"
#include "logfiltermodel.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "logtableview.h"
#include "markableheader.h"
#include "markcontrol.h"
#include "markexport.h"
#include "marksdock.h"
#include "recordmarks.h"
#include "tablenavigator.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QMainWindow>
#include <QSaveFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Late batches of 1000 whose times fall among the middle rows, so that the
// model merges them there, in front of every mark after the middle: the
// median milliseconds the GUI thread spends on one.
double lateBatchMs(LogGenerator& generator, int batches)
{
    QVector<double> times;
    for (int i = 0; i < batches; ++i) {
        QVector<LogMessage> batch = bothLibraries(generator, 1000);
        const QVector<LogMessage>& held = logModel()->messages();
        const int middle = held.size() / 2 + i * 1000;
        for (int r = 0; r < batch.size(); ++r)
            batch[r].timeCode = held.at(middle + r).timeCode;
        QElapsedTimer timer;
        timer.start();
        logModel()->addLogMessages(batch);
        times.append(msSince(timer));
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Paints the whole table, row header and cells, with a page of 40 rows from
// row `top`; the median milliseconds.
double pageMs(LogTableView& view, int top)
{
    view.verticalScrollBar()->setValue(top);
    QCoreApplication::processEvents();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    return medianMs(31, [&view, &image]() { view.render(&image); });
}

}  // namespace

// Marks kept beside the records: what they cost a late batch, a page and a jump.
void benchMarks(BenchContext& ctx)
{
    BenchTable& table = ctx.table;
    const int lateBatches = 5;
    // Room for the late batches below the limit, and for two more while
    // the marks report is written.
    const int n = std::min(ctx.records, LogModel::maxRecords) - (2 * lateBatches + 2) * 1000;
    const int markCount = 10000;
    LogGenerator generator(61, true);
    logModel()->clear();
    logModel()->waitForRetiredRecords();
    for (int i = 0; i < n; i += 1000)
        logModel()->addLogMessages(bothLibraries(generator, std::min(1000, n - i)));

    // The three proxies a window keeps: a library tab, the type toggles and
    // a filter result; a table and the marks dock follow the marks.
    std::vector<std::unique_ptr<LogFilterModel>> proxies;
    LogFilter tab;
    tab.source = 1;
    LogFilter toggles;
    toggles.types = QStringList{QStringLiteral("info"), QStringLiteral("error")};
    LogFilter result;
    result.types = QStringList{QStringLiteral("warning"), QStringLiteral("error")};
    result.keyWord = QStringLiteral("fail");
    for (const LogFilter& f : {tab, toggles, result}) {
        proxies.emplace_back(new LogFilterModel(nullptr));
        proxies.back()->setSourceModel(logModel());
        proxies.back()->filter(f);
    }
    QMainWindow window;
    auto* view = new LogTableView(&window);
    view->setModel(proxies.at(1).get());
    window.setCentralWidget(view);
    MarksDock dock(logModel());
    window.resize(1400, 40 * view->verticalHeader()->defaultSectionSize() +
                            view->horizontalHeader()->height() + 4);
    window.show();
    QCoreApplication::processEvents();

    const int bare = table.add(
        QStringLiteral("late batch of 1000 into %1 rows, 3 proxies, no mark (median)").arg(n),
        lateBatchMs(generator, lateBatches), QStringLiteral("ms"));
    RecordMarks* marks = logModel()->marks();
    const int rows = logModel()->rowCount();
    for (int i = 0; i < markCount; ++i)
        marks->add(int(qint64(rows) * i / markCount), QStringLiteral("note %1").arg(i));
    table.add(QStringLiteral("  the same with %1 marks, half behind the batch").arg(marks->count()),
              lateBatchMs(generator, lateBatches), QStringLiteral("ms"), bare,
              QStringLiteral("under 10 ms"));

    // A page of the type toggles' table with no row marked, then with every
    // row marked: the ribbons and the lookups of the row header.
    const int top = proxies.at(1)->rowCount() / 2 + 7;
    int clearTop = top;
    MarkableHeader* header = view->markableHeader();
    while (true) {
        bool any = false;
        for (int row = clearTop; row < clearTop + 45 && !any; ++row)
            any = header->hasMarker(row);
        if (!any)
            break;
        clearTop += 45;
    }
    const int unmarked = table.add(
        QStringLiteral("paint a page of 40 rows with header, proxy, none marked (median)"),
        pageMs(*view, clearTop), QStringLiteral("ms"));
    for (int row = clearTop; row < clearTop + 45; ++row)
        header->addMarker(row);
    table.add(QStringLiteral("  the same page with every row marked, %1 marks").arg(marks->count()),
              pageMs(*view, clearTop), QStringLiteral("ms"), unmarked,
              QStringLiteral("no slower (1x)"));

    // Jumps from mark to mark through the proxy, as Ctrl+Down does them.
    TableNavigator navigator(&window, logModel(), [view] { return view; });
    view->setFocus();
    QVector<double> jumps;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer timer;
        timer.start();
        navigator.jumpToMarker(i % 3 != 0);
        jumps.append(msSince(timer));
    }
    std::sort(jumps.begin(), jumps.end());
    if (window.focusWidget() != view || header->getCurrentMarker() < 0)
        std::printf("   the jumps did not reach the table\n");
    table.add(QStringLiteral("jump to the next or previous mark, %1 marks, proxy (median)")
                  .arg(marks->count()),
              jumps.at(jumps.size() / 2) * 1000, QStringLiteral("us"), -1,
              QStringLiteral("under 1000 us"));
    table.add(QStringLiteral("  the same, worst of %1").arg(jumps.size()), jumps.last() * 1000,
              QStringLiteral("us"), -1, QStringLiteral("under 1000 us"));

    // The Markdown report of every mark with the most records of context,
    // written as the command once did, on the GUI thread, then by the
    // command, which hands it to a pool thread.
    QTemporaryDir dir;
    {
        MarkControl control(&window, logModel(), dir.filePath(QStringLiteral("store")));
        const QString report = dir.filePath(QStringLiteral("marks.md"));
        QElapsedTimer timer;
        timer.start();
        // As the command once wrote it: the report of all the records.
        QString error;
        QSaveFile out(report);
        const QByteArray text =
            MarkExport::markdown(logModel()->messages(), *marks, MarkExport::maxContext,
                                 MarkControl::tr("实时记录"))
                .toUtf8();
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
            error = out.errorString();
        const int onGui = table.add(
            QStringLiteral("marks report, %1 marks, %2 records around each, on the GUI thread")
                .arg(marks->count())
                .arg(MarkExport::maxContext),
            msSince(timer), QStringLiteral("ms"));
        if (!error.isEmpty())
            std::printf("   the report was not written: %s\n", qPrintable(error));
        const qint64 size = QFileInfo(report).size();
        QFile::remove(report);
        control.setAskers([report] { return report; },
                          [](int* context) {
                              *context = MarkExport::maxContext;
                              return true;
                          });
        QEventLoop loop;
        QString ended = QStringLiteral("not ended");
        QObject::connect(&control, &MarkControl::exportEnded, &loop, [&](const QString& error) {
            ended = error;
            loop.quit();
        });
        timer.restart();
        control.exportAction()->trigger();
        table.add(QStringLiteral("  the same by the command: the GUI thread until it returns"),
                  msSince(timer), QStringLiteral("ms"), onGui, QStringLiteral("under 30 ms"));
        // A late batch meanwhile: the model's records, shared with the
        // report's copy, are copied apart at its first change.
        const int before = logModel()->rowCount();
        table.add(QStringLiteral("  a late batch of 1000 while the report is written"),
                  lateBatchMs(generator, 1), QStringLiteral("ms"), bare);
        // Once the report has let go of the records it does not show.
        QThread::msleep(150);
        table.add(QStringLiteral("  a late batch of 1000, 150 ms into the report"),
                  lateBatchMs(generator, 1), QStringLiteral("ms"), bare);
        if (logModel()->rowCount() != before + 2000)
            std::printf("   the batches did not join the %d rows\n", before);
        loop.exec();
        table.add(QStringLiteral("  the same by the command: until the report is written"),
                  msSince(timer), QStringLiteral("ms"), onGui);
        if (!ended.isEmpty() || QFileInfo(report).size() != size)
            std::printf("   the command's report differs: %s, %lld bytes, %lld before\n",
                        qPrintable(ended), QFileInfo(report).size(), size);
    }

    window.hide();
    delete view;
    proxies.clear();
    logModel()->clear();
}
