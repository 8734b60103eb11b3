// Installs the build into a temporary DESTDIR, as a package would lay it out,
// and checks the layout, the menu entry and its icon, and that the installed
// viewer runs from there with its crash notice program beside it.

#include "crashprobe.h"
#include "testhelpers.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <signal.h>

// Every test reads the one tree that initTestCase() installs. Qt Test runs the slots in the order
// declared, and that order matters: layout() compares the complete list of files, while the crash
// test at the end leaves a dump in usr/bin, so layout() has to come before it.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout();
    void desktopEntry();
    void desktopEntryValidates();
    void icon();
    void installedViewerAnswersVersion();
    void menuCommandStartsViewerWithCrashNotice();

private:
    // The path is relative to the /usr prefix: "bin/logtool" becomes root + "/usr/bin/logtool".
    QString installed(const QString& path) const { return root + QStringLiteral("/usr/") + path; }
    QProcessEnvironment environment(bool screen) const;
    // The [Desktop Entry] keys of the installed menu entry.
    QMap<QString, QString> entry() const;

    QTemporaryDir temporary;
    // Stands in for the file system root; empty until initTestCase() sets it.
    QString root;
};

namespace {

// Both paths are relative to the prefix: layout() puts "usr/" in front, the other tests go through
// installed().
const QString desktopFile = QStringLiteral("share/applications/zelklogviewer.desktop");
const QString iconFile = QStringLiteral("share/icons/hicolor/scalable/apps/zelklogviewer.svg");

struct Run
{
    // Stays -1 for a run that crashed or was killed at the time limit, so a comparison with 0
    // covers those as well.
    int exitCode = -1;
    QString out;
    QString err;
};

Run runToEnd(QProcess& process)
{
    Run run;
    // A program that hangs gets one minute. After the kill a second wait lets the process end, so
    // that its exit status and remaining output can be read. With merged channels, err stays empty
    // and out holds both.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

}  // namespace

QProcessEnvironment TestInstall::environment(bool screen) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing all three makes a run on a desktop and one on a machine without a display behave
    // alike. With screen false the program is left with no display and no chosen Qt platform; with
    // screen true it gets the offscreen one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (screen)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The viewer's settings and any dump fallback stay in the temporary folder.
    environment.insert(QStringLiteral("HOME"), temporary.path());
    // Set as well as HOME, because an inherited XDG_CONFIG_HOME would take precedence over the
    // folder below HOME.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       temporary.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    return environment;
}

// When a check fails here, Qt Test runs none of the test functions, so they can rely on a complete
// installation.
void TestInstall::initTestCase()
{
    QVERIFY(temporary.isValid());
    root = temporary.filePath(QStringLiteral("root"));
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of the prefix, so files meant for /usr land in root/usr and the
    // real /usr is not written to.
    environment.insert(QStringLiteral("DESTDIR"), root);
    install.setProcessEnvironment(environment);
    // Merged so that the failure message below includes what CMake wrote to its error channel.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                   QStringLiteral("--prefix"), QStringLiteral("/usr")});
    const Run run = runToEnd(install);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
}

// Compares the exact list, so an extra file fails the test just as a missing one does. A new
// installed file has to be added here. Directories are not listed, so an empty one goes unnoticed.
void TestInstall::layout()
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order. The sort is case-sensitive, which is why ZelkLogViewer
    // stands before logtool in the expected list.
    files.sort();
    QCOMPARE(files,
             (QStringList{"usr/bin/ZelkLogViewer", "usr/bin/logtool", "usr/bin/zelkcrashnotice",
                          "usr/" + desktopFile, "usr/" + iconFile}));
    for (const char* program : {"bin/ZelkLogViewer", "bin/logtool", "bin/zelkcrashnotice"})
        QVERIFY2(QFileInfo(installed(QString::fromLatin1(program))).isExecutable(), program);
}

// A file that cannot be opened gives an empty map, so the callers' comparisons fail on empty
// values. If a key is repeated, the last one wins.
QMap<QString, QString> TestInstall::entry() const
{
    QMap<QString, QString> keys;
    QFile file(installed(desktopFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Any other group header switches reading off, so a Name or Exec in a later group cannot
        // replace the main one.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

void TestInstall::desktopEntry()
{
    const QMap<QString, QString> keys = entry();
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("ZelkLogViewer"));
    QCOMPARE(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    // The command names the installed viewer and passes it one file.
    QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("ZelkLogViewer %f"));
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/ZelkLogViewer"))).isExecutable());
    // The icon by its theme name: the installed file's base name.
    QCOMPARE(keys.value(QStringLiteral("Icon")), QFileInfo(iconFile).completeBaseName());
}

void TestInstall::desktopEntryValidates()
{
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The validator is an optional tool, so its absence is reported as a skip and not as a
    // failure.
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {installed(desktopFile)});
    const Run run = runToEnd(process);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    // Hints are printed but do not fail; there should be none either.
    QVERIFY2(run.out.trimmed().isEmpty(), qPrintable(run.out));
}

void TestInstall::icon()
{
    QFile file(installed(iconFile));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
    QCOMPARE(xml.namespaceUri().toString(), QStringLiteral("http://www.w3.org/2000/svg"));
    // A scalable icon is square.
    const QStringList box = xml.attributes()
                                .value(QStringLiteral("viewBox"))
                                .toString()
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The size is checked first because at() must not go past the end. The four values are min-x,
    // min-y, width and height; the last two are compared as text, so "64" and "64.0" would count
    // as different.
    QCOMPARE(box.size(), 4);
    QCOMPARE(box.at(2), box.at(3));
    int shapes = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // Counts every element below the root except titles, so groups and definitions count as
        // shapes too.
        if (xml.isStartElement() && xml.name() != QLatin1String("title"))
            ++shapes;
    }
    // atEnd() is also true after a parse error, so the loop alone does not show that the whole
    // file is well-formed.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(shapes > 10);
}

void TestInstall::installedViewerAnswersVersion()
{
    QProcess process;
    // With no display and no platform given, the version has to be answered without a screen.
    process.setProcessEnvironment(environment(false));
    process.setWorkingDirectory(temporary.path());
    process.start(installed(QStringLiteral("bin/ZelkLogViewer")), {QStringLiteral("--version")});
    const Run run = runToEnd(process);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("ZelkLogViewer " VIEWER_VERSION "\n"));
}

void TestInstall::menuCommandStartsViewerWithCrashNotice()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("Sanitizer builds leave crashes to the sanitizer; no dumps are written");
#endif
    // The menu entry's command, with a log file for %f (which also keeps the
    // run off the libraries' UDP ports).
    const QString file =
        writeLogFile(temporary.filePath(QStringLiteral("camera.txt")),
                     {QStringLiteral("[info]|3|{23/11/28 09:41:07.512347}<zc_api.cpp:1>x")});
    // Split before %f is replaced, so a file path containing spaces stays a single argument.
    QStringList command = entry().value(QStringLiteral("Exec")).split(QLatin1Char(' '));
    QCOMPARE(command.size(), 2);
    // The search covers the installed bin folder alone, so another viewer on the PATH cannot be
    // started by mistake. If nothing is found the result is empty and the next comparison fails.
    const QString program =
        QStandardPaths::findExecutable(command.takeFirst(), {installed(QStringLiteral("bin"))});
    QCOMPARE(program, installed(QStringLiteral("bin/ZelkLogViewer")));
    command.replaceInStrings(QStringLiteral("%f"), file);

    QProcess process;
    process.setProcessEnvironment(environment(true));
    process.setWorkingDirectory(temporary.path());
    process.start(program, command);
    QVERIFY(process.waitForStarted());
    const qint64 pid = process.processId();
    // Being started does not mean being ready for a crash, so both conditions are polled for up to
    // 30 seconds before the signal is sent.
    QTRY_VERIFY_WITH_TIMEOUT(catchesSegv(pid) && watchdogOf(pid) != 0, 30000);
    QCOMPARE(process.state(), QProcess::Running);

    // A crash: the watchdog writes the dump beside the installed viewer and
    // starts the notice program found there, which without a screen writes
    // its text out.
    QCOMPARE(kill(static_cast<pid_t>(pid), SIGSEGV), 0);
    // The exit code is not compared, since the run is meant to crash; the dump and the text on
    // stderr are the evidence.
    const Run run = runToEnd(process);
    const QString dump = installed(QStringLiteral("bin/ZelkLogViewer_CrashDump_0000_0001.dmp"));
    QVERIFY2(QFileInfo::exists(dump), qPrintable(run.err));
    QVERIFY2(run.err.contains(crashNoticeText(dump)), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
