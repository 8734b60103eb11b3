/* A debug-help library whose dump writing fails part-way, as on a full
   disk: it writes a few bytes, then reports ERROR_DISK_FULL. The crash
   writer must log exactly that error number. */
#include <windows.h>

__declspec(dllexport) BOOL WINAPI MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file,
                                                    int dumpType, void* exceptionParam,
                                                    void* userStreamParam, void* callbackParam)
{
    static const char partial[] = "PARTIAL";
    DWORD written = 0;
    (void)process;
    (void)processId;
    (void)dumpType;
    (void)exceptionParam;
    (void)userStreamParam;
    (void)callbackParam;
    WriteFile(file, partial, sizeof partial - 1, &written, NULL);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
