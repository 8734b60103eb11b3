/*
 * Writes an ELF core file of another process, using ptrace to hold its threads and /proc to read
 * its state. write() stops the threads before it reads registers and mappings, so that the picture
 * holds still while it is copied. Sizes and notes are worked out next, since they fix the file
 * offsets; then the headers, the notes and the memory are written. The thread list and the
 * descriptor for the process's memory are shared by these steps. Stopped threads are released at
 * the end of write(), or by the destructor after a failure.
 */
#include "coredumpwriter.h"

#include <QList>

#include <algorithm>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__LP64__)
// The class follows the word size this code is built with, as do the ElfW types used below.
// write() refuses an executable of the other class.
constexpr unsigned char elfClass = ELFCLASS64;
#else
constexpr unsigned char elfClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char elfData = ELFDATA2LSB;
#else
constexpr unsigned char elfData = ELFDATA2MSB;
#endif

// writeMemory copies in pieces of this size and walks them page by page, so it has to be a
// multiple of the page size: with 4096-byte pages a piece holds 256 of them.
constexpr size_t chunkSize = 1 << 20;

QByteArray procPath(pid_t pid, const QByteArray& name)
{
    return "/proc/" + QByteArray::number(pid) + '/' + name;
}

// Up to limit bytes of a file.
QByteArray readWhole(const QByteArray& path, int limit = INT_MAX)
{
    // Reads until end of file instead of asking for the size, because files under /proc commonly
    // report a size of 0. A failed open gives empty data, and a read error gives what was read so
    // far.
    QByteArray data;
    const int file = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return data;
    char buffer[16384];
    while (data.size() < limit) {
        // The request shrinks to what is left of the limit, so the result cannot exceed it: with a
        // limit of 64 the first read asks for 64 bytes, not 16384.
        const ssize_t size = read(file, buffer, std::min<size_t>(sizeof buffer, static_cast<size_t>(limit - data.size())));
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break;
        data.append(buffer, static_cast<int>(size));
    }
    close(file);
    return data;
}

// Writes at an explicit offset and does not move the file position, so blocks can be placed in any
// order with gaps between them. Short writes are continued and interrupted ones repeated. error is
// set just when the result is false.
bool writeAll(int file, const char* data, size_t size, quint64 offset, int* error)
{
    while (size > 0) {
        const ssize_t written = pwrite(file, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
        offset += static_cast<quint64>(written);
    }
    return true;
}

bool isZero(const char* data, size_t size)
{
    // Every byte equals its neighbour and the first is zero.
    return size == 0 || (data[0] == 0 && memcmp(data, data + 1, size - 1) == 0);
}

// The step must not be 0. With a step of 4096, 4097 becomes 8192 and 8192 stays as it is.
quint64 roundUp(quint64 value, quint64 step)
{
    return (value + step - 1) / step * step;
}

// Pads by the length of the whole buffer, which works because each note starts on a multiple of 4
// and its header is 12 bytes long. The name "CORE" with its terminator takes 5 bytes and is padded
// to 8.
void appendPadded(QByteArray& notes, const void* data, size_t size)
{
    notes.append(static_cast<const char*>(data), static_cast<int>(size));
    while (notes.size() % 4 != 0)
        notes.append('\0');
}

void addNote(QByteArray& notes, const char* name, quint32 type, const void* data, size_t size)
{
    ElfW(Nhdr) header;
    // The header holds the lengths without padding, and the name's length includes the terminator:
    // "CORE" gives 5. Readers round up by themselves to find the next part.
    header.n_namesz = static_cast<quint32>(strlen(name) + 1);
    header.n_descsz = static_cast<quint32>(size);
    header.n_type = type;
    notes.append(reinterpret_cast<const char*>(&header), sizeof header);
    appendPadded(notes, name, header.n_namesz);
    appendPadded(notes, data, size);
}

// Fields of /proc/PID/stat after the command name, numbered as in proc(5).
class StatFields
{
public:
    // The command name can itself hold spaces and parentheses, so it runs from the first '(' to
    // the last ')'. In "12 (a) b) S 1" it is "a) b", and the fields start at S. Text without the
    // pair, such as that of a file that could not be read, leaves the object empty.
    explicit StatFields(const QByteArray& text)
    {
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            return;
        command = text.mid(open + 1, close - open - 1);
        fields = text.mid(close + 2).trimmed().split(' ');
    }
    QByteArray field(int number) const
    {
        // The list starts after the process id and the name, which are fields 1 and 2, so field 3
        // is at index 0. A missing field is empty, and number() turns it into 0.
        const int index = number - 3;
        return index >= 0 && index < fields.size() ? fields.at(index) : QByteArray();
    }
    long long number(int number) const { return field(number).toLongLong(); }

    QByteArray command;

private:
    QList<QByteArray> fields;
};

// The first number on the line of /proc/.../status that starts with key.
QByteArray statusValue(const QByteArray& status, const char* key)
{
    for (const QByteArray& line : status.split('\n')) {
        // Callers pass the key with its colon, so that a longer name with the same beginning does
        // not match. "Uid:" followed by several ids gives the first, which is the real one. No
        // matching line gives an empty value.
        if (line.startsWith(key))
            return line.mid(static_cast<int>(strlen(key))).simplified().split(' ').value(0);
    }
    return QByteArray();
}

timeval ticksToTime(long long ticks)
{
    const long long perSecond = sysconf(_SC_CLK_TCK);
    timeval time;
    time.tv_sec = static_cast<time_t>(ticks / perSecond);
    // The remainder is taken before the multiplication, which keeps the product small. At 100
    // ticks per second, 250 ticks give 2 seconds, and 50 * 1000000 / 100 = 500000 microseconds.
    time.tv_usec = static_cast<suseconds_t>(ticks % perSecond * 1000000 / perSecond);
    return time;
}

std::vector<pid_t> taskIds(pid_t pid)
{
    std::vector<pid_t> ids;
    DIR* directory = opendir(procPath(pid, "task").constData());
    if (!directory)
        return ids;
    while (dirent* entry = readdir(directory)) {
        // The entries "." and ".." become 0 and are skipped.
        const pid_t id = static_cast<pid_t>(atoi(entry->d_name));
        if (id <= 0)
            continue;
        // A main thread that has ended before the others stays a zombie,
        // which never stops for ptrace.
        const QByteArray task = "task/" + QByteArray(entry->d_name) + "/stat";
        // A thread that ends between readdir and this read gives empty text. Its state is then not
        // "Z" and the id stays in the list; stopThreads drops it when attaching fails with ESRCH.
        const QByteArray stat = readWhole(procPath(pid, task));
        if (StatFields(stat).field(3) != "Z")
            ids.push_back(id);
    }
    closedir(directory);
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

CoreDumpWriter::CoreDumpWriter(pid_t pid, const CrashReport& report) : pid(pid), report(report)
{
    const long size = sysconf(_SC_PAGESIZE);
    // If the system gives no page size, the member keeps its initial value.
    if (size > 0)
        pageSize = static_cast<quint64>(size);
}

CoreDumpWriter::~CoreDumpWriter()
{
    // Covers the early returns of write(). After a successful write no thread is marked stopped,
    // so the call does nothing.
    resumeThreads();
    if (memory >= 0)
        close(memory);
}

bool CoreDumpWriter::write(int file, int* error)
{
    // The core describes the machine of the executable it belongs to.
    ElfW(Ehdr) executable;
    // Checked before a thread is stopped, so an unsuitable or unreadable executable is refused
    // without disturbing the process. A file shorter than the ELF header fails the size test,
    // which keeps the copy below within the data.
    const QByteArray executableStart = readWhole(procPath(pid, "exe"), sizeof executable);
    if (executableStart.size() != static_cast<int>(sizeof executable) ||
        memcmp(executableStart.constData(), ELFMAG, SELFMAG) != 0 ||
        executableStart.at(EI_CLASS) != static_cast<char>(elfClass)) {
        *error = ENOEXEC;
        return false;
    }
    memcpy(&executable, executableStart.constData(), sizeof executable);

    if (!stopThreads(error))
        return false;
    // Gives the address space as a file in which the offset is the address. It has to be open
    // before dumpSizeOf and writeMemory, which read through it.
    memory = open(procPath(pid, "mem").constData(), O_RDONLY | O_CLOEXEC);
    if (memory < 0) {
        *error = errno;
        return false;
    }
    for (Thread& thread : threads) {
        // Registers are read first, since readRegisters clears the status that applyFaultContext
        // then partly replaces.
        readRegisters(thread);
        if (thread.id == report.thread)
            applyFaultContext(thread);
    }

    std::vector<Mapping> mappings = readMappings();
    // Beyond this, ELF needs its extended numbering, which no process of ours
    // comes near.
    if (mappings.size() > PN_XNUM - 2)
        mappings.resize(PN_XNUM - 2);
    for (Mapping& mapping : mappings)
        mapping.dumpSize = dumpSizeOf(mapping);
    // Built before the layout, because the length of the notes decides where the memory starts in
    // the file.
    const QByteArray notes = buildNotes(mappings);

    ElfW(Ehdr) header;
    memset(&header, 0, sizeof header);
    memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    header.e_ident[EI_DATA] = elfData;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_ident[EI_OSABI] = ELFOSABI_NONE;
    header.e_type = ET_CORE;
    header.e_machine = executable.e_machine;
    header.e_version = EV_CURRENT;
    header.e_flags = executable.e_flags;
    // The program headers follow the file header directly, and the notes follow them. There is one
    // program header more than there are mappings, the first being for the notes.
    header.e_phoff = sizeof header;
    header.e_ehsize = sizeof header;
    header.e_phentsize = sizeof(ElfW(Phdr));
    header.e_phnum = static_cast<ElfW(Half)>(mappings.size() + 1);

    // Value-initialised: every field not set below is zero.
    std::vector<ElfW(Phdr)> programHeaders(mappings.size() + 1);
    // In the 64-bit form the file header has 64 bytes and a program header 56, so two mappings and
    // the notes give 64 + 3 * 56 = 232.
    const quint64 notesOffset = sizeof header + programHeaders.size() * sizeof(ElfW(Phdr));
    ElfW(Phdr)& noteHeader = programHeaders[0];
    noteHeader.p_type = PT_NOTE;
    noteHeader.p_offset = notesOffset;
    noteHeader.p_filesz = static_cast<ElfW(Xword)>(notes.size());
    noteHeader.p_align = 4;

    // Loadable segments need a file offset and an address that agree modulo the alignment.
    // Mappings start on page boundaries, so the data does too: notes ending at 5232 put it at
    // 8192. The sizes added below are whole pages and keep this true.
    quint64 dataOffset = roundUp(notesOffset + static_cast<quint64>(notes.size()), pageSize);
    std::vector<quint64> mappingOffsets;
    for (size_t i = 0; i < mappings.size(); ++i) {
        const Mapping& mapping = mappings[i];
        ElfW(Phdr)& load = programHeaders[i + 1];
        load.p_type = PT_LOAD;
        load.p_offset = dataOffset;
        load.p_vaddr = mapping.start;
        // A file size below the memory size says that the rest is not in the core. A mapping with
        // nothing dumped still gets its header, so its address range stays known.
        load.p_filesz = mapping.dumpSize;
        load.p_memsz = mapping.end - mapping.start;
        load.p_flags = (mapping.readable ? PF_R : 0) | (mapping.writable ? PF_W : 0) |
                       (mapping.executable ? PF_X : 0);
        load.p_align = pageSize;
        // Holds one offset per mapping, in the same order, for the loop that writes the memory.
        mappingOffsets.push_back(dataOffset);
        dataOffset += mapping.dumpSize;
    }

    // The parts are joined in the order the offsets assume: file header, program headers, notes.
    // The gap up to the first page boundary is left unwritten.
    QByteArray head(reinterpret_cast<const char*>(&header), sizeof header);
    head.append(reinterpret_cast<const char*>(programHeaders.data()),
                static_cast<int>(programHeaders.size() * sizeof(ElfW(Phdr))));
    head.append(notes);
    if (!writeAll(file, head.constData(), static_cast<size_t>(head.size()), 0, error))
        return false;
    for (size_t i = 0; i < mappings.size(); ++i) {
        if (mappings[i].dumpSize > 0 && !writeMemory(file, mappings[i], mappingOffsets[i], error))
            return false;
    }
    // Pages of zeros were skipped; the file still needs its full length.
    if (ftruncate(file, static_cast<off_t>(dataOffset)) != 0) {
        *error = errno;
        return false;
    }
    // The memory has been copied, so the process need not wait for this object to be destroyed.
    resumeThreads();
    return true;
}

bool CoreDumpWriter::stopThreads(int* error)
{
    // Threads may start while we attach; look again until no new one shows.
    for (;;) {
        bool added = false;
        for (pid_t id : taskIds(pid)) {
            const bool known = std::any_of(threads.begin(), threads.end(),
                                           [id](const Thread& thread) { return thread.id == id; });
            if (known)
                continue;
            // Seizing attaches without stopping the thread; the interrupt that follows asks for
            // the stop. A round interrupts its new threads first and waits afterwards, so they
            // come to rest side by side.
            if (ptrace(PTRACE_SEIZE, id, nullptr, nullptr) != 0) {
                if (errno == ESRCH)
                    continue; // ended meanwhile
                *error = errno;
                return false;
            }
            Thread thread;
            thread.id = id;
            threads.push_back(thread);
            ptrace(PTRACE_INTERRUPT, id, nullptr, nullptr);
            added = true;
        }
        // A thread that was still running could have started another after the list was read. A
        // round that finds nothing new ends the search.
        if (!added)
            break;
        for (Thread& thread : threads) {
            if (!thread.stopped && !waitForStop(thread))
                thread.id = -thread.id; // ended before it stopped
        }
    }
    threads.erase(std::remove_if(threads.begin(), threads.end(),
                                 [](const Thread& thread) { return thread.id <= 0; }),
                  threads.end());
    // Also reached when the task directory could not be opened, as taskIds then gives no ids.
    if (threads.empty()) {
        *error = ESRCH;
        return false;
    }
    return true;
}

// Waits until the thread stops, and returns false when it has ended or cannot be waited for. On
// success it is marked stopped, which is what resumeThreads goes by.
bool CoreDumpWriter::waitForStop(Thread& thread)
{
    for (;;) {
        int status = 0;
        // __WALL makes the wait cover threads as well, which do not announce their end as ordinary
        // child processes do.
        if (waitpid(thread.id, &status, __WALL) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status))
            return false;
        if (!WIFSTOPPED(status))
            continue;
        // A stop caused by the interrupt carries an event number above bit 15, while the arrival
        // of a signal leaves those bits 0. Either stop will do, but the signal has been taken from
        // the thread and must be handed back on detaching, or it would be lost.
        if ((status >> 16) == 0) {
            // A signal on its way to the thread: held back until we let go.
            thread.pendingSignal = WSTOPSIG(status);
        }
        thread.stopped = true;
        return true;
    }
}

// Can be called repeatedly: the flag is cleared after detaching, so a second call passes over the
// thread. Detaching delivers the signal held back by waitForStop, and a value of 0 delivers none.
void CoreDumpWriter::resumeThreads()
{
    for (Thread& thread : threads) {
        if (!thread.stopped)
            continue;
        ptrace(PTRACE_DETACH, thread.id, nullptr,
               reinterpret_cast<void*>(static_cast<quintptr>(thread.pendingSignal)));
        thread.stopped = false;
    }
}

void CoreDumpWriter::readRegisters(Thread& thread) const
{
    prstatus_t& status = thread.status;
    // If the registers cannot be read, they stay zero instead of holding leftover memory.
    memset(&status, 0, sizeof status);
    iovec registers{&status.pr_reg, sizeof status.pr_reg};
    ptrace(PTRACE_GETREGSET, thread.id, reinterpret_cast<void*>(NT_PRSTATUS), &registers);
    // A failure here is remembered in hasFpRegisters, and buildNotes then leaves out the
    // floating-point note for this thread.
    iovec fpRegisters{&thread.fpRegisters, sizeof thread.fpRegisters};
    thread.hasFpRegisters = ptrace(PTRACE_GETREGSET, thread.id,
                                   reinterpret_cast<void*>(NT_FPREGSET), &fpRegisters) == 0;

    // As the kernel does: every thread carries the signal that ended the process.
    status.pr_info.si_signo = report.signal;
    status.pr_cursig = static_cast<short>(report.signal);
    status.pr_pid = thread.id;
    // Parent, group and session come from the process's own stat file, while the times and signal
    // masks below come from the files of the single thread.
    const StatFields process(readWhole(procPath(pid, "stat")));
    status.pr_ppid = static_cast<pid_t>(process.number(4));
    status.pr_pgrp = static_cast<pid_t>(process.number(5));
    status.pr_sid = static_cast<pid_t>(process.number(6));
    const QByteArray taskPath = "task/" + QByteArray::number(thread.id) + '/';
    const StatFields task(readWhole(procPath(pid, taskPath + "stat")));
    // Fields 14 and 15 are user and system time in clock ticks.
    status.pr_utime = ticksToTime(task.number(14));
    status.pr_stime = ticksToTime(task.number(15));
    const QByteArray taskStatus = readWhole(procPath(pid, taskPath + "status"));
    // The masks are hexadecimal, with signal n at bit n - 1: 200 is bit 9 and so signal 10. A
    // missing line gives an empty mask.
    status.pr_sigpend = statusValue(taskStatus, "SigPnd:").toULong(nullptr, 16);
    status.pr_sighold = statusValue(taskStatus, "SigBlk:").toULong(nullptr, 16);
    status.pr_fpvalid = thread.hasFpRegisters ? 1 : 0;
}

void CoreDumpWriter::applyFaultContext(Thread& thread) const
{
    // The thread now sits in the signal handler; a debugger wants to see it
    // where it faulted. Elsewhere the handler's frames stay in the backtrace,
    // which gdb unwinds through the signal frame.
#if defined(__x86_64__)
    static_assert(sizeof(elf_gregset_t) == sizeof(user_regs_struct), "register layout");
    // The status holds the registers as a plain array. The assertion above checks that its size
    // equals that of the structure with named fields before the one is viewed as the other.
    auto* registers = reinterpret_cast<user_regs_struct*>(&thread.status.pr_reg);
    const greg_t* saved = report.context.uc_mcontext.gregs;
    const auto value = [saved](int index) { return static_cast<unsigned long long>(saved[index]); };
    registers->r8 = value(REG_R8);
    registers->r9 = value(REG_R9);
    registers->r10 = value(REG_R10);
    registers->r11 = value(REG_R11);
    registers->r12 = value(REG_R12);
    registers->r13 = value(REG_R13);
    registers->r14 = value(REG_R14);
    registers->r15 = value(REG_R15);
    registers->rdi = value(REG_RDI);
    registers->rsi = value(REG_RSI);
    registers->rbp = value(REG_RBP);
    registers->rbx = value(REG_RBX);
    registers->rdx = value(REG_RDX);
    registers->rax = value(REG_RAX);
    registers->rcx = value(REG_RCX);
    registers->rsp = value(REG_RSP);
    registers->rip = value(REG_RIP);
    registers->eflags = value(REG_EFL);
    // Not inside a system call.
    registers->orig_rax = ~0ULL;
    // If the report has no floating-point state, the values that ptrace read from the stopped
    // thread remain.
    if (report.hasFpRegisters) {
        thread.fpRegisters = report.fpRegisters;
        thread.hasFpRegisters = true;
        thread.status.pr_fpvalid = 1;
    }
    // Takes the mask from the saved context, since the one in /proc describes the thread while it
    // runs the handler. The leading long of the set covers signals 1 to 64 on this platform.
    unsigned long mask = 0;
    memcpy(&mask, &report.context.uc_sigmask, sizeof mask);
    thread.status.pr_sighold = mask;
#else
    Q_UNUSED(thread);
#endif
}

// Goes through smaps, where a header line opens a mapping and the attribute lines after it belong
// to that mapping. Attributes are therefore stored in the last element, and those before a first
// header are ignored. An unreadable file gives no mappings.
std::vector<CoreDumpWriter::Mapping> CoreDumpWriter::readMappings() const
{
    std::vector<Mapping> mappings;
    const QByteArray text = readWhole(procPath(pid, "smaps"));
    for (const QByteArray& line : text.split('\n')) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        unsigned long long offset = 0;
        unsigned long long inode = 0;
        char permissions[8] = {};
        int pathStart = 0;
        // Five conversions mark a header line; the skipped device and %n do not count. An
        // attribute such as "Anonymous: 4 kB" fails at the missing hyphen at the latest. The blank
        // before %n takes up the padding, so pathStart is where the path begins, and a path with
        // spaces stays whole.
        if (sscanf(line.constData(), "%llx-%llx %7s %llx %*s %llu %n", &start, &end, permissions,
                   &offset, &inode, &pathStart) == 5) {
            Mapping mapping;
            mapping.start = static_cast<quintptr>(start);
            mapping.end = static_cast<quintptr>(end);
            mapping.offset = offset;
            mapping.readable = permissions[0] == 'r';
            mapping.writable = permissions[1] == 'w';
            mapping.executable = permissions[2] == 'x';
            mapping.shared = permissions[3] == 's';
            // A mapping without a name leaves pathStart at 0 or at the end of the line, and its
            // path stays empty.
            if (pathStart > 0 && pathStart <= line.size())
                mapping.path = line.mid(pathStart);
            mappings.push_back(mapping);
        } else if (!mappings.empty() && line.startsWith("Anonymous:")) {
            // Counts the pages that belong to the process alone. For a private file mapping, more
            // than 0 means that the memory can differ from the file.
            mappings.back().anonymousKb = line.mid(10).trimmed().split(' ').value(0).toULongLong();
        } else if (!mappings.empty() && line.startsWith("VmFlags:")) {
            const QList<QByteArray> flags = line.mid(8).simplified().split(' ');
            // "dd" marks memory excluded from dumps and "io" marks mapped device memory.
            // dumpSizeOf gives both a size of 0.
            mappings.back().dontDump = flags.contains("dd");
            mappings.back().io = flags.contains("io");
        }
    }
    return mappings;
}

quint64 CoreDumpWriter::dumpSizeOf(const Mapping& mapping) const
{
    // Much as the kernel chooses with its default filter: all memory that
    // only the process holds, and of mapped files just the ELF headers, which
    // let gdb match the files on disk.
    const quint64 size = mapping.end - mapping.start;
    if (!mapping.readable || mapping.dontDump || mapping.io)
        return 0;
    const QByteArray& path = mapping.path;
    // These ranges are provided by the kernel and hold no state of the process. The missing
    // closing bracket lets longer names that start with "[vvar" match too.
    if (path.startsWith("[vsyscall]") || path.startsWith("[vvar"))
        return 0;
    // Names in brackets, such as [heap], [stack] and [vdso], lead to no file, so they count as
    // anonymous and are dumped whole.
    const bool anonymous = path.isEmpty() || path.startsWith('[');
    if (mapping.shared) {
        // Shared memory that no file name leads to exists only in the process.
        const bool unlinked = path.endsWith(" (deleted)") || path.startsWith("/SYSV") ||
                              path.startsWith("/memfd:") || path.startsWith("/dev/zero");
        return anonymous || unlinked ? size : 0;
    }
    // Reading mapped device memory could have effects on the device. /dev/zero is exempt because
    // its pages are plain memory.
    if (path.startsWith("/dev/") && !path.startsWith("/dev/zero"))
        return 0;
    // One changed page is enough to keep the whole mapping: 4 kB of anonymous memory in a 2 MB
    // private file mapping gives 2 MB.
    if (anonymous || mapping.anonymousKb > 0)
        return size;
    // The ELF header sits at the start of a file, so other parts of it are not looked at. An
    // unchanged library mapping of 200 kB gives one page of 4096 bytes; a file without the magic,
    // or one whose start cannot be read, gives 0.
    if (mapping.offset == 0) {
        char magic[SELFMAG];
        if (pread(memory, magic, SELFMAG, static_cast<off_t>(mapping.start)) == SELFMAG &&
            memcmp(magic, ELFMAG, SELFMAG) == 0)
            return std::min(size, pageSize);
    }
    return 0;
}

QByteArray CoreDumpWriter::buildNotes(const std::vector<Mapping>& mappings) const
{
    // The faulting thread comes first: gdb takes the first thread as the
    // current one and names the signal from it.
    std::vector<const Thread*> ordered;
    // If the reported thread is not among those stopped, the first one in the list leads and
    // carries the process-wide notes.
    for (const Thread& thread : threads) {
        if (thread.id == report.thread)
            ordered.insert(ordered.begin(), &thread);
        else
            ordered.push_back(&thread);
    }

    QByteArray notes;
    for (const Thread* thread : ordered) {
        // A thread's notes begin with its status, and readers assign the floating-point note that
        // follows to the same thread. The notes about the whole process appear once, after the
        // first status.
        addNote(notes, "CORE", NT_PRSTATUS, &thread->status, sizeof thread->status);
        if (thread == ordered.front()) {
            prpsinfo_t process;
            memset(&process, 0, sizeof process);
            const StatFields stat(readWhole(procPath(pid, "stat")));
            const QByteArray stateField = stat.field(3);
            // A missing state counts as running. The number is the position in the string below,
            // so S gives 1 and Z gives 4, while an unlisted letter gives 0 and still appears in
            // pr_sname. The test of state matters because strchr also finds the terminator.
            const char state = stateField.isEmpty() ? 'R' : stateField.at(0);
            const char* states = "RSDTZW";
            const char* found = strchr(states, state);
            process.pr_state = static_cast<char>(found && state ? found - states : 0);
            process.pr_sname = state;
            process.pr_zomb = state == 'Z' ? 1 : 0;
            process.pr_nice = static_cast<char>(stat.number(19));
            process.pr_flag = static_cast<unsigned long>(stat.number(9));
            const QByteArray status = readWhole(procPath(pid, "status"));
            process.pr_uid = statusValue(status, "Uid:").toUInt();
            process.pr_gid = statusValue(status, "Gid:").toUInt();
            process.pr_pid = pid;
            process.pr_ppid = static_cast<int>(stat.number(4));
            process.pr_pgrp = static_cast<int>(stat.number(5));
            process.pr_sid = static_cast<int>(stat.number(6));
            // The structure was cleared, so copying one byte less than the field leaves a
            // terminator: at most 15 characters of a 16-byte field.
            strncpy(process.pr_fname, stat.command.constData(), sizeof process.pr_fname - 1);
            QByteArray arguments = readWhole(procPath(pid, "cmdline"));
            // The arguments are separated by zero bytes, which would end the text after the first
            // one. The cut leaves room for the terminator, as with the name.
            arguments.replace('\0', ' ');
            arguments = arguments.trimmed().left(sizeof process.pr_psargs - 1);
            memcpy(process.pr_psargs, arguments.constData(), static_cast<size_t>(arguments.size()));
            addNote(notes, "CORE", NT_PRPSINFO, &process, sizeof process);

            addNote(notes, "CORE", NT_SIGINFO, &report.info, sizeof report.info);

            // Copied as the kernel gives it. If it cannot be read, the note is still written, with
            // a length of 0.
            const QByteArray auxiliary = readWhole(procPath(pid, "auxv"));
            addNote(notes, "CORE", NT_AUXV, auxiliary.constData(),
                    static_cast<size_t>(auxiliary.size()));

            // The mapped files, so gdb knows which file lies where.
            QByteArray files;
            // Names are gathered apart from the number triples, because the note holds the triples
            // first and then the names in the same order, each with a terminator.
            QByteArray names;
            unsigned long count = 0;
            for (const Mapping& mapping : mappings) {
                // Only files that gdb could open; memfd and removed files
                // would just draw warnings.
                if (!mapping.path.startsWith('/') || mapping.path.startsWith("/memfd:") ||
                    mapping.path.endsWith(" (deleted)"))
                    continue;
                // The file offset is given in pages: 8192 with 4096-byte pages becomes 2. The
                // reader multiplies it by the page size stated at the head of the note.
                const unsigned long entry[3] = {mapping.start, mapping.end,
                                                static_cast<unsigned long>(mapping.offset /
                                                                           pageSize)};
                files.append(reinterpret_cast<const char*>(entry), sizeof entry);
                names.append(mapping.path);
                names.append('\0');
                ++count;
            }
            const unsigned long fileHead[2] = {count, static_cast<unsigned long>(pageSize)};
            // Put in front after the loop, when the count is known. With 8-byte longs, two files
            // give 16 + 2 * 24 = 64 bytes before the first name.
            files.prepend(reinterpret_cast<const char*>(fileHead), sizeof fileHead);
            files.append(names);
            addNote(notes, "CORE", NT_FILE, files.constData(), static_cast<size_t>(files.size()));
        }
        if (thread->hasFpRegisters)
            addNote(notes, "CORE", NT_FPREGSET, &thread->fpRegisters, sizeof thread->fpRegisters);
    }
    return notes;
}

bool CoreDumpWriter::writeMemory(int file, const Mapping& mapping, quint64 fileOffset,
                                 int* error) const
{
    // The buffer is no larger than the mapping needs. A dump size is a whole number of pages and
    // so is a piece, which the page steps below depend on.
    std::vector<char> buffer(static_cast<size_t>(std::min<quint64>(chunkSize, mapping.dumpSize)));
    for (quint64 done = 0; done < mapping.dumpSize;) {
        const size_t size = static_cast<size_t>(std::min<quint64>(buffer.size(),
                                                                  mapping.dumpSize - done));
        const quint64 address = mapping.start + done;
        // A whole piece is read at once where possible. A short read counts as a failure too,
        // because part of the buffer would then hold bytes of the previous piece.
        if (pread(memory, buffer.data(), size, static_cast<off_t>(address)) !=
            static_cast<ssize_t>(size)) {
            // Read page by page; a page that cannot be read stays zero.
            for (size_t page = 0; page < size; page += pageSize) {
                char* data = buffer.data() + page;
                if (pread(memory, data, pageSize, static_cast<off_t>(address + page)) !=
                    static_cast<ssize_t>(pageSize))
                    memset(data, 0, pageSize);
            }
        }
        // Pages of zeros become holes in the file.
        size_t runStart = size;
        // runStart equal to size means that no run is open. The loop goes one step past the last
        // page so that a run reaching the end is written too; the test of page == size comes first
        // and keeps isZero inside the buffer.
        for (size_t page = 0; page <= size; page += pageSize) {
            const bool zero = page == size || isZero(buffer.data() + page, pageSize);
            if (!zero && runStart == size)
                runStart = page;
            // For four pages of 4096 bytes holding zeros, data, data, zeros, a run opens at 4096
            // and ends at 12288. One write then puts 8192 bytes at offset 4096 of this piece, and
            // the outer pages are left as holes.
            if (zero && runStart != size) {
                if (!writeAll(file, buffer.data() + runStart, page - runStart,
                              fileOffset + done + runStart, error))
                    return false;
                runStart = size;
            }
        }
        done += size;
    }
    return true;
}
