/*
 * Runs a real MainWindow and checks how its session journal, the record model and the archive
 * share the keeping of live records. Records enter through the shared logModel() or, as finished
 * lines, through the journal's writer; results are read from message boxes, the status bar, the
 * model's archiveFolder() and the files on disk. While the journal keeps the records the model's
 * archive folder is empty, and when the journal is off or fails it is set. Settings and files
 * outlive a window, so a next start is played by a second MainWindow, and cleanup() removes both
 * folders.
 */
#include "appsettings.h"
#include "archivecontrol.h"
#include "journalcontrol.h"
#include "journalwriter.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "testhelpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QSpinBox>
#include <QtTest>

namespace {

// Makes count records one microsecond apart from 23/11/28 09:41:00.000000, so liveRecords(3) ends
// with time code 231128094100000002. Each call starts from the same time again, so two batches
// carry equal codes.
QVector<LogMessage> liveRecords(int count, bool camera = true)
{
    QVector<LogMessage> records;
    for (int i = 0; i < count; ++i) {
        LogMessage msg;
        msg.fromCamera = camera;
        msg.threadId = 3;
        msg.timeCode = 231128094100000000ULL + quint64(i);
        msg.message = QStringLiteral("live %1").arg(i);
        records.append(msg);
    }
    return records;
}

JournalControl* journalControl(MainWindow* window)
{
    return window->findChild<JournalControl*>();
}

}  // namespace

// The window around the session journal: the question before live records
// go, the offer after a session that ended unclean, the setting, and what the
// status bar says.
class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void quitAsksWhileLiveRecordsAreUnsaved_data();
    void quitAsksWhileLiveRecordsAreUnsaved();
    void killedSessionIsOfferedAtNextStart();
    void settingTurnsJournalOffAndIsRemembered();
    void sizeSettingReachesTheWriter();
    void unusableFolderIsToldAndArchiveTakesOver();
    void failureWhileWritingIsToldThenResumes();
    void limitMessageNamesTheJournal();
    void oldArchivesAndSessionsKeepToTheSize_data();
    void oldArchivesAndSessionsKeepToTheSize();

private:
    MainWindowFixture fixture;
};

// Runs after each test function and data row, failed ones included, so the next one starts without
// journal or archive files and with the fixture's flag back at true.
void TestJournal::cleanup()
{
    // The window goes first, because its journal writes into the folder that is removed below.
    fixture.close();
    fixture.discardUnsavedRecords = true;
    // The journal's path may be a plain file, left by unusableFolderIsToldAndArchiveTakesOver().
    // QFile::remove() takes that case, and removeRecursively() takes the usual one of a folder.
    QFile::remove(JournalControl::defaultFolder());
    QDir(JournalControl::defaultFolder()).removeRecursively();
    QDir(ArchiveControl::folder()).removeRecursively();
}

void TestJournal::quitAsksWhileLiveRecordsAreUnsaved_data()
{
    QTest::addColumn<bool>("byQuitCommand");  // else the window's close button
    QTest::addColumn<bool>("unsaved");
    // A QMessageBox::StandardButton as a number; -1 marks a row in which no box should come up.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stays");

    QTest::newRow("Ctrl+Q, 取消") << true << true << int(QMessageBox::Cancel) << true;
    QTest::newRow("Ctrl+Q, 不保存") << true << true << int(QMessageBox::Discard) << false;
    QTest::newRow("close button, 取消") << false << true << int(QMessageBox::Cancel) << true;
    QTest::newRow("close button, 不保存") << false << true << int(QMessageBox::Discard) << false;
    QTest::newRow("records kept, no question") << true << false << -1 << false;
}

// Cancel has to leave the window open, Discard has to close it, and records marked as kept have to
// let it close without a question.
void TestJournal::quitAsksWhileLiveRecordsAreUnsaved()
{
    QFETCH(bool, byQuitCommand);
    QFETCH(bool, unsaved);
    QFETCH(int, answer);
    QFETCH(bool, stays);

    fixture.discardUnsavedRecords = false;
    QVERIFY(fixture.open());
    logModel()->addLogMessages(liveRecords(300));
    if (!unsaved)
        logModel()->markKept();
    QString asked;
    // Set up before quitting, because the modal box holds up the call that opened it until it is
    // answered. The object name goes in front of the text, so one string tells which box came and
    // what it said, and an empty one tells that none came.
    onNextModal(fixture.window, [&asked, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        asked = box ? box->objectName() + QLatin1Char(':') + box->text() : QStringLiteral("other");
        if (box && answer >= 0)
            box->button(QMessageBox::StandardButton(answer))->click();
        else
            modal->close();
    });
    QAction* quit = fixture.action("action_quit");
    QCOMPARE(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    if (byQuitCommand)
        quit->trigger();
    else
        fixture.window->close();
    QCoreApplication::processEvents();
    QCOMPARE(fixture.window->isVisible(), stays);
    if (unsaved) {
        QVERIFY2(asked.startsWith(QStringLiteral("unsavedRecordsBox:")), qPrintable(asked));
        // With the journal on, the records are on the disk either way.
        QVERIFY2(asked.endsWith(QStringLiteral("无论是否保存，这些日志都保留在会话日志中。")),
                 qPrintable(asked));
    } else {
        QCOMPARE(asked, QString());
    }
    QCOMPARE(logModel()->rowCount(), 300);
}

// Has a helper process write a journal of 1234 records and die, then starts a window on the same
// folder and accepts its offer. A second start must stay silent.
void TestJournal::killedSessionIsOfferedAtNextStart()
{
    fixture.settings.reset();
    QProcess probe;
    probe.start(QStringLiteral(JOURNALPROBE_PATH), {JournalControl::defaultFolder(), QStringLiteral("1234")});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);

    QString asked;
    // The test object is the receiver because the window does not exist yet; the handler has to be
    // waiting before the constructor runs, as the offer belongs to the start.
    onNextModal(this, [&asked](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        asked = box ? box->objectName() + QLatin1Char(':') + box->text() : QStringLiteral("other");
        if (box)
            box->button(QMessageBox::Open)->click();
        else
            modal->close();
    });
    QVERIFY(fixture.open([] { return new MainWindow; }));
    QTRY_COMPARE(asked, QStringLiteral("journalRecoveryBox:上次会话未正常结束，是否打开其记录的 1234 条日志？"));
    // Both libraries' files, merged by time into the one table.
    QTRY_COMPARE_WITH_TIMEOUT(logModel()->rowCount(), 1234, 20000);
    int camera = 0;
    for (const LogMessage& msg : logModel()->messages())
        camera += msg.fromCamera ? 1 : 0;
    // Half of the records come from each library, 1234 / 2 = 617, so records credited to the wrong
    // side show here even when the total is right.
    QCOMPARE(camera, 617);
    fixture.close();

    // Offered once.
    bool askedAgain = false;
    QObject watch;
    onNextModal(&watch, [&askedAgain](QWidget* modal) {
        askedAgain = true;
        modal->close();
    });
    auto* again = new MainWindow;
    again->show();
    // There is nothing to poll for when the point is that no box comes, so the event loop runs for
    // a fixed time before the flag is read.
    QTest::qWait(500);
    delete again;
    QVERIFY(!askedAgain);
}

void TestJournal::settingTurnsJournalOffAndIsRemembered()
{
    QVERIFY(fixture.open());
    JournalControl* control = journalControl(fixture.window);
    QVERIFY(control);
    QAction* journalOn = fixture.action("actionSessionJournal");
    QVERIFY(journalOn->isChecked());
    QVERIFY(control->writer()->isRunning());
    QVERIFY(control->keepsLiveRecords());
    // The journal holds what a clear at the limit drops: no archive of its own.
    QCOMPARE(logModel()->archiveFolder(), QString());

    journalOn->trigger();
    QVERIFY(!control->writer()->isRunning());
    QVERIFY(!logModel()->archiveFolder().isEmpty());
    // Deleted by hand to play the end of the session. The pointer is cleared because cleanup()
    // still calls fixture.close(), which must not meet a dead window.
    delete fixture.window;
    fixture.window = nullptr;

    auto* next = new MainWindow;
    QVERIFY(!next->findChild<QAction*>(QStringLiteral("actionSessionJournal"))->isChecked());
    QVERIFY(!journalControl(next)->writer()->isRunning());
    next->findChild<QAction*>(QStringLiteral("actionSessionJournal"))->trigger();
    QVERIFY(journalControl(next)->writer()->isRunning());
    QCOMPARE(logModel()->archiveFolder(), QString());
    delete next;
}

void TestJournal::sizeSettingReachesTheWriter()
{
    QVERIFY(fixture.open());
    JournalControl* control = journalControl(fixture.window);
    // The default is 2 << 30 = 2147483648 bytes. That is one more than a 32-bit int can hold,
    // hence the qint64 before the shift.
    QCOMPARE(control->writer()->maxBytes(), qint64(2) << 30);
    onNextModal(this, [](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        // The dialog takes megabytes: 512 becomes 512 << 20 = 536870912 bytes in the writer, at
        // once and again in the next window.
        dialog->setIntValue(512);
        dialog->accept();
    });
    fixture.action("actionJournalSize")->trigger();
    QCOMPARE(control->writer()->maxBytes(), qint64(512) << 20);
    delete fixture.window;
    fixture.window = nullptr;
    auto* next = new MainWindow;
    QCOMPARE(journalControl(next)->writer()->maxBytes(), qint64(512) << 20);
    delete next;
}

void TestJournal::unusableFolderIsToldAndArchiveTakesOver()
{
    fixture.settings.reset();
    // Where the folder should be, a file.
    QVERIFY(QDir().mkpath(QFileInfo(JournalControl::defaultFolder()).path()));
    // The parent folder is made but the last part of the path is created as a file, so the journal
    // cannot have its folder there.
    QFile blocker(JournalControl::defaultFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(fixture.open([] { return new MainWindow; }));
    QVERIFY2(fixture.statusText().startsWith(QStringLiteral("会话日志已停止写入：")),
             qPrintable(fixture.statusText()));
    QVERIFY(!journalControl(fixture.window)->keepsLiveRecords());
    QVERIFY(!logModel()->archiveFolder().isEmpty());
    // Live records still come in.
    logModel()->addLogMessages(liveRecords(10));
    QCOMPARE(logModel()->rowCount(), 10);
}

void TestJournal::failureWhileWritingIsToldThenResumes()
{
    QVERIFY(fixture.open());
    JournalControl* control = journalControl(fixture.window);
    JournalWriter* writer = control->writer();
    QByteArray lines = "[info    ]|3       |{23/11/28 09:41:00.000001}live 1\r\n";
    writer->submit(true, lines, 1);
    QTRY_COMPARE(writer->stats().records, qint64(1));
    QCOMPARE(logModel()->archiveFolder(), QString());

    // The folder goes while the session runs: told in the status bar, and
    // the archive at the limit takes over until the journal writes again.
    QVERIFY(QDir(JournalControl::defaultFolder()).removeRecursively());
    lines = "[info    ]|3       |{23/11/28 09:41:00.000002}live 2\r\n";
    // This line gives the writer something to write after its folder is gone; the report is polled
    // for, as it need not be there when submit() returns.
    writer->submit(true, lines, 1);
    QTRY_VERIFY2(fixture.statusText().startsWith(QStringLiteral("会话日志已停止写入：")),
                 qPrintable(fixture.statusText()));
    QVERIFY2(fixture.statusText().contains(QStringLiteral("删除")), qPrintable(fixture.statusText()));
    QVERIFY(!control->keepsLiveRecords());
    QVERIFY(!logModel()->archiveFolder().isEmpty());

    lines = "[info    ]|3       |{23/11/28 09:41:00.000003}live 3\r\n";
    // Another line gives the journal the chance to write again. keepsLiveRecords() and the archive
    // folder then both go back to their first state.
    writer->submit(true, lines, 1);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.statusText().startsWith(QStringLiteral("会话日志已恢复写入：")),
                             5000);
    QVERIFY(control->keepsLiveRecords());
    QCOMPARE(logModel()->archiveFolder(), QString());
}

void TestJournal::limitMessageNamesTheJournal()
{
    QVERIFY(fixture.open());
    logModel()->setRecordLimit(5);
    logModel()->addLogMessages(liveRecords(4));
    // 4 + 4 = 8 would pass the limit of 5, so the first four are cleared and 4 rows remain. That
    // clear brings the status message checked below.
    logModel()->addLogMessages(liveRecords(4));
    QCOMPARE(logModel()->rowCount(), 4);
    QVERIFY2(fixture.statusText().contains(QDir::toNativeSeparators(JournalControl::defaultFolder())),
             qPrintable(fixture.statusText()));
    QVERIFY(fixture.statusText().contains(QStringLiteral("会话日志")));
    logModel()->setRecordLimit(LogModel::maxRecords);
}

void TestJournal::oldArchivesAndSessionsKeepToTheSize_data()
{
    QTest::addColumn<bool>("journal");
    // The journal makes room as it starts; without it, the archive of a
    // clear at the limit makes room as it is written.
    QTest::newRow("journal on") << true;
    QTest::newRow("journal off") << false;
}

void TestJournal::oldArchivesAndSessionsKeepToTheSize()
{
    QFETCH(bool, journal);
    const auto makeFile = [](const QString& name, qint64 bytes) {
        QVERIFY(QDir().mkpath(QFileInfo(name).path()));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(bytes));
    };
    // 1.6 MB against a bound of 1 MB: the oldest, the archive, has to go.
    const QString oldArchive = QDir(ArchiveControl::folder()).filePath("20230101-000000.000000");
    const QString oldSession = QDir(JournalControl::defaultFolder()).filePath("20230102-000000");
    // 600 + 400 + 600 = 1600 KiB against 1024. Without the archive's camera file 1000 KiB would
    // already fit, yet both archive files are expected to go: the two of one stem leave together.
    // The session, a day younger by its name, stays.
    makeFile(oldArchive + "-Camera.txt", 600 << 10);
    makeFile(oldArchive + "-Grabber.txt", 400 << 10);
    makeFile(oldSession + "-Camera.txt", 600 << 10);
    // The settings are stored inside the callback, right before the window that reads them is
    // built.
    QVERIFY(fixture.open([journal] {
        const auto settings = openAppSettings();
        settings->setValue(JournalControl::settingsKey(), journal);
        settings->setValue(JournalControl::sizeSettingsKey(), 1);
        return new MainWindow;
    }));
    QCOMPARE(journalControl(fixture.window)->keepsLiveRecords(), journal);
    if (journal) {
        QTRY_VERIFY(!QFileInfo::exists(oldArchive + "-Camera.txt"));
    } else {
        QTest::qWait(100);
        QVERIFY(QFileInfo::exists(oldArchive + "-Camera.txt"));
        // The spy listens before the records go in. The second batch would make 8 rows against a
        // limit of 5, so the first four are cleared and archived, and that archive pushes out the
        // old one.
        QSignalSpy archived(logModel(), &LogModel::archiveFinished);
        logModel()->setRecordLimit(5);
        logModel()->addLogMessages(liveRecords(4));
        logModel()->addLogMessages(liveRecords(4, false));
        logModel()->setRecordLimit(LogModel::maxRecords);
        QVERIFY(archived.wait(10000));
        QVERIFY(archived.at(0).at(0).toBool());
        // The new archive stays, the old one made room for it.
        for (const QString& file : archived.at(0).at(2).toStringList())
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }
    QVERIFY(!QFileInfo::exists(oldArchive + "-Camera.txt"));
    QVERIFY(!QFileInfo::exists(oldArchive + "-Grabber.txt"));
    QVERIFY(QFileInfo::exists(oldSession + "-Camera.txt"));
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
