// Crashes child processes on purpose and checks the dumps they leave: the
// file name and counter, that gdb reads the dump back with the crashing
// function, the notice, and that the exit status still tells the crash.

#include "crashprobe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

namespace {

struct Run
{
    // The exit code starts at -1, which none of the expected results use.
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QString out;
    QString err;
};

QString dumpName(int counter)
{
    // Padded to four digits, so 1 becomes 0001 and sorting by name is also sorting by counter, up
    // to 9999.
    return QStringLiteral("ZelkLogViewer_CrashDump_0000_%1.dmp").arg(counter, 4, 10, QLatin1Char('0'));
}

// What the crasher's notice step prints.
QString noticeLine(const QString& dumpPath)
{
    // Must match the format string of printNotice() in the crasher, newline included, because the
    // tests compare the whole standard output with it.
    return QStringLiteral("notice caption=[ZelkLogViewer] text=[%1]\n")
        .arg(crashNoticeText(dumpPath));
}

// Dumps are written beside the executable, so each test runs its own copy.
QString placeCopy(const QString& source, const QString& directory)
{
    // QFile::copy() keeps the permissions, so the copy can be executed, and it refuses to
    // overwrite an existing file. An empty result means the copy failed, which callers check.
    const QString target = directory + QLatin1Char('/') + QFileInfo(source).fileName();
    if (!QFile::copy(source, target))
        return QString();
    return target;
}

// Waits up to a minute, then kills a process that hangs. On Unix a killed child also reports
// CrashExit, but its exit code is the signal number 9, so comparing with SIGSEGV or SIGABRT still
// tells the two apart. The second wait lets QProcess collect the status before it is read.
Run runToEnd(QProcess& process)
{
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

Run runCrasher(const QString& program, const QStringList& arguments, const QString& temporary)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the crasher's temporary directory into the test's own tree, so a fallback dump can be
    // found there and is removed with it. The rest of the environment is passed on unchanged.
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return runToEnd(process);
}

bool isCore(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Eighteen bytes are the 16 of the ELF identification plus the two of e_type. The literal is
    // split because E and F are hex digits and would otherwise be read as part of the \x7f escape.
    const QByteArray head = file.read(18);
    // ELF magic, then e_type ET_CORE (4) little-endian at offset 16.
    return head.size() == 18 && head.startsWith("\x7f" "ELF") && head.at(16) == 4 && head.at(17) == 0;
}

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Reads the file in pieces through the device, so a whole dump needn't be held in memory.
    hash.addData(&file);
    return hash.result();
}

QStringList dumpsIn(const QString& directory)
{
    return QDir(directory).entryList({QStringLiteral("*.dmp")}, QDir::Files, QDir::Name);
}

QString gdbProgram()
{
    // Empty when gdb isn't on the PATH; the tests then skip the read-back after checking
    // everything else.
    return QStandardPaths::findExecutable(QStringLiteral("gdb"));
}

// gdb's reading of a dump: the thread count, the current thread's backtrace
// and every thread's backtrace.
struct GdbReading
{
    // What gdb prints before the first marker, or its entire output when the markers are missing.
    QString header;
    QString current;
    QString all;
    int threads = 0;
};

// Runs gdb in batch mode and cuts its output at two echoed markers. Merged channels keep warnings
// in the text shown when a check fails. The option -nx ignores the user's start-up files, and -iex
// switches debuginfod off before the symbols are loaded, so nothing is fetched over the network.
GdbReading readWithGdb(const QString& executable, const QString& core)
{
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(gdbProgram(), {QStringLiteral("-batch"), QStringLiteral("-nx"),
                             QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off"),
                             QStringLiteral("-ex"), QStringLiteral("echo @@current\\n"),
                             QStringLiteral("-ex"), QStringLiteral("bt"),
                             QStringLiteral("-ex"), QStringLiteral("echo @@all\\n"),
                             QStringLiteral("-ex"), QStringLiteral("thread apply all bt"),
                             executable, core});
    gdb.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(gdb.readAll());
    GdbReading reading;
    const int current = output.indexOf(QLatin1String("@@current\n"));
    const int all = output.indexOf(QLatin1String("@@all\n"));
    // Without both markers in order, gdb didn't get through the commands. The output goes back
    // whole in the header, so the failing check prints it, and the thread count stays 0.
    if (current < 0 || all < current) {
        reading.header = output;
        return reading;
    }
    reading.header = output.left(current);
    reading.current = output.mid(current, all - current);
    reading.all = output.mid(all);
    // gdb announces each thread of a core with one such line, so a crash in a worker while main()
    // waits in join() counts 2.
    reading.threads = reading.header.count(QLatin1String("[New LWP "));
    return reading;
}

QString firstFrame(const QString& backtrace)
{
    // Only the innermost frame starts with "#0 ", so the match finds the place where the thread
    // stood when dumped. The result is empty if there is no backtrace.
    for (const QString& line : backtrace.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("#0 ")))
            return line;
    }
    return QString();
}

QString signalName(int signo)
{
    // Covers just the two signals that the data rows use; anything other than SIGSEGV is taken as
    // SIGABRT.
    return signo == SIGSEGV ? QStringLiteral("SIGSEGV") : QStringLiteral("SIGABRT");
}

// Gives a directory back to its owner, so that the temporary tree can go.
// A fresh folder tree for one crash case: bin/ holds a copy of the crasher,
// beside which its dumps go, and tmp/ stands for its temporary directory.
struct CrasherSite
{
    CrasherSite()
        : bin(root.filePath(QStringLiteral("bin"))), temporary(root.filePath(QStringLiteral("tmp")))
    {
        // If a folder or the copy can't be made, crasher stays empty and isReady() returns false,
        // so a test must check that before running anything.
        if (QDir().mkpath(bin) && QDir().mkpath(temporary))
            crasher = placeCopy(QStringLiteral(CRASHER_PATH), bin);
    }
    bool isReady() const { return root.isValid() && !crasher.isEmpty(); }

    // Declared before bin and temporary because members are initialised in this order and both
    // paths are built from it. Its destructor removes the whole tree, dumps included.
    QTemporaryDir root;
    QString bin;
    QString temporary;
    QString crasher;
};

// Restores the owner's rights in its destructor. Declared after the CrasherSite, it is destroyed
// first, so the folder is writable again when the temporary tree is deleted, even if a check
// returns early.
class WritableAgain
{
public:
    explicit WritableAgain(const QString& directory) : directory(directory) {}
    ~WritableAgain()
    {
        QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
    }

private:
    QString directory;
};

} // namespace

class TestCrashDumpHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void crashLeavesNumberedDumps_data();
    void crashLeavesNumberedDumps();
    void lastCounterIsOverwritten();
    void unwritableDirectoryFallsBack();
    void viewerDumpsOnSignal_data();
    void viewerDumpsOnSignal();
};

void TestCrashDumpHandler::initTestCase()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A skip in initTestCase() skips all the test functions of the class.
    QSKIP("Sanitizer builds leave crashes to the sanitizer; no dumps are written");
#endif
}

void TestCrashDumpHandler::crashLeavesNumberedDumps_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("function");
    // Whether the function itself is frame #0, i.e. the registers are those at the fault.
    QTest::addColumn<bool>("faultingFrame");
    QTest::addColumn<int>("threads");

    // The columns after the mode are the signal, the function to find in the backtrace, whether it
    // must be frame #0, and the thread count.
    QTest::newRow("null write, main thread") << "null-main" << int(SIGSEGV) << "writeThroughNull" << true << 1;
    QTest::newRow("null write, worker thread") << "null-worker" << int(SIGSEGV) << "writeThroughNull" << true << 2;
    QTest::newRow("stack overflow, main thread") << "stack-overflow" << int(SIGSEGV) << "recurseForever" << true << 1;
    // Here and for the uncaught exception the signal is raised inside the C library, so the
    // function appears further up the stack and not as frame #0.
    QTest::newRow("abort") << "abort" << int(SIGABRT) << "abortOnPurpose" << false << 1;
    QTest::newRow("uncaught exception") << "uncaught" << int(SIGABRT) << "throwUncaught" << false << 1;
}

void TestCrashDumpHandler::crashLeavesNumberedDumps()
{
    QFETCH(QString, mode);
    QFETCH(int, signalNumber);
    QFETCH(QString, function);
    QFETCH(bool, faultingFrame);
    QFETCH(int, threads);

    const CrasherSite site;
    QVERIFY(site.isReady());
    const QString& bin = site.bin;
    const QString& temporary = site.temporary;
    const QString& crasher = site.crasher;

    QByteArray firstDump;
    // Two crashes in the same folder: the first must take counter 1 and the second counter 2.
    for (int counter = 1; counter <= 2; ++counter) {
        const Run run = runCrasher(crasher, {mode}, temporary);
        QCOMPARE(run.status, QProcess::CrashExit);
        // For a process ended by a signal, QProcess gives the signal number as the exit code, so
        // this proves that the handler let the original signal end the process.
        QCOMPARE(run.exitCode, signalNumber);
        const QString dump = bin + QLatin1Char('/') + dumpName(counter);
        QCOMPARE(run.out, noticeLine(dump));
        QVERIFY2(run.err.contains(QStringLiteral("Saved dump file to ") + dump), qPrintable(run.err));
        QVERIFY(isCore(dump));
        if (counter == 1)
            firstDump = fileHash(dump);
    }
    // The second crash took the next counter and left the first dump alone.
    QCOMPARE(dumpsIn(bin), QStringList({dumpName(1), dumpName(2)}));
    // Comparing hashes shows that the contents of the first dump, not only its name, survived the
    // second crash.
    QCOMPARE(fileHash(bin + QLatin1Char('/') + dumpName(1)), firstDump);
    // The temporary directory is only the fallback and must stay empty while bin can be written.
    QCOMPARE(dumpsIn(temporary), QStringList());

    if (gdbProgram().isEmpty())
        QSKIP("gdb is not installed: the dumps were written but not read back");
    const GdbReading reading = readWithGdb(crasher, bin + QLatin1Char('/') + dumpName(2));
    QVERIFY2(reading.header.contains(QStringLiteral("Program terminated with signal ") +
                                     signalName(signalNumber)),
             qPrintable(reading.header));
    QCOMPARE(reading.threads, threads);
    QVERIFY2(reading.current.contains(function), qPrintable(reading.current));
    if (faultingFrame)
        QVERIFY2(firstFrame(reading.current).contains(function), qPrintable(reading.current));
    // Every thread is there, the main thread included.
    QVERIFY2(reading.all.contains(QLatin1String(" main (")), qPrintable(reading.all));
}

void TestCrashDumpHandler::lastCounterIsOverwritten()
{
    const CrasherSite site;
    QVERIFY(site.isReady());
    const QString& bin = site.bin;
    const QString& temporary = site.temporary;
    const QString& crasher = site.crasher;
    // Takes every counter from 1 to 9999, so that no free name is left for the crash.
    for (int counter = 1; counter <= 9999; ++counter) {
        QFile earlier(bin + QLatin1Char('/') + dumpName(counter));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier dump");
    }

    const Run run = runCrasher(crasher, {QStringLiteral("null-main")}, temporary);
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.exitCode, int(SIGSEGV));
    const QString last = bin + QLatin1Char('/') + dumpName(9999);
    QCOMPARE(run.out, noticeLine(last));
    // The placeholder text has no ELF header, so a valid core here proves that the file was
    // replaced.
    QVERIFY(isCore(last));
    // The neighbour at 9998 must keep its text, as only the last counter may be reused.
    QFile before(bin + QLatin1Char('/') + dumpName(9998));
    QVERIFY(before.open(QIODevice::ReadOnly));
    QCOMPARE(before.readAll(), QByteArray("earlier dump"));
    QCOMPARE(dumpsIn(temporary), QStringList());
}

// Makes bin read-only and expects the dump in the temporary directory instead. QTemporaryDir
// creates its root for the owner alone, so the root is opened for reading and traversal first;
// otherwise a crasher running as another user couldn't reach its own executable.
void TestCrashDumpHandler::unwritableDirectoryFallsBack()
{
    const CrasherSite site;
    QVERIFY(site.isReady());
    const QString& bin = site.bin;
    const QString& temporary = site.temporary;
    const QString& crasher = site.crasher;
    // Read-only for the crasher, which runs as another user where we are root.
    QVERIFY(QFile::setPermissions(site.root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                   QFileDevice::ExeGroup));
    // Created before the rights are taken away, so every return below, including a failed check or
    // a skip, gives them back.
    const WritableAgain restore(bin);
    QVERIFY(QFile::setPermissions(bin, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadOther | QFileDevice::ExeOther |
                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    // Open to everyone, since the crasher may run under a user who doesn't own this folder.
    QVERIFY(QFile::setPermissions(temporary, QFileDevice::Permissions(0x7777)));
    QStringList arguments{QStringLiteral("null-main")};
    if (geteuid() == 0)
        arguments << QStringLiteral("--as-nobody");

    const Run run = runCrasher(crasher, arguments, temporary);
    // Exit code 3 is what the crasher returns when it fails to change its user, which is a limit
    // of the machine and not a failed test.
    if (run.status == QProcess::NormalExit && run.exitCode == 3)
        QSKIP("Cannot run the crasher as another user");
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.exitCode, int(SIGSEGV));
    // The attempt in bin must be reported with the first name and EACCES, which shows that the
    // fallback followed a refused write and not another error.
    const QString refused = bin + QLatin1Char('/') + dumpName(1);
    QVERIFY2(run.err.contains(
                 QStringLiteral("Failed to create dump file %1 (error %2)").arg(refused).arg(EACCES)),
             qPrintable(run.err));
    // Counting is separate for each folder, so the fallback dump starts at 0001 again.
    const QString dump = temporary + QLatin1Char('/') + dumpName(1);
    QCOMPARE(run.out, noticeLine(dump));
    QVERIFY(isCore(dump));
    QCOMPARE(dumpsIn(bin), QStringList());
}

void TestCrashDumpHandler::viewerDumpsOnSignal_data()
{
    // Both processes are called ZelkLogViewer in a process list; either
    // signalled crashes the viewer.
    QTest::addColumn<bool>("signalWatchdog");
    QTest::newRow("viewer process") << false;
    QTest::newRow("watchdog process") << true;
}

void TestCrashDumpHandler::viewerDumpsOnSignal()
{
    QFETCH(bool, signalWatchdog);

    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString viewer = placeCopy(QStringLiteral(VIEWER_PATH), bin);
    QVERIFY(!viewer.isEmpty());
    // The notice program is placed beside the viewer, as its text is expected in the error output
    // below.
    QVERIFY(!placeCopy(QStringLiteral(NOTICE_PATH), bin).isEmpty());

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The viewer's settings stay out of the user's own.
    environment.insert(QStringLiteral("HOME"), root.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    process.start(viewer, QStringList());
    QVERIFY(process.waitForStarted());
    // Read while the process runs, because QProcess gives 0 once it has ended.
    const qint64 pid = process.processId();
    // Waits until the viewer catches SIGSEGV and its watchdog exists. A signal sent before the
    // handler is installed would end the process by default, without a dump.
    QTRY_VERIFY_WITH_TIMEOUT(catchesSegv(pid) && watchdogOf(pid) != 0, 30000);

    const qint64 target = signalWatchdog ? watchdogOf(pid) : pid;
    QCOMPARE(kill(static_cast<pid_t>(target), SIGSEGV), 0);
    // Follows the viewer in both rows: even when the watchdog gets the signal, the viewer must be
    // the one that ends with SIGSEGV.
    const Run run = runToEnd(process);
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.exitCode, int(SIGSEGV));
    const QString dump = bin + QLatin1Char('/') + dumpName(1);
    QVERIFY2(run.err.contains(QStringLiteral("Saved dump file to ") + dump), qPrintable(run.err));
    // Without a screen the notice program writes its text out.
    QVERIFY2(run.err.contains(crashNoticeText(dump)), qPrintable(run.err));
    QVERIFY(isCore(dump));
    // Exactly one dump, so the two processes together don't write a second for the same crash.
    QCOMPARE(dumpsIn(bin), QStringList({dumpName(1)}));

    if (gdbProgram().isEmpty())
        QSKIP("gdb is not installed: the dump was written but not read back");
    const GdbReading reading = readWithGdb(viewer, dump);
    QVERIFY2(reading.header.contains(QLatin1String("Program terminated with signal SIGSEGV")),
             qPrintable(reading.header));
    // The signal may come at any point of the start-up; the main thread
    // still shows the way from main().
    QVERIFY2(reading.all.contains(QLatin1String(" main (")), qPrintable(reading.all));
}

// Needs no display: the test itself only starts child processes, and the viewer runs on the
// offscreen platform.
QTEST_GUILESS_MAIN(TestCrashDumpHandler)
#include "tst_crashdumphandler.moc"
