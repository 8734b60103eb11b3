/*
 * Saves through a real main window and compares what lands on disk with lines built separately
 * from the same records. init() gives each test a new temporary folder and a new window;
 * addRecords() fills the program-wide model, and showResult() puts a filter result in the dock
 * when the filter action is to be tested. A test then sets the window's answer and triggers the
 * action. Writing goes on after trigger() returns, so the outcome is awaited in the status bar or
 * in an error box. A box is modal, so its watcher has to be armed before the trigger.
 */
#include "logfiltermodel.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "referenceforms.h"
#include "savelogthread.h"
#include "mainwindowfixture.h"
#include "testhelpers.h"

#include <QTextCodec>
#include <QtTest>
#include <QtWidgets>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// The window with the file dialog answered by the test.
class SavingWindow : public MainWindow
{
public:
    // One entry for each time a name was asked for, so an empty list proves that the command
    // stopped before the dialog.
    QStringList captions;
    // Null unless a test sets it, which the window takes as a cancelled dialog.
    QString answer;

protected:
    QString askSaveFileName(const QString& caption) override
    {
        captions << caption;
        return answer;
    }
};

// What an error box showed, copied while it is open because it may be gone when the test compares.
// An empty text means no box has come yet.
struct Box
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
};

// The file one library's records should give. Lines follow the order of msgs, so the caller must
// pass the records in the model's order: for camera, board, camera, the call with true joins the
// first and third lines.
QByteArray expectedBytes(const QVector<LogMessage>& msgs, bool fromCamera)
{
    QByteArray bytes;
    for (const LogMessage& msg : msgs) {
        if (msg.fromCamera == fromCamera)
            bytes += ReferenceForms::savedLine(msg, QTextCodec::codecForLocale());
    }
    return bytes;
}

// A file that cannot be opened gives a marker text, not empty bytes, so a missing file cannot pass
// for an empty one.
QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

}  // namespace

class TestSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nothingToSave_data();
    void nothingToSave();
    void cancelChangesNothing();
    void saveLog();
    void statusNamesTheFiles_data();
    void statusNamesTheFiles();
    void saveFilterResult();
    void fileDialog();
    void failureShowsBox_data();
    void failureShowsBox();
    void closingDuringLargeSave();

private:
    // Points into the folder of the running test; init() replaces the folder, so a path must not
    // be kept for a later test.
    QString path(const QString& name) const { return dir->filePath(name); }
    // Shows a new filter result of the given types (and library) in the dock.
    LogFilterModel* showResult(const QStringList& types, int source = -1);
    // Deletes the window, as at exit.
    void deleteWindow();
    // Triggers the action and closes the box it shows, noting what it showed.
    void watchNextBox(Box* box);
    // Records of both libraries, in time order, added to the model.
    QVector<LogMessage> addRecords(int count);

    MainWindowFixture fixture;
    std::unique_ptr<QTemporaryDir> dir;
    // The same object as fixture.window, kept with its derived type for captions and answer. Both
    // pointers have to be cleared together.
    SavingWindow* window = nullptr;
};

void TestSave::initTestCase()
{
    failOnUnmatchedSlots();
    // fileDialog() finds the name field as a child widget, which exists in Qt's own dialog but not
    // in a native one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestSave::init()
{
    // Replacing the old QTemporaryDir also deletes its folder, so no file of an earlier test can
    // satisfy a later one.
    dir.reset(new QTemporaryDir);
    window = nullptr;
    // The assignment inside the factory notes the typed pointer at the moment the fixture gets its
    // window.
    QVERIFY(fixture.open([this] { return window = new SavingWindow; }));
}

void TestSave::cleanup()
{
    fixture.close();
    window = nullptr;
}

// Clearing fixture.window matters as much as the delete: cleanup() still calls fixture.close(),
// which would otherwise find a dangling pointer.
void TestSave::deleteWindow()
{
    delete fixture.window;
    fixture.window = nullptr;
    window = nullptr;
}

// The window is the parent, so the result cannot outlive it. Callers read rowCount() right after
// the return, which needs filter() to be complete by then. An empty list of types leaves records
// of every type in, and a source of -1 takes both libraries.
LogFilterModel* TestSave::showResult(const QStringList& types, int source)
{
    auto* result = new LogFilterModel(window);
    result->setSourceModel(logModel());
    LogFilter filter;
    filter.types = types;
    filter.source = source;
    result->filter(filter);
    window->showFilterResult(result);
    return result;
}

// The handler runs later and writes through the raw pointer, so the Box must outlive the dialog. A
// modal of another kind fails the check and leaves the Box as it was.
void TestSave::watchNextBox(Box* box)
{
    onNextModal(this, [box](QWidget* modal) {
        auto* messageBox = qobject_cast<QMessageBox*>(modal);
        QVERIFY(messageBox);
        box->icon = messageBox->icon();
        box->title = messageBox->windowTitle();
        box->text = messageBox->text();
        box->buttons = messageBox->standardButtons();
        // Clicked last, since closing the box may destroy what the lines above read.
        messageBox->button(QMessageBox::Ok)->click();
    });
}

// Every third record, from the first, is the board's: a count of 10 gives 4 board records (0, 3,
// 6, 9) and 6 camera records. A count of 0 adds nothing.
QVector<LogMessage> TestSave::addRecords(int count)
{
    LogGenerator camera(5, true);
    LogGenerator board(6, false);
    QVector<LogMessage> msgs;
    for (int i = 0; i < count; ++i)
        msgs << (i % 3 ? camera.next() : board.next());
    // std::sort may put records with equal time codes in either order. That does no harm, because
    // the model and the returned list both take the order made here.
    std::sort(msgs.begin(), msgs.end(),
              [](const LogMessage& a, const LogMessage& b) { return a.timeCode < b.timeCode; });
    // Added in batches of 1000; mid() cuts the last one short, so 500 records make a single batch
    // of 500.
    for (int i = 0; i < msgs.size(); i += 1000)
        logModel()->addLogMessages(msgs.mid(i, 1000));
    return msgs;
}

void TestSave::nothingToSave_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("withResult");
    QTest::addColumn<QString>("text");
    const QString noLog = QString::fromUtf8("没有需要保存的日志！");
    const QString noResult = QString::fromUtf8("没有需要保存的筛选结果！");
    QTest::newRow("log, empty model") << "action_save" << 0 << false << noLog;
    QTest::newRow("filter result, none yet") << "actionSaveFilter" << 10 << false << noResult;
    QTest::newRow("filter result, empty") << "actionSaveFilter" << 10 << true << noResult;
}

void TestSave::nothingToSave()
{
    QFETCH(QString, actionName);
    QFETCH(int, records);
    QFETCH(bool, withResult);
    QFETCH(QString, text);
    addRecords(records);
    if (withResult)
        QCOMPARE(showResult({QStringLiteral("no such type")})->rowCount(), 0);
    // A usable answer is ready, so a command that wrongly went on to save would leave both a
    // caption and a file behind.
    window->answer = path(QStringLiteral("never.txt"));

    Box box;
    watchNextBox(&box);
    // The box is compared without waiting: the check for an empty log or result has to happen
    // inside trigger().
    fixture.action(actionName.toLatin1().constData())->trigger();
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, QString::fromUtf8("错误"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(window->captions.isEmpty());
    QVERIFY(QDir(dir->path()).isEmpty());
}

void TestSave::cancelChangesNothing()
{
    addRecords(100);
    showResult({});
    // A marker text: any message from a save, good or bad, would replace it.
    window->statusBar()->showMessage(QStringLiteral("before"));
    for (const char* name : {"action_save", "actionSaveFilter"})
        fixture.action(name)->trigger();
    // Gives a save started by mistake the time to report itself before the checks.
    QTest::qWait(50);
    QCOMPARE(window->captions.size(), 2);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(fixture.statusText(), QStringLiteral("before"));
}

void TestSave::saveLog()
{
    // Makes 2000 camera records and 1000 board records, so both files have content to compare.
    const QVector<LogMessage> msgs = addRecords(3000);
    window->answer = path(QStringLiteral("run.txt"));
    fixture.action("action_save")->trigger();
    QCOMPARE(window->captions, QStringList{QString::fromUtf8("保存日志")});
    // The message waits for the end of the writing, not its start.
    QCOMPARE(fixture.statusText(), QString());
    QTRY_COMPARE(fixture.statusText(), QString::fromUtf8("已保存到文件：run-Camera.txt，run-Grabber.txt"));
    QCOMPARE(readAll(path(QStringLiteral("run-Camera.txt"))), expectedBytes(msgs, true));
    QCOMPARE(readAll(path(QStringLiteral("run-Grabber.txt"))), expectedBytes(msgs, false));
    // The chosen name serves as a pattern for the two files and is not created itself.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("run.txt"))));
    QVERIFY(!window->findChild<QProgressBar*>()->isVisible());
}

void TestSave::statusNamesTheFiles_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<int>("resultSource");  // the filter result's library; -1: both
    QTest::addColumn<QString>("status");
    QTest::newRow("every record") << "action_save" << -1
                                  << QString::fromUtf8("已保存到文件：out-Camera.txt，out-Grabber.txt");
    QTest::newRow("a result of both libraries")
        << "actionSaveFilter" << -1
        << QString::fromUtf8("已保存到文件：out-Camera.txt，out-Grabber.txt");
    QTest::newRow("a result of one library")
        << "actionSaveFilter" << 1 << QString::fromUtf8("已保存到文件：out.txt");
}

// The status bar names the files a save wrote, however many it made of the
// one name chosen.
void TestSave::statusNamesTheFiles()
{
    QFETCH(QString, actionName);
    QFETCH(int, resultSource);
    QFETCH(QString, status);
    addRecords(500);
    showResult({}, resultSource);
    window->answer = path(QStringLiteral("out.txt"));
    fixture.action(qPrintable(actionName))->trigger();
    QTRY_COMPARE(fixture.statusText(), status);
    // Takes the names back out of the message: the part after the full-width colon, split at the
    // full-width comma. For the first row this gives out-Camera.txt and out-Grabber.txt, each of
    // which must exist and hold something.
    const QStringList named = status.mid(status.indexOf(QChar(0xff1a)) + 1).split(QChar(0xff0c));
    for (const QString& name : named)
        QVERIFY2(QFileInfo(path(name)).size() > 0, qPrintable(name));
}

void TestSave::saveFilterResult()
{
    const QVector<LogMessage> msgs = addRecords(3000);
    LogFilterModel* result = showResult({QStringLiteral("warning"), QStringLiteral("error")});
    QVector<LogMessage> shown;
    // Rebuilds the filter's result by hand: leaving out type 0 must keep the same records as
    // asking for warnings and errors.
    for (const LogMessage& msg : msgs) {
        if (msg.type != 0)
            shown << msg;
    }
    // Checked before saving, so a wrong filter shows up here and not as a difference between
    // files.
    QCOMPARE(result->rowCount(), shown.size());
    window->answer = path(QStringLiteral("result.txt"));
    fixture.action("actionSaveFilter")->trigger();
    QCOMPARE(window->captions, QStringList{QString::fromUtf8("保存筛选结果")});
    QCOMPARE(fixture.statusText(), QString());
    QTRY_COMPARE(fixture.statusText(),
                 QString::fromUtf8("已保存到文件：result-Camera.txt，result-Grabber.txt"));
    // A result of both libraries: one file per library, as 保存 writes them,
    // so that each reads back as its own library.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("result.txt"))));
    QCOMPARE(readAll(path(QStringLiteral("result-Camera.txt"))), expectedBytes(shown, true));
    QCOMPARE(readAll(path(QStringLiteral("result-Grabber.txt"))), expectedBytes(shown, false));
    // Without these two checks the comparisons above could pass with nothing but empty files.
    QVERIFY(!expectedBytes(shown, true).isEmpty());
    QVERIFY(!expectedBytes(shown, false).isEmpty());
}

void TestSave::fileDialog()
{
    // The product's own dialog, on a plain window.
    deleteWindow();
    MainWindow plain;
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    // The records go into the program-wide model, so this second window has them to save although
    // they were not given to it.
    const QVector<LogMessage> msgs = addRecords(50);

    QString title;
    QStringList filters;
    // Starts as the opposite of what is expected, so the check below fails if the handler never
    // ran.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    onNextModal(this, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        mode = dialog->acceptMode();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(path(QStringLiteral("chosen.txt")));
        // Return accepts the dialog and so ends the modal loop that trigger() is blocked in.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    plain.findChild<QAction*>(QStringLiteral("action_save"))->trigger();
    QCOMPARE(title, QString::fromUtf8("保存日志"));
    QCOMPARE(filters, QStringList{QStringLiteral("*.txt")});
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QTRY_COMPARE(plain.statusBar()->currentMessage(),
                 QString::fromUtf8("已保存到文件：chosen-Camera.txt，chosen-Grabber.txt"));
    QCOMPARE(readAll(path(QStringLiteral("chosen-Camera.txt"))), expectedBytes(msgs, true));
}

void TestSave::failureShowsBox_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("answer");
    // Name of a folder to create where the save wants its file; opening a folder for writing fails
    // with EISDIR. Empty when the path fails by itself.
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QStringList>("text");
    const QString reason = QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("camera file cannot be opened")
        << "action_save" << "run.txt" << "run-Camera.txt"
        << QStringList{QString::fromUtf8("操作相机日志失败"), "run-Camera.txt", reason};
    QTest::newRow("result file cannot be opened")
        << "actionSaveFilter" << "result.txt" << "result.txt"
        << QStringList{"result.txt", reason};
    // This device exists on Linux and refuses each write with ENOSPC, though opening it succeeds,
    // so the row reaches the write error and not the open error.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        QTest::newRow("disk full")
            << "actionSaveFilter" << "/dev/full" << QString()
            << QStringList{QString::fromUtf8("写入文件失败"), "/dev/full",
                           QString::fromLocal8Bit(std::strerror(ENOSPC))};
    }
}

void TestSave::failureShowsBox()
{
    QFETCH(QString, actionName);
    QFETCH(QString, answer);
    QFETCH(QString, blocked);
    QFETCH(QStringList, text);
    addRecords(500);
    // One library: the result goes into the one file chosen.
    showResult({}, 1);
    // An earlier save's success must not stand under the failure.
    window->answer = path(QStringLiteral("earlier.txt"));
    fixture.action("action_save")->trigger();
    QTRY_COMPARE(fixture.statusText(),
                 QString::fromUtf8("已保存到文件：earlier-Camera.txt，earlier-Grabber.txt"));
    // Done after the earlier save has ended, so the obstacle affects the second save alone.
    if (!blocked.isEmpty())
        QVERIFY(QDir(dir->path()).mkdir(blocked));
    // Relative names go into the temporary folder in native form, while an absolute one such as
    // /dev/full stays as it is.
    const auto located = [this](const QString& name) {
        return QFileInfo(name).isAbsolute() ? name : QDir::toNativeSeparators(path(name));
    };
    window->answer = located(answer);
    // Turns the file name among the expected lines into the full path the box shows. In the first
    // row the second line changes, and the message and the reason stay.
    for (QString& line : text) {
        if (line.endsWith(QLatin1String(".txt")) || line.startsWith(QLatin1Char('/')))
            line = located(line);
    }

    Box box;
    watchNextBox(&box);
    fixture.action(actionName.toLatin1().constData())->trigger();
    // The failure comes from the writing, after trigger() has returned, so the box has to be
    // awaited.
    QTRY_VERIFY(!box.text.isEmpty());
    QCOMPARE(box.text.split(QLatin1Char('\n')), text);
    QCOMPARE(box.title, QString::fromUtf8("错误"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(fixture.statusText(), QString::fromUtf8("保存失败"));
}

void TestSave::closingDuringLargeSave()
{
    // Large enough that the writing is meant to be still under way at the isWriting() check; with
    // few records it could be over, and closing would prove nothing.
    const QVector<LogMessage> msgs = addRecords(300000);
    window->answer = path(QStringLiteral("big.txt"));
    fixture.action("action_save")->trigger();
    // The thread is a child of the model, not of the window, so deleting the window does not
    // delete it as a child.
    const auto saves = logModel()->findChildren<SaveLogThread*>();
    QCOMPARE(saves.size(), 1);
    QVERIFY(saves.constFirst()->isWriting());
    // As at exit: the window goes, then the program-wide model and its lock.
    deleteWindow();
    // Read at once, without waiting: deleteWindow() has to return with both files complete.
    const QByteArray camera = readAll(path(QStringLiteral("big-Camera.txt")));
    const QByteArray grabber = readAll(path(QStringLiteral("big-Grabber.txt")));
    QCOMPARE(camera, expectedBytes(msgs, true));
    QCOMPARE(grabber, expectedBytes(msgs, false));
}

QTEST_MAIN(TestSave)
#include "tst_save.moc"
