#pragma once

#include <signal.h>
#include <sys/procfs.h>
#include <sys/types.h>
#include <ucontext.h>

#include <QByteArray>

#include <vector>

// What a crashed thread tells the watchdog: plain copies only, since it is
// put together inside a signal handler.
struct CrashReport
{
    pid_t thread;
    int signal;
    siginfo_t info;
    // The registers at the fault, as the kernel saved them for the handler.
    ucontext_t context;
    // Where the context keeps them apart from itself (x86-64).
    elf_fpregset_t fpRegisters;
    bool hasFpRegisters;
};

// Writes an ELF core file of another process, the way gdb reads one: every
// thread with its registers (the faulting thread as it was at the fault),
// the process's memory, and the notes that lead gdb to the executable and
// its libraries. The process is stopped with ptrace while it is read and goes
// on afterwards. The caller must be allowed to trace it.
class CoreDumpWriter
{
public:
    CoreDumpWriter(pid_t pid, const CrashReport& report);
    ~CoreDumpWriter();
    CoreDumpWriter(const CoreDumpWriter&) = delete;
    CoreDumpWriter& operator=(const CoreDumpWriter&) = delete;

    // False with the failing system error number; the file then holds what
    // was written up to the failure.
    bool write(int file, int* error);

private:
    struct Thread
    {
        pid_t id = 0;
        int pendingSignal = 0;
        bool stopped = false;
        prstatus_t status;
        elf_fpregset_t fpRegisters;
        bool hasFpRegisters = false;
    };
    struct Mapping
    {
        quintptr start = 0;
        quintptr end = 0;
        quint64 offset = 0;
        bool readable = false;
        bool writable = false;
        bool executable = false;
        bool shared = false;
        bool dontDump = false;
        bool io = false;
        quint64 anonymousKb = 0;
        QByteArray path;
        quint64 dumpSize = 0;
    };

    bool stopThreads(int* error);
    bool waitForStop(Thread& thread);
    void resumeThreads();
    void readRegisters(Thread& thread) const;
    void applyFaultContext(Thread& thread) const;
    std::vector<Mapping> readMappings() const;
    quint64 dumpSizeOf(const Mapping& mapping) const;
    QByteArray buildNotes(const std::vector<Mapping>& mappings) const;
    bool writeMemory(int file, const Mapping& mapping, quint64 fileOffset, int* error) const;

    const pid_t pid;
    const CrashReport& report;
    std::vector<Thread> threads;
    int memory = -1;
    quint64 pageSize = 4096;
};
