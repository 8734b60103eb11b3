/*
 * Checks the two searches of TimeSeek over the log model and over filters of it: the first table
 * row at or after a time, and the next row of a type with wrap-around. Expected answers come
 * either from fixed tables or from a plain walk over the same rows, and they are table rows, not
 * rows of the source model. The log model is one shared object, emptied before each data row.
 * Records go in and the table is built before the read lock is taken, and the search then runs
 * under that lock.
 */
#include "logfiltermodel.h"
#include "logmodel.h"
#include "timeseek.h"

#include "testhelpers.h"

#include <QReadLocker>
#include <QtTest>

#include <memory>

namespace {

const quint64 base = timedRecordsBase;

// The table over the log model: the model itself, or a filter of the given types.
struct Table
{
    explicit Table(const QString& types)
    {
        // No types means no proxy: model() then returns the log model itself, and timeAt() uses
        // the row number unchanged.
        if (types.isEmpty())
            return;
        // The proxy has no parent, so the unique_ptr is its one owner and it goes when the Table
        // does.
        proxy.reset(new LogFilterModel(nullptr));
        proxy->setSourceModel(logModel());
        LogFilter filter;
        filter.types = types.split(QLatin1Char(','));
        proxy->filter(filter);
    }
    const QAbstractItemModel* model() const
    {
        // The cast gives both arms of the conditional one pointer type; the filter and the log
        // model are otherwise unrelated classes.
        return proxy ? static_cast<const QAbstractItemModel*>(proxy.get()) : logModel();
    }
    // Maps a table row back to its record and reads the time there. With "error" over "i0 e1 w2 i3
    // e4 i5", row 1 of the table is row 4 of the log. The row must exist, since nothing here
    // checks it.
    quint64 timeAt(int row) const
    {
        const int source =
            proxy ? proxy->mapToSource(proxy->index(row, 0)).row() : row;
        return logModel()->messages().at(source).timeCode;
    }
    std::unique_ptr<LogFilterModel> proxy;
};

}  // namespace

class TestTimeSeek : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void firstRowAtOrAfter_data();
    void firstRowAtOrAfter();
    // Batches appended out of order and late batches merged in: the result
    // is always the first table row at or after the time, as a walk over
    // every row finds it.
    void firstRowAgreesWithWalk_data();
    void firstRowAgreesWithWalk();
    void firstRowAgreesOnManyUnorderedRows();
    void nextRowOfType_data();
    void nextRowOfType();
};

void TestTimeSeek::initTestCase()
{
    registerLogMessageTypes();
}

void TestTimeSeek::init()
{
    // Rows left from the data row before would shift every expected row number.
    logModel()->clear();
}

void TestTimeSeek::firstRowAtOrAfter_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("types");  // of a filtered table; empty: the model itself
    QTest::addColumn<qint64>("ms");      // after base
    QTest::addColumn<int>("row");

    // A letter for the type and the milliseconds after base: rows 0 to 4 lie at 0, 1000, 1000,
    // 2000 and 5000 ms. Rows 1 and 2 share a time, so 1000 must give 1 and 1001 must skip both and
    // give 3.
    const QString records = QStringLiteral("i0 w1000 e1000 i2000 e5000");
    QTest::newRow("before the first") << records << QString() << qint64(-60000) << 0;
    QTest::newRow("equal to the first") << records << QString() << qint64(0) << 0;
    QTest::newRow("between") << records << QString() << qint64(500) << 1;
    QTest::newRow("equal times: the first of them") << records << QString() << qint64(1000) << 1;
    QTest::newRow("just after equal times") << records << QString() << qint64(1001) << 3;
    QTest::newRow("equal to the last") << records << QString() << qint64(5000) << 4;
    QTest::newRow("after the last") << records << QString() << qint64(5001) << -1;
    QTest::newRow("empty model") << QString() << QString() << qint64(0) << -1;
    // The error filter shows log rows 2 and 4 as table rows 0 and 1, so 1001 ms below answers 1
    // and not 4.
    QTest::newRow("filtered, before the first") << records << QStringLiteral("error") << qint64(0) << 0;
    QTest::newRow("filtered, equal") << records << QStringLiteral("error") << qint64(1000) << 0;
    QTest::newRow("filtered, between") << records << QStringLiteral("error") << qint64(1001) << 1;
    QTest::newRow("filtered, after the last") << records << QStringLiteral("error") << qint64(5001)
                                              << -1;
    QTest::newRow("filtered, none shown") << QStringLiteral("i0 i1") << QStringLiteral("error")
                                          << qint64(0) << -1;
}

void TestTimeSeek::firstRowAtOrAfter()
{
    QFETCH(QString, records);
    QFETCH(QString, types);
    QFETCH(qint64, ms);
    QFETCH(int, row);

    if (!records.isEmpty())
        logModel()->addLogMessages(timedRecords(records));
    const Table table(types);
    // Time codes count microseconds, hence the factor of 1000. A negative offset becomes a huge
    // unsigned number, and the sum wraps back: -60000 ms gives base - 60000000.
    const quint64 time = base + quint64(ms * 1000);
    TimeSeek seek(logModel());
    QReadLocker locker(logLock());
    QCOMPARE(seek.firstRowAtOrAfter(table.model(), time), row);
}

void TestTimeSeek::firstRowAgreesWithWalk_data()
{
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("types");

    // An appended batch out of order leaves the rows before its descent
    // unordered; a late batch merges into the ordered rows.
    const QStringList unorderedThenOrdered{
        QStringLiteral("i100 e200 w300"), QStringLiteral("e900 i400 w700 e400"),
        QStringLiteral("w1000 e1100 i1200 e1200 w1300")};
    // The second batch starts at 250 ms while the model already ends at 700 ms, so the merged rows
    // run 100, 200, 250, 260, 300, 500, 600, 700 and move rows that a seek may have summed up
    // already.
    const QStringList lateMerged{QStringLiteral("i100 e200 w300 e500 i700"),
                                 QStringLiteral("w250 e260 i600"), QStringLiteral("e800 w800")};
    // Here the descent, from 950 to 400, lies between the last two rows, so nearly the whole table
    // is unordered.
    const QStringList descentAtTheEnd{QStringLiteral("i100 e200 w300"),
                                      QStringLiteral("e900 w950 i400")};
    // Unordered rows, then a clear's worth of change: a late batch among
    // them re-sorts the tail, and the blocks before it stay.
    const QStringList lateIntoUnordered{
        QStringLiteral("i100 e200 w300 i400 e500 w600"), QStringLiteral("e900 i700 w1000 e800"),
        QStringLiteral("i350 w360"), QStringLiteral("e1300 i1100 w1200 e1250")};
    // After a clear the same rows hold later records.
    const QStringList laterAfterClear{QStringLiteral("i100 e200 w300 i400 e500 w600 i700 w650"),
                                      QStringLiteral("clear"),
                                      QStringLiteral("e1000 w1050 i1100 e1150 i1300 w1200")};
    // Each of the five batch lists runs on the model itself and on two filters, fifteen data rows
    // in all. A filter can hide the very rows that make the log unordered.
    for (const QString& types : {QString(), QStringLiteral("error"), QStringLiteral("info,warning")}) {
        const QString suffix = types.isEmpty() ? QStringLiteral(", model") : QStringLiteral(", ") + types;
        QTest::newRow(qPrintable(QStringLiteral("unordered then ordered") + suffix))
            << unorderedThenOrdered << types;
        QTest::newRow(qPrintable(QStringLiteral("late batch merged") + suffix)) << lateMerged << types;
        QTest::newRow(qPrintable(QStringLiteral("descent in the last batch") + suffix))
            << descentAtTheEnd << types;
        QTest::newRow(qPrintable(QStringLiteral("late batch into unordered rows") + suffix))
            << lateIntoUnordered << types;
        QTest::newRow(qPrintable(QStringLiteral("later records after a clear") + suffix))
            << laterAfterClear << types;
    }
}

// After each batch, compares the seek with a walk for 29 times, 0 to 1400 ms in steps of 50. For
// "unordered then ordered" the second batch leaves rows at 100, 200, 300, 900, 400, 700, 400. At
// 400 ms the answer is row 3, the record of 900, although records of exactly 400 come later.
void TestTimeSeek::firstRowAgreesWithWalk()
{
    QFETCH(QStringList, batches);
    QFETCH(QString, types);

    // Blocks of two rows, so that these few rows make several; one seek
    // over every batch, so that its blocks follow the model's changes.
    TimeSeek seek(logModel(), 2);
    for (const QString& batch : batches) {
        if (batch == QLatin1String("clear"))
            logModel()->clear();
        else
            logModel()->addLogMessages(timedRecords(batch));
        // The table is built anew for each batch while the seek is kept, so whatever the seek
        // remembers has to hold for a new proxy too. After "clear" there are no rows and each time
        // must give -1.
        const Table table(types);
        QReadLocker locker(logLock());
        const int rows = table.model()->rowCount();
        for (qint64 ms = 0; ms <= 1400; ms += 50) {
            const quint64 time = base + quint64(ms * 1000);
            int expected = -1;
            for (int row = 0; row < rows && expected < 0; ++row) {
                if (table.timeAt(row) >= time)
                    expected = row;
            }
            // The "got" figure in the message comes from a second search, not from the one
            // compared.
            QVERIFY2(seek.firstRowAtOrAfter(table.model(), time) == expected,
                     qPrintable(QStringLiteral("batch \"%1\", %2 ms: expected row %3, got %4")
                                    .arg(batch)
                                    .arg(ms)
                                    .arg(expected)
                                    .arg(seek.firstRowAtOrAfter(table.model(), time))));
        }
    }
}

void TestTimeSeek::firstRowAgreesOnManyUnorderedRows()
{
    // Enough rows out of order for the running maxima to be worked out in
    // several steps, the later ones on several threads.
    QVector<LogMessage> records(60000);
    for (int i = 0; i < records.size(); ++i) {
        // The steps of 10 rise, and the second term adds a jitter of up to 96 * 40 = 3840, worth
        // 384 rows. Rows 0, 1 and 2 lie at 0, 2490 and 1100, so descents run through the whole
        // log. The largest product, 59999 * 7919 = 475132081, still fits an int.
        records[i].timeCode = base + quint64(i) * 10 + quint64((i * 7919) % 97) * 40;
        records[i].message = QStringLiteral("m");
    }
    logModel()->addLogMessages(records);
    // Guards the test's own premise: if the ordered tail began in the first half, most rows would
    // not be unordered ones.
    QVERIFY(logModel()->timeOrderedFrom() > records.size() / 2);
    // Times at and between records, the latest first as after a reorder.
    QVector<quint64> times{records.constLast().timeCode + 1, base + 599990 + 97 * 40};
    // Record offsets are multiples of 10. Steps of 2003 mostly fall between them (i = 1 gives
    // 2004) and sometimes on a multiple (i = 30 gives 60090). The second time listed above, 603870
    // past base, lies beyond the highest possible offset of 599990 + 3840 = 603830, so its answer
    // is -1.
    for (int i = 0; i < 300; ++i)
        times << base + quint64(i) * 2003 + quint64(i % 3);
    for (const quint64 time : times) {
        // A seek of its own for each time: the maxima from scratch.
        TimeSeek fresh(logModel(), 16);
        QReadLocker locker(logLock());
        const QVector<LogMessage>& logs = logModel()->messages();
        int expected = -1;
        for (int row = 0; row < logs.size() && expected < 0; ++row) {
            if (logs.at(row).timeCode >= time)
                expected = row;
        }
        QCOMPARE(fresh.firstRowAtOrAfter(logModel(), time), expected);
    }
}

void TestTimeSeek::nextRowOfType_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("types");
    // The current row, or -1 when there is none.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("type");  // 1 warning, 2 error
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("wrapped");

    // The number is also the row here: errors at rows 1 and 4, the one warning at row 2.
    const QString records = QStringLiteral("i0 e1 w2 i3 e4 i5");
    // With no current row a forward search begins at the first row and a backward one at the last,
    // and neither counts as going round.
    QTest::newRow("no current row, forward") << records << QString() << -1 << 2 << true << 1 << false;
    QTest::newRow("no current row, backward") << records << QString() << -1 << 2 << false << 4 << false;
    QTest::newRow("forward to the next") << records << QString() << 1 << 2 << true << 4 << false;
    QTest::newRow("forward from between") << records << QString() << 2 << 2 << true << 4 << false;
    QTest::newRow("forward round the end") << records << QString() << 4 << 2 << true << 1 << true;
    QTest::newRow("forward from the last row") << records << QString() << 5 << 2 << true << 1 << true;
    QTest::newRow("backward to the previous") << records << QString() << 4 << 2 << false << 1 << false;
    QTest::newRow("backward round the start") << records << QString() << 1 << 2 << false << 4 << true;
    // The starting row is looked at last, after a full round, so a lone match finds itself again
    // and reports the wrap.
    QTest::newRow("the only warning is the current row")
        << records << QString() << 2 << 1 << true << 2 << true;
    QTest::newRow("warning backward round the start")
        << records << QString() << 0 << 1 << false << 2 << true;
    // Finding nothing reports no wrap, although every row was passed.
    QTest::newRow("none of the type") << QStringLiteral("i0 e1") << QString() << 0 << 1 << true << -1
                                      << false;
    QTest::newRow("empty table") << QString() << QString() << -1 << 2 << true << -1 << false;
    // The filtered table shows i0 w2 i3 i5.
    QTest::newRow("filtered, warning") << records << QStringLiteral("info,warning") << 0 << 1 << true
                                       << 1 << false;
    QTest::newRow("filtered, errors hidden") << records << QStringLiteral("info,warning") << 0 << 2
                                             << true << -1 << false;
    QTest::newRow("filtered, round the end") << records << QStringLiteral("info,warning") << 3 << 1
                                             << true << 1 << true;
}

void TestTimeSeek::nextRowOfType()
{
    QFETCH(QString, records);
    QFETCH(QString, types);
    QFETCH(int, from);
    QFETCH(int, type);
    QFETCH(bool, forward);
    QFETCH(int, row);
    QFETCH(bool, wrapped);

    if (!records.isEmpty())
        logModel()->addLogMessages(timedRecords(records));
    const Table table(types);
    QReadLocker locker(logLock());
    // Starts as the opposite of what is expected, so the call has to write the flag in both cases;
    // one left untouched fails the comparison.
    bool wentRound = !wrapped;
    QCOMPARE(TimeSeek::nextRowOfType(table.model(), *logModel(), from, type, forward, &wentRound),
             row);
    QCOMPARE(wentRound, wrapped);
}

QTEST_GUILESS_MAIN(TestTimeSeek)
#include "tst_timeseek.moc"
