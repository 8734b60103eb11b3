/*
 * Builds random logs and marks from fixed seeds and checks that the Markdown report comes out the
 * same from a trimmed log as from the full one. Each round makes the report from everything, lets
 * keepShown cut copies of the log and the marks, then makes it again and compares the text. Both
 * steps must get the same context.
 */
#include "markexport.h"

#include <QRandomGenerator>
#include <QtTest>

#include <set>

// The report is made from the records it shows alone: it must read as the
// report made from all the records.
class TestMarkExport : public QObject
{
    Q_OBJECT

private slots:
    void reportFromShownRecordsIsTheSame_data();
    void reportFromShownRecordsIsTheSame();
};

namespace {

// Each record gets its own text and time, so that one taken for another can show up: record 4 has
// type 1, comes from the camera and has thread 44.
QVector<LogMessage> records(int count)
{
    QVector<LogMessage> logs;
    for (int i = 0; i < count; ++i) {
        LogMessage msg;
        msg.fromCamera = i % 3 != 0;
        msg.type = quint8(i % 3);
        msg.threadId = 40 + i % 7;
        msg.timeCode = Q_UINT64_C(240105093000000000) + quint64(i) * 997;
        msg.message = QStringLiteral("record %1").arg(i);
        logs << msg;
    }
    return logs;
}

} // namespace

void TestMarkExport::reportFromShownRecordsIsTheSame_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("maxRecords");
    QTest::addColumn<int>("maxMarks");
    // Small logs: marks at the ends, side by side, with contexts that touch,
    // overlap and pass the whole log.
    QTest::newRow("small logs") << 11u << 400 << 60 << 12;
    QTest::newRow("large logs") << 23u << 6 << 30000 << 800;
}

void TestMarkExport::reportFromShownRecordsIsTheSame()
{
    QFETCH(quint32, seed);
    QFETCH(int, rounds);
    QFETCH(int, maxRecords);
    QFETCH(int, maxMarks);
    QRandomGenerator random(seed);
    for (int round = 0; round < rounds; ++round) {
        const QVector<LogMessage> logs = records(random.bounded(maxRecords + 1));
        std::set<int> rows;
        // An empty log has no row to draw, so it gets no marks.
        const int marks = logs.isEmpty() ? 0 : random.bounded(maxMarks + 1);
        for (int i = 0; i < marks; ++i) {
            // Clusters as well as spread marks.
            const int row = random.bounded(4) == 0 && !rows.empty()
                                ? std::min(int(logs.size()) - 1, *rows.rbegin() + random.bounded(3))
                                : random.bounded(int(logs.size()));
            // The set drops a row drawn twice and gives the rows back in ascending order.
            rows.insert(row);
        }
        std::vector<RecordMarks::Mark> marked;
        for (int row : rows)
            marked.push_back(
                {row, random.bounded(2) ? QStringLiteral("note %1").arg(row) : QString()});
        // Runs from 0 to maxContext + 9, so values past the limit are tried too.
        const int context = random.bounded(MarkExport::maxContext + 10);
        const QString whole = MarkExport::markdown(logs, marked, context, QStringLiteral("src"));

        QVector<LogMessage> shown = logs;
        std::vector<RecordMarks::Mark> shownMarks = marked;
        MarkExport::keepShown(shown, shownMarks, context);
        QVERIFY(shown.size() <= logs.size());
        // Trimming may renumber a mark's row but must not lose the mark.
        QCOMPARE(int(shownMarks.size()), int(marked.size()));
        QCOMPARE(MarkExport::markdown(shown, shownMarks, context, QStringLiteral("src")), whole);
    }
}

QTEST_GUILESS_MAIN(TestMarkExport)
#include "tst_markexport.moc"
