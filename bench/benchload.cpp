#include "benchcontext.h"
#include "loadfilethread.h"
#include "logmodel.h"
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void checkLoaded(const BenchContext& ctx, const char* what)
{
    if (logModel()->rowCount() != ctx.records) {
        std::fprintf(stderr, "%s: %d of %d records loaded\n", what, logModel()->rowCount(),
                     ctx.records);
    }
}

// From start to the last batch in the model, with the event loop running and no view.
double loadWithoutView(const BenchContext& ctx)
{
    logModel()->clear();
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    LoadFileThread loader;
    loader.fileName = ctx.dataFile;
    QObject::connect(&loader, &QThread::finished, &loop, &QEventLoop::quit);
    loader.start();
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    checkLoaded(ctx, "without view");
    return ms;
}

// Through the window's open command, from confirming the file dialog until the
// command is available again (after the completion handler).
double loadInWindow(const BenchContext& ctx)
{
    logModel()->clear();
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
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
    ctx.table.add(QStringLiteral("load camera file end to end, no view, first load"),
                  loadWithoutView(ctx), QStringLiteral("ms"), ctx.floorRow,
                  QStringLiteral("<= 2.5x"));
    const int bare = ctx.table.add(QStringLiteral("load camera file end to end, no view, again"),
                                   loadWithoutView(ctx), QStringLiteral("ms"), ctx.floorRow,
                                   QStringLiteral("<= 2.5x"));
    ctx.table.add(QStringLiteral("load camera file, window with combined table"), loadInWindow(ctx),
                  QStringLiteral("ms"), bare, QStringLiteral("<= 2x"));
    qInstallMessageHandler(previous);
    logModel()->clear();
}
