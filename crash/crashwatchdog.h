#pragma once

#include "crashdumphandler.h"

#include <QByteArray>

#include <sys/types.h>

struct CrashReport;

// The Linux side of the crash dump writer. A crashed process is no place to
// write a dump: its heap, the toolkit and the dynamic linker may be broken. So
// install() forks a small watchdog process before the toolkit starts and
// before any thread exists; the viewer's signal handler only reports the
// fault to it and waits. The watchdog stops the viewer with ptrace, writes
// the core file, runs the notice step and lets the viewer end as the signal's
// default action would, so its exit status still tells the crash.
class CrashWatchdog
{
public:
    // Starts the watchdog and installs the handlers for the fatal signals
    // and for exceptions that escape every handler. Without a watchdog (a
    // debugger attached, or the fork failed) the process runs unguarded.
    static bool install(CrashDumpHandler::NoticeStep notice);

    // The directory of the running executable, ending in '/', or empty.
    static QByteArray executableDirectory(pid_t pid = 0);

private:
    [[noreturn]] static void run(int socket, pid_t viewer, CrashDumpHandler::NoticeStep notice);
    static void handleCrash(int socket, pid_t viewer, const CrashReport& report,
                            CrashDumpHandler::NoticeStep notice);
    // Opens a new numbered dump file: beside the executable, else in the
    // user's temporary directory, else in /tmp/. -1 when none can be made.
    static int createDumpFile(pid_t viewer, QByteArray* path);
};
