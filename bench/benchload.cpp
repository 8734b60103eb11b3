#include "benchcontext.h"
#include "loadfilethread.h"
#include "logmodel.h"
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#ifdef Q_OS_UNIX
#include <time.h>
#endif

namespace {

void checkLoaded(const BenchContext& ctx, const char* what)
{
    if (logModel()->rowCount() != ctx.records) {
        std::fprintf(stderr, "%s: %d of %d records loaded\n", what, logModel()->rowCount(),
                     ctx.records);
    }
}

// CPU time of the calling thread; the machine's other load shows in wall
// times, so the thread times tell what the load itself costs.
double threadCpuMs()
{
#ifdef Q_OS_UNIX
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
#else
    return 0;
#endif
}

class TimedLoader : public LoadFileThread
{
public:
    double cpuMs = 0;
    bool dropBatches = false;
    int dropped = 0;

protected:
    void run() override
    {
        LoadFileThread::run();
        cpuMs = threadCpuMs();
    }
    void handOver(QVector<LogMessage>&& batch) override
    {
        if (!dropBatches) {
            LoadFileThread::handOver(std::move(batch));
            return;
        }
        dropped += batch.size();
        QVector<LogMessage> gone = std::move(batch);
    }
};

// The loader's own work: reading and parsing, the batches thrown away.
double loadWithoutModel(const BenchContext& ctx)
{
    QElapsedTimer timer;
    timer.start();
    TimedLoader loader;
    loader.dropBatches = true;
    loader.fileName = ctx.dataFile;
    loader.start();
    loader.wait();
    const double ms = msSince(timer);
    if (loader.dropped != ctx.records)
        std::fprintf(stderr, "without model: %d of %d records\n", loader.dropped, ctx.records);
    return ms;
}

// The floor pass again, as CPU time, for the thread-time rows to compare with.
double floorCpuMs(const BenchContext& ctx)
{
    QFile file(ctx.dataFile);
    file.open(QIODevice::ReadOnly);
    QTextStream in(&file);
    const double start = threadCpuMs();
    QString line;
    qint64 chars = 0;
    while (!in.atEnd()) {
        in.readLineInto(&line);
        chars += line.size();
    }
    if (chars == 0)
        std::fprintf(stderr, "empty data file\n");
    return threadCpuMs() - start;
}

struct LoadTimes
{
    double wallMs;
    double loaderCpuMs;
    double guiCpuMs;
};

// From start to the last batch in the model, with the event loop running and no view.
LoadTimes loadWithoutView(const BenchContext& ctx)
{
    logModel()->clear();
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    const double guiStart = threadCpuMs();
    TimedLoader loader;
    loader.fileName = ctx.dataFile;
    QObject::connect(&loader, &QThread::finished, &loop, &QEventLoop::quit);
    loader.start();
    loop.exec();
    const LoadTimes times{double(timer.nsecsElapsed()) / 1e6, loader.cpuMs,
                          threadCpuMs() - guiStart};
    checkLoaded(ctx, "without view");
    return times;
}

// Through the window's open command, from confirming the file dialog until the
// command is available again (after the completion handler).
double loadInWindow(const BenchContext& ctx)
{
    logModel()->clear();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

    MainWindow window;
    window.show();
    QApplication::processEvents();
    auto* open = window.findChild<QAction*>(QStringLiteral("action_open"));

    QElapsedTimer timer;
    QEventLoop loop;
    QObject::connect(open, &QAction::changed, &loop, [&]() {
        if (open->isEnabled() && timer.isValid())
            loop.quit();
    });
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(ctx.dataFile);
            timer.start();
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // The nothing-loaded warning: report it through the count check below.
            box->done(QMessageBox::Ok);
        }
    });
    poll->start(10);
    open->trigger();
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    checkLoaded(ctx, "with window");
    return ms;
}

}  // namespace

void benchLoad(BenchContext& ctx)
{
    // The loader's own elapsed-time line would interleave with the table.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type != QtDebugMsg || qEnvironmentVariableIsSet("ZELK_BENCH_DEBUG"))
                std::fprintf(stderr, "%s\n", qPrintable(msg));
        });
    // The first load of a process also pays for fresh memory pages; a repeat
    // reuses the memory the model released.
    const QString ms = QStringLiteral("ms");
    const int cpuFloor = ctx.table.add(QStringLiteral("bare readLine pass, thread CPU time"),
                                       floorCpuMs(ctx), ms);
    ctx.table.add(QStringLiteral("loader alone (reading, parsing), batches dropped"),
                  loadWithoutModel(ctx), ms, ctx.floorRow);
    for (const char* which : {"first load", "again"}) {
        const LoadTimes times = loadWithoutView(ctx);
        const QString suffix = QString::fromLatin1(which);
        ctx.table.add(QStringLiteral("load camera file end to end, no view, ") + suffix,
                      times.wallMs, ms, ctx.floorRow, QStringLiteral("<= 2.5x"));
        ctx.table.add(QStringLiteral("  loader thread CPU time, ") + suffix, times.loaderCpuMs, ms,
                      cpuFloor);
        ctx.table.add(QStringLiteral("  GUI thread CPU time (model), ") + suffix, times.guiCpuMs,
                      ms, cpuFloor);
    }
    const int again = ctx.table.add(QStringLiteral("load camera file end to end, no view, third"),
                                    loadWithoutView(ctx).wallMs, ms, ctx.floorRow,
                                    QStringLiteral("<= 2.5x"));
    ctx.table.add(QStringLiteral("load camera file, window with combined table"), loadInWindow(ctx),
                  ms, again, QStringLiteral("<= 2x"));
    qInstallMessageHandler(previous);
    logModel()->clear();
}
