/*
 * Checks that marks, their notes and anchors stay with their records while a LogModel appends,
 * merges, sorts again, drops or clears rows. Since row numbers change, the tests name a record by
 * its message: they mark rows, add more batches, then compare the marked messages and notes with
 * an expected map. The last test drives RecordMarks alone, without a model, for its editing rules
 * and change signals.
 */
#include "logmodel.h"
#include "recordmarks.h"
#include "testhelpers.h"

#include <QRandomGenerator>
#include <QtTest>

#include <map>

// Marks belong to records: whatever the model does to the rows, each mark
// stays on the record it was put on, its note with it.
class TestRecordMarks : public QObject
{
    Q_OBJECT

private slots:
    void followsRecords_data();
    void followsRecords();
    void randomBatchesKeepMarksOnRecords();
    void anchorFollowsAndClears();
    void clearAndLimitDropMarks();
    void editing();

private:
    // The messages of the marked records with their notes.
    static std::map<QString, QString> markedMessages(const LogModel& model);
    static int rowOf(const LogModel& model, const QString& message);
};

// Keyed by message, so messages must be unique within a test. A mark outside the model comes back
// as an entry that no expected map holds, which makes the comparison fail and print the bad row
// instead of reading past the end.
std::map<QString, QString> TestRecordMarks::markedMessages(const LogModel& model)
{
    std::map<QString, QString> marked;
    for (const RecordMarks::Mark& mark : model.marks()->marks()) {
        if (mark.row < 0 || mark.row >= model.rowCount())
            return {{QStringLiteral("row out of range"), QString::number(mark.row)}};
        marked[model.messages().at(mark.row).message] = mark.note;
    }
    return marked;
}

// Gives the first row with this message, or -1 when there is none.
int TestRecordMarks::rowOf(const LogModel& model, const QString& message)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.messages().at(row).message == message)
            return row;
    }
    return -1;
}

void TestRecordMarks::followsRecords_data()
{
    // Batches in timedRecords' layout, one after another; the marked records
    // are named by their messages.
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QStringList>("later");

    QTest::newRow("appended after the marks")
        << QStringList{QStringLiteral("i0 i10 i20")} << QStringList{QStringLiteral("i10")}
        << QStringList{QStringLiteral("i30 i40")};
    QTest::newRow("earlier records above every mark")
        << QStringList{QStringLiteral("i10 i20 i30")}
        << QStringList{QStringLiteral("i10"), QStringLiteral("i30")}
        << QStringList{QStringLiteral("i1 i2 i3"), QStringLiteral("i0")};
    QTest::newRow("between two marks")
        << QStringList{QStringLiteral("i10 i20 i30")}
        << QStringList{QStringLiteral("i10"), QStringLiteral("i30")}
        << QStringList{QStringLiteral("i15 i25")};
    // Marks i10 and i20 start at rows 0 and 1. The merged order is i10 w10 i20 w20 e20, so the
    // first mark stays and the second moves to row 2.
    QTest::newRow("equal times go after the held record")
        << QStringList{QStringLiteral("i10 i20")} << QStringList{QStringLiteral("i10"), QStringLiteral("i20")}
        << QStringList{QStringLiteral("w10 w20 e20")};
    QTest::newRow("late batch out of order")
        << QStringList{QStringLiteral("i10 i20 i30 i40")}
        << QStringList{QStringLiteral("i20"), QStringLiteral("i40")}
        << QStringList{QStringLiteral("w35 w5 w25")};
    QTest::newRow("unordered tail sorted again")
        << QStringList{QStringLiteral("i0 i30 i20 i50 i40")}
        << QStringList{QStringLiteral("i30"), QStringLiteral("i20"), QStringLiteral("i40")}
        << QStringList{QStringLiteral("w25"), QStringLiteral("w1")};
    // In time order, i400 goes from row 3 to row 7 after the first batch, with four records put
    // before it, and to row 11 after the second.
    QTest::newRow("other library's clock behind")
        << QStringList{QStringLiteral("i100 i200 i300 i400 i500")}
        << QStringList{QStringLiteral("i400")}
        << QStringList{QStringLiteral("w50 w150 w250 w350 w450 w550"),
                       QStringLiteral("e60 e160 e260 e360 e460")};
}

void TestRecordMarks::followsRecords()
{
    QFETCH(QStringList, batches);
    QFETCH(QStringList, marked);
    QFETCH(QStringList, later);

    LogModel model;
    for (const QString& batch : batches)
        model.addLogMessages(timedRecords(batch));
    std::map<QString, QString> expected;
    for (const QString& message : marked) {
        const int row = rowOf(model, message);
        QVERIFY(row >= 0);
        // Setting a note on an unmarked row also marks it.
        model.marks()->setNote(row, QStringLiteral("note of ") + message);
        expected[message] = QStringLiteral("note of ") + message;
    }
    // Made after the marks are set, so it counts only the moves caused by the later batches.
    QSignalSpy moved(model.marks(), &RecordMarks::marksMoved);
    for (const QString& batch : later)
        model.addLogMessages(timedRecords(batch));
    QCOMPARE(markedMessages(model), expected);
    // Only a merge in front of a mark moves it.
    const bool inFront = std::any_of(later.cbegin(), later.cend(), [&](const QString& batch) {
        // Marks are kept in row order, so back() is the lowest one on screen and the last that a
        // merge can pass. The test is strict because a record of equal time goes after the held
        // one. The first record of each batch is enough for these rows: in "w35 w5 w25", 35 is
        // already before 40.
        return timedRecords(batch).constFirst().timeCode <
               model.messages().at(model.marks()->marks().back().row).timeCode;
    });
    QCOMPARE(!moved.isEmpty(), inFront);
}

void TestRecordMarks::randomBatchesKeepMarksOnRecords()
{
    // Batches of every shape: appended, merged in a few runs, merged in many
    // runs far apart (the model joins them into a few removals and
    // insertions), and out of order; marks put on and taken off in between.
    QRandomGenerator random(30);
    LogModel model;
    std::map<QString, QString> expected;
    // Numbers run on across batches, so each message is unique and can serve as a key.
    int serial = 0;
    // Times are drawn below latest + 50 and rounded down to a multiple of 4, so 1047 becomes 1044.
    // The range grows by only 40 a round, which keeps most new records falling among those already
    // held.
    quint64 latest = 1000;
    for (int round = 0; round < 200; ++round) {
        QVector<LogMessage> batch;
        // At least one record, so the model has a row to draw from below.
        const int size = 1 + int(random.bounded(60));
        const bool ordered = random.bounded(4) != 0;
        for (int i = 0; i < size; ++i) {
            LogMessage msg;
            // Many equal times, and batches reaching back before most records.
            msg.timeCode = quint64(random.bounded(int(latest) + 50)) / 4 * 4;
            msg.message = QString::number(serial++);
            batch << msg;
        }
        // About one batch in four is left in the order drawn, to reach the out-of-order path.
        if (ordered)
            std::sort(batch.begin(), batch.end(),
                      [](const LogMessage& a, const LogMessage& b) { return a.timeCode < b.timeCode; });
        latest += 40;
        model.addLogMessages(batch);

        for (int n = 0; n < 3; ++n) {
            const int row = int(random.bounded(model.rowCount()));
            const QString message = model.messages().at(row).message;
            // True means the row is now marked. False means the mark was taken off, and its note
            // must go with it.
            if (model.marks()->toggle(row)) {
                model.marks()->setNote(row, QStringLiteral("n") + message);
                expected[message] = QStringLiteral("n") + message;
            } else {
                expected.erase(message);
            }
        }
        QCOMPARE(markedMessages(model), expected);
    }
    // Guards against a run that proves little: of the 600 toggles, more than 50 marks must remain
    // to have been followed.
    QVERIFY(model.marks()->count() > 50);
}

// An anchor is a row number owned by the caller and registered by pointer; the marks object
// updates it in place as rows move.
void TestRecordMarks::anchorFollowsAndClears()
{
    LogModel model;
    model.addLogMessages(timedRecords(QStringLiteral("i10 i20 i30")));
    RecordMarks::Anchor anchor;
    model.marks()->addAnchor(&anchor);
    anchor.row = rowOf(model, QStringLiteral("i20"));
    model.addLogMessages(timedRecords(QStringLiteral("w5 w15 w25")));
    // w5 and w15 went in before i20, which moved it from row 1 to row 3.
    QCOMPARE(model.messages().at(anchor.row).message, QStringLiteral("i20"));
    // Out of order: the tail is sorted again.
    model.addLogMessages(timedRecords(QStringLiteral("e40 e1")));
    model.addLogMessages(timedRecords(QStringLiteral("e12")));
    QCOMPARE(model.messages().at(anchor.row).message, QStringLiteral("i20"));
    model.clear();
    QCOMPARE(anchor.row, -1);
    // The anchor is a local declared after the model, so it is destroyed first and has to be taken
    // off before that.
    model.marks()->removeAnchor(&anchor);
}

// Three records and four more would make seven, over the limit of six: the old records go with
// their marks, and only the new four stay.
void TestRecordMarks::clearAndLimitDropMarks()
{
    LogModel model;
    model.setRecordLimit(6);
    model.addLogMessages(timedRecords(QStringLiteral("i10 i20 i30")));
    model.marks()->add(1, QStringLiteral("kept"));
    QSignalSpy aboutToClear(model.marks(), &RecordMarks::aboutToBeCleared);
    // The records are still there while the marks are told they go.
    QString markedThen;
    // A direct connection, so the lambda runs during the signal, while row 1 still holds i20.
    const auto look = connect(model.marks(), &RecordMarks::aboutToBeCleared, this,
                              [&] { markedThen = model.messages().at(1).message; });
    model.addLogMessages(timedRecords(QStringLiteral("i40 i50 i60 i70")));
    // Keeps the clear() further down from running the lambda again.
    disconnect(look);
    QCOMPARE(aboutToClear.count(), 1);
    QCOMPARE(markedThen, QStringLiteral("i20"));
    QCOMPARE(model.marks()->count(), 0);
    QCOMPARE(model.rowCount(), 4);

    // Only rows of records can be marked.
    model.marks()->add(4);
    // With four records the valid rows are 0 to 3. Adding, setting a note and replacing all marks
    // must each refuse a row outside them.
    model.marks()->setNote(-1, QStringLiteral("none"));
    model.marks()->setAll({{9, QString()}});
    QCOMPARE(model.marks()->count(), 0);
    model.marks()->add(0);
    model.clear();
    QCOMPARE(model.marks()->count(), 0);
}

// There is no model here, so no row count limits the marks and rows such as 5 or 9 are accepted.
void TestRecordMarks::editing()
{
    RecordMarks marks;
    QSignalSpy changed(&marks, &RecordMarks::marksChanged);
    QVERIFY(marks.toggle(5));
    QVERIFY(!marks.toggle(5));
    marks.setNote(7, QStringLiteral("a"));
    // Adding to a marked row leaves its note alone and sends no signal.
    marks.add(7, QStringLiteral("ignored"));
    marks.add(3);
    QCOMPARE(marks.note(7), QStringLiteral("a"));
    QCOMPARE(marks.count(), 2);
    // The marks are at rows 3 and 7, so the first at or after row 4 is index 1.
    QCOMPARE(marks.indexAtOrAfter(4), 1);
    // Toggle on, toggle off, the note on row 7 and the mark on row 3 make four.
    QCOMPARE(changed.count(), 4);
    // Removing a mark that isn't there, or setting the same note again, changes nothing and must
    // stay silent.
    marks.remove(9);
    marks.setNote(7, QStringLiteral("a"));
    QCOMPARE(changed.count(), 4);
    // Replaces the earlier marks, sorts by row, drops the negative row and lets the later of two
    // entries for a row win: what remains is row 2 and row 9 with "y".
    marks.setAll({{9, QStringLiteral("x")}, {2, QString()}, {9, QStringLiteral("y")}, {-1, QString()}});
    QCOMPARE(marks.count(), 2);
    QCOMPARE(marks.marks().front().row, 2);
    QCOMPARE(marks.note(9), QStringLiteral("y"));
}

QTEST_GUILESS_MAIN(TestRecordMarks)
#include "tst_recordmarks.moc"
