/*
 * Checks what happens to records that are about to leave the model: the question before a clear or
 * an open, the archive written when the record limit is reached, and the cut made in a file longer
 * than the limit. SavingWindow replaces the save dialog by a preset path, and BoxAnswers clicks
 * message boxes away from a timer while the window's own code waits on them. init() points the
 * data location to a new folder before it makes the window, so the archive of one test is not seen
 * by the next. The model outlives the windows, so the limit is set back around every test.
 */
#include "archivecontrol.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "sourcefilelists.h"
#include "testhelpers.h"

#include <QtTest>

#include <algorithm>
#include <QtWidgets>

#include <memory>

namespace {

// The window with the save dialog answered by the test.
class SavingWindow : public MainWindow
{
public:
    // The path the next save is given. An empty string acts as a cancelled save dialog.
    QString answer;

protected:
    QString askSaveFileName(const QString&) override { return answer; }
};

// Answers every message box that comes up while it lives: the question
// before records go with `answer`, any other box with its own default; notes
// each box's text. A box that is not expected is answered too, so no test
// waits on one.
class BoxAnswers : public QObject
{
public:
    explicit BoxAnswers(QMessageBox::StandardButton answer) : answer(answer)
    {
        // Polls, because the box blocks the code that opened it while timers still run in its
        // event loop. As a child of this object the timer ends with it.
        auto* timer = new QTimer(this);
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Noted before the box is answered, in the order of appearance.
            texts << box->text();
            if (box->objectName() == QLatin1String("unsavedRecordsBox")) {
                // The labels are kept in the fixed order save, discard, cancel, whatever the order
                // on screen.
                buttons << box->button(QMessageBox::Save)->text()
                        << box->button(QMessageBox::Discard)->text()
                        << box->button(QMessageBox::Cancel)->text();
                // Written with this-> because the plain name would mean the constructor's
                // parameter, which the lambda does not capture.
                box->button(this->answer)->click();
            } else {
                // Closes the box with the result Ok even if it has no such button.
                box->done(QMessageBox::Ok);
            }
        });
        timer->start();
    }
    QStringList texts;
    QStringList buttons;

private:
    const QMessageBox::StandardButton answer;
};

// The records handed to the model as a receiver would: both libraries, time order.
QVector<LogMessage> liveRecords(int count, quint64 from = 231128094107000000ULL)
{
    LogGenerator camera(3, true);
    LogGenerator board(4, false);
    QVector<LogMessage> msgs;
    // Even positions come from the grabber's generator and odd ones from the camera's, so 50
    // records are 25 of each.
    for (int i = 0; i < count; ++i) {
        LogMessage msg = i % 2 ? camera.next() : board.next();
        // Replaces the generator's time: the records lie one microsecond apart from the given
        // start, which by default is 23-11-28 at 09:41:07.000000. A later batch must be given a
        // later start to keep the time order.
        msg.timeCode = from + quint64(i);
        msgs << msg;
    }
    return msgs;
}

// Counts line ends, one per saved record. The result is -1 when the file cannot be read, so a
// missing file is not taken for an empty one.
int countLines(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().count('\n');
}

}  // namespace

// Runs each test with a folder and a window of its own. The limit is lowered to 100 or 200 where
// needed, so that a few records are enough to reach it.
class TestRecordLimit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void asksBeforeRecordsGo_data();
    void asksBeforeRecordsGo();
    void archiveAtLimit_data();
    void archiveAtLimit();
    void archiveErrorShowsBox();
    void openArchiveFolder();
    void fileOverLimitKeepsItsEnd();

public slots:
    // A public slot, since Qt Test would run a private one as a test. QDesktopServices calls it by
    // its name, so renaming it means changing the string in openArchiveFolder() too.
    void openUrl(const QUrl& url) { openedUrls << url; }

private:
    QString path(const QString& name) const { return dir->filePath(name); }
    // A camera log of `count` numbered records.
    QString writeCameraFile(const QString& name, int count);
    void waitForLoad();
    QString archiveFolder() const { return ArchiveControl::folder(); }

    MainWindowFixture fixture;
    // Replaced in init(), which also deletes the folder of the test before.
    std::unique_ptr<QTemporaryDir> dir;
    // The same window as the fixture's, kept under its own type to reach the preset answer. Both
    // pointers have to be changed together.
    SavingWindow* window = nullptr;
    QList<QUrl> openedUrls;
};

void TestRecordLimit::initTestCase()
{
    failOnUnmatchedSlots();
    // BoxAnswers answers the question here.
    fixture.discardUnsavedRecords = false;
}

void TestRecordLimit::init()
{
    dir.reset(new QTemporaryDir);
    // The user's data location, and with it the archive, in the test's folder.
    qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toLocal8Bit());
    // Must come before the window is made, as must the data location above.
    logModel()->setRecordLimit(LogModel::maxRecords);
    QVERIFY(fixture.open([this] { return window = new SavingWindow; }));
}

void TestRecordLimit::cleanup()
{
    fixture.close();
    // The fixture has closed the window by now, so this second pointer must not be used any more.
    window = nullptr;
    // Takes back a limit that the test lowered, also when the test ended early on a failed check.
    logModel()->setRecordLimit(LogModel::maxRecords);
}

// Takes a source file name from the camera's own list, so the lines are recognized as records. The
// messages run m0, m1, m2 and so on, which shows later which records were kept.
QString TestRecordLimit::writeCameraFile(const QString& name, int count)
{
    const QString source = SourceFileLists().camera().constFirst();
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << QStringLiteral("[info]|7|{23/11/28 09:%1:%2.000000}<%3:5>m%4")
                     .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .arg(source)
                     .arg(i);
    }
    return writeLogFile(path(name), lines);
}

void TestRecordLimit::waitForLoad()
{
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    // Delivers what was posted by the time the action was enabled, so that the checks after it see
    // the final state.
    QCoreApplication::sendPostedEvents();
}

// The rows that expect no question still carry Cancel as the answer. If the question did come up,
// the records would stay and the row count would be wrong too.
void TestRecordLimit::asksBeforeRecordsGo_data()
{
    QTest::addColumn<QString>("origin");   // live, file, saved
    QTest::addColumn<QString>("command");  // clear, open
    QTest::addColumn<int>("answer");       // the button, if asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("recordsGo");
    QTest::addColumn<bool>("savedFirst");
    const int save = QMessageBox::Save;
    const int discard = QMessageBox::Discard;
    const int cancel = QMessageBox::Cancel;
    QTest::newRow("live, clear, 保存") << "live" << "clear" << save << true << true << true;
    QTest::newRow("live, clear, 不保存") << "live" << "clear" << discard << true << true << false;
    QTest::newRow("live, clear, 取消") << "live" << "clear" << cancel << true << false << false;
    QTest::newRow("live, open, 保存") << "live" << "open" << save << true << true << true;
    QTest::newRow("live, open, 取消") << "live" << "open" << cancel << true << false << false;
    // The user chose to save but then gave no file name or the save failed: in both cases the
    // records must stay.
    QTest::newRow("live, save cancelled") << "live-nosave" << "clear" << save << true << false << false;
    QTest::newRow("live, save fails") << "live-savefails" << "clear" << save << true << false << false;
    QTest::newRow("from a file, clear") << "file" << "clear" << cancel << false << true << false;
    QTest::newRow("from a file, open") << "file" << "open" << cancel << false << true << false;
    QTest::newRow("saved, clear") << "saved" << "clear" << cancel << false << true << false;
    // A save covers only the records held at that moment, so the five that follow bring the
    // question back.
    QTest::newRow("saved, then more, clear") << "saved-more" << "clear" << cancel << true << false << false;
}

void TestRecordLimit::asksBeforeRecordsGo()
{
    QFETCH(QString, origin);
    QFETCH(QString, command);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, recordsGo);
    QFETCH(bool, savedFirst);
    // Its 30 records differ from the 40, 50 or 55 held before, so the row count tells which set is
    // shown.
    const QString other = writeCameraFile(QStringLiteral("other.txt"), 30);
    int held = 0;
    if (origin == QLatin1String("file")) {
        window->openLogFile(writeCameraFile(QStringLiteral("first.txt"), 40));
        waitForLoad();
        held = 40;
    } else {
        logModel()->addLogMessages(liveRecords(50));
        held = 50;
    }
    // True for "saved" and for "saved-more". The status text is waited for because it marks the
    // end of the save.
    if (origin.startsWith(QLatin1String("saved"))) {
        window->answer = path(QStringLiteral("earlier.txt"));
        fixture.action("action_save")->trigger();
        QTRY_COMPARE(fixture.statusText(),
                     QString::fromUtf8("已保存到文件：earlier-Camera.txt，earlier-Grabber.txt"));
        if (origin == QLatin1String("saved-more")) {
            logModel()->addLogMessages(liveRecords(5, 231128094200000000ULL));
            held += 5;
        }
    }
    window->answer = origin == QLatin1String("live-nosave") ? QString() : path(QStringLiteral("kept.txt"));
    // A folder already has the name of the camera's file, so that file cannot be opened for
    // writing and the save fails.
    if (origin == QLatin1String("live-savefails"))
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("kept-Camera.txt")));

    // Made only after the preparing save, so it notes just the boxes that the command itself
    // brings up.
    BoxAnswers boxes{QMessageBox::StandardButton(answer)};
    if (command == QLatin1String("clear"))
        fixture.action("action_clear")->trigger();
    else
        window->openLogFile(other);
    // When the records stay, no load is started and there is nothing to wait for.
    if (command == QLatin1String("open") && recordsGo)
        waitForLoad();

    const QString question = QString::fromUtf8("当前的实时日志尚未保存，也未存档。是否先保存？");
    // With the session journal on, a line after it says the records stay there.
    const bool questionAsked =
        std::any_of(boxes.texts.cbegin(), boxes.texts.cend(),
                    [&question](const QString& text) { return text.startsWith(question); });
    QCOMPARE(questionAsked, asked);
    if (asked)
        QCOMPARE(boxes.buttons, (QStringList{QString::fromUtf8("保存"), QString::fromUtf8("不保存"),
                                             QString::fromUtf8("取消")}));
    // Records that stay give the old count; after an open it is the other file's 30, after a clear
    // 0.
    const int expectedRows = !recordsGo ? held : command == QLatin1String("open") ? 30 : 0;
    QCOMPARE(logModel()->rowCount(), expectedRows);
    // A save splits the records by library into two files, so the lines of both together must
    // equal the number held, for example 25 + 25 = 50.
    if (savedFirst) {
        QCOMPARE(countLines(path(QStringLiteral("kept-Camera.txt"))) +
                     countLines(path(QStringLiteral("kept-Grabber.txt"))),
                 held);
    } else if (origin != QLatin1String("live-savefails")) {
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("kept-Camera.txt"))));
    }
    // A save that failed showed its error; nothing went.
    if (origin == QLatin1String("live-savefails"))
        QCOMPARE(boxes.texts.size(), 2);
}

void TestRecordLimit::archiveAtLimit_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("archived") << true;
    QTest::newRow("setting off") << false;
}

// With a limit of 200, 150 records are held when 100 more arrive. As 250 would be too many, the
// first 150 leave as a whole and only the new 100 remain.
void TestRecordLimit::archiveAtLimit()
{
    QFETCH(bool, archive);
    // The archive of its own is written where no session journal holds the records.
    fixture.action("actionSessionJournal")->setChecked(false);
    QAction* setting = fixture.action("actionArchiveAtLimit");
    QVERIFY(setting);
    QVERIFY(setting->isCheckable());
    // On by default.
    QVERIFY(setting->isChecked());
    setting->setChecked(archive);
    logModel()->setRecordLimit(200);
    const QVector<LogMessage> first = liveRecords(150);
    logModel()->addLogMessages(first);
    logModel()->addLogMessages(liveRecords(100, 231128100000000000ULL));
    QCOMPARE(logModel()->rowCount(), 100);
    const QString folder = QDir::toNativeSeparators(archiveFolder());
    if (archive) {
        // The message is there at once, while the files may still be in the making, so the line
        // count below is waited for.
        QCOMPARE(fixture.statusText(),
                 QString::fromUtf8("日志已达到200条的上限，之前的日志已存档到%1").arg(folder));
        // The archive is named after the first record it holds: time code 231128094107000000
        // becomes 20231128-094107.000000.
        const QString stem = QDir(archiveFolder()).filePath(QStringLiteral("20231128-094107.000000"));
        QTRY_COMPARE(countLines(stem + QStringLiteral("-Camera.txt")) +
                         countLines(stem + QStringLiteral("-Grabber.txt")),
                     150);
    } else {
        QCOMPARE(fixture.statusText(),
                 QString::fromUtf8("日志已达到200条的上限，之前的日志已清空（未存档）"));
        // Nothing signals that no archive is written, so the test waits a moment in which a late
        // one would appear.
        QTest::qWait(50);
        QVERIFY(QDir(archiveFolder()).isEmpty());
    }
    // The records the archive holds count as kept; the new ones do not.
    QVERIFY(logModel()->holdsUnsavedRecords());
    // Remembered for the next start.
    logModel()->clear();
    delete fixture.window;
    // A new window reads the setting as it was stored. Both pointers are set, so that cleanup()
    // closes this one.
    fixture.window = window = new SavingWindow;
    QCOMPARE(fixture.action("actionArchiveAtLimit")->isChecked(), archive);
}

// The order matters: the window is closed, the data folder replaced by a plain file, and only then
// a new window made. No folder can be created below a plain file.
void TestRecordLimit::archiveErrorShowsBox()
{
    // A file where the data folder should be: the archive folder cannot be
    // made (nor the session journal's, which leaves the records to the archive).
    fixture.close();
    QVERIFY(QDir(path(QStringLiteral("data"))).removeRecursively());
    QFile blocker(path(QStringLiteral("data")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(fixture.open([this] { return window = new SavingWindow; }));
    logModel()->setRecordLimit(100);
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Registered before the records are added, because the second batch of 80 passes the limit of
    // 100 and starts the archive that fails.
    onNextModal(this, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    logModel()->addLogMessages(liveRecords(80));
    logModel()->addLogMessages(liveRecords(80, 231128100000000000ULL));
    QTRY_VERIFY(!text.isEmpty());
    QCOMPARE(title, QString::fromUtf8("错误"));
    QCOMPARE(icon, QMessageBox::Critical);
    // The first line says what failed and the second names the folder, with nothing after it.
    QCOMPARE(text.split(QLatin1Char('\n')),
             (QStringList{QString::fromUtf8("无法创建存档文件夹"),
                          QDir::toNativeSeparators(archiveFolder())}));
    QCOMPARE(fixture.statusText(), QString::fromUtf8("日志已达到上限，之前的日志存档失败"));
}

void TestRecordLimit::openArchiveFolder()
{
    // Takes over file URLs for this test, so that the action hands its URL to openUrl() and no
    // file manager is started.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    openedUrls.clear();
    QAction* open = fixture.action("action_openArchive");
    QVERIFY(open);
    QCOMPARE(open->text(), QString::fromUtf8("打开存档文件夹"));
    QVERIFY(fixture.window->findChild<QMenu*>(QStringLiteral("menu"))->actions().contains(open));
    open->trigger();
    // Taken back before the checks below, since a failing check returns from the test at once.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(openedUrls, QList<QUrl>{QUrl::fromLocalFile(archiveFolder())});
    // Nothing was archived in this test, so the folder is there because the action creates it
    // before opening it.
    QVERIFY(QFileInfo(archiveFolder()).isDir());
}

// A file longer than the limit loses its oldest records, not its newest: of m0 to m159 the first
// 60 are left out and m60 to m159 stay.
void TestRecordLimit::fileOverLimitKeepsItsEnd()
{
    logModel()->setRecordLimit(100);
    fixture.close();
    // The window is made anew here, with the lowered limit already in force.
    QVERIFY(fixture.open([this] { return window = new SavingWindow; }));
    // No box is expected. Should one come up, it is answered and noted, and the check on its text
    // fails without the test hanging.
    BoxAnswers boxes(QMessageBox::Cancel);
    window->openLogFile(writeCameraFile(QStringLiteral("big.txt"), 160));
    waitForLoad();
    QCOMPARE(logModel()->rowCount(), 100);
    QCOMPARE(logModel()->messages().constFirst().message, QStringLiteral("m60"));
    QCOMPARE(logModel()->messages().constLast().message, QStringLiteral("m159"));
    QCOMPARE(fixture.statusText(),
             QString::fromUtf8("文件中的日志超过100条的上限，只加载了最后100条，开头的60条未加载"));
    QVERIFY(boxes.texts.isEmpty());
    // No archive for a file: it is on disk.
    QVERIFY(!QFileInfo::exists(archiveFolder()));
}

QTEST_MAIN(TestRecordLimit)
#include "tst_recordlimit.moc"
