/*
 * Checks the command line at three levels: what a CommandLine object reads from its arguments,
 * what the built program prints and returns when run as a child process, and the window that
 * startWindow() opens inside the test process. The first two are tables, where a _data function
 * supplies rows and its test fetches the columns by name. The window tests share the application
 * settings and the process-wide log model, so both are reset before every row, and a test stores
 * the connection choice it needs before it starts a window. How that choice was kept is read back
 * after the window has been destroyed.
 */
#include "appsettings.h"
#include "commandline.h"
#include "connectiondialog.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "recentfiles.h"
#include "testhelpers.h"
#include "testsettings.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

// QFETCH and addColumn carry values in a QVariant, which takes this enum only once it is declared
// as a metatype, at global scope and ahead of its first use.
Q_DECLARE_METATYPE(CommandLine::Outcome)

// ZelkLogViewer [FILE], --help, --version: what is read from the command line,
// what the program answers, and the window a run starts with.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds the tests through these slots: initTestCase() runs once, init() and cleanup()
    // run around every data row, and a slot ending in _data only fills the table of the test it is
    // named after.
    void initTestCase();
    void init();
    void cleanup();
    void parse_data();
    void parse();
    void program_data();
    void program();
    void startWindow_data();
    void startWindow();
    void connectingDuringFileRunIsStored();

private:
    TestSettings settings;
    // Shared by all window tests and removed with the test object. Files of an earlier row are
    // still there, so each test writes the log it loads.
    QTemporaryDir dir;
};

namespace {

// Settings keys of the remembered connection choice, one per library: 1 stands for connect, 0 for
// leave unconnected.
const QString zelkcKey = QStringLiteral("ZelkC");
const QString zelkboardKey = QStringLiteral("ZelkBoard");

QString record(int i)
{
    return QStringLiteral("[info]|3|{23/11/28 09:41:%1.512347}<zc_api.cpp:1>line %2")
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i);
}

}  // namespace

void TestCommandLine::initTestCase()
{
    failOnUnmatchedSlots();
}

void TestCommandLine::init()
{
    // The model belongs to the process, not to a window, so rows loaded by one test would be
    // counted by the next.
    settings.reset();
    logModel()->clear();
}

void TestCommandLine::cleanup()
{
    // QtTest calls this after a failed check too, where the test function itself has returned
    // early.
    logModel()->clear();
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Outcome>("outcome");
    QTest::addColumn<QStringList>("fileNames");
    QTest::addColumn<QString>("error");

    using O = CommandLine::Outcome;
    QTest::newRow("no argument") << QStringList() << O::Start << QStringList() << QString();
    QTest::newRow("a file") << QStringList{"/logs/camera.txt"} << O::Start
                            << QStringList{"/logs/camera.txt"} << QString();
    QTest::newRow("a relative file")
        << QStringList{"camera.txt"} << O::Start << QStringList{"camera.txt"} << QString();
    // After "--" every argument is a file name, even with a leading dash.
    QTest::newRow("a file that looks like an option, after --")
        << QStringList{"--", "-camera.txt"} << O::Start << QStringList{"-camera.txt"}
        << QString();
    QTest::newRow("--version") << QStringList{"--version"} << O::Version << QStringList() << QString();
    QTest::newRow("-v") << QStringList{"-v"} << O::Version << QStringList() << QString();
    // A request for the version wins over a file given before it, and the file name is dropped.
    QTest::newRow("--version with a file")
        << QStringList{"a.txt", "--version"} << O::Version << QStringList() << QString();
    QTest::newRow("--help") << QStringList{"--help"} << O::Help << QStringList() << QString();
    QTest::newRow("-h") << QStringList{"-h"} << O::Help << QStringList() << QString();
    // The message names the option without its dashes.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << O::Error << QStringList()
                                    << QStringLiteral("Unknown option 'bogus'.");
    QTest::newRow("unknown option with a file")
        << QStringList{"a.txt", "-x"} << O::Error << QStringList()
        << QStringLiteral("Unknown option 'x'.");
    QTest::newRow("two files, one table")
        << QStringList{"a.txt", "b.txt"} << O::Start << QStringList{"a.txt", "b.txt"} << QString();
    // One empty name rejects the whole list: no file names are left, not even the good one before
    // it.
    QTest::newRow("an empty name among files")
        << QStringList{"a.txt", ""} << O::Error << QStringList() << QStringLiteral("FILE is empty.");
    QTest::newRow("empty file name")
        << QStringList{""} << O::Error << QStringList() << QStringLiteral("FILE is empty.");
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Outcome, outcome);
    QFETCH(QStringList, fileNames);
    QFETCH(QString, error);

    // The first argument is the program's own name, as in argv, and must not show up among the
    // files.
    arguments.prepend(QStringLiteral("ZelkLogViewer"));
    const CommandLine commandLine(arguments);
    QCOMPARE(commandLine.outcome(), outcome);
    QCOMPARE(commandLine.fileNames(), fileNames);
    // value(0) gives an empty string for an empty list where at(0) would assert, so this also
    // holds for rows without a file.
    QCOMPARE(commandLine.fileName(), fileNames.value(0));
    QCOMPARE(commandLine.errorText(), error);
}

void TestCommandLine::program_data()
{
    // How the texts are compared depends on their form: an "out" that ends in a newline must match
    // the whole output, any other need only occur in it, and "err" need only occur in standard
    // error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("screen");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // DISPLAY for the run (none when empty), and the lines on standard error
    // (-1: any number).
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("errLines");

    QTest::newRow("--version, without a screen")
        << QStringList{"--version"} << false << 0
        << QStringLiteral("ZelkLogViewer " VIEWER_VERSION "\n") << QString() << QString() << 0;
    QTest::newRow("--help, without a screen")
        << QStringList{"--help"} << false << 0 << QStringLiteral("[options] [FILE...]") << QString()
        << QString() << 0;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << true << 1 << QString()
                                    << QStringLiteral("ZelkLogViewer: Unknown option 'bogus'.\n")
                                    << QString() << -1;
    // The toolkit takes -platform and its value out of the arguments, so they must not be reported
    // as unknown.
    QTest::newRow("the toolkit's own options are not the viewer's")
        << QStringList{"-platform", "offscreen", "--version"} << false << 0
        << QStringLiteral("ZelkLogViewer " VIEWER_VERSION "\n") << QString() << QString() << -1;
    // The toolkit's abort is no crash: one line, exit code 1, no dump.
    QTest::newRow("no display")
        << QStringList() << false << 1 << QString()
        << QStringLiteral("ZelkLogViewer: cannot open a window: ") << QString() << 1;
    QTest::newRow("no display, with a file")
        << QStringList{"a.txt"} << false << 1 << QString()
        << QStringLiteral("(DISPLAY is not set)\n") << QString() << 1;
    QTest::newRow("a display that is not there")
        << QStringList() << false << 1 << QString()
        << QStringLiteral("ZelkLogViewer: cannot open a window: ") << QStringLiteral(":987") << 1;
}

void TestCommandLine::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, screen);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, display);
    QFETCH(int, errLines);

    // A copy in the temporary folder: should it crash, its dump lands there.
    QTemporaryDir bin;
    const QString viewer = bin.filePath(QStringLiteral("ZelkLogViewer"));
    // The copy keeps the file's permissions, so it can be run.
    QVERIFY(QFile::copy(QStringLiteral(VIEWER_PATH), viewer));

    // Starts from the real environment, so that libraries are still found, but drops the variables
    // that select a screen: the desktop the tests run on must not decide the outcome.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (screen)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    // Settings, dumps and temporary files all go below the test's folder, which keeps the user's
    // own settings untouched and lets the checks at the end look in one place.
    environment.insert(QStringLiteral("HOME"), bin.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), bin.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TMPDIR"), bin.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(bin.path());
    process.start(viewer, arguments);
    // False if the program never started or still runs after 30 seconds, for instance because it
    // opened a window and waits.
    QVERIFY(process.waitForFinished(30000));
    const QString seenOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString seenErr = QString::fromLocal8Bit(process.readAllStandardError());
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    if (out.endsWith(QLatin1Char('\n')))
        QCOMPARE(seenOut, out);
    else
        QVERIFY2(seenOut.contains(out), qPrintable(seenOut));
    if (err.isEmpty())
        QVERIFY2(seenOut.size() > 0, "nothing written");
    else
        QVERIFY2(seenErr.contains(err), qPrintable(seenErr));
    if (errLines >= 0)
        QCOMPARE(seenErr.count(QLatin1Char('\n')), errLines);
    // The count alone would accept an unfinished last line: "a\nb" has one newline but two lines.
    if (errLines > 0)
        QVERIFY2(seenErr.endsWith(QLatin1Char('\n')), qPrintable(seenErr));
    QCOMPARE(QDir(bin.path()).entryList({QStringLiteral("*CrashDump*")}, QDir::Files), QStringList());
    // The window never came up: no settings were written.
    QVERIFY(!QFileInfo::exists(bin.filePath(QStringLiteral("config/LogViewer.conf"))));
}

void TestCommandLine::startWindow_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("remembered");

    // The start of the box: its title and the first words.
    const QString cannotOpen = QString::fromUtf8("错误|无法打开日志文件：");
    QTest::newRow("no argument") << QString() << true << 0 << QString() << false;
    QTest::newRow("a file") << QStringLiteral("camera.txt") << false << 3 << QString() << true;
    QTest::newRow("a missing file")
        << QStringLiteral("missing.txt") << false << 0 << cannotOpen << false;
    // The name looks like a log file but is a folder, so opening it fails although the path
    // exists.
    QTest::newRow("a directory") << QStringLiteral("folder.txt") << false << 0 << cannotOpen
                                 << false;
}

void TestCommandLine::startWindow()
{
    QFETCH(QString, argument);
    QFETCH(bool, connected);
    QFETCH(int, rows);
    QFETCH(QString, box);
    QFETCH(bool, remembered);

    writeLogFile(dir.filePath(QStringLiteral("camera.txt")), {record(1), record(2), record(3)});
    // Succeeds as well when an earlier row has made the folder.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.txt")));
    // The remembered choice: connect both libraries.
    openAppSettings()->setValue(zelkcKey, 1);
    openAppSettings()->setValue(zelkboardKey, 1);

    QStringList arguments{QStringLiteral("ZelkLogViewer")};
    const QString path = argument.isEmpty() ? QString() : dir.filePath(argument);
    if (!path.isEmpty())
        arguments.append(path);
    // Declared ahead of watch and so destroyed after it: the handler writes here by reference.
    QString seenBox;
    QObject watch; // ends the watch with this row
    onNextModal(&watch, [&seenBox](QWidget* modal) {
        auto* message = qobject_cast<QMessageBox*>(modal);
        // A failure here leaves only the lambda; the test function runs on and notices the missing
        // text later.
        QVERIFY(message);
        seenBox = message->windowTitle() + QLatin1Char('|') + message->text();
        message->button(QMessageBox::Ok)->click();
    });

    const CommandLine commandLine(arguments);
    QCOMPARE(commandLine.outcome(), CommandLine::Outcome::Start);
    std::unique_ptr<MainWindow> window = commandLine.startWindow();
    QVERIFY(window->isVisible());
    auto* connection = window->findChild<ConnectionDialog*>();
    QVERIFY(connection);
    // Both keys ask for a connection, so an unconnected dialog shows that the file argument held
    // it back, even when the file cannot be opened.
    QCOMPARE(connection->isConnected(), connected);

    auto* open = window->findChild<QAction*>(QStringLiteral("action_open"));
    if (!path.isEmpty()) {
        QVERIFY(!open->isEnabled()); // the load started at once
        // Runs the event loop until the load has ended; the row count below is final only then.
        QTRY_VERIFY(open->isEnabled());
    }
    if (!box.isEmpty()) {
        QTRY_VERIFY(!seenBox.isEmpty());
        QVERIFY2(seenBox.startsWith(box + QDir::toNativeSeparators(path)), qPrintable(seenBox));
    }
    QCOMPARE(logModel()->rowCount(), rows);
    QCOMPARE(RecentFiles::files(), remembered ? QStringList{path} : QStringList());
    QCOMPARE(openAppSettings()->value(QStringLiteral("LastOpen")).toString(),
             remembered ? path : QString());

    window.reset();
    // Also catches a box in a row that expects none, up to the closing of the window.
    QCOMPARE(seenBox.isEmpty(), box.isEmpty());
    // Unchanged by a run that skipped the connections.
    QCOMPARE(openAppSettings()->value(zelkcKey).toInt(), 1);
    QCOMPARE(openAppSettings()->value(zelkboardKey).toInt(), 1);
}

void TestCommandLine::connectingDuringFileRunIsStored()
{
    const QString file = writeLogFile(dir.filePath(QStringLiteral("camera.txt")), {record(1)});
    openAppSettings()->setValue(zelkcKey, 1);
    openAppSettings()->setValue(zelkboardKey, 1);

    const CommandLine commandLine({QStringLiteral("ZelkLogViewer"), file});
    std::unique_ptr<MainWindow> window = commandLine.startWindow();
    auto* open = window->findChild<QAction*>(QStringLiteral("action_open"));
    QTRY_VERIFY(open->isEnabled());
    QCOMPARE(logModel()->rowCount(), 1);

    // The user connects ZelkC only: that is the choice to remember.
    auto* connection = window->findChild<ConnectionDialog*>();
    auto* zelkc = connection->findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc"));
    // setChecked() has an effect only when the state changes, and the form starts with its boxes
    // checked. Unchecking first makes the next call a real change that connects.
    zelkc->setChecked(false);
    zelkc->setChecked(true);
    QVERIFY(connection->isConnected());
    window.reset();
    QCOMPARE(openAppSettings()->value(zelkcKey).toInt(), 1);
    // Had been 1. After a connection by hand the state of both libraries is stored, not just that
    // of the box used.
    QCOMPARE(openAppSettings()->value(zelkboardKey).toInt(), 0);
}

// Makes a QApplication, which widgets need, since QtWidgets is included. The moc output is
// included below it because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
