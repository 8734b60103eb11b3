#include "benchcontext.h"
#include "benchparts.h"
#include "loggenerator.h"
#include "logprovider.h"
#include "sourcefilelists.h"
#include "loadfilethread.h"
#include "logmodel.h"
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <time.h>
#endif

namespace {

void checkLoaded(const LoadFile& file, const char* what)
{
    if (file.records <= LogModel::maxRecords && logModel()->rowCount() != file.records) {
        std::fprintf(stderr, "%s: %d of %d records loaded\n", what, logModel()->rowCount(),
                     file.records);
    }
}

#ifdef Q_OS_UNIX
double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
#endif

}  // namespace

// CPU time of the calling thread; the machine's other load shows in wall
// times, so the thread times tell what the load itself costs.
double threadCpuMs()
{
#ifdef Q_OS_UNIX
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
#else
    return 0;
#endif
}

namespace {

// CPU time of every thread of the process: the loader's helpers included.
double processCpuMs()
{
#ifdef Q_OS_UNIX
    return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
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
    void handOver(QVector<LogMessage>&& batch, QStringList&& boardNames) override
    {
        if (!dropBatches) {
            LoadFileThread::handOver(std::move(batch), std::move(boardNames));
            return;
        }
        dropped += batch.size();
        QVector<LogMessage> gone = std::move(batch);
    }
};

// The loader's own work: reading and parsing, the batches thrown away.
double loadWithoutModel(const LoadFile& file)
{
    QElapsedTimer timer;
    timer.start();
    TimedLoader loader;
    loader.dropBatches = true;
    loader.fileName = file.name;
    loader.start();
    loader.wait();
    const double ms = msSince(timer);
    if (loader.dropped != file.records)
        std::fprintf(stderr, "without model: %d of %d records\n", loader.dropped, file.records);
    return ms;
}

// The floor pass again, as CPU time, for the thread-time rows to compare with.
double floorCpuMs(const QString& fileName)
{
    QFile file(fileName);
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

}  // namespace

double floorMs(const QString& fileName)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QFile file(fileName);
        file.open(QIODevice::ReadOnly);
        QTextStream in(&file);
        QElapsedTimer timer;
        timer.start();
        QString line;
        qint64 chars = 0;
        while (!in.atEnd()) {
            in.readLineInto(&line);
            chars += line.size();
        }
        const double ms = msSince(timer);
        best = run == 0 ? ms : std::min(best, ms);
        if (chars == 0)
            std::fprintf(stderr, "empty data file\n");
    }
    return best;
}

namespace {

// A camera log whose messages are mostly Chinese, as many records as the data
// file, in `encoding` (UTF-8 or GB18030, say).
LoadFile writeChineseFile(const BenchContext& ctx, const char* encoding, const QString& name)
{
    static const char* const words[] = {"打开设备", "采集失败", "参数错误", "超时", "初始化完成",
                                        "曝光时间", "增益设置", "触发模式", "缓冲区已满", "重新连接",
                                        "帧丢失", "端口关闭"};
    const int wordCount = int(sizeof words / sizeof words[0]);
    LoadFile chinese{QFileInfo(ctx.dataFile).dir().filePath(name),
                     std::min(ctx.records, LogModel::maxRecords)};
    QFile file(chinese.name);
    if (!file.open(QIODevice::WriteOnly))
        return {QString(), 0};
    QTextStream out(&file);
    out.setCodec(encoding);
    LogGenerator generator(20240607, true);
    generator.setSourceFiles(SourceFileLists().camera());
    QRandomGenerator rng(7);
    for (int i = 0; i < chinese.records; ++i) {
        LogMessage msg = generator.next();
        QString text;
        for (int w = 0, n = 3 + rng.bounded(6); w < n; ++w)
            text += QString::fromUtf8(words[rng.bounded(wordCount)]) + QStringLiteral("，");
        text += QStringLiteral("id=%1").arg(rng.bounded(100000));
        msg.message = text;
        out << formatLogLine(msg);
    }
    return chinese;
}

// The same lines as `from` in nine runs that each span the whole time range,
// one after the other: the shape of several logs of one day concatenated.
LoadFile writeInterleavedRuns(const LoadFile& from, const QString& name)
{
    constexpr int runs = 9;
    QFile in(from.name);
    LoadFile interleaved{QFileInfo(from.name).dir().filePath(name), from.records};
    QFile out(interleaved.name);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {QString(), 0};
    const QList<QByteArray> lines = in.readAll().split('\n');
    for (int run = 0; run < runs; ++run) {
        QByteArray piece;
        for (int i = run; i < lines.size(); i += runs) {
            if (!lines.at(i).isEmpty())
                piece += lines.at(i) + '\n';
        }
        out.write(piece);
    }
    return interleaved;
}

// The lines of `from` dealt out in turn to two files, each of which so spans
// the whole time range: a camera log and a grabber log of one run.
LoadFile writeAlternateHalves(const LoadFile& from)
{
    const QDir dir = QFileInfo(from.name).dir();
    LoadFile pair{dir.filePath(QStringLiteral("half-a.txt")), from.records,
                  QStringList(dir.filePath(QStringLiteral("half-b.txt")))};
    QFile in(from.name);
    QFile a(pair.name);
    QFile b(pair.merged.constFirst());
    if (!in.open(QIODevice::ReadOnly) || !a.open(QIODevice::WriteOnly) ||
        !b.open(QIODevice::WriteOnly))
        return {QString(), 0};
    const QList<QByteArray> lines = in.readAll().split('\n');
    QByteArray pieces[2];
    int turn = 0;
    for (const QByteArray& line : lines) {
        if (!line.isEmpty()) {
            pieces[turn] += line + '\n';
            turn = 1 - turn;
        }
    }
    a.write(pieces[0]);
    b.write(pieces[1]);
    return pair;
}

// `from` written `times` over, one copy after the other.
LoadFile writeRepeated(const LoadFile& from, int times, const QString& name)
{
    QFile in(from.name);
    LoadFile repeated{QFileInfo(from.name).dir().filePath(name), from.records * times};
    QFile out(repeated.name);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {QString(), 0};
    const QByteArray content = in.readAll();
    for (int copy = 0; copy < times; ++copy)
        out.write(content);
    return repeated;
}

#ifdef Q_OS_LINUX
// The most memory the process held since the last call, for the time between.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    return peak;
}
#else
qint64 peakResidentBytes()
{
    return residentBytes();
}
#endif

}  // namespace

void emptyModel()
{
    logModel()->clear();
    logModel()->waitForRetiredRecords();
}

LoadTimes loadWithoutView(const LoadFile& file)
{
    emptyModel();
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    const double guiStart = threadCpuMs();
    const double allStart = processCpuMs();
    TimedLoader loader;
    loader.fileName = file.name;
    loader.mergedFileNames = file.merged;
    QObject::connect(&loader, &QThread::finished, &loop, &QEventLoop::quit);
    loader.start();
    loop.exec();
    const LoadTimes times{double(timer.nsecsElapsed()) / 1e6, loader.cpuMs,
                          threadCpuMs() - guiStart, processCpuMs() - allStart};
    checkLoaded(file, "without view");
    return times;
}

WindowLoad loadInWindow(const LoadFile& file)
{
    emptyModel();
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
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file.name);
            timer.start();
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // The nothing-loaded warning: report it through the count check below.
            box->done(QMessageBox::Ok);
        }
    });
    poll->start(10);
    // The event loop's pulse: a gap between ticks is time the GUI thread spent
    // on one piece of work without looking at its events.
    double stall = 0;
    double stallCpu = 0;
    QElapsedTimer sinceTick;
    double cpuAtTick = 0;
    auto* pulse = new QTimer(&window);
    pulse->setTimerType(Qt::PreciseTimer);
    QObject::connect(pulse, &QTimer::timeout, &window, [&]() {
        const double cpu = threadCpuMs();
        if (timer.isValid() && sinceTick.isValid() && msSince(sinceTick) > 20 &&
            qEnvironmentVariableIsSet("ZELK_BENCH_STALLS"))
            std::fprintf(stderr, "gap %.1f ms (cpu %.1f) at %.0f ms, %d rows\n", msSince(sinceTick),
                         cpu - cpuAtTick, msSince(timer), logModel()->rowCount());
        if (timer.isValid() && sinceTick.isValid() && msSince(sinceTick) > stall) {
            stall = msSince(sinceTick);
            stallCpu = cpu - cpuAtTick;
        }
        sinceTick.start();
        cpuAtTick = cpu;
    });
    pulse->start(1);
    open->trigger();
    loop.exec();
    const double ms = msSince(timer);
    checkLoaded(file, "with window");
    return {ms, stall, stallCpu};
}

void benchLoad(BenchContext& ctx)
{
    // The loader's own elapsed-time line would interleave with the table.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type != QtDebugMsg || qEnvironmentVariableIsSet("ZELK_BENCH_DEBUG"))
                std::fprintf(stderr, "%s\n", qPrintable(msg));
        });
    const LoadFile data{ctx.dataFile, ctx.records};
    const QString ms = QStringLiteral("ms");
    const QString target = QStringLiteral("<= 1.0x");
    // The first load of a process also pays for fresh memory pages; a repeat
    // reuses the memory the model released.
    const int cpuFloor = ctx.table.add(QStringLiteral("bare readLine pass, thread CPU time"),
                                       floorCpuMs(data.name), ms);
    for (const char* which : {"first load", "again"}) {
        const LoadTimes times = loadWithoutView(data);
        const QString suffix = QString::fromLatin1(which);
        ctx.table.add(QStringLiteral("load camera file end to end, no view, ") + suffix,
                      times.wallMs, ms, ctx.floorRow, target);
        ctx.table.add(QStringLiteral("  loader thread CPU time, ") + suffix, times.loaderCpuMs, ms,
                      cpuFloor);
        ctx.table.add(QStringLiteral("  GUI thread CPU time (model), ") + suffix, times.guiCpuMs,
                      ms, cpuFloor);
        ctx.table.add(QStringLiteral("  CPU time of all threads, ") + suffix, times.allCpuMs, ms,
                      cpuFloor);
    }
    // Opening a file clears the records of the last one first, on the GUI thread.
    {
        QElapsedTimer timer;
        timer.start();
        const int rows = logModel()->rowCount();
        logModel()->clear();
        ctx.table.add(QStringLiteral("clear of the model's %1 records (GUI thread)").arg(rows),
                      msSince(timer), ms);
        logModel()->waitForRetiredRecords();
        ctx.table.add(QStringLiteral("  until their memory is freed (background thread)"),
                      msSince(timer), ms);
    }
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const double wall = loadWithoutView(data).wallMs;
        best = run == 0 ? wall : std::min(best, wall);
    }
    const int again = ctx.table.add(
        QStringLiteral("load camera file end to end, no view, best of 3 more"), best, ms,
        ctx.floorRow, target);
    if (ctx.generated) {
        // Records out of time order: the model merges every batch of the
        // later runs into what it holds; the load stays a bounded distance
        // ahead of it.
        const LoadFile interleaved = writeInterleavedRuns(data, QStringLiteral("runs.txt"));
        const QString mb = QStringLiteral("MB");
        emptyModel();
        const qint64 emptyNow = residentBytes();
        peakResidentBytes();
        loadWithoutView(data);
        const double orderedPeak = double(peakResidentBytes() - emptyNow) / 1e6;
        // Best of 3, as the row it is compared with; the peak is the highest of the three.
        double wall = 0;
        double runsPeak = 0;
        for (int run = 0; run < 3; ++run) {
            emptyModel();
            const qint64 emptyAgain = residentBytes();
            peakResidentBytes();
            const double loadMs = loadWithoutView(interleaved).wallMs;
            wall = run == 0 ? loadMs : std::min(wall, loadMs);
            runsPeak = std::max(runsPeak, double(peakResidentBytes() - emptyAgain) / 1e6);
        }
        ctx.table.add(QStringLiteral("load, the same records in nine overlapping runs, no view, best of 3"),
                      wall, ms, again, QStringLiteral("<= 2x"));
        const int orderedRow = ctx.table.add(
            QStringLiteral("  peak memory over the empty model, records in time order"), orderedPeak, mb);
        ctx.table.add(QStringLiteral("  peak memory over the empty model, nine runs"), runsPeak, mb,
                      orderedRow);
        ctx.table.add(QStringLiteral("    more than in time order"), runsPeak - orderedPeak, mb, -1,
                      QStringLiteral("<= 300 MB"));
        QFile::remove(interleaved.name);

        // Two files of half the records each, merged by time on their way
        // to the model.
        const LoadFile halves = writeAlternateHalves(data);
        double pairMs = 0;
        for (int run = 0; run < 3; ++run) {
            const double loadMs = loadWithoutView(halves).wallMs;
            pairMs = run == 0 ? loadMs : std::min(pairMs, loadMs);
        }
        ctx.table.add(QStringLiteral("load, two files of %1 records each, overlapping in time, "
                                     "merged, no view, best of 3")
                          .arg(data.records / 2),
                      pairMs, ms, again, QStringLiteral("<= 1.3x"));
        QFile::remove(halves.name);
        QFile::remove(halves.merged.constFirst());
    }
    if (ctx.generated && data.records == LogModel::maxRecords) {
        // Twice the records the model keeps: the data file twice over, of
        // which the load keeps the second, the very bytes of the floor pass.
        const LoadFile twice = writeRepeated(data, 2, QStringLiteral("twice.txt"));
        double twiceMs = 0;
        double twiceCpu = 0;
        for (int run = 0; run < 3; ++run) {
            const LoadTimes times = loadWithoutView(twice);
            twiceMs = run == 0 ? times.wallMs : std::min(twiceMs, times.wallMs);
            twiceCpu = run == 0 ? times.allCpuMs : std::min(twiceCpu, times.allCpuMs);
            if (logModel()->rowCount() != LogModel::maxRecords)
                std::fprintf(stderr, "twice the limit: %d records kept\n", logModel()->rowCount());
        }
        ctx.table.add(QStringLiteral("load a file of %1 records (%2 MB), keeps the last %3, no "
                                     "view, best of 3, against the floor of those kept")
                          .arg(twice.records)
                          .arg(double(QFileInfo(twice.name).size()) / 1e6, 0, 'f', 1)
                          .arg(LogModel::maxRecords),
                      twiceMs, ms, ctx.floorRow, QStringLiteral("<= 1.1x"));
        ctx.table.add(QStringLiteral("  CPU time of all threads, least of 3"), twiceCpu, ms, cpuFloor);
        QFile::remove(twice.name);
    }
    // The stall is the worst of three loads: a single one may miss the moment
    // the GUI thread meets its longest piece of work.
    WindowLoad window{0, 0, 0};
    for (int run = 0; run < 3; ++run) {
        const WindowLoad load = loadInWindow(data);
        window.ms = run == 0 ? load.ms : std::min(window.ms, load.ms);
        if (load.stallMs > window.stallMs) {
            window.stallMs = load.stallMs;
            window.stallCpuMs = load.stallCpuMs;
        }
    }
    ctx.table.add(QStringLiteral("load camera file, window with combined table, best of 3"),
                  window.ms, ms, again, QStringLiteral("<= 2x"));
    ctx.table.add(QStringLiteral("  longest GUI-thread stall meanwhile (1 ms timer gap), worst of 3"),
                  window.stallMs, ms, -1, QStringLiteral("< 30 ms"));
    ctx.table.add(QStringLiteral("    GUI thread CPU time within that gap"), window.stallCpuMs, ms);
    // Last: the loader's thread frees every record itself here, across the
    // allocator's arenas, which leaves them in a state no real load meets.
    emptyModel();
    ctx.table.add(QStringLiteral("loader alone (reading, parsing), batches dropped"),
                  loadWithoutModel(data), ms, ctx.floorRow);

    if (ctx.generated) {
        const LoadFile chinese = writeChineseFile(ctx, "UTF-8", QStringLiteral("chinese.txt"));
        const int floor = ctx.table.add(
            QStringLiteral("bare readLine pass, file of Chinese messages (%1 MB)")
                .arg(double(QFileInfo(chinese.name).size()) / 1e6, 0, 'f', 1),
            floorMs(chinese.name), ms);
        double bestChinese = 0;
        double cpuChinese = 0;
        for (int run = 0; run < 3; ++run) {
            const LoadTimes times = loadWithoutView(chinese);
            bestChinese = run == 0 ? times.wallMs : std::min(bestChinese, times.wallMs);
            cpuChinese = run == 0 ? times.allCpuMs : std::min(cpuChinese, times.allCpuMs);
        }
        const int utf8Row =
            ctx.table.add(QStringLiteral("load Chinese file end to end, no view, best of 3"),
                          bestChinese, ms, floor, target);
        // The same records from a Chinese Windows bench: GB18030, found by
        // the detection, decoded line by line.
        const LoadFile gb = writeChineseFile(ctx, "GB18030", QStringLiteral("chinese-gb18030.txt"));
        double bestGb = 0;
        double cpuGb = 0;
        for (int run = 0; run < 3; ++run) {
            const LoadTimes times = loadWithoutView(gb);
            bestGb = run == 0 ? times.wallMs : std::min(bestGb, times.wallMs);
            cpuGb = run == 0 ? times.allCpuMs : std::min(cpuGb, times.allCpuMs);
        }
        ctx.table.add(QStringLiteral("load the same in GB18030 (%1 MB), no view, best of 3")
                          .arg(double(QFileInfo(gb.name).size()) / 1e6, 0, 'f', 1),
                      bestGb, ms, utf8Row, QStringLiteral("<= 1.5x"));
        // CPU time tells the two apart where other work on the machine blurs wall times.
        const int utf8Cpu = ctx.table.add(
            QStringLiteral("  CPU time of all threads, Chinese file in UTF-8, least of 3"),
            cpuChinese, ms);
        ctx.table.add(QStringLiteral("  CPU time of all threads, same in GB18030, least of 3"), cpuGb,
                      ms, utf8Cpu, QStringLiteral("<= 1.5x"));
        QFile::remove(gb.name);
        QFile::remove(chinese.name);
    }
    qInstallMessageHandler(previous);
    logModel()->clear();
}
