// A program that crashes on purpose, the way the command line says, with the
// crash dump handler installed and its notice written to standard output.

#include "crashdumphandler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void printNotice(const char* caption, const char* text)
{
    printf("notice caption=[%s] text=[%s]\n", caption, text);
    fflush(stdout);
}

__attribute__((noinline)) void writeThroughNull()
{
    volatile int* volatile target = nullptr;
    *target = 42;
}

__attribute__((noinline)) void abortOnPurpose()
{
    abort();
}

__attribute__((noinline)) void throwUncaught()
{
    throw std::runtime_error("thrown on purpose");
}

// Never reached; hides the endless recursion from the compiler.
volatile int deepest = -1;

__attribute__((noinline)) int recurseForever(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == deepest)
        return 0;
    return recurseForever(depth + 1) + frame[0];
}

// Root writes everywhere; a directory is read-only only for someone else.
bool becomeNobody()
{
    const gid_t group = 65534;
    const uid_t user = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0)
        return false;
    // A change of user makes the process undumpable, which keeps ptrace out.
    return prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    if (argc > 2 && strcmp(argv[2], "--as-nobody") == 0 && geteuid() == 0 && !becomeNobody())
        return 3;

    CrashDumpHandler crashDumpHandler(&printNotice);

    const char* mode = argv[1];
    if (strcmp(mode, "null-main") == 0) {
        writeThroughNull();
    } else if (strcmp(mode, "null-worker") == 0) {
        std::thread worker(&writeThroughNull);
        worker.join();
    } else if (strcmp(mode, "stack-overflow") == 0) {
        // A small stack keeps the backtrace short enough to read back.
        const rlimit limit{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_STACK, &limit);
        recurseForever(0);
    } else if (strcmp(mode, "abort") == 0) {
        abortOnPurpose();
    } else if (strcmp(mode, "uncaught") == 0) {
        throwUncaught();
    } else if (strcmp(mode, "wait") == 0) {
        // Waits for a signal from outside.
        for (;;)
            pause();
    }
    return 0;
}
