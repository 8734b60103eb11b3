/*
 * Turns a crash into a numbered dump file and a notice naming it, with a separate branch per
 * platform. On Windows the work is done inside the crashed process: the exception filter loads the
 * debug-help library, picks a directory, claims a free file name, writes the dump and then calls
 * the stored notice step. On Linux the constructor hands the notice step to the watchdog, and the
 * other functions supply it with file names, texts and the notice itself. Elsewhere nothing is
 * installed.
 */
#include "crashdumphandler.h"

#include <QDebug>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first: dbghelp.h relies on its types.
#include <dbghelp.h>

#include <cwchar>
#endif

#ifdef Q_OS_LINUX
#include "crashwatchdog.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn in showNotice, so that the notice program inherits the environment,
// including the display settings it needs.
extern char** environ;
#endif

CrashDumpHandler::NoticeStep CrashDumpHandler::noticeStep = &CrashDumpHandler::showNotice;

CrashDumpHandler::CrashDumpHandler() : CrashDumpHandler(&CrashDumpHandler::showNotice) {}

#ifdef Q_OS_WIN

namespace {

const wchar_t applicationName[] = L"ZelkLogViewer";
const wchar_t dumpWord[] = L"CrashDump";
const wchar_t fixedNumberField[] = L"0000";
const wchar_t separator[] = L"_";
const wchar_t counterFormat[] = L"_%04d";
const wchar_t extension[] = L".dmp";
const wchar_t debugHelpLibrary[] = L"DBGHELP.DLL";
const char dumpFunction[] = "MiniDumpWriteDump";
const wchar_t lastResortDirectory[] = L"c:\\temp\\";
// %ls rather than %s: a wide string under both the Microsoft and the ISO
// reading of the format.
const wchar_t noticeFormat[] = L"程序崩溃！ \n%ls 的转储文件为： %ls.";

constexpr DWORD pathLimit = MAX_PATH;
constexpr int lastCounter = 9999;
// The longest file name that any counter gives, without the directory.
constexpr size_t fileNameLength = 37;

// The cast is needed because OR-ing the enumerators gives an int. Full memory makes the dump
// roughly as large as the memory the process has committed.
const MINIDUMP_TYPE dumpType = MINIDUMP_TYPE(
    MiniDumpWithDataSegs | MiniDumpWithFullMemory | MiniDumpWithHandleData |
    MiniDumpWithUnloadedModules | MiniDumpWithIndirectlyReferencedMemory |
    MiniDumpWithProcessThreadData);

using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                PMINIDUMP_EXCEPTION_INFORMATION,
                                                PMINIDUMP_USER_STREAM_INFORMATION,
                                                PMINIDUMP_CALLBACK_INFORMATION);

// Appends to a buffer of pathLimit characters; false when it would not fit.
bool appendText(wchar_t* buffer, const wchar_t* text)
{
    const size_t length = wcslen(buffer);
    const size_t added = wcslen(text);
    // The limit counts the terminator, so 259 characters fit and 260 do not. On refusal the buffer
    // is left as it was.
    if (length + added >= pathLimit)
        return false;
    // The extra character copies the terminator, which the next call's wcslen depends on.
    wmemcpy(buffer + length, text, added + 1);
    return true;
}

// The executable's path; false when it cannot be obtained whole.
bool executablePath(wchar_t* path)
{
    const DWORD length = GetModuleFileNameW(nullptr, path, pathLimit);
    // When the path is cut short, GetModuleFileNameW returns the buffer size itself, so a length
    // equal to pathLimit counts as failure, as does 0.
    return length > 0 && length < pathLimit;
}

// A directory that ends in a backslash and leaves room for the file name.
bool usableDirectory(const wchar_t* directory)
{
    const size_t length = wcslen(directory);
    // With a limit of 260 and 37 characters for the name, a directory may have at most 222
    // characters. The length test comes first because an empty string has no last character to
    // look at.
    return length > 0 && directory[length - 1] == L'\\' &&
           length + fileNameLength < pathLimit;
}

void chooseDirectory(wchar_t* directory)
{
    if (executablePath(directory)) {
        if (wchar_t* lastBackslash = wcsrchr(directory, L'\\')) {
            // Cuts behind the last backslash and keeps it, since the file name is appended
            // directly: "C:\App\viewer.exe" becomes "C:\App\".
            lastBackslash[1] = L'\0';
            if (usableDirectory(directory))
                return;
        }
    }
    // A directory too deep for the path buffers takes the same road as a
    // missing one.
    const DWORD length = GetTempPathW(pathLimit, directory);
    // For a buffer that is too small GetTempPathW returns the size it needs, which is above
    // pathLimit, so the upper bound rejects that case.
    if (length > 0 && length < pathLimit && usableDirectory(directory))
        return;
    wcscpy(directory, lastResortDirectory);
}

bool buildDumpPath(wchar_t* path, const wchar_t* directory, int counter)
{
    wchar_t counterText[16];
    swprintf(counterText, 16, counterFormat, counter);
    // The buffer still holds the previous counter's path, and appendText adds to whatever it
    // finds.
    path[0] = L'\0';
    return appendText(path, directory) && appendText(path, applicationName) &&
           appendText(path, separator) && appendText(path, dumpWord) &&
           appendText(path, separator) && appendText(path, fixedNumberField) &&
           appendText(path, counterText) && appendText(path, extension);
}

} // namespace

CrashDumpHandler::CrashDumpHandler(NoticeStep notice)
{
    // Stored before the filter is registered, so a crash right afterwards already finds the
    // requested step.
    noticeStep = notice;
    SetUnhandledExceptionFilter(&CrashDumpHandler::unhandledExceptionFilter);
}

long __stdcall CrashDumpHandler::unhandledExceptionFilter(_EXCEPTION_POINTERS* exceptionPointers)
{
    // Stays at "continue search" on every early return, so the system's usual crash handling
    // follows. Only a written dump changes it.
    LONG result = EXCEPTION_CONTINUE_SEARCH;

    wchar_t libraryPath[pathLimit];
    if (!executablePath(libraryPath)) {
        qDebug("Get dbghelp path failed");
        return result;
    }
    // A debug-help library shipped beside the executable wins over the
    // system's, which may be too old.
    HMODULE library = nullptr;
    if (wchar_t* lastBackslash = wcsrchr(libraryPath, L'\\')) {
        lastBackslash[1] = L'\0';
        if (appendText(libraryPath, debugHelpLibrary))
            library = LoadLibraryW(libraryPath);
    }
    if (!library)
        library = LoadLibraryW(debugHelpLibrary);
    if (!library) {
        qDebug("DBGHELP.DLL not found");
        return result;
    }
    const auto writeDump = reinterpret_cast<MiniDumpWriteDumpFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, dumpFunction)));
    if (!writeDump) {
        qDebug("DBGHELP.DLL too old");
        return result;
    }

    wchar_t directory[pathLimit];
    chooseDirectory(directory);

    wchar_t dumpPath[pathLimit] = L"";
    HANDLE file = INVALID_HANDLE_VALUE;
    // Reported if the very first path does not fit and CreateFileW is never reached.
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    for (int counter = 1; counter <= lastCounter; ++counter) {
        if (!buildDumpPath(dumpPath, directory, counter))
            break;
        // CREATE_NEW fails on an existing file, so earlier dumps survive and the next number is
        // tried. With 0001 and 0002 present, 0003 is created; only 9999 may be overwritten.
        const DWORD disposition = counter < lastCounter ? CREATE_NEW : CREATE_ALWAYS;
        file = CreateFileW(dumpPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            break;
        error = GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE) {
        qDebug().noquote() << QStringLiteral("Failed to create dump file %1 (error %2)")
                                  .arg(QString::fromWCharArray(dumpPath))
                                  .arg(error);
        return result;
    }

    MINIDUMP_EXCEPTION_INFORMATION exceptionInformation;
    // The filter runs on the thread that faulted, so its own id belongs with the exception
    // pointers. FALSE below says that those pointers are addresses in this same process.
    exceptionInformation.ThreadId = GetCurrentThreadId();
    exceptionInformation.ExceptionPointers = exceptionPointers;
    exceptionInformation.ClientPointers = FALSE;
    const BOOL written = writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, dumpType,
                                   &exceptionInformation, nullptr, nullptr);
    // Taken at once: building the message allocates, and the allocator and the
    // debug stream may leave their own error number behind.
    const DWORD writeError = written ? ERROR_SUCCESS : GetLastError();
    if (written) {
        qDebug().noquote() << QStringLiteral("Saved dump file to %1")
                                  .arg(QString::fromWCharArray(dumpPath));
        result = EXCEPTION_EXECUTE_HANDLER;
    } else {
        qDebug().noquote() << QStringLiteral("Failed to save dump file to %1 (error %2)")
                                  .arg(QString::fromWCharArray(dumpPath))
                                  .arg(writeError);
    }
    // Closed before the notice, which blocks, so the user can copy or open the file while the box
    // is still up.
    CloseHandle(file);

    wchar_t text[2 * pathLimit + 64];
    swprintf(text, sizeof(text) / sizeof(text[0]), noticeFormat, applicationName, dumpPath);
    noticeStep(applicationName, text);
    return result;
}

void CrashDumpHandler::showNotice(const NoticeChar* caption, const NoticeChar* text)
{
    MessageBoxW(nullptr, text, caption, MB_OK);
}

#elif defined(Q_OS_LINUX)

namespace {

const char applicationNameText[] = "ZelkLogViewer";
const char dumpWord[] = "CrashDump";
const char fixedNumberField[] = "0000";
const char separator[] = "_";
const char counterFormat[] = "_%04d";
const char extension[] = ".dmp";
const char noticeHead[] = "程序崩溃！ \n";
const char noticeMiddle[] = " 的转储文件为： ";
const char noticeTail[] = ".";
// Shows the notice box; lives beside the viewer, since the crash code itself
// stays free of widgets.
const char noticeProgram[] = "zelkcrashnotice";

} // namespace

CrashDumpHandler::CrashDumpHandler(NoticeStep notice)
{
    noticeStep = notice;
    // The watchdog is forked here and receives the notice as a plain function pointer, valid in
    // the child because it runs the same program image. If it cannot be started, the program goes
    // on without dumps.
    CrashWatchdog::install(notice);
}

QByteArray CrashDumpHandler::dumpFilePath(const QByteArray& directory, int counter)
{
    // Even the longest int needs only 13 bytes here, terminator included.
    char counterText[16];
    snprintf(counterText, sizeof counterText, counterFormat, counter);
    QByteArray path = directory;
    // For "/tmp/" and counter 7 the result is "/tmp/ZelkLogViewer_CrashDump_0000_0007.dmp".
    for (const char* part :
         {applicationNameText, separator, dumpWord, separator, fixedNumberField})
        path += part;
    path += counterText;
    path += extension;
    return path;
}

QByteArray CrashDumpHandler::noticeText(const QByteArray& dumpPath)
{
    QByteArray text(noticeHead);
    text += applicationNameText;
    text += noticeMiddle;
    text += dumpPath;
    text += noticeTail;
    return text;
}

const char* CrashDumpHandler::applicationName()
{
    return applicationNameText;
}

int CrashDumpHandler::lastCounter()
{
    // The watchdog overwrites the file with this number and requires a new file for lower ones. It
    // is also the largest value that keeps the counter at four digits.
    return 9999;
}

void CrashDumpHandler::showNotice(const NoticeChar* caption, const NoticeChar* text)
{
    // The directory comes with its trailing slash, so the program name can be appended as it is.
    QByteArray program = CrashWatchdog::executableDirectory();
    if (program.isEmpty()) {
        qDebug("Crash notice not shown: executable path not available");
        return;
    }
    program += noticeProgram;
    // The notice program gets the caption as its first argument and the text as its second. The
    // array points into program's buffer, so program must not change before the spawn.
    char* const arguments[] = {program.data(), const_cast<char*>(caption),
                               const_cast<char*>(text), nullptr};
    // The watchdog ignores the terminal's keys; the box must not.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag posix_spawn would disregard the signal set above, and ignored signals stay
    // ignored across an exec.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t notice = 0;
    // The error number is the return value; errno is not used for it.
    const int error = posix_spawn(&notice, program.constData(), nullptr, &attributes, arguments,
                                  environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        qDebug().noquote() << QStringLiteral("Crash notice %1 not started (error %2)")
                                  .arg(QString::fromLocal8Bit(program))
                                  .arg(error);
        return;
    }
    int status = 0;
    // Blocks until the box is closed, which also holds back the watchdog's answer and so keeps the
    // crashed viewer waiting. An interrupted wait is resumed, and the ended child is reaped.
    while (waitpid(notice, &status, 0) < 0 && errno == EINTR) {
    }
}

#else

CrashDumpHandler::CrashDumpHandler(NoticeStep notice)
{
    // No handler is registered on other platforms, so a crash takes its default course.
    noticeStep = notice;
}

void CrashDumpHandler::showNotice(const NoticeChar*, const NoticeChar*) {}

#endif
