#include "benchcontext.h"
#include "benchparts.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "logprovider.h"
#include "referenceforms.h"
#include "timeseek.h"
#include "windowdriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QReadLocker>
#include <QTextStream>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

void addInBatches(const QVector<LogMessage>& records, int begin, int end)
{
    for (int i = begin; i < end; i += 1000)
        logModel()->addLogMessages(records.mid(i, std::min(1000, end - i)));
}

// The machine is shared: the best of a few runs says most about the code.
const int runs = 3;

}  // namespace

double timeSearch(const QString& keyWord, LogMatchFlags flags, int* hits)
{
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QModelIndexList result =
            QtConcurrent::run(logModel(), &LogModel::matchStr, keyWord, flags).result();
        const double ms = msSince(timer);
        best = run == 0 ? ms : std::min(best, ms);
        if (hits)
            *hits = result.size();
    }
    return best;
}

namespace {

// The rule compiled on every call, on one thread, over every `stride`-th
// record, scaled to all records.
double timePerCallRule(const QString& keyWord, LogMatchFlags flags, int stride)
{
    QReadLocker locker(logLock());
    const QVector<LogMessage>& logs = logModel()->messages();
    QElapsedTimer timer;
    timer.start();
    int hits = 0;
    for (int row = 0; row < logs.size(); row += stride)
        hits += ReferenceForms::matchKeyword(logs.at(row).message, keyWord, flags);
    Q_UNUSED(hits)
    return msSince(timer) * stride;
}

}  // namespace

double timeFilter(const LogFilter& filter, int* rows)
{
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        LogFilterModel model(nullptr);
        model.setSourceModel(logModel());
        QElapsedTimer timer;
        timer.start();
        model.filter(filter);
        const double ms = msSince(timer);
        best = run == 0 ? ms : std::min(best, ms);
        if (rows)
            *rows = model.rowCount();
    }
    return best;
}

namespace {

// ripgrep on the benchmark's file, where it is installed: the tool people
// compare a log viewer's search with. It runs with and without -i (the search
// ignores case, as -i does; without it ripgrep is faster), and matchStr is
// compared with the faster of the two.
void ripgrepRows(BenchContext& ctx, const QString& pattern, int matchRow)
{
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (rg.isEmpty()) {
        std::printf("   (rg not installed: no ripgrep row)\n");
        return;
    }
    int fastest = -1;
    for (const bool ignoreCase : {false, true}) {
        double best = 0;
        QByteArray count;
        for (int run = 0; run < runs; ++run) {
            QProcess process;
            QElapsedTimer timer;
            timer.start();
            QStringList args{QStringLiteral("-c"), pattern, ctx.dataFile};
            if (ignoreCase)
                args.prepend(QStringLiteral("-i"));
            process.start(rg, args);
            process.waitForFinished(60000);
            const double ms = msSince(timer);
            best = run == 0 ? ms : std::min(best, ms);
            count = process.readAllStandardOutput().trimmed();
        }
        const int row = ctx.table.add(QStringLiteral("rg %1-c \"%2\" on the file (%3 lines)")
                                          .arg(ignoreCase ? QStringLiteral("-i ") : QString(),
                                               pattern, QString::fromLatin1(count)),
                                      best, QStringLiteral("ms"));
        if (fastest < 0 || best < ctx.table.valueOf(fastest))
            fastest = row;
    }
    ctx.table.add(QStringLiteral("  matchStr \"%1\" against the faster rg").arg(pattern),
                  ctx.table.valueOf(matchRow), QStringLiteral("ms"), fastest,
                  QStringLiteral("<= 0.5x"));
}

}  // namespace

namespace {

// The go-to-time lookup on the tables given (the log model or proxies over
// it), at times just after records picked across the model: mean and worst
// of many lookups, in microseconds.
void goToTimeRows(BenchTable& table,
                  const QList<QPair<QString, const QAbstractItemModel*>>& tables)
{
    TimeSeek seek(logModel());
    QReadLocker locker(logLock());
    const LogModel& model = *logModel();
    const QVector<LogMessage>& logs = model.messages();
    const int lookups = 2000;
    QVector<quint64> times;
    for (int i = 0; i < lookups; ++i)
        times << logs.at(int(qint64(logs.size() - 1) * i / (lookups - 1))).timeCode + 1;
    for (const auto& entry : tables) {
        // The first lookup, of the latest time, brings the running maxima of
        // the rows out of time order up to date (all of them here): the
        // worst case of a lookup after a change; the others only search.
        QElapsedTimer firstTimer;
        firstTimer.start();
        seek.firstRowAtOrAfter(entry.second, times.constLast());
        const double firstMs = msSince(firstTimer);
        double worst = 0;
        QElapsedTimer all;
        all.start();
        qint64 found = 0;
        for (const quint64 time : qAsConst(times)) {
            QElapsedTimer timer;
            timer.start();
            found += seek.firstRowAtOrAfter(entry.second, time) >= 0;
            worst = std::max(worst, msSince(timer));
        }
        const double mean = msSince(all) / lookups;
        table.add(QStringLiteral("go to a time, %1 (%2 rows, in time order from row %3, %4 found), mean")
                      .arg(entry.first)
                      .arg(entry.second->rowCount())
                      .arg(model.timeOrderedFrom())
                      .arg(found),
                  mean * 1000, QStringLiteral("us"), -1, QStringLiteral("< 1 ms"));
        table.add(QStringLiteral("  the same, worst of %1").arg(lookups), worst * 1000,
                  QStringLiteral("us"), -1, QStringLiteral("< 1 ms"));
        table.add(QStringLiteral("  the first lookup after the rows changed, of the latest time"), firstMs * 1000,
                  QStringLiteral("us"), -1, QStringLiteral("< 1 ms"));
    }
}

// The longest step to the next error: a table without any, walked round whole.
void stepRows(BenchTable& table)
{
    LogFilterModel infos(nullptr);
    infos.setSourceModel(logModel());
    LogFilter onlyInfo;
    onlyInfo.types = QStringList{QStringLiteral("info")};
    infos.filter(onlyInfo);
    QReadLocker locker(logLock());
    QElapsedTimer timer;
    timer.start();
    const int row = TimeSeek::nextRowOfType(&infos, *logModel(), 0, 2, true);
    table.add(QStringLiteral("next error in a table of %1 info rows, none there (%2)")
                  .arg(infos.rowCount())
                  .arg(row),
              msSince(timer), QStringLiteral("ms"));
}

}  // namespace

void benchSearch(BenchContext& ctx)
{
    BenchTable& table = ctx.table;
    const QVector<LogMessage> records = readRecords(ctx.dataFile);
    // The last records are kept back for the insertion rows below.
    const int held = std::min(31000, records.size() / 2);
    logModel()->clear();
    logModel()->waitForRetiredRecords();
    addInBatches(records, 0, records.size() - held);
    const QString n = QString::number(logModel()->rowCount());

    const QString plain = QStringLiteral("Timed Out");
    // The search and filter commands through a shown window.
    auto driver = std::make_unique<WindowDriver>();
    // Three rows per keyword: the per-call rule (on every `stride`-th record,
    // scaled up), then matchStr compared with it, then the search command
    // compared with matchStr.
    const auto searchRows = [&table, &driver](const QString& label, const QString& keyWord,
                                              LogMatchFlags flags, int stride,
                                              const QString& target) {
        const QString sample =
            stride == 1 ? QStringLiteral("one thread")
                        : QStringLiteral("1% sample x%1").arg(stride);
        const int perCall =
            table.add(QStringLiteral("per-call rule %1, %2").arg(label, sample),
                      timePerCallRule(keyWord, flags, stride), QStringLiteral("ms"));
        int hits = 0;
        const double ms = timeSearch(keyWord, flags, &hits);
        const int matchRow = table.add(QStringLiteral("matchStr %1 (%2 hits)").arg(label).arg(hits),
                                       ms, QStringLiteral("ms"), perCall, target);
        double best = 0;
        int shown = 0;
        for (int run = 0; run < runs; ++run) {
            const double commandMs = driver->search(keyWord, flags, &shown);
            best = run == 0 ? commandMs : std::min(best, commandMs);
        }
        const int commandRow = table.add(
            QStringLiteral("  search command, to first hit selected (%1 shown)").arg(shown), best,
            QStringLiteral("ms"), matchRow,
            QStringLiteral("matchStr + 50 ms = %1 ms").arg(ms + 50, 0, 'f', 0));
        return qMakePair(matchRow, commandRow);
    };
    const auto plainRows = searchRows(QStringLiteral("\"Timed Out\" plain, case ignored"), plain,
                                      {}, 1, QStringLiteral("150 ms"));
    const int searchPlain = plainRows.first;
    const int commandPlain = plainRows.second;
    {
        // Stepping through the hits of the last search of that keyword.
        QVector<double> steps = driver->stepNext(500);
        std::sort(steps.begin(), steps.end());
        table.add(QStringLiteral("  step to the next hit (median of %1)").arg(steps.size()),
                  steps.at(steps.size() / 2), QStringLiteral("ms"), -1, QStringLiteral("< 5 ms"));
        table.add(QStringLiteral("  step to the next hit (worst)"), steps.last(),
                  QStringLiteral("ms"), -1, QStringLiteral("< 5 ms"));
    }
    searchRows(QStringLiteral("Chinese keyword, case ignored"), QString::fromUtf8("采集失败"), {}, 1,
               QString());
    searchRows(QStringLiteral("\"gain\" whole word"), QStringLiteral("gain"), LogMatchWholeWord, 100,
               QString());
    const auto regexpRows = searchRows(QStringLiteral("\"open.*fail\" regexp"),
                                       QStringLiteral("open.*fail"), LogMatchRegExp, 100,
                                       QStringLiteral("400 ms"));
    ripgrepRows(ctx, QStringLiteral("open.*fail"), regexpRows.first);

    int rows = 0;
    const double everyMs = timeFilter(LogFilter(), &rows);
    const int filterEvery = table.add(
        QStringLiteral("LogFilterModel::filter default filter (%1 rows)").arg(rows), everyMs,
        QStringLiteral("ms"));
    LogFilter typesAndKeyWord;
    typesAndKeyWord.types = QStringList{QStringLiteral("warning"), QStringLiteral("error")};
    typesAndKeyWord.keyWord = plain;
    const double typesMs = timeFilter(typesAndKeyWord, &rows);
    table.add(QStringLiteral("filter types warning+error, keyword \"%1\" (%2 rows)").arg(plain).arg(rows),
              typesMs, QStringLiteral("ms"), searchPlain, QStringLiteral("1.5x search"));
    LogFilter keyWordOnly;
    keyWordOnly.keyWord = plain;
    const double keyWordMs = timeFilter(keyWordOnly, &rows);
    const int keyWordRow = table.add(
        QStringLiteral("filter keyword \"%1\" alone (%2 rows)").arg(plain).arg(rows), keyWordMs,
        QStringLiteral("ms"), searchPlain, QStringLiteral("1.5x search"));
    // An exclusion is tested only on the records the keyword kept. The two
    // are timed in turn, so that the machine's drift reaches both alike.
    const QString excluded = QStringLiteral("stream");
    LogFilter keyWordAndExclusion = keyWordOnly;
    keyWordAndExclusion.excludeWord = excluded;
    double aloneMs = 0;
    double excludingMs = 0;
    int excludingRows = 0;
    for (int round = 0; round < 5; ++round) {
        const double alone = timeFilter(keyWordOnly, nullptr);
        const double excluding = timeFilter(keyWordAndExclusion, &excludingRows);
        aloneMs = round == 0 ? alone : std::min(aloneMs, alone);
        excludingMs = round == 0 ? excluding : std::min(excludingMs, excluding);
    }
    const int aloneRow = table.add(
        QStringLiteral("  keyword \"%1\" alone, timed in turn with the next row").arg(plain), aloneMs,
        QStringLiteral("ms"), keyWordRow);
    table.add(QStringLiteral("  keyword \"%1\", excluding \"%2\" (%3 rows)")
                  .arg(plain, excluded)
                  .arg(excludingRows),
              excludingMs, QStringLiteral("ms"), aloneRow, QString::fromUtf8("≤ 1.2×"));
    LogFilter exclusionOnly;
    exclusionOnly.excludeWord = excluded;
    const double exclusionMs = timeFilter(exclusionOnly, &rows);
    table.add(QStringLiteral("  excluding \"%1\" alone (%2 rows)").arg(excluded).arg(rows),
              exclusionMs, QStringLiteral("ms"), keyWordRow);
    LogFilter threads;
    threads.threadIds = logModel()->threadIds().mid(0, 3);
    const double threadsMs = timeFilter(threads, &rows);
    table.add(QStringLiteral("filter 3 thread numbers (%1 rows)").arg(rows), threadsMs,
              QStringLiteral("ms"), filterEvery);

    // The filter command: its dialog confirmed, the dock filled.
    double commandMs = 0;
    for (int run = 0; run < runs; ++run) {
        const double ms = driver->filter(plain, {}, &rows);
        commandMs = run == 0 ? ms : std::min(commandMs, ms);
    }
    table.add(QStringLiteral("filter command keyword \"%1\", OK to dock filled (%2 rows)")
                  .arg(plain)
                  .arg(rows),
              commandMs, QStringLiteral("ms"), commandPlain, QStringLiteral("1.5x search command"));

    // Batches with the window showing and a result in the dock: after one
    // filter command, and after twenty more.
    int next = records.size() - held;
    const auto meanBatches = [&](int count) {
        double sum = 0;
        for (int i = 0; i < count; ++i, next += 1000) {
            const QVector<LogMessage> batch = records.mid(next, 1000);
            QElapsedTimer timer;
            timer.start();
            logModel()->addLogMessages(batch);
            QApplication::processEvents();
            sum += msSince(timer);
        }
        return sum / count;
    };
    const int afterOne = table.add(
        QStringLiteral("batch of 1000, window and dock result, %1 proxies (mean)")
            .arg(driver->proxyCount()),
        meanBatches(5), QStringLiteral("ms"));
    for (int i = 0; i < 20; ++i)
        driver->filter(QStringLiteral("fail"), {});
    table.add(QStringLiteral("  the same after 20 more filter commands, %1 proxies (mean)")
                  .arg(driver->proxyCount()),
              meanBatches(5), QStringLiteral("ms"), afterOne, QStringLiteral("1x"));
    driver.reset();

    // Batches into a model that is nearly full, first alone, then with the
    // three proxies a window keeps: a library tab, the type toggles and a
    // filter result.
    const int start = next;
    // Median and worst of the batches.
    const auto timeBatches = [&](int from, int count) {
        QVector<double> times;
        for (int i = 0; i < count; ++i) {
            const QVector<LogMessage> batch = records.mid(from + i * 1000, 1000);
            QElapsedTimer timer;
            timer.start();
            logModel()->addLogMessages(batch);
            times.append(msSince(timer));
        }
        std::sort(times.begin(), times.end());
        return qMakePair(times.at(times.size() / 2), times.last());
    };
    const auto bare = timeBatches(start, 3);
    const int batchBare = table.add(QStringLiteral("batch of 1000 into %1 records, no proxy (median)").arg(n),
                                    bare.first, QStringLiteral("ms"));
    const int lateFrom = start + 8000;  // behind the records the batches above take
    // Late batches: records that a library buffered, or whose clock was set
    // back. Their time codes are taken from the model's first rows (shifted
    // before them) and from its middle (among the rows held at those times).
    const auto timeLate = [&](int from, bool beforeAll) {
        QVector<double> times;
        for (int i = 0; i < 3; ++i, from += 1000) {
            QVector<LogMessage> batch = records.mid(from, 1000);
            const QVector<LogMessage>& held = logModel()->messages();
            const int middle = held.size() / 2 + i * 1000;
            const quint64 first = held.constFirst().timeCode;
            for (int r = 0; r < batch.size(); ++r)
                batch[r].timeCode = beforeAll ? first - 1000 + quint64(r) : held.at(middle + r).timeCode;
            QElapsedTimer timer;
            timer.start();
            logModel()->addLogMessages(batch);
            times.append(msSince(timer));
        }
        std::sort(times.begin(), times.end());
        return times.at(times.size() / 2);
    };
    const double lateFirstBare = timeLate(lateFrom, true);
    const double lateMiddleBare = timeLate(lateFrom + 3000, false);
    table.add(QStringLiteral("late batch of 1000 older than every row, no proxy (median)"),
              lateFirstBare, QStringLiteral("ms"), batchBare);
    table.add(QStringLiteral("late batch of 1000 among the middle rows, no proxy (median)"),
              lateMiddleBare, QStringLiteral("ms"), batchBare);

    std::vector<std::unique_ptr<LogFilterModel>> proxies;
    LogFilter tab;
    tab.source = 1;
    LogFilter toggles;
    toggles.types = QStringList{QStringLiteral("info"), QStringLiteral("error")};
    LogFilter result;
    result.types = typesAndKeyWord.types;
    result.keyWord = QStringLiteral("fail");
    for (const LogFilter& f : {tab, toggles, result}) {
        proxies.emplace_back(new LogFilterModel(nullptr));
        proxies.back()->setSourceModel(logModel());
        proxies.back()->filter(f);
    }
    const auto attached = timeBatches(start + 3000, 5);
    table.add(QStringLiteral("batch of 1000, three LogFilterModel proxies (median)"), attached.first,
              QStringLiteral("ms"), batchBare, QStringLiteral("well under 20 ms"));
    table.add(QStringLiteral("batch of 1000, three LogFilterModel proxies (worst)"), attached.second,
              QStringLiteral("ms"), batchBare);

    table.add(QStringLiteral("late batch of 1000 older than every row, three proxies (median)"),
              timeLate(lateFrom + 6000, true), QStringLiteral("ms"), batchBare,
              QStringLiteral("under 10 ms"));
    table.add(QStringLiteral("late batch of 1000 among the middle rows, three proxies (median)"),
              timeLate(lateFrom + 9000, false), QStringLiteral("ms"), batchBare,
              QStringLiteral("under 10 ms"));
    goToTimeRows(table, {{QStringLiteral("log model"), logModel()},
                         {QStringLiteral("proxy info+error"), proxies.at(1).get()},
                         {QStringLiteral("proxy warning+error \"fail\""), proxies.at(2).get()}});
    stepRows(table);
    proxies.clear();
    {
        // A last batch appended out of order: the rows before its descent
        // are walked one by one.
        QVector<LogMessage> disorder(2, logModel()->messages().constLast());
        disorder[0].timeCode += 10;
        disorder[1].timeCode += 5;
        logModel()->addLogMessages(disorder);
    }
    goToTimeRows(table, {{QStringLiteral("log model, out of order at its end"), logModel()}});
    proxies.clear();
    logModel()->clear();
}
