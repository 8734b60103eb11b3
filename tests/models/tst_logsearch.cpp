/*
 * Checks the log model's text search: which rows it finds and in what order, which progress values
 * it reports, that it waits while a writer holds the log lock, and when source file names count as
 * searchable text. The tests share one global model, so it is emptied before and after each of
 * them. Three tests fill it with generated batches and compare the search with a reference
 * matcher, a computed list or a known count, while the one on file names adds four records of its
 * own.
 */
#include "loggenerator.h"
#include "logmodel.h"
#include "referenceforms.h"

#include <QReadLocker>
#include <QtConcurrent>
#include <QtTest>

class TestLogSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hitsInRowOrder_data();
    void hitsInRowOrder();
    void progress_data();
    void progress();
    void waitsForNoBatch();
    void sourceFileNames_data();
    void sourceFileNames();

private:
    void fill(int records);
};

void TestLogSearch::init()
{
    logModel()->clear();
}

void TestLogSearch::cleanup()
{
    logModel()->clear();
}

// Tops the model up to the given count in batches of at most 1000. The row count picks the source:
// at 0 rows a camera batch is added, at 1000 a board batch, at 2000 camera again, so 12000 records
// take twelve batches. The loop ends only because each batch raises rowCount.
void TestLogSearch::fill(int records)
{
    LogGenerator camera(7, true);
    LogGenerator board(8, false);
    while (logModel()->rowCount() < records) {
        const int count = std::min(1000, records - logModel()->rowCount());
        // Alternate libraries so that batches overlap in time and get merged.
        logModel()->addLogMessages((logModel()->rowCount() / 1000) % 2 ? board.batch(count)
                                                                         : camera.batch(count));
    }
}

void TestLogSearch::hitsInRowOrder_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("flags");
    // States whether the generated records contain a match at all. Without it a keyword that has
    // stopped occurring would compare two empty lists and still pass.
    QTest::addColumn<bool>("found");

    QTest::newRow("plain") << QStringLiteral("OPEN CAM") << 0 << true;
    QTest::newRow("plain with case") << QStringLiteral("DMA") << int(LogMatchCaseSensitive) << true;
    QTest::newRow("plain Chinese") << QString::fromUtf8("失败") << 0 << true;
    QTest::newRow("whole word") << QStringLiteral("gain") << int(LogMatchWholeWord) << true;
    QTest::newRow("regexp") << QStringLiteral("open.*fail") << int(LogMatchRegExp) << true;
    QTest::newRow("invalid") << QStringLiteral("(") << int(LogMatchRegExp) << false;
    QTest::newRow("nowhere") << QStringLiteral("no such text") << 0 << false;
}

void TestLogSearch::hitsInRowOrder()
{
    QFETCH(QString, keyWord);
    QFETCH(int, flags);
    QFETCH(bool, found);

    // Large enough for the pass to be shared between threads.
    fill(12000);
    // The reference walks the rows upwards, so this list is ascending and has no duplicates.
    // Comparing whole lists therefore checks the order of the merged thread results as well as
    // their content.
    QList<int> expected;
    const QVector<LogMessage>& logs = logModel()->messages();
    for (int row = 0; row < logs.size(); ++row) {
        if (ReferenceForms::matchKeyword(logs.at(row).message, keyWord, LogMatchFlags(flags)))
            expected.append(row);
    }
    QCOMPARE(!expected.isEmpty(), found);

    // As the search command runs it: on a pool thread.
    const QModelIndexList hits =
        QtConcurrent::run(logModel(), &LogModel::matchStr, keyWord, LogMatchFlags(flags)).result();
    QList<int> rows;
    for (const QModelIndex& index : hits) {
        QCOMPARE(index.model(), logModel());
        QCOMPARE(index.column(), 3);
        rows.append(index.row());
    }
    QCOMPARE(rows, expected);
}

// The step is records / 100, at least 1. For 250 it is 2, which gives 125 values; for 45000 it is
// 450, which gives 100; for 45099 it is still 450, but row 45000 is now inside the range and adds
// a 101st.
void TestLogSearch::progress_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("changes");

    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("50: every record") << 50 << 50;
    QTest::newRow("250: every second record") << 250 << 125;
    QTest::newRow("45000: every 450th record") << 45000 << 100;
    QTest::newRow("45099: every 450th record") << 45099 << 101;
}

void TestLogSearch::progress()
{
    QFETCH(int, records);
    QFETCH(int, changes);

    fill(records);
    QStringList signalsSeen;
    connect(logModel(), &LogModel::progressStart, this,
            [&] { signalsSeen << QStringLiteral("start"); });
    connect(logModel(), &LogModel::progressChange, this,
            [&](int val) { signalsSeen << QString::number(val); });
    connect(logModel(), &LogModel::progressFinish, this,
            [&] { signalsSeen << QStringLiteral("finish"); });

    logModel()->matchStr(QStringLiteral("open"), {});
    // The lambdas hold references to signalsSeen, a local, so they must be gone before it is.
    disconnect(logModel(), nullptr, this, nullptr);

    // A row-by-row pass reports row i when i is a multiple of n / 100 (at least 1).
    QStringList expected{QStringLiteral("start")};
    const int step = std::max(1, records / 100);
    for (int i = 0; i < records; i += step)
        expected << QString::number(100 * qint64(i) / records);
    expected << QStringLiteral("finish");
    QCOMPARE(signalsSeen, expected);
    QCOMPARE(signalsSeen.size(), changes + 2);
    if (records > 0)
        QCOMPARE(signalsSeen.at(1), QStringLiteral("0"));
}

void TestLogSearch::waitsForNoBatch()
{
    // The search holds the read side of the lock for its whole pass: a writer
    // that holds it keeps the search from starting.
    fill(100);
    // Declared outside the block because the result can only be waited for once the lock is
    // released; waiting inside it would block for good.
    QFuture<QModelIndexList> search;
    {
        QWriteLocker locker(logLock());
        // An empty keyword is expected to hit every row, hence the 100 hits below.
        search = QtConcurrent::run(logModel(), &LogModel::matchStr, QString(), LogMatchFlags());
        QTest::qWait(50);
        QVERIFY(!search.isFinished());
    }
    QCOMPARE(search.result().size(), 100);
}

void TestLogSearch::sourceFileNames_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<bool>("withSourceFile");
    QTest::addColumn<QList<int>>("rows");

    // Rows 0 and 2 have the name only in their source file, so they are hits only when that column
    // is shown.
    QTest::newRow("name, column hidden") << QStringLiteral("cam_io") << false << QList<int>{};
    QTest::newRow("name, column shown") << QStringLiteral("cam_io") << true << QList<int>{0, 2};
    // Row 1 matches through its file name and row 3 through its message, although row 3 has no
    // source file.
    QTest::newRow("message or name") << QStringLiteral("dma") << true << QList<int>{1, 3};
    QTest::newRow("message only") << QStringLiteral("dma") << false << QList<int>{3};
}

void TestLogSearch::sourceFileNames()
{
    QFETCH(QString, keyWord);
    QFETCH(bool, withSourceFile);
    QFETCH(QList<int>, rows);

    const char* const files[] = {"src\\cam_io.cpp", "zb_dma.cpp", "cam_io.cpp", ""};
    const char* const messages[] = {"open", "grab", "close", "dma done"};
    QVector<LogMessage> records;
    for (int i = 0; i < 4; ++i) {
        LogMessage msg;
        // Rising time codes keep the rows in the order of the arrays, so the expected row numbers
        // are array indexes.
        msg.timeCode = 231128000000000000ULL + quint64(i);
        msg.sourceFile = QString::fromLatin1(files[i]);
        msg.lineNumber = msg.sourceFile.isEmpty() ? -1 : 5;
        msg.message = QString::fromLatin1(messages[i]);
        records << msg;
    }
    logModel()->addLogMessages(records);
    QList<int> found;
    for (const QModelIndex& hit : logModel()->matchRecords(keyWord, {}, withSourceFile)) {
        // A hit points at the message column even when only the file name matched.
        QCOMPARE(hit.column(), int(LogModel::MessageColumn));
        found << hit.row();
    }
    QCOMPARE(found, rows);
}

QTEST_GUILESS_MAIN(TestLogSearch)
#include "tst_logsearch.moc"
