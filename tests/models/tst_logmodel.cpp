/*
 * Feeds LogModel batches of records and checks row order, announcements, counters, colours, cell
 * texts, archiving and saving. Small builders make records whose message or thread number
 * identifies them, so a row can be traced after a merge; Announcements logs the model's signals as
 * short strings, and it is attached only after the starting records are in. Merging and colouring
 * are also run on seeded random input against the plain forms in ReferenceForms. Where writing
 * happens on another thread, the tests attach a spy before the triggering call and then wait for
 * the finishing signal.
 */
#include "loggenerator.h"
#include "archivewriter.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "logprovider.h"
#include "modelannouncements.h"
#include "referenceforms.h"
#include "timecode.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QtTest>

#include <mutex>

#include <limits>

// Test-data columns carry their values through the metatype system, so addColumn and QFETCH need
// this type declared to it.
Q_DECLARE_METATYPE(QVector<quint64>)

class TestLogModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of declaration. A slot whose name ends in _data is not
    // a test itself: it supplies the rows for the slot named before the suffix, which then runs
    // once for each row.
    void insertion_data();
    void insertion();
    void mergeMatchesReference_data();
    void mergeMatchesReference();
    void sizeLimit_data();
    void sizeLimit();
    void archiveAtLimit_data();
    void archiveAtLimit();
    void archiveWriteError();
    void unsavedRecords();
    void countersAndThreads();
    void clearSignals();
    void timeRange();
    void boardColourDrawnOncePerClear();
    void background_data();
    void background();
    void backgroundMatchesReference_data();
    void backgroundMatchesReference();
    void cells();
    void headers();
    void timeSpans_data();
    void timeSpans();
    void timeBaseLifetime();
    void testerWhileBatchesArrive();
    void programWideObjects();
};

namespace {

// Fields without a parameter keep LogMessage's defaults. The type is narrowed to quint8, so values
// have to stay within 0 to 255; type 0 counts as info, 1 as warning and 2 as error.
LogMessage record(quint64 timeCode, const QString& message = QStringLiteral("m"), int type = 0,
                  int thread = 1)
{
    LogMessage msg;
    msg.timeCode = timeCode;
    msg.message = message;
    msg.type = quint8(type);
    msg.threadId = thread;
    return msg;
}

// The message repeats the time code in decimal, so insertion() can tell after a merge whether a
// record's text moved together with its time.
QVector<LogMessage> records(const QVector<quint64>& codes)
{
    QVector<LogMessage> out;
    for (const quint64 code : codes)
        out.append(record(code, QString::number(code)));
    return out;
}

// What the model announces, its count and clear signals included.
struct Announcements : ModelAnnouncements
{
    // The base class is set up first and then told of the two extra signals. Only what the model
    // emits from here on is logged, so tests build this after the records that should not show up.
    explicit Announcements(LogModel* model) : ModelAnnouncements(model)
    {
        note(model, &LogModel::logCountChange, QStringLiteral("count"));
        note(model, &LogModel::logCleared, QStringLiteral("cleared"));
    }
};

// Takes the times in row order, without sorting, so a misplaced row shows up as a difference.
QVector<quint64> codesOf(const LogModel& model)
{
    QVector<quint64> out;
    for (const LogMessage& msg : model.messages())
        out.append(msg.timeCode);
    return out;
}

}  // namespace

// A batch whose times all reach at least the last held time is appended as it came, even when
// unsorted. Otherwise it is merged by time. The rows below walk through both paths and the
// announcements each one makes.
void TestLogModel::insertion_data()
{
    QTest::addColumn<QVector<quint64>>("existing");
    QTest::addColumn<QVector<quint64>>("batch");
    // Row numbers are those valid at the moment of each announcement. With 15 and 25 going into
    // 10, 20, 30, the 25 is announced first, at row 2, and then the 15 at row 1; working from the
    // back keeps the earlier positions valid.
    QTest::addColumn<QStringList>("announced");
    // The lowest row whose content differs afterwards. Inserting at row 1 makes it 1, as the
    // record that was there has moved down.
    QTest::addColumn<int>("firstChanged");  // -1: no row that was there changed
    QTest::addColumn<QVector<quint64>>("result");

    // Each run of a late batch is inserted where it belongs, the lowest first.
    QTest::newRow("into the middle") << QVector<quint64>{10, 20, 30} << QVector<quint64>{15, 25}
                                     << QStringList{"inserted 2-2", "inserted 1-1", "count"} << 1
                                     << QVector<quint64>{10, 15, 20, 25, 30};
    QTest::newRow("before everything") << QVector<quint64>{10, 20} << QVector<quint64>{5}
                                       << QStringList{"inserted 0-0", "count"} << 0
                                       << QVector<quint64>{5, 10, 20};
    // Equal to the last time still counts as an append: 20 and 21 take rows 2 and 3, and neither
    // of the held rows moves.
    QTest::newRow("equal to the last") << QVector<quint64>{10, 20} << QVector<quint64>{20, 21}
                                       << QStringList{"inserted 2-3", "count"} << -1
                                       << QVector<quint64>{10, 20, 20, 21};
    // The earliest time of the batch, 25, is not before the held 20, so the batch keeps its own
    // order and the model ends with 30 ahead of 25.
    QTest::newRow("after the last, unsorted") << QVector<quint64>{10, 20} << QVector<quint64>{30, 25}
                                              << QStringList{"inserted 2-3", "count"} << -1
                                              << QVector<quint64>{10, 20, 30, 25};
    QTest::newRow("into an empty model") << QVector<quint64>{} << QVector<quint64>{7, 3}
                                         << QStringList{"inserted 0-1", "count"} << -1
                                         << QVector<quint64>{7, 3};
    // Sorted, the batch's records before the first one's row still go in
    // after it (the rows before it stay as they were).
    QTest::newRow("unsorted batch into the middle")
        << QVector<quint64>{10, 20, 30} << QVector<quint64>{25, 12, 40}
        << QStringList{"inserted 3-3", "inserted 2-3", "count"} << 2
        << QVector<quint64>{10, 20, 12, 25, 30, 40};
    // The held rows 30, 20 are out of order, so 15 has no single right place among them. The tail
    // from row 1 is taken out, sorted together with the new record and put back as 15, 20, 30,
    // which gives one removal of 1-2 and one insertion of 1-3.
    QTest::newRow("sorted batch behind an unsorted tail")
        << QVector<quint64>{10, 30, 20} << QVector<quint64>{15}
        << QStringList{"removed 1-2", "inserted 1-3", "count"} << 1
        << QVector<quint64>{10, 15, 20, 30};
    // New records go behind held ones of the same time, so both land after row 1. Only the 30
    // moves, from row 2 to row 4, which makes row 2 the first one changed.
    QTest::newRow("equal to a held time: after it")
        << QVector<quint64>{10, 20, 30} << QVector<quint64>{20, 20}
        << QStringList{"inserted 2-3", "count"} << 2 << QVector<quint64>{10, 20, 20, 20, 30};
    // Ten runs one row apart are too many announcements: they go in as one
    // block, with the rows between them taken away and put back.
    QTest::newRow("many runs close together")
        << QVector<quint64>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}
        << QVector<quint64>{11, 21, 31, 41, 51, 61, 71, 81, 91, 101}
        << QStringList{"removed 1-9", "inserted 1-19", "count"} << 1
        << QVector<quint64>{10, 11, 20, 21, 30, 31, 40, 41, 50, 51,
                            60, 61, 70, 71, 80, 81, 90, 91, 100, 101};
    // Nothing is announced for an empty batch, not even a count change.
    QTest::newRow("empty batch") << QVector<quint64>{10} << QVector<quint64>{} << QStringList{}
                                 << -1 << QVector<quint64>{10};
}

void TestLogModel::insertion()
{
    QFETCH(QVector<quint64>, existing);
    QFETCH(QVector<quint64>, batch);
    QFETCH(QStringList, announced);
    QFETCH(int, firstChanged);
    LogModel model;
    // This goes in before the log and the mark are attached, so both describe the second batch
    // alone.
    model.addLogMessages(records(existing));
    Announcements announcements(&model);
    // The model is handed the address of this local and lowers firstChanged when rows change. A
    // mark that was not touched reads as the largest int, so a reader can take the minimum without
    // a special case.
    LogModel::ChangeMark mark;
    model.addChangeMark(&mark);
    model.addLogMessages(records(batch));
    QCOMPARE(announcements.log, announced);
    // A piecewise reader learns the first row that changed under it; an
    // append changes none.
    QCOMPARE(mark.firstChanged, firstChanged < 0 ? std::numeric_limits<int>::max() : firstChanged);
    // The mark must be unregistered while it still exists, since the model holds its address and
    // not a copy.
    model.removeChangeMark(&mark);
    QTEST(codesOf(model), "result");
    // Each record keeps its own fields through the merge.
    for (const LogMessage& msg : model.messages())
        QCOMPARE(msg.message, QString::number(msg.timeCode));
}

// How the batches of a differential run come.
enum class BatchKind {
    InOrder,      // each later than the last
    Late,         // somewhere in what is held
    Interleaved,  // two sources, ten minutes apart
    Unordered,    // in no order, around the latest time
    EqualTimes,   // a handful of time codes only
    Mixed,        // any of the above
};
// Lets the kind be a test-data column, as for the vector type above.
Q_DECLARE_METATYPE(BatchKind)

namespace {

// Batch of the given kind; every record carries a serial number (as its
// thread number) that tells records of equal time apart.
QVector<LogMessage> randomBatch(BatchKind kind, QRandomGenerator& random, quint64& clock,
                                quint64& otherClock, int& serial)
{
    // Draws one of the kinds before Mixed, which is why Mixed has to stay the last enumerator.
    // Each call draws again, so a mixed run changes its kind from batch to batch, and the code
    // below works with the drawn kind.
    if (kind == BatchKind::Mixed)
        kind = BatchKind(random.bounded(int(BatchKind::Mixed)));
    // One batch in four, on average, has 1 to 60 records and the others 1 to 8, so single late
    // records and long runs both occur. The size is at least 1.
    const int size = 1 + random.bounded(random.bounded(4) == 0 ? 60 : 8);
    QVector<LogMessage> batch;
    quint64 time = 0;
    switch (kind) {
    case BatchKind::InOrder:
        time = clock;
        break;
    case BatchKind::Late:
        // The bound is exclusive, so adding 1 lets the batch start exactly at the clock as well as
        // anywhere from 0 up to it.
        time = random.bounded(quint32(clock) + 1);
        break;
    case BatchKind::Interleaved:
        // Both clocks are references, so the swap lasts into the next call and the two sources
        // take turns. Starting from 1000 and 1600, the first batch begins at 1600 and the second
        // at 1000.
        std::swap(clock, otherClock);
        time = clock;
        break;
    // The unordered and equal-time kinds draw each record's time by itself in the loop and need no
    // starting time.
    default:
        break;
    }
    for (int i = 0; i < size; ++i) {
        LogMessage msg;
        switch (kind) {
        case BatchKind::Unordered:
            // With the clock at 1000 the times fall in 950 to 1049, on both sides of the latest
            // one. The clock is unsigned, so at 50 or less the subtraction is left out to keep it
            // from wrapping.
            msg.timeCode = clock > 50 ? clock - 50 + random.bounded(100) : random.bounded(100);
            break;
        case BatchKind::EqualTimes:
            // Gives one of 1000, 1010, 1020, 1030 and 1040, so equal times pile up and the order
            // among them is put to the test.
            msg.timeCode = 1000 + 10 * random.bounded(5);
            break;
        default:
            time += random.bounded(3);  // 0: equal to the record before
            msg.timeCode = time;
            break;
        }
        msg.type = quint8(random.bounded(3));
        // The counter belongs to the caller and runs on across batches, so records of equal time
        // in different batches differ too.
        msg.threadId = ++serial;
        batch.append(msg);
    }
    // These kinds continue one past their last record: steps of 2, 0 and 1 from 1000 give 1002,
    // 1002, 1003 and leave the clock at 1004. The other kinds do not follow the clock, so it moves
    // by a fixed 3 to let their range drift upwards.
    if (kind == BatchKind::InOrder || kind == BatchKind::Interleaved)
        clock = time + 1;
    else
        clock += 3;
    return batch;
}

// Describes the first row that differs, or gives an empty string when the two agree. The thread
// number is compared as well as the time because it holds the serial number, which shows up
// records of equal time that changed places.
QString differenceOf(const QVector<LogMessage>& actual, const QVector<LogMessage>& expected)
{
    // Sizes come first, as the loop below indexes both vectors by the same row.
    if (actual.size() != expected.size())
        return QStringLiteral("%1 rows, expected %2").arg(actual.size()).arg(expected.size());
    for (int row = 0; row < actual.size(); ++row) {
        if (actual.at(row).threadId != expected.at(row).threadId ||
            actual.at(row).timeCode != expected.at(row).timeCode)
            return QStringLiteral("row %1: record %2 (time %3), expected %4 (time %5)")
                .arg(row)
                .arg(actual.at(row).threadId)
                .arg(actual.at(row).timeCode)
                .arg(expected.at(row).threadId)
                .arg(expected.at(row).timeCode);
    }
    return QString();
}

}  // namespace

void TestLogModel::mergeMatchesReference_data()
{
    QTest::addColumn<BatchKind>("kind");
    // This number also goes into the random seed, so changing it gives a different run and not
    // just a longer or shorter one.
    QTest::addColumn<int>("batches");
    QTest::newRow("in order") << BatchKind::InOrder << 200;
    QTest::newRow("late") << BatchKind::Late << 600;
    QTest::newRow("interleaved") << BatchKind::Interleaved << 600;
    QTest::newRow("unordered within a batch") << BatchKind::Unordered << 600;
    QTest::newRow("equal times") << BatchKind::EqualTimes << 300;
    QTest::newRow("mixed") << BatchKind::Mixed << 1500;
}

// Hands the same batches to the model and to the reference merge and compares them after each one,
// so a failure names the batch that caused it. A filter proxy and two model testers listen
// throughout, which checks the announcements along with the final rows.
void TestLogModel::mergeMatchesReference()
{
    QFETCH(BatchKind, kind);
    QFETCH(int, batches);
    LogModel model;
    model.addLogMessages({record(0)});
    QVector<LogMessage> expected = model.messages();
    // The proxy lets info and error through and leaves out warnings, type 1. It follows the model
    // by its announcements, so a wrong row range shows up as a wrong mapping here.
    LogFilterModel errorsAndInfo(nullptr);
    errorsAndInfo.setSourceModel(&model);
    LogFilter filter;
    filter.types = QStringList{QStringLiteral("info"), QStringLiteral("error")};
    errorsAndInfo.filter(filter);
    // The testers walk every row on every announcement; their complaints are
    // collected as warnings, as their test-framework mode spends most of the
    // run formatting the checks that pass.
    static QStringList complaints;
    // The list is static because a message handler is a plain function pointer and its lambda
    // cannot capture anything. It therefore outlives a data row and has to be emptied at the start
    // of the next.
    complaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                complaints << QStringLiteral("%1: %2").arg(QLatin1String(context.category), text);
        });
    // QFAIL and QCOMPARE return from the function at once, so the old handler is put back by a
    // guard. The guard is declared before the testers and so runs after their destruction, which
    // keeps the handler in place for as long as they exist.
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester proxyTester(&errorsAndInfo,
                                         QAbstractItemModelTester::FailureReportingMode::Warning);

    // The seed depends only on the data row, so a failing run repeats exactly: the late row, 600
    // batches of kind 1, always uses 18601.
    QRandomGenerator random(quint32(batches) * 31 + quint32(kind));
    quint64 clock = 1000;
    quint64 otherClock = 1000 + 600;
    int serial = 0;
    for (int i = 0; i < batches; ++i) {
        const QVector<LogMessage> batch = randomBatch(kind, random, clock, otherClock, serial);
        ReferenceForms::addBatch(expected, batch);
        model.addLogMessages(batch);
        // The complaints are looked at before the rows are compared, because a wrong announcement
        // can leave the rows themselves correct.
        if (!complaints.isEmpty())
            QFAIL(qPrintable(QStringLiteral("after batch %1: %2").arg(i).arg(complaints.join(QLatin1Char('\n')))));
        const QString difference = differenceOf(model.messages(), expected);
        if (!difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("after batch %1: %2").arg(i).arg(difference)));
        // The proxy holds the accepted records, in the model's order.
        int proxyRow = 0;
        // Walks the reference rows and counts the accepted ones. Types 0, 1, 2 give proxy rows 0
        // and 1, which must map to model rows 0 and 2. The counter has moved on by the time of the
        // message, hence the minus one there.
        for (int row = 0; row < expected.size(); ++row) {
            if (expected.at(row).type == 1)
                continue;
            const int source = errorsAndInfo.mapToSource(errorsAndInfo.index(proxyRow++, 0)).row();
            if (source != row)
                QFAIL(qPrintable(QStringLiteral("after batch %1: proxy row %2 shows row %3, expected %4")
                                     .arg(i).arg(proxyRow - 1).arg(source).arg(row)));
        }
        // The loop finds missing or misplaced rows; this comparison also finds surplus ones at the
        // proxy's end.
        QCOMPARE(errorsAndInfo.rowCount(), proxyRow);
        // Small enough for the testers' walks; the clear starts both afresh.
        if (expected.size() > 200) {
            // Model and reference are emptied together, or the next comparison would fail. The
            // clocks and the serial number run on, so the batches after it also meet an empty
            // model at later times.
            model.clear();
            expected.clear();
        }
    }
}

void TestLogModel::sizeLimit_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<bool>("cleared");
    // The test adds 1000 records. Starting at the maximum less 1000 ends exactly on it and is
    // allowed; one record more than that goes over and clears the model first.
    QTest::newRow("exactly the limit") << LogModel::maxRecords - 1000 << false;
    QTest::newRow("one over the limit") << LogModel::maxRecords - 999 << true;
}

void TestLogModel::sizeLimit()
{
    QFETCH(int, existing);
    QFETCH(bool, cleared);
    LogModel model;
    // All the copies share one string's data, so filling the model nearly to its limit costs
    // little memory for messages.
    QVector<LogMessage> bulk(existing, record(1, QStringLiteral("board:OLD1"), 2, 5));
    model.addLogMessages(bulk);

    QVector<LogMessage> batch;
    // Type, thread and board name all differ from the bulk's, so each of the model's summaries
    // shows which of the two sets it was built from.
    for (int i = 0; i < 1000; ++i)
        batch.append(record(2 + i, QStringLiteral("board:NEW2"), 1, 9));
    Announcements announcements(&model);
    model.addLogMessages(batch);

    qint64 info, warning, error;
    model.typeCounts(info, warning, error);
    // Going over the limit removes the held records and then adds the whole batch to the empty
    // model, which is announced as a full clear followed by an ordinary insertion. Nothing of the
    // old set may remain in the counters, threads, boards or start time.
    if (cleared) {
        QCOMPARE(model.rowCount(), 1000);
        QCOMPARE(announcements.log,
                 (QStringList{QStringLiteral("removed 0-%1").arg(existing - 1), "count", "cleared",
                              "inserted 0-999", "count"}));
        QCOMPARE(error, 0);
        QCOMPARE(model.threadIds(), QList<int>{9});
        QCOMPARE(model.boardNames(), QStringList{"NEW2"});
        QCOMPARE(model.timeRange().first, timeCodeToDateTime(2));
    } else {
        QCOMPARE(model.rowCount(), LogModel::maxRecords);
        QCOMPARE(announcements.log,
                 (QStringList{QStringLiteral("inserted %1-%2").arg(existing).arg(existing + 999), "count"}));
        QCOMPARE(error, existing);
        // Threads and board names come out sorted and not in order of arrival, so NEW2 stands
        // before OLD1.
        QCOMPARE(model.threadIds(), (QList<int>{5, 9}));
        QCOMPARE(model.boardNames(), (QStringList{"NEW2", "OLD1"}));
    }
    // The warnings all come from the new batch, which is kept in full in both cases.
    QCOMPARE(warning, 1000);
}

void TestLogModel::archiveAtLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("existing");
    QTest::addColumn<bool>("nameTaken");
    QTest::newRow("records freed at once") << 300 << 250 << false;
    // From backgroundClearFrom records on the vector itself goes to the writer.
    QTest::newRow("the vector handed over") << LogModel::backgroundClearFrom + 500
                                            << LogModel::backgroundClearFrom + 10 << false;
    // One of the two file names is already there. The archive must then take another name for both
    // files and leave the old one as it is.
    QTest::newRow("an archive of the same moment exists") << 300 << 250 << true;
}

// Fills the model close to a small limit, goes over it by one record and follows the old records
// into the archive files. The model must be usable at once, while file names, bytes and calls for
// disk space are checked after the writer reports its end.
void TestLogModel::archiveAtLimit()
{
    QFETCH(int, limit);
    QFETCH(int, existing);
    QFETCH(bool, nameTaken);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/archive"));
    LogModel model;
    model.setRecordLimit(limit);
    model.setArchiveFolder(folder);
    // What the writer tells the keeper of the disk space, and when.
    struct RoomCall
    {
        qint64 ahead;
        QStringList files;
        qint64 bytesThen;
        bool writerThread;
    };
    // The callback below runs on the writer's thread while the results are read on the test's, so
    // both sides take this lock.
    std::mutex roomLock;
    QVector<RoomCall> roomCalls;
    QThread* const testThread = QThread::currentThread();
    // Sums what the named files hold at the moment of the call. QFileInfo gives 0 for a file that
    // does not exist, so a sum of 0 in the first call shows that nothing had been written yet.
    model.setArchiveRoom([&](qint64 ahead, const QStringList& files) {
        qint64 bytes = 0;
        for (const QString& file : files)
            bytes += QFileInfo(file).size();
        std::lock_guard<std::mutex> locker(roomLock);
        roomCalls.append({ahead, files, bytes, QThread::currentThread() != testThread});
    });

    // Both libraries, types and both line forms, as a live run brings them.
    LogGenerator camera(11, true);
    LogGenerator board(12, false);
    QVector<LogMessage> held;
    for (int i = 0; i < existing; ++i) {
        // Two records in three come from the camera generator and every third one, starting with
        // the first, from the board's, so both output files get content.
        LogMessage msg = i % 3 ? camera.next() : board.next();
        // Replaces the generator's time with codes one microsecond apart. The order is then fixed
        // and the archive's base name, taken from the first record, is known beforehand.
        msg.timeCode = 231128094107000000ULL + quint64(i);
        held.append(msg);
    }
    const QString base = QDir(folder).filePath(ArchiveWriter::baseName(held.constFirst().timeCode));
    QCOMPARE(QFileInfo(base).fileName(), QStringLiteral("20231128-094107.000000"));
    if (nameTaken) {
        QVERIFY(QDir().mkpath(folder));
        // Only the Grabber name is taken, yet both files are expected with the suffix _2, so that
        // the pair keeps a common stem.
        QFile taken(base + QStringLiteral("-Grabber.txt"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("earlier archive\r\n");
    }
    // Added in slices of 1000, the last one shorter; 250 records make a single slice.
    for (int i = 0; i < held.size(); i += 1000)
        model.addLogMessages(held.mid(i, 1000));
    QCOMPARE(model.rowCount(), existing);

    QSignalSpy reached(&model, &LogModel::limitReached);
    QSignalSpy archived(&model, &LogModel::archiveFinished);
    QVector<LogMessage> batch;
    // One more than fits: with a limit of 300 and 250 held this makes 51 records, 301 in all. Only
    // these 51 remain in the model afterwards.
    for (int i = 0; i < limit - existing + 1; ++i) {
        LogMessage msg = camera.next();
        msg.timeCode = 231128094200000000ULL + quint64(i);
        batch.append(msg);
    }
    model.addLogMessages(batch);
    // Cleared at once; the writing goes on meanwhile.
    QCOMPARE(model.rowCount(), batch.size());
    // limitReached has already arrived here without an event loop running, so it is emitted from
    // within addLogMessages.
    QCOMPARE(reached.size(), 1);
    QCOMPARE(reached.at(0).at(0).toInt(), limit);
    QCOMPARE(reached.at(0).at(1).toString(), folder);
    // wait runs the event loop, through which the writer's result reaches this thread.
    QVERIFY(archived.wait(10000));
    QCOMPARE(archived.at(0).at(0).toBool(), true);
    const QString stem = nameTaken ? base + QStringLiteral("_2") : base;
    const QStringList files{stem + QStringLiteral("-Camera.txt"), stem + QStringLiteral("-Grabber.txt")};
    QCOMPARE(archived.at(0).at(2).toStringList(), files);
    // Room asked for the whole archive before a byte of it, and once more
    // with what it came to.
    const qint64 archiveBytes = QFileInfo(files.at(0)).size() + QFileInfo(files.at(1)).size();
    {
        std::lock_guard<std::mutex> locker(roomLock);
        // The estimate has to cover the archive but stay below twice its size. The second call
        // asks for nothing ahead, and by then the files have their full length on disk.
        QCOMPARE(roomCalls.size(), 2);
        QCOMPARE(roomCalls.at(0).files, files);
        QCOMPARE(roomCalls.at(0).bytesThen, qint64(0));
        QVERIFY2(roomCalls.at(0).ahead >= archiveBytes,
                 qPrintable(QStringLiteral("%1 < %2").arg(roomCalls.at(0).ahead).arg(archiveBytes)));
        QVERIFY(roomCalls.at(0).ahead < 2 * archiveBytes);
        QCOMPARE(roomCalls.at(1).files, files);
        QCOMPARE(roomCalls.at(1).ahead, qint64(0));
        QCOMPARE(roomCalls.at(1).bytesThen, archiveBytes);
        QVERIFY(roomCalls.at(0).writerThread && roomCalls.at(1).writerThread);
    }
    // Round 0 gathers the camera's records and round 1 the board's, matching the order of the file
    // list. The reference builds the lines in order of the held records, in the locale's encoding.
    for (int k = 0; k < 2; ++k) {
        QByteArray expected;
        for (const LogMessage& msg : qAsConst(held)) {
            if (msg.fromCamera == (k == 0))
                expected += ReferenceForms::savedLine(msg, QTextCodec::codecForLocale());
        }
        QFile file(files.at(k));
        // Opened without the text flag, so line ends are compared as the bytes that were written.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }
    if (nameTaken) {
        // The earlier file must be untouched, and no Camera file may have been put beside it under
        // the unsuffixed name.
        QFile earlier(base + QStringLiteral("-Grabber.txt"));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier archive\r\n"));
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("-Camera.txt")));
    }
}

void TestLogModel::archiveWriteError()
{
    QTemporaryDir dir;
    // A file where the folder should be: it cannot be made.
    const QString blocker = dir.filePath(QStringLiteral("data"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = blocker + QStringLiteral("/archive");
    LogModel model;
    model.setRecordLimit(100);
    model.setArchiveFolder(folder);
    model.addLogMessages(records({1, 2, 3}));
    QSignalSpy archived(&model, &LogModel::archiveFinished);
    // 3 held and 98 new records make 101, one over the limit of 100, which starts an archive that
    // cannot be written.
    model.addLogMessages(QVector<LogMessage>(98, record(4)));
    QVERIFY(archived.wait(10000));
    QCOMPARE(archived.at(0).at(0).toBool(), false);
    // The text has two lines: what went wrong, then the folder in the platform's own path form.
    QCOMPARE(archived.at(0).at(1).toString().split(QLatin1Char('\n')),
             (QStringList{QString::fromUtf8("无法创建存档文件夹"), QDir::toNativeSeparators(folder)}));
    // The memory is bounded all the same.
    QCOMPARE(model.rowCount(), 98);
}

// Follows the question whether something would be lost by closing now. Adding records sets it,
// while marking, saving or clearing settles it, and a save settles it only for the records it
// covered.
void TestLogModel::unsavedRecords()
{
    QTemporaryDir dir;
    LogModel model;
    QCOMPARE(model.holdsUnsavedRecords(), false);
    model.addLogMessages(records({1, 2}));
    QCOMPARE(model.holdsUnsavedRecords(), true);
    model.markKept();
    QCOMPARE(model.holdsUnsavedRecords(), false);
    model.addLogMessages(records({3}));
    QCOMPARE(model.holdsUnsavedRecords(), true);

    // A save covers what was there when it began, once it has ended well.
    QString error;
    // Read before the save starts, as this count stands for the content the save is going to
    // cover.
    const quint64 began = model.changeCount();
    QSignalSpy saved(&model, &LogModel::saveFinished);
    QVERIFY(model.dumpToFile(dir.filePath(QStringLiteral("a.txt")), error));
    // Arrives after the save has begun, so the save's success does not cover it: the model is kept
    // through the earlier count and still has unsaved records.
    model.addLogMessages(records({4}));
    QVERIFY(saved.wait(10000));
    QVERIFY(model.keptThrough(began));
    QCOMPARE(model.holdsUnsavedRecords(), true);
    const quint64 second = model.changeCount();
    QVERIFY(model.dumpToFile(dir.filePath(QStringLiteral("b.txt")), error));
    QVERIFY(saved.wait(10000));
    QVERIFY(model.keptThrough(second));
    QCOMPARE(model.holdsUnsavedRecords(), false);

    // A save that fails keeps nothing.
    model.addLogMessages(records({5}));
    const quint64 third = model.changeCount();
    // A folder now stands under the name the save needs for its camera file, so that file cannot
    // be opened for writing. dumpToFile reports this by its return value, and there is no signal
    // to wait for.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("c-Camera.txt")));
    QVERIFY(!model.dumpToFile(dir.filePath(QStringLiteral("c.txt")), error));
    QVERIFY(!model.keptThrough(third));
    QCOMPARE(model.holdsUnsavedRecords(), true);

    // With no records left there is nothing to lose, even though the last save failed.
    model.clear();
    QCOMPARE(model.holdsUnsavedRecords(), false);
}

// The second record has thread -1, which stands for no thread and is not listed. Thread 7 occurs
// twice and is listed once, and the list is sorted.
void TestLogModel::countersAndThreads()
{
    LogModel model;
    QVector<LogMessage> batch = {record(1, "a", 0, 0), record(2, "b", 1, -1), record(3, "c", 2, 7),
                                 record(4, "d", 0, 7), record(5, "e", 5, 3)};
    model.addLogMessages(batch);
    qint64 info, warning, error;
    model.typeCounts(info, warning, error);
    QCOMPARE(info, 2);
    QCOMPARE(warning, 1);
    QCOMPARE(error, 1);  // type 5 is counted nowhere
    QCOMPARE(model.threadIds(), (QList<int>{3, 7}));
    // 1 belongs before the threads known so far and 100 after them, so the list must stay sorted
    // as it grows.
    model.addLogMessages({record(6, "f", 0, 1), record(7, "g", 0, 100)});
    QCOMPARE(model.threadIds(), (QList<int>{1, 3, 7, 100}));
}

void TestLogModel::clearSignals()
{
    LogModel model;
    Announcements announcements(&model);
    model.clear();
    QVERIFY(announcements.log.isEmpty());  // nothing to clear, nothing said
    model.addLogMessages({record(1, "board:X1", 0, 4)});
    // Drops what the insertion announced, leaving the log for the clear alone.
    announcements.log.clear();
    LogModel::ChangeMark mark;
    // Set to a later row beforehand, so the test sees the clear lower it to 0.
    mark.firstChanged = 5;
    model.addChangeMark(&mark);
    model.clear();
    QCOMPARE(announcements.log, (QStringList{"removed 0-0", "count", "cleared"}));
    QCOMPARE(mark.firstChanged, 0);
    model.removeChangeMark(&mark);
    qint64 info, warning, error;
    model.typeCounts(info, warning, error);
    QCOMPARE(info, 0);
    QVERIFY(model.threadIds().isEmpty());
    QVERIFY(model.boardNames().isEmpty());
    QVERIFY(!model.timeRange().first.isValid());

    // A large model's records are destroyed after the clear returns, by a
    // thread of their own; clears in quick succession, small and large, and
    // records added between them, must neither lose nor keep anything.
    const QString held = QString::fromLatin1("held by the test as well");
    // Rounds 0, 2 and 3 are large enough for the background path and round 1 has only 10 records,
    // so a small clear falls between large ones.
    for (int round = 0; round < 4; ++round) {
        const int count = round == 1 ? 10 : LogModel::backgroundClearFrom + 10;
        QVector<LogMessage> batch;
        // Record 5 shares its data with the test's own string. Whether that string is still shared
        // then tells whether the model has let go of the record.
        for (int i = 0; i < count; ++i)
            batch.append(record(quint64(100 + i), i == 5 ? held : QString::number(i)));
        model.addLogMessages(batch);
        // Gives up the test's own references to the records, so from here the sharing is due to
        // the model.
        batch.clear();
        QVERIFY(!held.isDetached());
        QCOMPARE(model.rowCount(), count);
        QCOMPARE(model.data(model.index(count - 1, LogModel::MessageColumn)).toString(),
                 QString::number(count - 1));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        // Waits only in the last round, so the earlier clears follow each other without a pause.
        // The string becomes unshared once the last of the records holding it is destroyed, which
        // may be some time after clear returns.
        if (round == 3)
            QTRY_VERIFY(held.isDetached());
    }
    model.addLogMessages({record(7, "after")});
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0, LogModel::MessageColumn)).toString(), QStringLiteral("after"));
}

void TestLogModel::timeRange()
{
    LogModel model;
    QVERIFY(!model.timeRange().first.isValid());
    QVERIFY(!model.timeRange().second.isValid());
    // The digits read as 23/11/28 09:41:07.512347, so adding 1000000 moves the time on by one
    // second.
    const quint64 first = 231128094107512347ULL;
    model.addLogMessages({record(first), record(first + 1000000)});
    model.addLogMessages({record(first - 5000000)});  // earlier record: the first time stays
    // The three batches end one second after, five seconds before and two seconds after the first
    // record. The end of the range is therefore two seconds after it, although this batch also
    // holds a record at nine seconds.
    model.addLogMessages({record(first + 9000000), record(first + 2000000)});
    QCOMPARE(model.timeRange().first, timeCodeToDateTime(first));
    // The latest of the batches' last records, not of all records.
    QCOMPARE(model.timeRange().second, timeCodeToDateTime(first + 2000000));
}

void TestLogModel::boardColourDrawnOncePerClear()
{
    // Predicts the colour the model is going to draw: three numbers are taken from the seeded
    // generator, the third used for red and the first for blue, each giving a value from 150 to
    // 224.
    auto expectedColour = [](uint seed) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        qsrand(seed);
        const int r1 = qrand(), r2 = qrand(), r3 = qrand();
        // Seeds again after the trial draws, so the model's own draws start from the same state.
        // Any other use of qrand before the next batch would shift them.
        qsrand(seed);
        QT_WARNING_POP
        return QColor(150 + r3 % 75, 150 + r2 % 75, 150 + r1 % 75);
    };
    LogModel model;
    const QColor first = expectedColour(42);
    // Both records name the same board. A second draw for it would overwrite or change the colour,
    // so finding the first one on both rows shows that only one counted.
    model.addLogMessages({record(1, "open board:CXP-2 ok"), record(2, "board: CXP-2 again")});
    QCOMPARE(model.boardNames(), QStringList{"CXP-2"});
    QCOMPARE(model.index(0, LogModel::TypeColumn).data(Qt::BackgroundRole).value<QColor>(), first);
    QCOMPARE(model.index(1, LogModel::MessageColumn).data(Qt::BackgroundRole).value<QColor>(),
             first);
    QCOMPARE(first.alpha(), 255);

    model.clear();
    // The same name after a clear gets a newly drawn colour and not the one it had.
    const QColor second = expectedColour(7);
    QVERIFY(second != first);
    model.addLogMessages({record(3, "board:CXP-2")});
    QCOMPARE(model.index(0, LogModel::TypeColumn).data(Qt::BackgroundRole).value<QColor>(),
             second);
}

void TestLogModel::background_data()
{
    QTest::addColumn<QStringList>("boards");  // messages that introduce the keys
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("colourOf");  // key whose colour is expected; empty: none
    QTest::addColumn<QString>("fixed");     // fixed colour for warnings and errors

    // The fixed colours are written with the alpha first, so bb is their opacity and the rest red,
    // green and blue. They take precedence even when the message names a known board.
    QTest::newRow("error wins over board") << QStringList{"board:CXP-2"} << "board:CXP-2" << 2 << ""
                                           << "#bbff1111";
    QTest::newRow("warning") << QStringList{} << "w" << 1 << "" << "#bbffff11";
    // After the prefix comes no character that could start a name, so no key arises and the cell
    // has no background.
    QTest::newRow("no board name") << QStringList{} << "board: !" << 0 << "" << "";
    // Keys are tried in sorted order and may match the beginning of a longer name, so CXP-1 is
    // found in CXP-10 before CXP-10 itself has its turn.
    QTest::newRow("first key in order is found inside a longer name")
        << QStringList{"board:CXP-10", "board:CXP-1"} << "x board:CXP-10" << 0 << "CXP-1" << "";
    // Capital letters sort before small ones, so CXP-2 is tried first, and it matches the
    // lower-case text because the search ignores case.
    QTest::newRow("case-insensitive search, upper-case key first")
        << QStringList{"board:cxp-2", "board:CXP-2"} << "board:cxp-2" << 0 << "CXP-2" << "";
    // GrabA is kept under the shortened key Grab, which then also matches GrabB.
    QTest::newRow("shortened key colours its family")
        << QStringList{"board:GrabA"} << "BOARD: GrabB ready" << 0 << "Grab" << "";
    // A board's name counts only after the prefix, so the bare name gives no colour.
    QTest::newRow("board not mentioned") << QStringList{"board:CXP-2"} << "CXP-2 alone" << 0 << "" << "";
}

void TestLogModel::background()
{
    QFETCH(QStringList, boards);
    QFETCH(QString, message);
    QFETCH(int, type);
    QFETCH(QString, colourOf);
    QFETCH(QString, fixed);
    LogModel model;
    QVector<LogMessage> batch;
    // The introducing messages have time 1 and the one under test time 2, which keeps it in the
    // last row, where it is looked up below.
    for (const QString& text : boards)
        batch.append(record(1, text));
    batch.append(record(2, message, type));
    model.addLogMessages(batch);
    // Asks a column that has nothing to do with boards, as the background belongs to the whole
    // row.
    const QVariant value = model.index(model.rowCount() - 1, LogModel::SourceFileColumn).data(Qt::BackgroundRole);
    if (!fixed.isEmpty())
        QCOMPARE(value.value<QColor>(), QColor(fixed));
    else if (colourOf.isEmpty())
        QVERIFY(!value.isValid());
    else
        QCOMPARE(value.value<QColor>(), model.boardColorMap().value(colourOf));
}

void TestLogModel::backgroundMatchesReference_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("pieces");  // inserted at random into generated messages

    QTest::newRow("mixed names")
        << QStringList{"CXP-1", "CXP-10", "cxp-2", "GrabA", "GigE_0", "CL-4",
                       QString::fromUtf8("İk1"), QString::fromUtf8("Ǆ5")}
        << QStringList{"board:", "BOARD: ", "Board:\t", "cxp-1", "CXP-10", "grab", "gige_0", "ik1",
                       QString::fromUtf8("ǆ5"), QString::fromUtf8("ǅ5"), QString::fromUtf8("İK1"),
                       " ", ":", "-", "x"};
    // Names longer than "board:" with letters whose case forms are no plain
    // pair: the expression's search narrows by the name then.
    QTest::newRow("long names with irregular case")
        << QStringList{QString::fromUtf8("İx1O䈊Ā2"), QString::fromUtf8("ſtream_12"),
                       QStringLiteral("istanbul-34"),
                       QString::fromUtf8("\u212aelvin-3"), QString::fromUtf8("Straße-44"),
                       QString::fromUtf8("ǅesk-5"), QStringLiteral("kelvin-3"), QStringLiteral("stream_12")}
        << QStringList{"board:", "BOARD: ", QString::fromUtf8("board:İx1O䈊Ā2"),
                       QString::fromUtf8("BOARD: ix1o䈊ā2"), QString::fromUtf8("board:İX1O䈊Ā2"),
                       QString::fromUtf8("board:İSTANBUL-34"), QStringLiteral("board:Istanbul-34"),
                       QString::fromUtf8("board:ſtream_12"), QStringLiteral("Board:STREAM_12"),
                       QString::fromUtf8("board:\u212aelvin-3"), QStringLiteral("board:KELVIN-3"),
                       QString::fromUtf8("board:straße-44"), QStringLiteral("board:STRASSE-44"),
                       QString::fromUtf8("board:ǆesk-5"), QString::fromUtf8("board:Ǆesk-5"),
                       QString::fromUtf8("ſ"), QString::fromUtf8("İ"), " ", "x"};
    // A library that numbers its boards: many keys, prefixes of one another.
    QStringList counters;
    // Gives 240 keys, b0 to b119 and Dev-0 to Dev-833 in steps of 7. b1 is a prefix of b10 and of
    // b100, so the order in which keys are tried decides many colours.
    for (int i = 0; i < 120; ++i)
        counters << QStringLiteral("b%1").arg(i) << QStringLiteral("Dev-%1").arg(i * 7);
    QTest::newRow("numbered boards")
        << counters
        << QStringList{"board:b1", "BOARD: B12", "board:dev-7", "Board:DEV-49", "board:b", "1", "7",
                       "0", "x", " "};
}

void TestLogModel::backgroundMatchesReference()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, pieces);
    LogModel model;
    QVector<LogMessage> keys;
    for (const QString& name : names)
        keys.append(record(1, QStringLiteral("board:") + name));
    model.addLogMessages(keys);
    // Each name must have made a key of its own; two names falling together would weaken the
    // comparison below.
    QCOMPARE(model.boardNames().size(), names.size());

    LogGenerator generator(99);
    QRandomGenerator rng(5);
    int coloured = 0;
    // More keys mean fewer messages, to limit the run time: 8 names give 20000 messages, 240 names
    // give 20000 / 5 = 4000.
    const int messages = 20000 / (1 + names.size() / 50);
    for (int i = 0; i < messages; ++i) {
        QString message = generator.next().message;
        // Puts 0 to 4 pieces into the message at random places, the very end included, so prefixes
        // and names meet in whole, broken and overlapping forms.
        for (int k = rng.bounded(5); k > 0; --k)
            message.insert(rng.bounded(message.size() + 1), pieces.at(rng.bounded(pieces.size())));
        const QColor expected = ReferenceForms::boardColorOf(model.boardColorMap(), message);
        QCOMPARE(model.boardColorOf(message), expected);
        coloured += expected.isValid();
    }
    // Guards against a comparison that passes because nearly nothing is coloured: more than one
    // message in twenty must have a valid colour, so over 1000 of 20000.
    QVERIFY(coloured > messages / 20);
}

void TestLogModel::cells()
{
    LogModel model;
    // Thread -1 and the line number left at its default both mean no value, and their cells must
    // be empty and not show a number.
    LogMessage msg = record(231128094107512347ULL, QStringLiteral("hello"), 1, -1);
    msg.fromCamera = false;
    LogMessage full = record(231128094107512348ULL, QStringLiteral("there"), 0, 12);
    full.sourceFile = QStringLiteral("a\\b.cpp");
    full.lineNumber = 7;
    model.addLogMessages({msg, full});

    // Proxies, saved views and the filter read cells by these numbers.
    QCOMPARE(int(LogModel::TypeColumn), 0);
    QCOMPARE(int(LogModel::ThreadColumn), 1);
    QCOMPARE(int(LogModel::TimeColumn), 2);
    QCOMPARE(int(LogModel::MessageColumn), 3);
    QCOMPARE(int(LogModel::SourceFileColumn), 4);
    QCOMPARE(int(LogModel::LineColumn), 5);
    QCOMPARE(int(LogModel::FromCameraColumn), 6);
    // One above Qt::UserRole, which is 256.
    QCOMPARE(LogModel::valueRole, 257);

    const int role = LogModel::valueRole;
    const auto cell = [&model](int row, int column) { return model.index(row, column); };
    QCOMPARE(int(LogModel::IntervalColumn), 7);
    QCOMPARE(int(LogModel::RelativeColumn), 8);
    QCOMPARE(model.columnCount(), 9);
    QCOMPARE(cell(0, LogModel::TypeColumn).data(), QVariant(QStringLiteral("warning")));
    // An invalid QVariant, and not an empty string or -1, is what marks a cell without a value.
    QVERIFY(!cell(0, LogModel::ThreadColumn).data().isValid());
    QCOMPARE(cell(1, LogModel::ThreadColumn).data(), QVariant(12));
    QCOMPARE(cell(0, LogModel::TimeColumn).data(),
             QVariant(QStringLiteral("23/11/28 09:41:07.512347")));
    // The display text is made for reading, while valueRole gives the time code itself, which can
    // be compared as a number.
    QCOMPARE(cell(0, LogModel::TimeColumn).data(role).value<quint64>(), 231128094107512347ULL);
    QCOMPARE(cell(0, LogModel::MessageColumn).data(), QVariant(QStringLiteral("hello")));
    QCOMPARE(cell(1, LogModel::SourceFileColumn).data(), QVariant(QStringLiteral("a\\b.cpp")));
    QVERIFY(!cell(0, LogModel::LineColumn).data().isValid());
    QCOMPARE(cell(1, LogModel::LineColumn).data(), QVariant(7));
    QCOMPARE(cell(0, LogModel::FromCameraColumn).data(), QVariant(QStringLiteral("ZelkBoard")));
    QCOMPARE(cell(1, LogModel::FromCameraColumn).data(), QVariant(QStringLiteral("ZelkC")));
    // The displayed source is a name, but behind it is a plain bool that valueRole hands out.
    QCOMPARE(cell(0, LogModel::FromCameraColumn).data(role), QVariant(false));
    QCOMPARE(cell(1, LogModel::FromCameraColumn).data(role), QVariant(true));
    // valueRole answers only where it has something other than the display text to give; for the
    // message it stays invalid.
    QVERIFY(!cell(0, LogModel::MessageColumn).data(role).isValid());
    QVERIFY(!cell(0, LogModel::MessageColumn).data(Qt::ToolTipRole).isValid());
    QVERIFY(!cell(0, LogModel::MessageColumn).data(Qt::FontRole).isValid());
}

void TestLogModel::headers()
{
    LogModel model;
    for (int i = 0; i < 6; ++i)
        QCOMPARE(model.headerData(i, Qt::Horizontal).toString(), columnNames.at(i));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("时间"));
    QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QString::fromUtf8("来源"));
    QCOMPARE(model.headerData(7, Qt::Horizontal).toString(), QString::fromUtf8("间隔"));
    QCOMPARE(model.headerData(8, Qt::Horizontal).toString(), QString::fromUtf8("相对时间"));
    QVERIFY(!model.headerData(9, Qt::Horizontal).isValid());
    // The model is empty here, so a vertical header is simply its section number and no row is
    // looked up.
    QCOMPARE(model.headerData(41, Qt::Vertical), QVariant(41));
    QVERIFY(!model.headerData(41, Qt::Vertical, Qt::ToolTipRole).isValid());
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());
}

namespace {

// Records whose times are the stamps, in this order, as one batch.
QVector<LogMessage> stamped(const QStringList& stamps)
{
    QVector<LogMessage> out;
    // The stamp is also the message, which makes a misplaced row easy to recognise. The order
    // given is kept, so rows out of time order can be made.
    for (const QString& stamp : stamps)
        out.append(record(timeCodeFromText(stamp), stamp));
    return out;
}

QStringList columnTexts(const QAbstractItemModel& model, int column)
{
    QStringList out;
    // A cell without a value turns into an empty string here, which hides the difference between
    // the two; timeSpans() checks that separately.
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, column).data().toString();
    return out;
}

}  // namespace

// An interval is the distance from the row above and a relative time the distance from the base
// record. Both carry a sign and six decimals, and larger units appear only when they are needed.
void TestLogModel::timeSpans_data()
{
    QTest::addColumn<QStringList>("first");  // the first batch's stamps
    QTest::addColumn<int>("base");           // its record made the time base, or -1
    QTest::addColumn<QStringList>("late");   // a later batch, maybe late records
    QTest::addColumn<QStringList>("intervals");
    QTest::addColumn<QStringList>("relative");

    const QStringList none;
    // The first row has nothing above it, so its interval is empty, while equal times give
    // +0.000000. Without a base the relative column is empty throughout.
    QTest::newRow("first row, equal times")
        << QStringList{"23/11/28 09:41:07.000000", "23/11/28 09:41:07.000123",
                       "23/11/28 09:41:07.000123"}
        << -1 << none << QStringList{"", "+0.000123", "+0.000000"} << QStringList{"", "", ""};
    // From 09:41:07 to 09:42:09.5 is 62.5 seconds, shown as 1:02.5. Hours are not turned into
    // days: a day later reads 24:00:00, and 25:01:02.500001 counted from the base.
    QTest::newRow("over a minute, an hour, a day")
        << QStringList{"23/11/28 09:41:07.000000", "23/11/28 09:42:09.500000",
                       "23/11/28 10:42:09.500001", "23/11/29 10:42:09.500001"}
        << 0 << none
        << QStringList{"", "+1:02.500000", "+1:00:00.000001", "+24:00:00.000000"}
        << QStringList{"+0.000000", "+1:02.500000", "+1:01:02.500001", "+25:01:02.500001"};
    // 2024 has a 29 February, so the first step is one second plus 24 hours. From 1 March to the
    // new year are 306 days, which is 7344 hours. Subtracting the time codes as plain numbers
    // would give neither.
    QTest::newRow("across a leap day and a new year")
        << QStringList{"24/02/28 23:59:59.000000", "24/03/01 00:00:00.000000",
                       "24/12/31 23:59:59.999999", "25/01/01 00:00:00.000000"}
        << 1 << none << QStringList{"", "+24:00:01.000000", "+7343:59:59.999999", "+0.000001"}
        << QStringList{"-24:00:01.000000", "+0.000000", "+7343:59:59.999999", "+7344:00:00.000000"};
    // A batch later than the last record goes in as it came, out of order.
    QTest::newRow("rows out of time order")
        << QStringList{"23/11/28 09:41:07.000200", "23/11/28 09:41:07.000080"} << 0 << none
        << QStringList{"", "-0.000120"} << QStringList{"+0.000000", "-0.000120"};
    // Late records go in between: the rows after them count from them, and
    // the base stays with its record, now further down.
    QTest::newRow("late records inserted before the base")
        << QStringList{"23/11/28 09:41:07.000000", "23/11/28 09:41:08.000000"} << 1
        << QStringList{"23/11/28 09:41:07.250000", "23/11/28 09:41:07.750000"}
        << QStringList{"", "+0.250000", "+0.500000", "+0.250000"}
        << QStringList{"-1.000000", "-0.750000", "-0.250000", "+0.000000"};
    // From 07.000001 to two minutes after the base is 1:59.999999, although the same row is
    // exactly 2:00 from the base: each column has its own point of reference.
    QTest::newRow("live records after the base")
        << QStringList{"23/11/28 09:41:07.000000"} << 0
        << QStringList{"23/11/28 09:41:07.000001", "23/11/28 09:43:07.000000"}
        << QStringList{"", "+0.000001", "+1:59.999999"}
        << QStringList{"+0.000000", "+0.000001", "+2:00.000000"};
    // Month 13 makes the second row no moment in time. Its own interval and that of the row after
    // it are empty, as both need it, but the third row still has its distance from the base.
    QTest::newRow("a time that is no moment")
        << QStringList{"23/11/28 09:41:07.000000", "23/13/28 09:41:07.000000",
                       "23/11/28 09:41:07.000001"}
        << 0 << none << QStringList{"", "", ""} << QStringList{"+0.000000", "", "+0.000001"};
}

void TestLogModel::timeSpans()
{
    QFETCH(QStringList, first);
    QFETCH(int, base);
    QFETCH(QStringList, late);
    QFETCH(QStringList, intervals);
    QFETCH(QStringList, relative);

    LogModel model;
    const QVector<LogMessage> firstBatch = stamped(first);
    model.addLogMessages(firstBatch);
    // The base is given as a record and not as a row number, so it holds when the late batch below
    // pushes that record further down. A value of -1 leaves the model without a base.
    if (base >= 0)
        model.setTimeBase(firstBatch.at(base));
    // For most rows this batch is empty and changes nothing.
    model.addLogMessages(stamped(late));
    QCOMPARE(columnTexts(model, LogModel::IntervalColumn), intervals);
    QCOMPARE(columnTexts(model, LogModel::RelativeColumn), relative);
    // No text is an empty cell, as for the other columns without a value.
    QVERIFY(!model.index(0, LogModel::IntervalColumn).data().isValid());
}

void TestLogModel::timeBaseLifetime()
{
    LogModel model;
    Announcements announced(&model);
    announced.note(&model, &LogModel::timeBaseChanged, QStringLiteral("base"));
    QStringList changed;
    // Writes each changed range as top row, left column, bottom row, right column, which shows
    // whether more cells than necessary are redrawn.
    connect(&model, &LogModel::dataChanged, this,
            [&changed](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                changed << QStringLiteral("%1,%2-%3,%4")
                               .arg(topLeft.row())
                               .arg(topLeft.column())
                               .arg(bottomRight.row())
                               .arg(bottomRight.column());
            });
    const QVector<LogMessage> batch =
        stamped({"23/11/28 09:41:07.000000", "23/11/28 09:41:07.500000"});
    model.addLogMessages(batch);
    // Throws away what the insertion announced; take returns the log so far and starts it afresh.
    announced.take();

    // Every row's relative time changes at once.
    model.setTimeBase(batch.at(1));
    QVERIFY(model.hasTimeBase());
    QCOMPARE(announced.take(), QStringList{"base"});
    // Rows 0 to 1 in column 8, the relative time, in a single announcement. The intervals do not
    // depend on the base and are not reported as changed.
    QCOMPARE(changed, QStringList{"0,8-1,8"});
    QCOMPARE(columnTexts(model, LogModel::RelativeColumn), (QStringList{"-0.500000", "+0.000000"}));

    changed.clear();
    model.clearTimeBase();
    QVERIFY(!model.hasTimeBase());
    QCOMPARE(announced.take(), QStringList{"base"});
    QCOMPARE(changed, QStringList{"0,8-1,8"});
    QCOMPARE(columnTexts(model, LogModel::RelativeColumn), (QStringList{"", ""}));
    // There is no base any more, so clearing it again must stay silent.
    model.clearTimeBase();
    QCOMPARE(announced.take(), QStringList{});

    // The base goes with the records; records that come later have none.
    model.setTimeBase(batch.at(0));
    announced.take();
    model.clear();
    QVERIFY(!model.hasTimeBase());
    // The loss of the base is announced after the rows are gone and before cleared, so a listener
    // to cleared finds the base already dropped.
    QCOMPARE(announced.take(), (QStringList{"removed 0-1", "count", "base", "cleared"}));
    // These are the very records the base was chosen from, and bringing them back must not bring
    // the base back.
    model.addLogMessages(batch);
    QCOMPARE(columnTexts(model, LogModel::RelativeColumn), (QStringList{"", ""}));

    // So does it at the record limit.
    model.setRecordLimit(3);
    model.setTimeBase(batch.at(0));
    // 2 held and 2 new records make 4, over the limit of 3, so the model is cleared and the base
    // goes with the old records.
    model.addLogMessages(stamped({"23/11/28 09:41:08.000000", "23/11/28 09:41:09.000000"}));
    QVERIFY(!model.hasTimeBase());
    QCOMPARE(columnTexts(model, LogModel::RelativeColumn), (QStringList{"", ""}));
}

void TestLogModel::testerWhileBatchesArrive()
{
    LogModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Two sources whose batches overlap in time, as two receivers produce them.
    LogGenerator camera(1, true);
    LogGenerator board(2, false);
    for (int i = 0; i < 40; ++i) {
        // The sources take turns, so a batch often starts before the other source's last record
        // and has to be merged. 40 rounds of twice 50 make the 4000 rows expected below.
        model.addLogMessages(camera.batch(50));
        model.addLogMessages(board.batch(50));
        // The tester reports its failures from inside the model's signals and cannot leave this
        // function, so the loop has to ask, or it would go on through all rounds after the first
        // failure.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(model.rowCount(), 4000);
    const QVector<quint64> codes = codesOf(model);
    // Both generators' records must have ended up in one sequence by time, whatever order the
    // batches came in.
    QVERIFY(std::is_sorted(codes.begin(), codes.end()));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

void TestLogModel::programWideObjects()
{
    QVERIFY(logModel());
    // Two calls must give the same object, since different parts of the program reach the model
    // and its lock by these functions.
    QCOMPARE(logModel(), logModel());
    QVERIFY(logLock());
    QCOMPARE(logLock(), logLock());
    // The model belongs to the thread that first asks for it here, which is the test's main
    // thread.
    QCOMPARE(logModel()->thread(), QThread::currentThread());
}

// Creates the application object before running the slots; the waits above depend on its event
// delivery.
QTEST_MAIN(TestLogModel)
#include "tst_logmodel.moc"
