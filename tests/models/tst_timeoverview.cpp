/*
 * Checks how log records are counted into time buckets of one step width, by library and type.
 * Literal tables give the expected step and buckets for small record sets; the larger tests
 * compare an overview that follows a LogModel live with one rebuilt from the model's messages
 * under the same bucket limit. Generators and random numbers have fixed seeds, so a failing round
 * can be repeated. Time appears in two forms: codes, whose decimal digits read from year down to
 * microsecond, and a linear count of microseconds, in which steps and origins are given.
 */
#include "loggenerator.h"
#include "logmodel.h"
#include "timecode.h"
#include "timeoverview.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

// A slot whose name ends in _data fills the table for the test of the same name, which Qt Test
// then calls once per row. The test reads its columns with QFETCH, so column names and types must
// match on both sides.
class TestTimeOverview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bucketing_data();
    void bucketing();
    void microsAgreeWithDateTime();
    void liveEqualsRebuild_data();
    void liveEqualsRebuild();
    void stripWidthChanges();
    void clearResets();
    void firstRecordIn_data();
    void firstRecordIn();
    void impossibleTimesLeftOut_data();
    void impossibleTimesLeftOut();
};

namespace {

// Lengths in microseconds, the unit of step and origin. Differences of time codes cannot serve
// here: from 09:00:59 to 09:01:00 a code grows by 41000000, though only one second passes.
constexpr qint64 ms = 1000;
constexpr qint64 second = 1000 * ms;
constexpr qint64 day = 86400 * second;

// The time text is also kept as the message, so a test can tell which record a search returned. A
// true camera flag is counted under library 1, false under library 0; types 0, 1 and 2 are info,
// warning and error.
LogMessage record(const char* time, bool camera = true, int type = 0)
{
    LogMessage msg;
    msg.timeCode = timeCodeFromText(QString::fromLatin1(time));
    msg.fromCamera = camera;
    msg.type = quint8(type);
    msg.message = QString::fromLatin1(time);
    return msg;
}

// "index:count" of each bucket holding records, in bucket order.
QString occupied(const TimeOverview& overview)
{
    QStringList parts;
    for (int i = 0; i < overview.bucketCount(); ++i) {
        // Summed over libraries and types, so two records in bucket 0 show as 0:2 whatever their
        // kind. Empty buckets are skipped but still use up an index, which is how a gap shows, as
        // in 0:1 2:1.
        qint64 n = 0;
        for (const auto& row : overview.bucket(i).counts)
            for (const quint32 c : row)
                n += c;
        if (n > 0)
            parts << QStringLiteral("%1:%2").arg(i).arg(n);
    }
    return parts.join(QLatin1Char(' '));
}

// Same span, step and counts in every bucket, library and type.
bool sameCounts(const TimeOverview& a, const TimeOverview& b, QString& difference)
{
    // This has to come first: with equal bucket counts an index from a is valid for b too, and
    // with equal origin and step it stands for the same stretch of time.
    if (a.origin() != b.origin() || a.step() != b.step() || a.bucketCount() != b.bucketCount()) {
        difference = QStringLiteral("origin %1/%2 step %3/%4 buckets %5/%6")
                         .arg(a.origin())
                         .arg(b.origin())
                         .arg(a.step())
                         .arg(b.step())
                         .arg(a.bucketCount())
                         .arg(b.bucketCount());
        return false;
    }
    for (int i = 0; i < a.bucketCount(); ++i) {
        for (int s = 0; s < TimeOverview::sourceCount; ++s) {
            for (int t = 0; t < TimeOverview::typeCount; ++t) {
                if (a.bucket(i).counts[s][t] != b.bucket(i).counts[s][t]) {
                    difference = QStringLiteral("bucket %1 library %2 type %3: %4 against %5")
                                     .arg(i)
                                     .arg(s)
                                     .arg(t)
                                     .arg(a.bucket(i).counts[s][t])
                                     .arg(b.bucket(i).counts[s][t]);
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

// Qt Test calls this once, before the first test function, so the types are registered before a
// model exists.
void TestTimeOverview::initTestCase()
{
    registerLogMessageTypes();
}

void TestTimeOverview::bucketing_data()
{
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<int>("maxBuckets");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<int>("buckets");
    QTest::addColumn<QString>("occupied");

    // Without records there is no span, so step and bucket count are both 0.
    QTest::newRow("empty") << QStringList() << 100 << qint64(0) << 0 << QString();
    // A span of zero length still gets one bucket, 1 ms wide, rather than a step of 0.
    QTest::newRow("one record") << QStringList{"23/11/28 09:41:07.512347"} << 100 << ms << 1
                                << "0:1";
    QTest::newRow("all in one microsecond")
        << QStringList{"23/11/28 09:41:07.512347", "23/11/28 09:41:07.512347",
                       "23/11/28 09:41:07.512347"}
        << 100 << ms << 1 << "0:3";
    // Two seconds apart, though the codes differ by about 7.6e11.
    QTest::newRow("across midnight")
        << QStringList{"23/11/28 23:59:59.000000", "23/11/29 00:00:01.000000"} << 10 << second << 3
        << "0:1 2:1";
    // These lie in different milliseconds and so in different buckets: the boundaries are at
    // multiples of the step, not counted from the first record.
    QTest::newRow("across new year, two microseconds")
        << QStringList{"19/12/31 23:59:59.999999", "20/01/01 00:00:00.000001"} << 10 << ms << 2
        << "0:1 1:1";
    // The records are 0.9 s apart with a second boundary between them, and the limit of 2 just
    // admits the two buckets of 1 s.
    QTest::newRow("leap day to March")
        << QStringList{"24/02/29 23:59:59.500000", "24/03/01 00:00:00.400000"} << 2 << second << 2
        << "0:1 1:1";
    // The century has 36525 days, numbered 0 to 36524 from 1 January 2000. In steps of 100 days
    // the last one falls in bucket 36524 / 100 = 365, which makes 366 buckets.
    QTest::newRow("first to last two-digit year")
        << QStringList{"00/01/01 00:00:00.000000", "99/12/31 23:59:59.999999"} << 1000 << 100 * day
        << 366 << "0:1 365:1";
    // The earliest record is the second in the list, and it must still set the origin. 00.000000
    // and 00.100000 then share bucket 0 although they are not neighbours.
    QTest::newRow("out of order within a batch")
        << QStringList{"23/11/28 09:00:02.000000", "23/11/28 09:00:00.000000",
                       "23/11/28 09:00:01.500000", "23/11/28 09:00:00.100000"}
        << 10 << second << 3 << "0:2 1:1 2:1";
    // Steps of one minute would need 60 buckets, twice the limit. With two minutes, 09:59:59 is
    // 3599 s after the start and 3599 / 120 gives bucket 29, the last of 30.
    QTest::newRow("a step that does not fit 1 ms to 1 h")
        << QStringList{"23/11/28 09:00:00.000000", "23/11/28 09:59:59.000000"} << 30
        << 2 * 60 * second << 30 << "0:1 29:1";
}

void TestTimeOverview::bucketing()
{
    QFETCH(QStringList, times);
    QFETCH(int, maxBuckets);
    QFETCH(qint64, step);
    QFETCH(int, buckets);
    QFETCH(QString, occupied);

    QVector<LogMessage> records;
    for (const QString& time : times)
        records.append(record(time.toLatin1().constData()));
    TimeOverview overview;
    overview.setMaxBuckets(maxBuckets);
    overview.rebuild(records);
    QCOMPARE(overview.step(), step);
    QCOMPARE(overview.bucketCount(), buckets);
    // The fetched variable hides the helper function of the same name, hence the leading colons.
    QCOMPARE(::occupied(overview), occupied);
    QCOMPARE(overview.total(), qint64(times.size()));
    // With no records the step is 0, so the remainder below would divide by zero, and min_element
    // would return an end iterator that must not be dereferenced.
    if (!records.isEmpty()) {
        const qint64 earliest =
            TimeOverview::microsOf(std::min_element(records.cbegin(), records.cend(),
                                                    [](const LogMessage& a, const LogMessage& b) {
                                                        return a.timeCode < b.timeCode;
                                                    })
                                       ->timeCode);
        // The earliest record lies in bucket 0 and the origin is a multiple of the step. For
        // 09:41:07.512347 and a step of 1 ms the origin is 09:41:07.512.
        QVERIFY(overview.origin() <= earliest);
        QVERIFY(earliest < overview.origin() + step);
        QCOMPARE(overview.origin() % step, 0);
    }
}

void TestTimeOverview::microsAgreeWithDateTime()
{
    // Any valid time of the two-digit years, against Qt's calendar.
    const QDateTime epoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const qint64 range = epoch.msecsTo(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC));
    QRandomGenerator rng(7);
    for (int i = 0; i < 20000; ++i) {
        // The range is about 3.2e12 ms, too large for a 32-bit bound, so the draw goes through a
        // double, which holds whole numbers of this size exactly.
        const qint64 msecs = qint64(rng.bounded(double(range)));
        const qint64 micros = qint64(rng.bounded(1000));
        const QDateTime dt = epoch.addMSecs(msecs);
        // A QDateTime stops at milliseconds, so the last three digits of its code are zero and 0
        // to 999 can be added without a carry.
        const quint64 code = timeCodeFromDateTime(dt) + quint64(micros);
        QCOMPARE(TimeOverview::microsOf(code), msecs * 1000 + micros);
        // The way back gives the same date and clock reading as a local time, with the part below
        // a millisecond dropped.
        QCOMPARE(TimeOverview::dateTimeOf(msecs * 1000 + micros), QDateTime(dt.date(), dt.time()));
    }
}

void TestTimeOverview::liveEqualsRebuild_data()
{
    QTest::addColumn<int>("maxBuckets");
    QTest::newRow("wide strip") << 600;
    QTest::newRow("narrow strip, many merges") << 12;
    QTest::newRow("one bucket") << 1;
}

// The live overview is attached while the model is empty, so its counts come from following the
// model's changes. Its state must depend only on the records now in the model, not on the order in
// which the batches arrived.
void TestTimeOverview::liveEqualsRebuild()
{
    QFETCH(int, maxBuckets);
    LogModel model;
    TimeOverview live;
    live.setMaxBuckets(maxBuckets);
    live.setModel(&model);

    // Two libraries whose batches interleave, so most batches start before
    // the last record and make the model re-insert a tail; now and then a
    // batch from far earlier, or with its records shuffled.
    LogGenerator camera(3, true);
    LogGenerator board(4, false);
    camera.setStartTime(timeCodeFromText(QStringLiteral("23/12/31 23:59:58.000000")));
    board.setStartTime(timeCodeFromText(QStringLiteral("23/12/31 23:59:59.000000")));
    LogGenerator early(5, true);
    early.setStartTime(timeCodeFromText(QStringLiteral("23/12/31 22:00:00.000000")));
    QRandomGenerator rng(11);
    for (int round = 0; round < 60; ++round) {
        QVector<LogMessage> batch;
        // Values 3 to 5 fall to the default, so about half the batches come from the camera. The
        // early generator starts almost two hours before the others, so its records can push the
        // origin back.
        switch (rng.bounded(6)) {
        case 0:
            batch = early.batch(1 + rng.bounded(50));
            break;
        case 1:
            batch = board.batch(1 + rng.bounded(300));
            std::shuffle(batch.begin(), batch.end(), rng);
            break;
        case 2:
            batch = board.batch(1 + rng.bounded(300));
            break;
        default:
            batch = camera.batch(1 + rng.bounded(300));
            break;
        }
        model.addLogMessages(batch);

        TimeOverview rebuilt;
        rebuilt.setMaxBuckets(maxBuckets);
        rebuilt.rebuild(model.messages());
        QString difference;
        QVERIFY2(sameCounts(live, rebuilt, difference),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(difference)));
        // The bound is not below 2 even for a limit of 1, because records on either side of a
        // bucket boundary need two buckets however close they are.
        QVERIFY(live.bucketCount() <= std::max(maxBuckets, 2));
    }
    QCOMPARE(live.total(), qint64(model.rowCount()));
    // Counted from the records themselves, so that the library totals are checked against
    // something other than another TimeOverview.
    qint64 camerasInModel = 0;
    for (const LogMessage& msg : model.messages())
        camerasInModel += msg.fromCamera ? 1 : 0;
    QCOMPARE(live.total(1), camerasInModel);
    QCOMPARE(live.total(0), model.rowCount() - camerasInModel);
}

// Here the model is filled before the overview is attached, so setModel has to count the records
// already there.
void TestTimeOverview::stripWidthChanges()
{
    LogModel model;
    LogGenerator generator(9, true);
    model.addLogMessages(generator.batch(5000));
    TimeOverview live;
    live.setModel(&model);

    // The limits go both down and up. Going from 7 to 90 can call for finer buckets, and those
    // cannot be had by splitting merged counts; the records must be counted again.
    for (const int limit : {400, 7, 90, 3000}) {
        live.setMaxBuckets(limit);
        TimeOverview rebuilt;
        rebuilt.setMaxBuckets(limit);
        rebuilt.rebuild(model.messages());
        QString difference;
        QVERIFY2(sameCounts(live, rebuilt, difference),
                 qPrintable(QStringLiteral("limit %1: %2").arg(limit).arg(difference)));
    }
}

void TestTimeOverview::clearResets()
{
    LogModel model;
    TimeOverview live;
    live.setModel(&model);
    LogGenerator generator(2, false);
    model.addLogMessages(generator.batch(200));
    QVERIFY(!live.isEmpty());

    // The spy is created after the first batch, so it records only signals sent from the clear on.
    QSignalSpy changed(&live, &TimeOverview::changed);
    model.clear();
    QVERIFY(live.isEmpty());
    QCOMPARE(live.total(), qint64(0));
    QVERIFY(changed.count() >= 1);

    // The next records start a new span of their own, not one reaching back.
    generator.setStartTime(timeCodeFromText(QStringLiteral("24/06/01 12:00:00.000000")));
    model.addLogMessages(generator.batch(100));
    TimeOverview rebuilt;
    // Neither overview sets a bucket limit in this test, so both use the default and remain
    // comparable.
    rebuilt.rebuild(model.messages());
    QString difference;
    QVERIFY2(sameCounts(live, rebuilt, difference), qPrintable(difference));
    QCOMPARE(live.total(), qint64(100));
}

// A source of -1 accepts either library. In typeMask the bit 1 << type selects a type, so 1 is
// info, 2 warning and 4 error, while 0 accepts any type. The found column holds the seconds of the
// expected record, empty for none.
void TestTimeOverview::firstRecordIn_data()
{
    QTest::addColumn<int>("bucket");
    QTest::addColumn<int>("source");
    QTest::addColumn<unsigned>("typeMask");
    QTest::addColumn<QString>("found");

    // Seconds 0: c-info, b-error; 1: (none); 2: b-warning, c-error, c-info.
    QTest::newRow("any record") << 0 << -1 << 0u << "00.1";
    QTest::newRow("grabber only") << 0 << 0 << 0u << "00.2";
    QTest::newRow("errors only") << 0 << -1 << 4u << "00.2";
    QTest::newRow("camera warnings: none") << 0 << 1 << 2u << "";
    QTest::newRow("empty bucket") << 1 << -1 << 0u << "";
    // Mask 5 is 1 + 4. The bucket's first record, 02.1, is a warning from the other library, so
    // the camera's error at 02.2 is the first match.
    QTest::newRow("camera, info or error") << 2 << 1 << 5u << "02.2";
    QTest::newRow("last bucket, camera info") << 2 << 1 << 1u << "02.3";
    QTest::newRow("beyond the buckets") << 3 << -1 << 0u << "";
}

void TestTimeOverview::firstRecordIn()
{
    QFETCH(int, bucket);
    QFETCH(int, source);
    QFETCH(unsigned, typeMask);
    QFETCH(QString, found);

    const QVector<LogMessage> records = {
        record("23/11/28 09:00:00.100000", true, 0),  record("23/11/28 09:00:00.200000", false, 2),
        record("23/11/28 09:00:02.100000", false, 1), record("23/11/28 09:00:02.200000", true, 2),
        record("23/11/28 09:00:02.300000", true, 0),
    };
    TimeOverview overview;
    overview.setMaxBuckets(3);
    overview.rebuild(records);
    QCOMPARE(overview.step(), second);
    // The same bucket is passed as first and last, and both ends belong to the range.
    const int row = overview.firstRecordIn(records, bucket, bucket, source, typeMask);
    // A row of -1 must not reach at(). From "23/11/28 09:00:02.200000" mid(15, 4) takes "02.2",
    // which differs for each of the five records.
    QCOMPARE(row < 0 ? QString() : records.at(row).message.mid(15, 4), found);
}

// The rows up to second 60 have one field out of range. November 31 has fields that are each
// possible and fails only against the length of the month.
void TestTimeOverview::impossibleTimesLeftOut_data()
{
    QTest::addColumn<QString>("impossible");

    QTest::newRow("month 13") << "23/13/28 09:00:01.000000";
    QTest::newRow("hour 25") << "23/11/28 25:00:01.000000";
    QTest::newRow("minute 60") << "23/11/28 09:60:01.000000";
    QTest::newRow("second 60") << "23/11/28 09:00:60.000000";
    QTest::newRow("november 31") << "23/11/31 09:00:01.000000";
    QTest::newRow("no digits") << "t";
    // Wraps to 18446744073709551615.
    QTest::newRow("hundred digits") << QString(100, QLatin1Char('9'));
}

void TestTimeOverview::impossibleTimesLeftOut()
{
    QFETCH(QString, impossible);
    // Owns the bytes that constData() points to when record() is called below.
    const QByteArray stamp = impossible.toLatin1();

    // Good records over three seconds; the impossible one comes in a late
    // batch, so the model merges it into records already there.
    LogModel model;
    TimeOverview live;
    live.setMaxBuckets(10);
    live.setModel(&model);
    model.addLogMessages({record("23/11/28 09:00:00.500000"), record("23/11/28 09:00:02.500000")});
    QVector<LogMessage> late = {record("23/11/28 09:00:01.500000", false, 2),
                                record(stamp.constData(), true, 1)};
    // Sorted by raw code, real time or not: 23/13/28 gives a larger number than 23/11/28 and so
    // goes last.
    std::sort(late.begin(), late.end(),
              [](const LogMessage& a, const LogMessage& b) { return a.timeCode < b.timeCode; });
    model.addLogMessages(late);
    // The model keeps the impossible record as a row; it is only the time statistics that leave it
    // out.
    QCOMPARE(model.rowCount(), 4);

    TimeOverview rebuilt;
    rebuilt.setMaxBuckets(10);
    rebuilt.rebuild(model.messages());
    // The good records lie at 0.5, 1.5 and 2.5 s, hence three buckets of 1 s with one record each.
    // Both ways of counting must agree on this and report the fourth record as left out.
    for (const TimeOverview* overview : {&live, &rebuilt}) {
        QCOMPARE(overview->step(), second);
        QCOMPARE(overview->bucketCount(), 3);
        QCOMPARE(occupied(*overview), QStringLiteral("0:1 1:1 2:1"));
        QCOMPARE(overview->total(), qint64(3));
        QCOMPARE(overview->leftOut(), qint64(1));
    }
    // Asked for warnings anywhere, there is none on the strip.
    QCOMPARE(live.firstRecordIn(model.messages(), 0, 2, -1, 2u), -1);

    // The model's span of real times leaves the record out as well.
    QCOMPARE(model.invalidTimeCount(), qint64(1));
    QCOMPARE(model.validTimeRange().first, QDateTime(QDate(2023, 11, 28), QTime(9, 0, 0, 500)));
    QCOMPARE(model.validTimeRange().second, QDateTime(QDate(2023, 11, 28), QTime(9, 0, 2, 500)));

    // Clearing resets the counts of impossible times too, and an empty model has an invalid time
    // range.
    model.clear();
    QCOMPARE(live.leftOut(), qint64(0));
    QCOMPARE(model.invalidTimeCount(), qint64(0));
    QVERIFY(!model.validTimeRange().first.isValid());
}

// Runs with a QCoreApplication, so no display is needed. The .moc include supplies the meta-object
// code for a Q_OBJECT class defined in a source file.
QTEST_GUILESS_MAIN(TestTimeOverview)
#include "tst_timeoverview.moc"
