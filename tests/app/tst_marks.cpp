/*
 * Checks that a mark belongs to a record and not to a row number, and that marks and notes outlast
 * the window when their log file or journal session is opened again. Marks live in the log model's
 * RecordMarks, the table headers show them at each table's own rows, and MarkControl stores,
 * restores and exports them. The tests compare marks as "message=note" strings, so a shifted row
 * shows up as the wrong message. Loading and exporting finish later than the call that starts
 * them, so the tests wait for the matching action to be enabled again before they look at the
 * results. Some tests close and reopen the window to stand for a restart of the viewer.
 */
#include "journalwriter.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "logprovider.h"
#include "logtableview.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "markableheader.h"
#include "markcontrol.h"
#include "marksdock.h"
#include "recordlayout.h"
#include "recordmarks.h"
#include "testhelpers.h"
#include "timecode.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records are dated from here in steps of 1000, one millisecond each.
constexpr quint64 startTime = Q_UINT64_C(240105093000000000);

// The source file and line number keep their defaults; the tests that write log files or journal
// lines set them afterwards.
LogMessage record(bool camera, int type, quint64 time, const QString& message)
{
    LogMessage msg;
    msg.fromCamera = camera;
    msg.type = quint8(type);
    msg.threadId = 7;
    msg.timeCode = time;
    msg.message = message;
    return msg;
}

// A line of the line form without its line end.
QString lineOf(const LogMessage& msg)
{
    return formatLogLine(msg).trimmed();
}

// Searches the log model itself, so the result is a row of the whole log and not of a filtered
// table. The first match wins, and -1 means that no record has the message.
int rowOf(const QString& message)
{
    const QVector<LogMessage>& logs = logModel()->messages();
    for (int row = 0; row < logs.size(); ++row) {
        if (logs.at(row).message == message)
            return row;
    }
    return -1;
}

// A mark without a note ends in a bare "=". A mark whose row lies outside the model replaces the
// whole list with one telling string, so the comparison fails with a reason instead of reading
// past the records.
QStringList markedMessages()
{
    QStringList marked;
    for (const RecordMarks::Mark& mark : logModel()->marks()->marks()) {
        if (mark.row < 0 || mark.row >= logModel()->rowCount())
            return {QStringLiteral("row %1 out of range").arg(mark.row)};
        marked << logModel()->messages().at(mark.row).message + QLatin1Char('=') + mark.note;
    }
    return marked;
}

}  // namespace

class TestMarks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void markStaysOnItsRecordInEveryTable();
    void marksComeBackWithTheirFiles();
    void marksOfAFollowedFileComeBackAfterItGrew();
    void exportHoldsMarkedRecordsWithContext();
    void marksDockListsChoosesAndRemoves();
    void liveMarksKeptWithTheJournal();

private:
    QString writeRecords(const QString& name, int count);
    // Looked up on each call because a test may close the window and open another, which has a
    // control of its own.
    MarkControl* control() const { return window->findChild<MarkControl*>(); }
    MarkableHeader* headerOf(QTableView* view) const
    {
        return qobject_cast<MarkableHeader*>(view->verticalHeader());
    }
    // The row of the record in view's model, -1 when it is not shown there.
    static int rowIn(QTableView* view, const QString& message);

    MainWindowFixture fixture;
    // Refers to the fixture's pointer, so it stays right when a test reopens the window. The
    // fixture has to be declared first.
    MainWindow*& window = fixture.window;
    // Shared by all tests of the run, so each file written here needs a name of its own.
    QTemporaryDir dir;
};

void TestMarks::initTestCase()
{
    registerLogMessageTypes();
    QVERIFY(dir.isValid());
}

void TestMarks::init()
{
    QVERIFY(fixture.open());
}

void TestMarks::cleanup()
{
    fixture.close();
}

// Record i ends up at row i, because the times rise with i. The types cycle through 0, 1 and 2.
// Returns the path of the written file, ready to be opened.
QString TestMarks::writeRecords(const QString& name, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        LogMessage msg =
            record(true, i % 3, startTime + quint64(i) * 1000, QStringLiteral("record %1").arg(i));
        msg.sourceFile = QStringLiteral("zc_api.cpp");
        msg.lineNumber = 12;
        lines << lineOf(msg);
    }
    return writeLogFile(dir.filePath(name), lines);
}

// Reads through the view's own model, so a record hidden by a type toggle or by the choice of
// library is not found.
int TestMarks::rowIn(QTableView* view, const QString& message)
{
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, LogModel::MessageColumn).data().toString() == message)
            return row;
    }
    return -1;
}

void TestMarks::markStaysOnItsRecordInEveryTable()
{
    // ZelkC's records, one a millisecond; the user marks one by a click on
    // its row number.
    QVector<LogMessage> camera;
    for (int i = 0; i < 1000; ++i) {
        camera << record(true, 0, startTime + quint64(i) * 1000,
                         i == 600 ? QStringLiteral("write gain id=75048")
                                  : QStringLiteral("read register id=%1").arg(i));
    }
    // Being the only warning among info records, it can be hidden and shown apart from the rest by
    // the type toggles.
    camera[600].type = WarningType;
    logModel()->addLogMessages(camera);
    QTableView* view = window->currentTableView();
    MarkableHeader* header = headerOf(view);
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 600);
    view->verticalScrollBar()->setValue(598);
    // The section has a position on screen only after the scroll has been laid out; a click sent
    // earlier could hit another row.
    QTRY_VERIFY(header->sectionViewportPosition(600) > 0 &&
                header->sectionViewportPosition(600) < header->viewport()->height());
    const auto sectionCenter = [&](int row) {
        return QPoint(header->width() / 2,
                      header->sectionViewportPosition(row) + header->sectionSize(row) / 2);
    };
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCenter(600));
    QCOMPARE(markedMessages(), QStringList{"write gain id=75048="});

    // 500 records of ZelkBoard arrive, dated earlier: its clock is behind.
    QVector<LogMessage> board;
    // The last of these is dated 499 * 1200 + 500 = 599300 after the start, still before the
    // marked record at 600000. All 500 therefore go in above it, and row 600 becomes row 1100.
    for (int i = 0; i < 500; ++i)
        board << record(false, 0, startTime + quint64(i) * 1200 + 500,
                        QStringLiteral("board %1").arg(i));
    logModel()->addLogMessages(board);
    const int moved = rowOf(QStringLiteral("write gain id=75048"));
    QCOMPARE(moved, 1100);
    QVERIFY(header->hasMarker(moved));
    QVERIFY(!header->hasMarker(600));
    // The ribbon is painted on the record's row.
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > moved);
    view->verticalScrollBar()->setValue(moved - 2);
    const QColor ribbon(QStringLiteral("#66aaaa"));
    // Takes the colour at the middle of the ribbon's bounds from a fresh grab of the header, so
    // QTRY_COMPARE below can repeat it until the row is painted.
    const auto ribbonPixel = [&](int row) {
        const QRect rect(0, header->sectionViewportPosition(row), header->width(),
                         header->sectionSize(row));
        return header->viewport()->grab().toImage().pixelColor(
            MarkableHeader::ribbonPolygon(rect).boundingRect().center());
    };
    QTRY_COMPARE(ribbonPixel(moved), ribbon);
    // The unmarked row above must differ, which shows that the colour comes from the ribbon and
    // not from the header's background.
    QVERIFY(ribbonPixel(moved - 1) != ribbon);

    // Type toggles: info hidden, the marked warning keeps its mark; warnings
    // hidden, it is gone from the table with its mark kept; shown again, so
    // is its ribbon.
    fixture.action("actionInfo")->trigger();
    // With the info records hidden the warning is the only row left, so its mark shows at row 0.
    QCOMPARE(rowIn(view, QStringLiteral("write gain id=75048")), 0);
    QVERIFY(header->hasMarker(0));
    fixture.action("actionInfo")->trigger();
    fixture.action("actionWarning")->trigger();
    QCOMPARE(rowIn(view, QStringLiteral("write gain id=75048")), -1);
    QVERIFY(!header->hasMarkers());
    fixture.action("actionWarning")->trigger();
    QVERIFY(header->hasMarker(rowIn(view, QStringLiteral("write gain id=75048"))));

    // A filter result and the library tabs show it too.
    auto* result = new LogFilterModel(window);
    result->setSourceModel(logModel());
    LogFilter warnings;
    warnings.types = QStringList{QStringLiteral("warning")};
    result->filter(warnings);
    window->showFilterResult(result);
    auto* resultTable = window->findChild<QDockWidget*>(QStringLiteral("filterDock"))->widget();
    // The filter lets only the one warning through, so the mark is at row 0 here too.
    QVERIFY(headerOf(qobject_cast<QTableView*>(resultTable))->hasMarker(0));
    fixture.action("action_combine")->trigger();
    auto* tabs = qobject_cast<QTabWidget*>(window->centralWidget());
    QVERIFY(tabs);
    auto* cameraTab = qobject_cast<QTableView*>(tabs->widget(0));
    auto* boardTab = qobject_cast<QTableView*>(tabs->widget(1));
    // Without the board records the camera tab counts as at the start, so the same mark is back at
    // row 600.
    QVERIFY(headerOf(cameraTab)->hasMarker(600));
    QVERIFY(!headerOf(boardTab)->hasMarkers());

    // The jump walks the focused table's marks.
    cameraTab->setFocus();
    fixture.action("action_nextMarker")->trigger();
    QCOMPARE(fixture.selection(), QStringLiteral("write gain id=75048@0"));

    // The records go, and their marks with them.
    logModel()->clear();
    QCOMPARE(logModel()->marks()->count(), 0);
}

void TestMarks::marksComeBackWithTheirFiles()
{
    const QString file = writeRecords(QStringLiteral("kept.txt"), 50);
    // openLogFile() returns before the records are in; the open action is enabled again when
    // loading ends. The && chain makes sure that the rows are counted only after that.
    const auto load = [&] {
        return window->openLogFile(file) &&
               QTest::qWaitFor([&] { return fixture.action("action_open")->isEnabled(); }) &&
               logModel()->rowCount() == 50;
    };
    QVERIFY(load());
    // A note on an unmarked row also marks it. Row 20 is marked and unmarked again, to show that a
    // removed mark does not come back with the file.
    logModel()->marks()->setNote(5, QStringLiteral("fault begins"));
    logModel()->marks()->add(20);
    logModel()->marks()->setNote(40, QStringLiteral("recovered"));
    logModel()->marks()->remove(20);
    const QStringList marked{"record 5=fault begins", "record 40=recovered"};
    QCOMPARE(markedMessages(), marked);
    control()->flush();
    // Kept where only the user reads them.
    QCOMPARE(QFileInfo(MarkControl::defaultFolder()).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
             QFile::Permissions());

    // The viewer is closed, started again, and opens the same file.
    fixture.close();
    QVERIFY(fixture.open());
    QVERIFY(load());
    QCOMPARE(markedMessages(), marked);
    QCOMPARE(fixture.statusText(), QString::fromUtf8("已恢复 2 处标记"));
    QCOMPARE(headerOf(window->currentTableView())->noteOf(5), QStringLiteral("fault begins"));

    // Another file has marks of its own; the first keeps its own.
    const QString other = writeRecords(QStringLiteral("other.txt"), 30);
    QVERIFY(window->openLogFile(other));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(logModel()->marks()->count(), 0);
    // This mark belongs to the other file. Loading the first one again must bring back exactly its
    // own two marks, without this one.
    logModel()->marks()->add(3);
    QVERIFY(load());
    QCOMPARE(markedMessages(), marked);

    // Written again since: the marks stay away, and the status bar says so.
    fixture.close();
    QFile changed(file);
    QVERIFY(changed.open(QIODevice::Append));
    // Dated 60000 after the start, later than record 49 at 49000, so the file stays in time order.
    LogMessage late = record(true, 0, startTime + 60000, QStringLiteral("late"));
    late.sourceFile = QStringLiteral("zc_api.cpp");
    late.lineNumber = 12;
    changed.write(lineOf(late).toUtf8() + "\r\n");
    changed.close();
    QVERIFY(fixture.open());
    QVERIFY(window->openLogFile(file));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(logModel()->rowCount(), 51);
    QCOMPARE(logModel()->marks()->count(), 0);
    QCOMPARE(fixture.statusText(),
             QString::fromUtf8("文件在保存标记后已改变，保存的 2 处标记未恢复"));
}

void TestMarks::marksOfAFollowedFileComeBackAfterItGrew()
{
    const QString file = writeRecords(QStringLiteral("followed.txt"), 20);
    QVERIFY(window->openLogFile(file));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(logModel()->rowCount(), 20);
    logModel()->marks()->setNote(5, QStringLiteral("fault begins"));
    control()->flush();

    // The library goes on writing; the viewer follows, then is closed.
    QFile grows(file);
    QVERIFY(grows.open(QIODevice::Append));
    for (int i = 20; i < 25; ++i) {
        LogMessage msg =
            record(true, 0, startTime + quint64(i) * 1000, QStringLiteral("record %1").arg(i));
        msg.sourceFile = QStringLiteral("zc_api.cpp");
        msg.lineNumber = 12;
        grows.write(lineOf(msg).toUtf8() + "\r\n");
    }
    grows.close();
    // The window may close only after it has shown all 25 records. No flush is called after the
    // growth, so what is stored has to keep up with the followed file without one.
    QTRY_COMPARE(logModel()->rowCount(), 25);
    fixture.close();

    // What the viewer showed is what the file holds: the mark comes back.
    QVERIFY(fixture.open());
    QVERIFY(window->openLogFile(file));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(logModel()->rowCount(), 25);
    QCOMPARE(markedMessages(), QStringList{"record 5=fault begins"});
    QCOMPARE(fixture.statusText(), QString::fromUtf8("已恢复 1 处标记"));
}

void TestMarks::exportHoldsMarkedRecordsWithContext()
{
    QVector<LogMessage> records;
    for (int i = 0; i < 20; ++i)
        records << record(i % 2 == 0, i % 3, startTime + quint64(i) * 1000,
                          QStringLiteral("record %1").arg(i));
    // A message with a fence of its own must not end the block.
    records[9].message = QStringLiteral("bytes ``` here");
    logModel()->addLogMessages(records);
    RecordMarks* marked = logModel()->marks();
    marked->add(0);
    marked->setNote(10, QStringLiteral("gain wrong"));
    marked->add(19);

    // The name has no suffix; the report is looked for below with ".md" added.
    const QString target = dir.filePath(QStringLiteral("marks"));
    // These stand in for the questions put to the user: the first gives the target file, the
    // second sets two records of context on each side and accepts.
    control()->setAskers([&] { return target; },
                       [](int* context) {
                           *context = 2;
                           return true;
                       });
    QAction* exportMarks = fixture.action("actionExportMarks");
    exportMarks->trigger();
    // Written away from the window, from the records and marks as they were
    // when asked: a clear meanwhile takes nothing from the report.
    QVERIFY(!exportMarks->isEnabled());
    QCOMPARE(fixture.statusText(), QString::fromUtf8("正在导出 3 处标记…"));
    logModel()->clear();
    QTRY_VERIFY(exportMarks->isEnabled());
    QFile file(target + QStringLiteral(".md"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(fixture.statusText(),
             QString::fromUtf8("已导出 3 处标记到 %1").arg(QDir::toNativeSeparators(file.fileName())));

    // The lines of the blocks, in order, and the marked ones among them.
    QStringList shown;
    QStringList markedLines;
    QStringList headings;
    QStringList notes;
    QString fence;
    for (const QString& line : lines) {
        if (fence.isEmpty() && line.startsWith(QLatin1String("```"))) {
            // Keeps whatever stands before "text" as the fence, however many backticks it has. The
            // block then ends only at a line equal to it, so a shorter run inside a message can't
            // close it.
            fence = line.left(line.indexOf(QLatin1String("text")));
            continue;
        }
        if (!fence.isEmpty() && line == fence) {
            fence.clear();
            continue;
        }
        if (!fence.isEmpty()) {
            // Each line in a block starts with two characters of prefix, "> " for a marked record;
            // cutting them off leaves the plain log line.
            shown << line.mid(2);
            if (line.startsWith(QLatin1String("> ")))
                markedLines << line.mid(2);
        } else if (line.startsWith(QLatin1String("## "))) {
            headings << line;
        } else if (line.startsWith(QString::fromUtf8("备注："))) {
            notes << line;
        }
    }
    // An open fence here would mean that the last block was never closed.
    QVERIFY(fence.isEmpty());
    QStringList expected;
    // Two records either side of rows 0, 10 and 19, cut off at the ends of the log: 0 to 2, 8 to
    // 12 and 17 to 19.
    for (int row : {0, 1, 2, 8, 9, 10, 11, 12, 17, 18, 19})
        expected << lineOf(records.at(row));
    QCOMPARE(shown, expected);
    QCOMPARE(markedLines, (QStringList{lineOf(records.at(0)), lineOf(records.at(10)),
                                 lineOf(records.at(19))}));
    QCOMPARE(headings.size(), 3);
    // Record 10 is even and so from the camera library, and its type is 10 % 3 = 1.
    QCOMPARE(headings.at(1),
             QStringLiteral("## 2. %1 · ZelkC · %2")
                 .arg(timeCodeToText(records.at(10).timeCode), typeNames.at(records.at(10).type)));
    QCOMPARE(notes, QStringList{QString::fromUtf8("备注：gain wrong")});

    // Nothing to export: said so, and no file is asked for.
    QCOMPARE(marked->count(), 0);
    bool asked = false;
    control()->setAskers([&] {
        asked = true;
        return target;
    }, [](int*) { return true; });
    fixture.action("actionExportMarks")->trigger();
    QVERIFY(!asked);
    QCOMPARE(fixture.statusText(), QString::fromUtf8("没有可导出的标记"));
}

void TestMarks::marksDockListsChoosesAndRemoves()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce1 bi1 ci2 cw2"));
    RecordMarks* marked = logModel()->marks();
    // Marked in the order 4, 1, but the dock lists them by row, so bw1 comes before ci2.
    marked->add(4);
    marked->setNote(1, QStringLiteral("first"));
    fixture.action("actionMarksDock")->trigger();
    MarksDock* dock = control()->dock();
    QVERIFY(dock->isVisible());
    QTableView* table = dock->table();
    QCOMPARE(table->model()->rowCount(), 2);
    const auto cell = [&](int row, int column) {
        return table->model()->index(row, column).data().toString();
    };
    QCOMPARE(cell(0, 1) + QLatin1Char(' ') + cell(0, 2) + QLatin1Char(' ') + cell(0, 3) +
                 QLatin1Char(' ') + cell(0, 4),
             QStringLiteral("ZelkBoard warning first bw1"));
    QCOMPARE(cell(1, 4), QStringLiteral("ci2"));

    // It follows new marks and records put in before them.
    logModel()->addLogMessages({record(true, 0, 1, QStringLiteral("early"))});
    marked->add(0);
    QCOMPARE(table->model()->rowCount(), 3);
    QCOMPARE(cell(0, 4) + QLatin1Char(' ') + cell(1, 4), QStringLiteral("early bw1"));

    // A click chooses the record in the central table.
    table->scrollTo(table->model()->index(2, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(2, 4)).center());
    QCOMPARE(fixture.selection(), QStringLiteral("ci2@0"));

    // Delete takes the current mark off.
    table->setFocus();
    // Row 1 of the dock is bw1 by now, so early and ci2 are left after the key press.
    table->setCurrentIndex(table->model()->index(1, 0));
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(cell(0, 4) + QLatin1Char(' ') + cell(1, 4), QStringLiteral("early ci2"));
}

void TestMarks::liveMarksKeptWithTheJournal()
{
    // The journal keeps the live records (on by default): the marks go
    // beside its session's files.
    auto* journal = window->findChild<JournalWriter*>();
    QVERIFY(journal && journal->isRunning());
    QByteArray lines;
    QVector<LogMessage> live;
    for (int i = 0; i < 10; ++i) {
        live << record(true, 0, startTime + quint64(i) * 1000, QStringLiteral("live %1").arg(i));
        live.last().sourceFile = QStringLiteral("zc_api.cpp");
        live.last().lineNumber = 12;
        lines += formatLogLine(live.constLast()).toUtf8();
    }
    // The test feeds the journal and the log model separately with the same records; the journal
    // gets them as finished lines together with their count.
    journal->submit(true, lines, live.size());
    // The other library's records go to a file of their own in the session.
    LogMessage board = record(false, 1, startTime + 500, QStringLiteral("board 0"));
    board.sourceFile = QStringLiteral("zb_api.cpp");
    board.lineNumber = 30;
    QByteArray boardLine = formatLogLine(board).toUtf8();
    journal->submit(false, boardLine, 1);
    // Dated 500 after the start, it belongs between live 0 and live 1. That puts live 2 at row 3,
    // the row marked below.
    live.insert(1, board);
    logModel()->addLogMessages(live);
    logModel()->marks()->setNote(3, QStringLiteral("seen live"));
    control()->flush();
    const QString side =
        MarkControl::journalMarksFile(journal->folder(), journal->sessionStem());
    // flush() has to come first: it puts the marks on disk, under a name built from the journal's
    // folder and the session's stem.
    QVERIFY(QFile::exists(side));

    // A clear takes them from the table, not from the journal; the
    // session's files opened later bring them back.
    logModel()->clear();
    // The journal writes in its own time, so wait until both files exist and hold data. The size
    // check comes first in the chain, which keeps constFirst() and constLast() off an empty list.
    QTRY_VERIFY(journal->sessionFiles().size() == 2 &&
                QFileInfo(journal->sessionFiles().constFirst()).size() > 0 &&
                QFileInfo(journal->sessionFiles().constLast()).size() > 0);
    QStringList files = journal->sessionFiles();
    QVERIFY(window->openLogFiles(files));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    // Ten camera records and one board record, merged from the two files.
    QCOMPARE(logModel()->rowCount(), 11);
    QCOMPARE(markedMessages(), QStringList{"live 2=seen live"});
    // Both files of the session share its marks: each mark is told once.
    QCOMPARE(fixture.statusText(), QString::fromUtf8("已恢复 1 处标记"));
}

QTEST_MAIN(TestMarks)
#include "tst_marks.moc"
