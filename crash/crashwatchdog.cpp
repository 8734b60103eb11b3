#include "crashwatchdog.h"

#include "coredumpwriter.h"

#include <QDebug>
#include <QFile>
#include <QLoggingCategory>
#include <QString>

#include <atomic>
#include <cstring>
#include <exception>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The viewer's end of the socket to the watchdog; -1 without a watchdog.
int reportSocket = -1;
// The guarded process: a child forked by the viewer inherits the handler for
// a moment, but is not the process the watchdog would stop.
pid_t guardedProcess = 0;
[[maybe_unused]] bool installed = false;
// The thread whose fault is being dumped; 0 while there is none.
std::atomic<pid_t> crashingThread{0};
// A stack overflow leaves no room for the handler on the thread's own stack.
alignas(16) char alternateStack[64 * 1024];

// The watchdog's view of the viewer.
pid_t watchedViewer = 0;

pid_t currentThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Ends the calling thread's process the way the signal would have without
// our handler; returns only if the default action ignores the signal.
void endByDefault(int signo)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signo);
    raise(signo);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

// Runs on the faulting thread of the viewer: only async-signal-safe calls.
void fatalSignalHandler(int signo, siginfo_t* info, void* context)
{
    const pid_t self = currentThreadId();
    pid_t expected = 0;
    if (!crashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A fault inside the handler itself.
            endByDefault(signo);
            return;
        }
        // Another thread is being dumped already; this one is part of that
        // dump and ends with the process.
        for (;;)
            pause();
    }

    if (reportSocket >= 0 && getpid() == guardedProcess) {
        CrashReport report;
        memset(&report, 0, sizeof report);
        report.thread = self;
        report.signal = signo;
        report.info = *info;
        const auto* userContext = static_cast<const ucontext_t*>(context);
        report.context = *userContext;
#if defined(__x86_64__)
        // The floating-point state lives in the signal frame, not in the copy.
        if (userContext->uc_mcontext.fpregs) {
            memcpy(&report.fpRegisters, userContext->uc_mcontext.fpregs,
                   sizeof report.fpRegisters);
            report.hasFpRegisters = true;
        }
#endif
        if (send(reportSocket, &report, sizeof report, MSG_NOSIGNAL) ==
            static_cast<ssize_t>(sizeof report)) {
            // The watchdog answers once the dump is written and the notice
            // is closed; an error means it is gone.
            char verdict = 0;
            while (recv(reportSocket, &verdict, 1, 0) < 0 && errno == EINTR) {
            }
        }
    }
    endByDefault(signo);
}

// An exception that escapes every handler: abort() raises SIGABRT, which
// takes the road of every other crash.
void terminateHandler()
{
#if defined(__GLIBCXX__)
    // Names the exception on standard error, then aborts.
    __gnu_cxx::__verbose_terminate_handler();
#endif
    abort();
}

[[maybe_unused]] bool beingTraced()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed() != "0";
    }
    return false;
}

[[maybe_unused]] void installHandlers()
{
    stack_t stack;
    memset(&stack, 0, sizeof stack);
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = &fatalSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    for (int signo : fatalSignals)
        sigaction(signo, &action, nullptr);

    std::set_terminate(&terminateHandler);
}

// In the watchdog: a fatal signal that someone sent on purpose was meant for
// the viewer, whose pid looks just like ours in a process list.
void forwardToViewer(int signo, siginfo_t* info, void*)
{
    if (info->si_code <= 0 && info->si_pid != getpid() && watchedViewer > 0) {
        kill(watchedViewer, signo);
        return;
    }
    endByDefault(signo);
}

} // namespace

namespace {

// Notes on how crashes are handled in this run; off by default
// (QT_LOGGING_RULES="zelk.crash.debug=true" shows them).
Q_LOGGING_CATEGORY(lcCrash, "zelk.crash", QtInfoMsg)

} // namespace

bool CrashWatchdog::install(CrashDumpHandler::NoticeStep notice)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Their shadow memory spans terabytes, and they report crashes themselves.
    Q_UNUSED(notice);
    qCDebug(lcCrash, "Crash dumps are left to the sanitizer");
    return false;
#else
    if (installed)
        return true;
    if (beingTraced()) {
        qCDebug(lcCrash, "Crash dumps are left to the debugger");
        return false;
    }
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
        qDebug("Crash watchdog not started (error %d)", errno);
        return false;
    }
    const pid_t viewer = getpid();
    const pid_t watchdog = fork();
    if (watchdog < 0) {
        qDebug("Crash watchdog not started (error %d)", errno);
        close(sockets[0]);
        close(sockets[1]);
        return false;
    }
    if (watchdog == 0) {
        close(sockets[0]);
        run(sockets[1], viewer, notice);
    }
    close(sockets[1]);
    // Lets the watchdog attach to us where ptrace is limited to descendants.
    prctl(PR_SET_PTRACER, static_cast<unsigned long>(watchdog), 0, 0, 0);
    reportSocket = sockets[0];
    guardedProcess = viewer;
    installed = true;
    installHandlers();
    return true;
#endif
}

QByteArray CrashWatchdog::executableDirectory(pid_t pid)
{
    const QByteArray link =
        pid > 0 ? "/proc/" + QByteArray::number(pid) + "/exe" : QByteArray("/proc/self/exe");
    char path[4096];
    const ssize_t length = readlink(link.constData(), path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path))
        return QByteArray();
    QByteArray directory(path, static_cast<int>(length));
    // An executable replaced while it runs still has its directory.
    if (directory.endsWith(" (deleted)"))
        directory.chop(10);
    const int slash = directory.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    directory.truncate(slash + 1);
    return directory;
}

void CrashWatchdog::run(int socket, pid_t viewer, CrashDumpHandler::NoticeStep notice)
{
    // The watchdog ends with the viewer, however the viewer ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != viewer)
        _exit(0);
    prctl(PR_SET_NAME, "ZelkCrashWatch", 0, 0, 0);
    watchedViewer = viewer;

    // Keys typed at the terminal are for the viewer; a crash during its
    // shut-down still needs us.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = &forwardToViewer;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signo : fatalSignals)
        sigaction(signo, &action, nullptr);

    for (;;) {
        CrashReport report;
        const ssize_t size = recv(socket, &report, sizeof report, 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            _exit(0); // the viewer has ended
        if (size == static_cast<ssize_t>(sizeof report))
            handleCrash(socket, viewer, report, notice);
    }
}

void CrashWatchdog::handleCrash(int socket, pid_t viewer, const CrashReport& report,
                                CrashDumpHandler::NoticeStep notice)
{
    QByteArray path;
    const int file = createDumpFile(viewer, &path);
    if (file >= 0) {
        int error = 0;
        bool saved = false;
        {
            CoreDumpWriter writer(viewer, report);
            saved = writer.write(file, &error);
        }
        if (saved) {
            qDebug().noquote()
                << QStringLiteral("Saved dump file to %1").arg(QString::fromLocal8Bit(path));
        } else {
            qDebug().noquote() << QStringLiteral("Failed to save dump file to %1 (error %2)")
                                      .arg(QString::fromLocal8Bit(path))
                                      .arg(error);
        }
        close(file);
        notice(CrashDumpHandler::applicationName(),
               CrashDumpHandler::noticeText(path).constData());
    }
    // Lets the viewer's handler end the process by the signal's default action.
    const char verdict = 1;
    send(socket, &verdict, 1, MSG_NOSIGNAL);
}

int CrashWatchdog::createDumpFile(pid_t viewer, QByteArray* path)
{
    QList<QByteArray> directories;
    const QByteArray beside = executableDirectory(viewer);
    if (!beside.isEmpty())
        directories << beside;
    QByteArray temporary = qgetenv("TMPDIR");
    if (!temporary.isEmpty()) {
        if (!temporary.endsWith('/'))
            temporary += '/';
        directories << temporary;
    }
    directories << QByteArray("/tmp/");

    const int lastCounter = CrashDumpHandler::lastCounter();
    QList<QByteArray> tried;
    for (const QByteArray& directory : directories) {
        if (tried.contains(directory))
            continue;
        tried << directory;
        QByteArray candidate;
        int error = 0;
        for (int counter = 1; counter <= lastCounter; ++counter) {
            candidate = CrashDumpHandler::dumpFilePath(directory, counter);
            // Earlier dumps stay; only the last counter is overwritten. A core
            // holds all of the process's memory, so it is for its owner only.
            const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW |
                              (counter < lastCounter ? O_EXCL : O_TRUNC);
            const int file = open(candidate.constData(), flags, 0600);
            if (file >= 0) {
                *path = candidate;
                return file;
            }
            error = errno;
            // Any other error means that the directory takes no new files.
            if (error != EEXIST)
                break;
        }
        qDebug().noquote() << QStringLiteral("Failed to create dump file %1 (error %2)")
                                  .arg(QString::fromLocal8Bit(candidate))
                                  .arg(error);
    }
    return -1;
}
