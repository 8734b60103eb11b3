/*
 * Exercises the opening of log files through the main window as a user would: tests trigger its
 * actions or call openLogFile(), answer the dialogs that come up, and then compare the shared log
 * model, the progress bar, the settings and the status bar. Modal dialogs block the code that
 * shows them, so a handler goes to onNextModal() before the step that brings the dialog up. Loads
 * run on after that call has returned, and the open action being enabled again serves as the sign
 * that one has ended. QtTest calls init() and cleanup() around each test function and each data
 * row, while the temporary folder is shared by them all.
 */
#include "appsettings.h"
#include "connectiondialog.h"
#include "dialogtitlefit.h"
#include "loadfilethread.h"
#include "logmodel.h"
#include "logprovider.h"
#include "mainwindow.h"
#include "testhelpers.h"
#include "mainwindowfixture.h"
#include "recentfiles.h"

#include <QtTest>
#include <QtWidgets>

#include <cerrno>
#include <cstring>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class TestOpenFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openLoadsChosenFile();
    void cancelKeepsEverything();
    void nothingLoadedWarns_data();
    void nothingLoadedWarns();
    void openFailuresAreTold_data();
    void openFailuresAreTold();
    void closingWindowDuringLoad();
    void reopenInOtherEncoding();
    void encodingFieldNamesShownRecords_data();
    void encodingFieldNamesShownRecords();
    void severalFilesAsOneTimeline();

private:
    QString writeFile(const QString& name, const QStringList& lines)
    {
        return writeLogFile(dir.filePath(name), lines);
    }
    // Runs `handle` on the next modal widget that shows up.
    QProgressBar* progressBar() const { return window->findChild<QProgressBar*>(); }

    // One folder for the whole run: several tests and data rows write the same names in it, such
    // as gbk.txt or utf8.txt, so a file has to be written anew before a test relies on its
    // content.
    QTemporaryDir dir;
    MainWindowFixture fixture;
    // A reference to the fixture's own pointer, not a copy: clearing it here clears it for the
    // fixture too. It binds to a member of `fixture` and so stays declared after it.
    MainWindow*& window = fixture.window;
};

namespace {

QString record(int i, const QString& sourceFile = QStringLiteral("zc_api.cpp"))
{
    return QStringLiteral("[info]|3|{23/11/28 09:%1:%2.000000}<%3:1>line %4")
        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(sourceFile)
        .arg(i);
}

// Types the name into the dialog's file-name field and confirms it, as a user would.
void chooseFile(QFileDialog* dialog, const QString& path)
{
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // In a helper or a lambda, QVERIFY returns from that function alone: the failure is recorded,
    // but the calling test goes on.
    QVERIFY(edit);
    edit->setText(path);
    QTest::keyClick(edit, Qt::Key_Return);
}

QString lastOpen()
{
    return openAppSettings()->value(QStringLiteral("LastOpen")).toString();
}

// Gives the model a record that comes from no file. A later row count of 1 then means that the
// model was left alone, and 0 that the open emptied it.
void addOneRecord()
{
    LogMessage msg;
    msg.message = QStringLiteral("shown before");
    msg.timeCode = 231128000000000000ULL;
    logModel()->addLogMessages({msg});
}

}  // namespace

void TestOpenFile::initTestCase()
{
    failOnUnmatchedSlots();
    // The widget-based dialog, which a test can drive, on every platform.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

// When init() fails, QtTest skips the test function that would follow, so no test body runs on a
// window that did not open.
void TestOpenFile::init()
{
    QVERIFY(fixture.open());
}

void TestOpenFile::cleanup()
{
    fixture.close();
}

void TestOpenFile::openLoadsChosenFile()
{
    // The earlier file lies in another folder than the chosen one, so the dialog's start folder
    // and preselected file can only match if they come from the LastOpen setting.
    const QString previous = writeFile(QStringLiteral("old/previous.txt"), {record(0)});
    openAppSettings()->setValue(QStringLiteral("LastOpen"), previous);
    QStringList lines;
    for (int i = 0; i < 1200; ++i)
        lines.append(record(i, QStringLiteral("zb_dma.cpp")));
    const QString chosen = writeFile(QStringLiteral("new/board.txt"), lines);
    addOneRecord();

    QString title;
    QString startDir;
    QStringList startFiles;
    QStringList filters;
    // Set before the trigger, which does not return until the dialog is closed. What the dialog
    // shows is copied into locals, because it is compared only after the dialog has gone.
    onNextModal(this, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        startDir = dialog->directory().absolutePath();
        startFiles = dialog->selectedFiles();
        filters = dialog->nameFilters();
        chooseFile(dialog, chosen);
    });
    fixture.action("action_open")->trigger();

    QCOMPARE(title, QString::fromUtf8("打开日志"));
    QCOMPARE(startDir, QFileInfo(previous).absolutePath());
    QCOMPARE(startFiles, QStringList{previous});
    // Logs, and compressed logs and archives of them.
    QCOMPARE(filters, QStringList{QStringLiteral("*.txt *.tgz *.gz *.xz *.zst *.bz2 *.zip *.7z *.tar")});
    QCOMPARE(lastOpen(), chosen);

    // The load has started; its results come through the event loop.
    QCOMPARE(logModel()->rowCount(), 0);
    // These checks hold only while no event loop has run since the trigger. Anything put before
    // them that processes events would let the load's results in and make them depend on timing.
    QVERIFY(progressBar()->isVisible());
    QCOMPARE(progressBar()->value(), 0);
    QVERIFY(!fixture.action("action_open")->isEnabled());
    QVERIFY(!fixture.action("actionConnect")->isEnabled());

    // Runs the event loop until the load has ended. The checks after it do not wait, so they rely
    // on the action being enabled only once the rest of the window is up to date.
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QVERIFY(fixture.action("actionConnect")->isEnabled());
    QVERIFY(!progressBar()->isVisible());
    // Compared before the first record is read, since constFirst() needs a list that is not empty.
    // The lines name zb_dma.cpp, a grabber source, hence fromCamera is false.
    QCOMPARE(logModel()->rowCount(), 1200);
    QCOMPARE(logModel()->messages().constFirst().fromCamera, false);
    QVERIFY(progressBar()->value() > 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestOpenFile::cancelKeepsEverything()
{
    const QString previous = writeFile(QStringLiteral("kept.txt"), {record(0)});
    openAppSettings()->setValue(QStringLiteral("LastOpen"), previous);
    addOneRecord();

    // Without this flag the test would also pass if the action did nothing at all, as every later
    // check expects an unchanged state.
    bool sawDialog = false;
    onNextModal(this, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        sawDialog = true;
        dialog->reject();
    });
    fixture.action("action_open")->trigger();

    QVERIFY(sawDialog);
    QCOMPARE(lastOpen(), previous);
    QCOMPARE(logModel()->rowCount(), 1);
    QVERIFY(!progressBar()->isVisible());
    QVERIFY(fixture.action("action_open")->isEnabled());
    QVERIFY(fixture.action("actionConnect")->isEnabled());
    QVERIFY(window->findChildren<LoadFileThread*>().isEmpty());
}

void TestOpenFile::nothingLoadedWarns_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("said");  // the box's first line
    const QString format = QString::fromUtf8("未从文件中获取到日志，请核对文件格式！");
    QTest::newRow("empty file") << QStringList() << QString::fromUtf8("日志文件是空的：");
    // A well-formed line is not enough: its source file must be a listed one, or the file counts
    // as having no records.
    QTest::newRow("no listed source file")
        << QStringList{record(1, QStringLiteral("other.cpp"))} << format;
    QTest::newRow("not a log") << QStringList{QStringLiteral("hello"), QStringLiteral("world")}
                               << format;
    // Lines without text still make a file that is not empty, so this row expects the format
    // message and not the one for an empty file.
    QTest::newRow("blank lines") << QStringList{QString(), QString()} << format;
}

void TestOpenFile::nothingLoadedWarns()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, said);
    const QString chosen = writeFile(QStringLiteral("nothing.txt"), lines);
    addOneRecord();

    onNextModal(this, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        chooseFile(dialog, chosen);
    });
    fixture.action("action_open")->trigger();

    QString boxTitle;
    QString boxText;
    QMessageBox::StandardButtons buttons;
    // Set only now that the file dialog is closed, or it would be handed that dialog instead. The
    // message box comes later, from the event loop that the waiting comparison below runs.
    onNextModal(this, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        boxTitle = box->windowTitle();
        boxText = box->text();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    QTRY_COMPARE(boxText, said + QLatin1Char('\n') + QDir::toNativeSeparators(chosen));
    QCOMPARE(boxTitle, QString::fromUtf8("提示"));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The record added beforehand is gone as well: an open that finds nothing still replaces what
    // was shown, unlike a cancelled dialog.
    QCOMPARE(logModel()->rowCount(), 0);
    QVERIFY(!progressBar()->isVisible());
    QVERIFY(fixture.action("action_open")->isEnabled());
    QVERIFY(fixture.action("actionConnect")->isEnabled());
}

void TestOpenFile::openFailuresAreTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    // The line under the file's name: the reason.
    QTest::addColumn<QString>("reason");

    const QString error = QString::fromUtf8("错误");
    const QString notice = QString::fromUtf8("提示");
    const QString noRecords = QString::fromUtf8("未从文件中获取到日志，请核对文件格式！");
    // The reason is taken from strerror() and not written out, so that it follows the C library
    // and the locale the test runs under.
    QTest::newRow("missing") << "missing" << error << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("folder") << "folder" << error << QString::fromLocal8Bit(std::strerror(EISDIR));
#ifdef Q_OS_UNIX
    // A blocking open of a FIFO for reading waits for a writer, and here there is none. The loader
    // has to tell the kind of file without such a wait, or this row would hang.
    QTest::newRow("FIFO") << "fifo" << error << QStringLiteral("not a regular file");
#endif
    // The title separates the two groups: files that cannot be read are errors, while files that
    // were read but gave no records bring only a notice.
    QTest::newRow("binary") << "binary" << notice << noRecords;
    QTest::newRow("empty") << "empty" << notice << QString::fromUtf8("日志文件是空的：");
}

void TestOpenFile::openFailuresAreTold()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, reason);
    const QString file = dir.filePath(kind + QStringLiteral(".txt"));
    // Each kind gets its own path, named after it. For "missing" no branch applies and nothing is
    // created.
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkpath(kind + QStringLiteral(".txt")));
    } else if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
#endif
    } else if (kind != QLatin1String("missing")) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QByteArray bytes;
        // Serves two kinds: for "empty" the condition is false at once and the file stays at 0
        // bytes. For "binary", 7919 is odd, so the values (0, 239, 222, ...) go through all 256
        // bytes before they repeat, and they are the same on every run.
        for (int i = 0; kind == QLatin1String("binary") && i < 5000; ++i)
            bytes.append(char((i * 7919) % 256));
        out.write(bytes);
    }
    // A good file is opened first so that the recent files have one known entry, against which the
    // list is compared again after the failure.
    const QString good = writeFile(QStringLiteral("good.txt"), {record(1)});
    QVERIFY(window->openLogFile(good));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(RecentFiles::files(), QStringList{good});

    QString seen;
    bool parented = false;
    bool centred = false;
    onNextModal(this, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        // Parent and position are read while the box is still up, as it is closed at the end of
        // this handler. "Centred" asks only that the middle of the box lies within the window's
        // frame.
        parented = box->parentWidget() == window;
        centred = window->frameGeometry().contains(box->frameGeometry().center());
        seen = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // True even for a file that is missing: the result says that the load was started, and the
    // failure is told later by the box.
    QVERIFY(window->openLogFile(file));
    QTRY_VERIFY(!seen.isEmpty());
    const QString name = QDir::toNativeSeparators(file);
    // The file and the reason, in either order of the two lines.
    QVERIFY2(seen.startsWith(title + QLatin1Char('|')), qPrintable(seen));
    // Cuts off the title and the "|" behind it. The count is checked before the two lines are
    // accessed by index.
    QStringList lines = seen.mid(title.size() + 1).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.contains(reason) || lines.at(1) == reason, qPrintable(seen));
    // As a first line the name may have words before it; as a second line it must stand alone.
    QVERIFY2(lines.at(0).endsWith(name) || lines.at(1) == name, qPrintable(seen));
    QVERIFY(parented);
    QVERIFY(centred);
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    // A failed open does not enter the recent files.
    QCOMPARE(RecentFiles::files(), QStringList{good});
}

void TestOpenFile::closingWindowDuringLoad()
{
    QStringList lines;
    for (int i = 0; i < 30000; ++i)
        lines.append(record(i));
    const QString chosen = writeFile(QStringLiteral("large.txt"), lines);
    onNextModal(this, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        chooseFile(dialog, chosen);
    });
    fixture.action("action_open")->trigger();
    QVERIFY(!fixture.action("action_open")->isEnabled());
    // Whether or not the worker is still reading, the window must go without a crash.
    delete window;
    // `window` is the fixture's pointer, so this keeps cleanup() from being left with the address
    // of a deleted window.
    window = nullptr;
    // Delivers what is still queued, so that a late event from the load would do its harm within
    // this test. Qt has already dropped the events posted to the deleted window itself.
    QCoreApplication::sendPostedEvents();
    // How many records got through before the window went depends on timing, so only the upper
    // bound can be checked.
    QVERIFY(logModel()->rowCount() <= 30000);
}


void TestOpenFile::encodingFieldNamesShownRecords_data()
{
    QTest::addColumn<QString>("next");  // what follows a file read as GB18030
    // Whether the field still names GB18030; -1: as long as the file's
    // records are still shown.
    QTest::addColumn<int>("named");
    QTest::newRow("a UTF-8 file") << "utf8" << 0;
    QTest::newRow("an empty file") << "empty" << 0;
    QTest::newRow("a file that cannot be read") << "folder" << -1;
    QTest::newRow("live records") << "connect" << 0;
    QTest::newRow("a clear") << "clear" << 0;
    QTest::newRow("the same file again") << "again" << 1;
}

// The status bar's encoding field names the encoding of the records shown,
// or nothing.
void TestOpenFile::encodingFieldNamesShownRecords()
{
    QFETCH(QString, next);
    QFETCH(int, named);
    QFile gbk(dir.filePath(QStringLiteral("gbk.txt")));
    QVERIFY(gbk.open(QIODevice::WriteOnly));
    // The message has to hold text beyond ASCII: ASCII bytes are the same in GB18030 and UTF-8 and
    // would not tell the two apart.
    gbk.write(QTextCodec::codecForName("GB18030")->fromUnicode(
        QString::fromUtf8("[info]|1|{23/11/28 09:41:07.512347}<zc_api.cpp:9>打开设备失败\r\n")));
    // Writes out what QFile still buffers before the window reads the file.
    gbk.close();
    auto* field = window->findChild<QLabel*>(QStringLiteral("encodingField"));
    QVERIFY(field);
    const auto loaded = [this]() { return fixture.action("action_open")->isEnabled(); };
    QVERIFY(window->openLogFile(gbk.fileName()));
    QTRY_VERIFY(loaded());
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), QString::fromUtf8("编码：GB18030"));

    // Boxes that come are answered; the field is what is looked at.
    QTimer answer;
    // A timer that polls, as some rows bring a box and others none. It keeps firing inside the
    // box's own event loop, where the code that showed the box is held up.
    connect(&answer, &QTimer::timeout, this, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    });
    answer.start(10);
    if (next == QLatin1String("connect")) {
        auto* zelkc = window->findChild<ConnectionDialog*>()->findChild<QCheckBox*>(
            QStringLiteral("checkBox_zelkc"));
        // Unchecked first because setChecked(true) on a box that is already checked emits no
        // signal, and nothing would connect.
        zelkc->setChecked(false);
        zelkc->setChecked(true);
        QVERIFY(window->findChild<ConnectionDialog*>()->isConnected());
    } else if (next == QLatin1String("clear")) {
        fixture.action("action_clear")->trigger();
    } else {
        // "again" matches none of the branches below and so opens this same file a second time.
        QString file = gbk.fileName();
        if (next == QLatin1String("utf8")) {
            file = writeFile(QStringLiteral("utf8.txt"), {record(1)});
        } else if (next == QLatin1String("empty")) {
            QFile empty(dir.filePath(QStringLiteral("empty.txt")));
            QVERIFY(empty.open(QIODevice::WriteOnly));
            file = empty.fileName();
        } else if (next == QLatin1String("folder")) {
            file = dir.filePath(QStringLiteral("folder.txt"));
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.txt")));
        }
        QVERIFY(window->openLogFile(file));
        QTRY_VERIFY(loaded());
        // Leaves time for a box that comes just after the load has ended to be answered by the 10
        // ms timer.
        QTest::qWait(50);
    }
    const bool fileShown = logModel()->rowCount() == 1 &&
                           logModel()->messages().value(0).message == QString::fromUtf8("打开设备失败");
    QCOMPARE(field->isVisible(), fileShown);
    // The comparison above ties the field to the records in every row. This one also fixes which
    // of the two states is right, except for the unreadable folder, where -1 leaves that open.
    if (named >= 0)
        QCOMPARE(field->isVisible(), named == 1);
}

void TestOpenFile::reopenInOtherEncoding()
{
    // A log from a bench whose system writes GBK.
    const QString text = QString::fromUtf8(
        "[info]|1|{23/11/28 09:41:07.512347}<zc_api.cpp:9>打开设备失败\r\n"
        "[error]|2|{23/11/28 09:41:08.000000}<zc_api.cpp:3>采集超时\r\n");
    const auto writeIn = [&](const QString& name, const char* encoding) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(QTextCodec::codecForName(encoding)->fromUnicode(text));
        return file.fileName();
    };
    // Written as GBK but reported as GB18030 below, which is a superset of GBK and decodes these
    // bytes to the same text.
    const QString gbk = writeIn(QStringLiteral("gbk.txt"), "GBK");
    const auto loaded = [this]() { return fixture.action("action_open")->isEnabled(); };
    const auto firstMessage = []() { return logModel()->messages().value(0).message; };
    QAction* reopen = fixture.action("action_reopenEncoding");
    QVERIFY(!reopen->isEnabled());

    QVERIFY(window->openLogFile(gbk));
    QTRY_VERIFY(loaded());
    QCOMPARE(firstMessage(), QString::fromUtf8("打开设备失败"));
    QCOMPARE(window->fileEncodingName(), QStringLiteral("GB18030"));
    QCOMPARE(fixture.statusText(), QString::fromUtf8("文件编码：GB18030"));
    QVERIFY(reopen->isEnabled());

    // Picks an entry of the encoding dialog; notes the one it offered first.
    const auto pick = [this](const QString& name, QString* offered) {
        // Captured by value, because the handler runs after pick() has returned and its parameters
        // are gone. `offered` points to a variable of the test, which must live until the dialog
        // has been answered.
        onNextModal(this, [name, offered](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString::fromUtf8("以其他编码重新打开"));
            // Opened wide enough for its title and its field.
            QVERIFY2(dialog->width() >= DialogTitleFit::widthFor(dialog),
                     qPrintable(QString::number(dialog->width())));
            QVERIFY(dialog->width() >= dialog->minimumSizeHint().width());
            auto* combo = dialog->findChild<QComboBox*>();
            QVERIFY(combo);
            *offered = combo->currentText();
            QVERIFY(combo->findText(QStringLiteral("Big5")) >= 0);
            QVERIFY(combo->findText(QStringLiteral("UTF-16BE")) >= 0);
            // An empty name stands for cancelling the dialog.
            if (name.isEmpty()) {
                dialog->reject();
            } else {
                combo->setCurrentText(name);
                dialog->accept();
            }
        });
    };
    QString offered;
    pick(QStringLiteral("UTF-8"), &offered);
    reopen->trigger();
    // Can be compared without waiting, as the trigger returns only once the dialog is closed; the
    // load it started may still be running.
    QCOMPARE(offered, QStringLiteral("GB18030"));
    QTRY_VERIFY(loaded());
    QCOMPARE(logModel()->rowCount(), 2);
    // The Chinese bytes are no valid UTF-8 and turn into replacement characters. The fields around
    // them are ASCII, so both lines still parse and the count stays at 2.
    QVERIFY(firstMessage().contains(QChar::ReplacementCharacter));
    QCOMPARE(window->fileEncodingName(), QStringLiteral("UTF-8"));
    QCOMPARE(fixture.statusText(), QString());

    // The dialog offers the user's last pick; cancelling it changes nothing.
    pick(QString(), &offered);
    reopen->trigger();
    QCOMPARE(offered, QStringLiteral("UTF-8"));
    QCOMPARE(window->fileEncodingName(), QStringLiteral("UTF-8"));
    // Checked without waiting, since a cancelled dialog must not have started a load.
    QVERIFY(loaded());

    pick(QStringLiteral("GB18030"), &offered);
    reopen->trigger();
    QTRY_VERIFY(loaded());
    QCOMPARE(firstMessage(), QString::fromUtf8("打开设备失败"));
    QCOMPARE(fixture.statusText(), QString::fromUtf8("文件编码：GB18030"));

    // A pick holds for that reopen only: the next file is read as its lines say.
    const QString utf8 = writeIn(QStringLiteral("utf8.txt"), "UTF-8");
    pick(QStringLiteral("Big5"), &offered);
    reopen->trigger();
    QTRY_VERIFY(loaded());
    QCOMPARE(window->fileEncodingName(), QStringLiteral("Big5"));
    QVERIFY(window->openLogFile(utf8));
    QTRY_VERIFY(loaded());
    QCOMPARE(window->fileEncodingName(), QStringLiteral("UTF-8"));
    QCOMPARE(firstMessage(), QString::fromUtf8("打开设备失败"));
    QCOMPARE(fixture.statusText(), QString());
}

// The class is declared in a .cpp file, so moc's output has to be included here. It needs only the
// declarations, which is why a test function can still be defined after it.
QTEST_MAIN(TestOpenFile)
#include "tst_openfile.moc"

void TestOpenFile::severalFilesAsOneTimeline()
{
    // A pair as 保存 writes it: the camera's records at even seconds, the
    // grabber's at odd ones, and one second that both have.
    const auto writePair = [this](const QString& name, bool fromCamera, int count, int first) {
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            LogMessage msg;
            msg.fromCamera = fromCamera;
            msg.threadId = 3;
            msg.lineNumber = 1;
            msg.sourceFile = fromCamera ? QStringLiteral("zc_api.cpp") : QStringLiteral("zb_dma.cpp");
            msg.timeCode = timedRecordsBase + quint64(first + 2 * i) * 1000000;
            msg.message = QStringLiteral("line %1").arg(i);
            // Built with the program's own line format, since the saved files are compared with
            // these byte for byte at the end.
            text += formatLogLine(msg).toUtf8();
        }
        const QString path = dir.filePath(QStringLiteral("pair/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // QVERIFY cannot be used in a lambda that returns a value, so a failure is passed on as an
        // empty path and checked by the caller.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return QString();
        return QFileInfo(path).absoluteFilePath();
    };
    // Counted in steps of 1000000, the camera's records stand at 0, 2, ... 3000 and the grabber's
    // at 1, 3, ... 2401. Merged by time, the first 2402 records alternate, beginning with the
    // camera, and the last 300 (2402 to 3000) are the camera's alone.
    const QString camera = writePair(QStringLiteral("run-Camera.txt"), true, 1501, 0);
    const QString board = writePair(QStringLiteral("run-Grabber.txt"), false, 1201, 1);
    QVERIFY(!camera.isEmpty() && !board.isEmpty());

    onNextModal(this, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        // Must come before the names are typed: they are given without a folder and are looked up
        // in the dialog's current one. The quotes let the field hold more than one name.
        dialog->setDirectory(QFileInfo(camera).absolutePath());
        chooseFile(dialog, QStringLiteral("\"run-Camera.txt\" \"run-Grabber.txt\""));
    });
    fixture.action("action_open")->trigger();
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QVERIFY(!QApplication::activeModalWidget());

    const QVector<LogMessage> records = logModel()->messages();
    QCOMPARE(records.size(), 1501 + 1201);
    for (int i = 0; i + 1 < records.size(); ++i)
        QVERIFY2(records.at(i).timeCode <= records.at(i + 1).timeCode, qPrintable(QString::number(i)));
    // Each record keeps its file's library: the camera's at even seconds.
    for (int i = 0; i < 2402; ++i)
        QCOMPARE(records.at(i).fromCamera, i % 2 == 0);
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("run-Camera.txt + run-Grabber.txt")));
    // The outer parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    QCOMPARE(RecentFiles::files().mid(0, 2), (QStringList{camera, board}));

    // Saved again, the pair comes back as it was.
    QSignalSpy saved(logModel(), &LogModel::saveFinished);
    QString error;
    QVERIFY(logModel()->dumpToFile(dir.filePath(QStringLiteral("pair/again.txt")), error));
    // The true result of dumpToFile() is not the end of the save: the signal tells that, with
    // success as its first argument. The spy exists before the save starts, and wait() runs the
    // event loop for up to 10 seconds.
    QVERIFY(saved.wait(10000));
    QVERIFY(saved.constFirst().at(0).toBool());
    // A file that cannot be opened gives a text of its own, so that it is not mistaken for an
    // empty one.
    const auto bytes = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    };
    // One save under the name again.txt gives two files, with the library added to the name, and
    // each must hold exactly the bytes of the file its records came from.
    QCOMPARE(bytes(dir.filePath(QStringLiteral("pair/again-Camera.txt"))), bytes(camera));
    QCOMPARE(bytes(dir.filePath(QStringLiteral("pair/again-Grabber.txt"))), bytes(board));
}
