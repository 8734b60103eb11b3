#pragma once

#include <QByteArray>
#include <QtGlobal>

#ifdef Q_OS_WIN
struct _EXCEPTION_POINTERS;
#endif

// Saves a dump of the process when it crashes, into a new numbered file
// beside the executable ("ZelkLogViewer_CrashDump_0000_0001.dmp", ...), and
// tells the user where it is. main() creates one on its stack before
// anything else; it stays installed for the life of the process.
//
// Windows: a minidump written by the system's debug-help library from the
// unhandled-exception filter. Linux: an ELF core file written by a watchdog
// process (CrashWatchdog), which gdb opens together with the executable.
class CrashDumpHandler
{
public:
#ifdef Q_OS_WIN
    using NoticeChar = wchar_t;
#else
    using NoticeChar = char; // UTF-8
#endif
    // Tells the user about a crash and returns once the user has seen it.
    // Runs outside the crashed code: on Linux in the watchdog process.
    using NoticeStep = void (*)(const NoticeChar* caption, const NoticeChar* text);

    // Installs the handler with the notice of the platform (a message box).
    CrashDumpHandler();
    // Installs the handler with another notice step, for tests that must
    // not put up a box.
    explicit CrashDumpHandler(NoticeStep notice);

#ifdef Q_OS_WIN
    static long __stdcall unhandledExceptionFilter(_EXCEPTION_POINTERS* exceptionPointers);
#elif defined(Q_OS_LINUX)
    // The dump file for a counter (1...9999) in a directory ending in '/'.
    static QByteArray dumpFilePath(const QByteArray& directory, int counter);
    // The notice text naming the dump file.
    static QByteArray noticeText(const QByteArray& dumpPath);
    static const char* applicationName();
    static int lastCounter();
#endif

    // The notice of the platform: a message box without owner window.
    static void showNotice(const NoticeChar* caption, const NoticeChar* text);

private:
    static NoticeStep noticeStep;
};
