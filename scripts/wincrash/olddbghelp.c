/* A debug-help library without MiniDumpWriteDump: proves that the one
   beside the executable is loaded first. */
int oldDebugHelp(void)
{
    return 0;
}
