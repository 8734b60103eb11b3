// Crashes with an access violation under the crash dump handler; the notice
// goes to standard output instead of a message box.

#include "crashdumphandler.h"

#include <cstdio>

#include <windows.h>

namespace {

void printUtf8(const wchar_t* text)
{
    char buffer[2048];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr) > 0)
        fputs(buffer, stdout);
}

void printNotice(const wchar_t* caption, const wchar_t* text)
{
    printf("notice caption=[");
    printUtf8(caption);
    printf("] text=[");
    printUtf8(text);
    printf("]\n");
    fflush(stdout);
}

__attribute__((noinline)) void writeThroughNull()
{
    volatile int* volatile target = nullptr;
    *target = 42;
}

} // namespace

int main()
{
    CrashDumpHandler crashDumpHandler(&printNotice);
    writeThroughNull();
    return 0;
}
