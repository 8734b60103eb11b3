#include "benchcontext.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "sourcefilelists.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int ratePerFile = 100000; // lines per second, all files together
constexpr double runSeconds = 5;
constexpr int pieceMs = 10; // the writer's pace, as a library's buffered log

// The lines of one library's log, with their line ends, the first one
// naming a source file so that the viewer recognises the file.
std::vector<QByteArray> makeLines(bool camera, quint32 seed, int count)
{
    LogGenerator generator(seed, camera);
    generator.setSourceFiles(SourceFileLists().of(camera));
    std::vector<QByteArray> lines;
    lines.reserve(size_t(count));
    while (int(lines.size()) < count) {
        const QString line = generator.nextLine();
        if (lines.empty() && !line.contains(QLatin1Char('<')))
            continue;
        lines.push_back(line.toUtf8() + "\r\n");
    }
    return lines;
}

struct Written
{
    qint64 lines; // of all files, up to and including this piece
    qint64 ns;    // when the piece was in its file
};

struct FollowRun
{
    double longestLatencyMs = 0; // from a piece in its file to its records in the model
    double longestStallMs = 0;   // the GUI thread's longest time away from its events
    double linesPerSecond = 0;   // as written
    qint64 written = 0;
    qint64 inModel = 0;
    bool equal = false; // the model holds exactly the files' records, by time
};

// Opens the files in the window, with `head` lines each, then appends the
// rest of their lines at the rate, piece by piece, spread over the files.
// The first file is a camera log, the second a board log.
FollowRun follow(const std::vector<std::vector<QByteArray>>& files, int head)
{
    QTemporaryDir dir;
    QStringList names;
    for (size_t f = 0; f < files.size(); ++f) {
        names.append(dir.filePath(QStringLiteral("follow%1.txt").arg(f)));
        QFile out(names.constLast());
        if (!out.open(QIODevice::WriteOnly))
            return {};
        for (int i = 0; i < head; ++i)
            out.write(files[f][size_t(i)]);
    }
    logModel()->clear();
    logModel()->waitForRetiredRecords();
    MainWindow window;
    window.show();
    QApplication::processEvents();
    window.findChild<QAction*>(QStringLiteral("actionScrollBottom"))->setChecked(true);
    auto* open = window.findChild<QAction*>(QStringLiteral("action_open"));
    if (!window.openLogFiles(names))
        return {};
    while (!open->isEnabled())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    FollowRun run;
    QElapsedTimer clock;
    clock.start();
    const qint64 loaded = logModel()->rowCount();
    // When the model's row count grew, and to what.
    std::vector<std::pair<qint64, qint64>> seen;
    QObject::connect(logModel(), &LogModel::logCountChange, &window, [&] {
        seen.emplace_back(clock.nsecsElapsed(), logModel()->rowCount() - loaded);
    });
    QElapsedTimer sinceTick;
    auto* pulse = new QTimer(&window);
    pulse->setTimerType(Qt::PreciseTimer);
    QObject::connect(pulse, &QTimer::timeout, &window, [&] {
        if (sinceTick.isValid())
            run.longestStallMs = std::max(run.longestStallMs, msSince(sinceTick));
        sinceTick.start();
    });
    pulse->start(5);

    std::vector<Written> pieces;
    std::atomic<bool> done{false};
    const qint64 total = qint64(runSeconds * ratePerFile);
    std::thread writer([&] {
        std::vector<QFile*> outs;
        for (const QString& name : qAsConst(names)) {
            outs.push_back(new QFile(name));
            outs.back()->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        }
        const qint64 start = clock.nsecsElapsed();
        qint64 written = 0;
        while (written < total) {
            const qint64 due = std::min(total, (clock.nsecsElapsed() - start) / 1000 *
                                                   qint64(ratePerFile) / 1000000);
            if (due > written) {
                // Each file its share of the lines due, in its own order.
                for (size_t f = 0; f < outs.size(); ++f) {
                    const qint64 from = head + written / qint64(files.size());
                    const qint64 to = head + due / qint64(files.size());
                    QByteArray piece;
                    for (qint64 i = from; i < to; ++i)
                        piece += files[f][size_t(i)];
                    outs[f]->write(piece);
                }
                written = due / qint64(files.size()) * qint64(files.size());
                pieces.push_back({written, clock.nsecsElapsed()});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pieceMs));
        }
        run.linesPerSecond = double(written) / (double(clock.nsecsElapsed() - start) / 1e9);
        run.written = written;
        qDeleteAll(outs);
        done.store(true);
    });
    while (!done.load())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    writer.join();
    // The last pieces come in; stop waiting once nothing moves for a second.
    QElapsedTimer quiet;
    quiet.start();
    for (qint64 last = -1; quiet.elapsed() < 1000;) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (logModel()->rowCount() != last) {
            last = logModel()->rowCount();
            quiet.restart();
        }
    }
    pulse->stop();
    run.inModel = logModel()->rowCount() - loaded;

    size_t at = 0;
    for (const Written& piece : pieces) {
        while (at < seen.size() && seen[at].second < piece.lines)
            ++at;
        const double latency = at < seen.size() ? double(seen[at].first - piece.ns) / 1e6 : 1e9;
        run.longestLatencyMs = std::max(run.longestLatencyMs, latency);
    }

    // Every record of the files once, in time order, each file's in its
    // order (the model puts records of equal times in either order).
    const QVector<LogMessage>& model = logModel()->messages();
    qint64 expected = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        const QVector<LogMessage> records = readRecords(names[int(f)]);
        expected += records.size();
        const bool camera = f == 0;
        int next = 0;
        bool same = true;
        for (const LogMessage& got : model) {
            if (got.fromCamera != camera)
                continue;
            const LogMessage& want = records.value(next++);
            same = same && got.timeCode == want.timeCode && got.message == want.message &&
                   got.type == want.type && got.threadId == want.threadId &&
                   got.lineNumber == want.lineNumber && got.sourceFile == want.sourceFile;
        }
        run.equal = (f == 0 || run.equal) && same && next == records.size();
    }
    run.equal = run.equal && model.size() == expected;
    for (int row = 1; run.equal && row < model.size(); ++row)
        run.equal = model.at(row - 1).timeCode <= model.at(row).timeCode;
    return run;
}

void addRows(BenchContext& ctx, const QString& label, const FollowRun& run)
{
    ctx.table.add(label + QStringLiteral(": lines written per second"), run.linesPerSecond,
                  QStringLiteral("lines/s"), -1, QStringLiteral("100000 (the writer kept up)"));
    ctx.table.add(label + QStringLiteral(": longest from file to table"), run.longestLatencyMs,
                  QStringLiteral("ms"), -1, QStringLiteral("within 1000 ms"));
    ctx.table.add(label + QStringLiteral(": longest GUI stall"), run.longestStallMs,
                  QStringLiteral("ms"), -1, QStringLiteral("under 30 ms"));
    ctx.table.add(label + QStringLiteral(": records in table minus lines appended"),
                  double(run.inModel - run.written), QStringLiteral("records"), -1,
                  QStringLiteral("0"));
    ctx.table.add(label + QStringLiteral(": table equal to the files, by time (1 yes, 0 no)"),
                  run.equal ? 1 : 0, QString(), -1, QStringLiteral("1"));
}

} // namespace

void benchFollow(BenchContext& ctx)
{
    const int head = 1000;
    const int count = head + int(runSeconds * ratePerFile) + 1;
    addRows(ctx, QStringLiteral("follow one file appended at 100,000 lines/s for 5 s"),
            follow({makeLines(true, 31, count)}, head));
    addRows(ctx, QStringLiteral("follow two files, 50,000 lines/s each, for 5 s"),
            follow({makeLines(true, 32, count / 2 + head), makeLines(false, 33, count / 2 + head)},
                   head));
}
