#!/usr/bin/env bash
# Builds the Windows crash dump writer with Debian's mingw-w64 and crashes it
# under wine64: the minidump must appear beside the executable under its
# numbered name, the next crash must take the next counter, a
# DBGHELP.DLL beside the executable must win over the system's, and a dump
# write that fails part-way must log the error number of that write.
# Not part of CI. Needs: apt-get install g++-mingw-w64-x86-64-posix wine64
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
HERE="$ROOT/scripts/wincrash"
CXX=x86_64-w64-mingw32-g++-posix
CC=x86_64-w64-mingw32-gcc-posix
WINE="$(command -v wine64 || echo /usr/lib/wine/wine64)"
for tool in "$CXX" "$CC" "$WINE"; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 2; }
done

WORK="$(mktemp -d)"
trap 'wineserver -k 2> /dev/null || true; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin" "$WORK/old" "$WORK/full"
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all

"$CXX" -std=c++17 -O2 -g -Wall -Wextra -static \
    -I "$HERE/qtshim" -I "$ROOT/crash" \
    "$ROOT/crash/crashdumphandler.cpp" "$HERE/crasher.cpp" -o "$WORK/bin/crasher.exe" 2>&1 |
    grep -v "^$" || true
[ -f "$WORK/bin/crasher.exe" ] || { echo "FAIL: build" >&2; exit 1; }
"$CC" -shared "$HERE/olddbghelp.c" -o "$WORK/old/DBGHELP.DLL"
cp "$WORK/bin/crasher.exe" "$WORK/old/"
"$CC" -shared -Wall -Wextra "$HERE/faildbghelp.c" -o "$WORK/full/DBGHELP.DLL"
cp "$WORK/bin/crasher.exe" "$WORK/full/"

failures=0
check() {
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}
crash() { # crash DIR: runs the crasher there, leaves out/err/status in $WORK
    set +e
    (cd "$1" && "$WINE" ./crasher.exe > "$WORK/out" 2> "$WORK/err")
    echo $? > "$WORK/status"
    set -e
    echo "--- exit status $(cat "$WORK/status"); stdout:"; cat "$WORK/out"
    echo "--- stderr:"; grep -v "^wine:" "$WORK/err" || true
}
signature() { head -c 4 "$1" 2> /dev/null; }

wineboot -i > /dev/null 2>&1 || "$WINE" wineboot -i > /dev/null 2>&1 || true

crash "$WORK/bin"
first="$WORK/bin/ZelkLogViewer_CrashDump_0000_0001.dmp"
check "first crash writes counter 0001" '[ "$(signature "$first")" = MDMP ]'
check "debug message names the dump" 'grep -q "Saved dump file to .*ZelkLogViewer_CrashDump_0000_0001.dmp" "$WORK/err"'
notice() { # notice DUMP: the exact notice line for a dump
    printf 'notice caption=[ZelkLogViewer] text=[程序崩溃！ \nZelkLogViewer 的转储文件为： %s.]\n' "$1"
}
windows() { echo "Z:$1" | tr / '\\'; }
check "notice names the dump" '[ "$(tr -d '\''\r'\'' < "$WORK/out")" = "$(notice "$(windows "$first")")" ]'

crash "$WORK/bin"
check "second crash writes counter 0002" '[ "$(signature "$WORK/bin/ZelkLogViewer_CrashDump_0000_0002.dmp")" = MDMP ]'
ls -l "$WORK/bin"

# Wine prefers its own system libraries unless told otherwise.
WINEDLLOVERRIDES="dbghelp=n,b" crash "$WORK/old"
check "DBGHELP.DLL beside the executable is used first" 'grep -q "DBGHELP.DLL too old" "$WORK/err"'
check "no dump without MiniDumpWriteDump" '! ls "$WORK/old"/*.dmp > /dev/null 2>&1'

# A writer that fails with ERROR_DISK_FULL (112) after a few bytes.
WINEDLLOVERRIDES="dbghelp=n,b" crash "$WORK/full"
partial="$WORK/full/ZelkLogViewer_CrashDump_0000_0001.dmp"
check "failed write logs the writer's error number" \
    'grep -q "Failed to save dump file to .*ZelkLogViewer_CrashDump_0000_0001.dmp (error 112)$" <(tr -d '\''\r'\'' < "$WORK/err")'
check "file stays as far as it was written" '[ "$(cat "$partial")" = PARTIAL ]'
# The exception goes on to wine's own handler, which prints its report after the notice.
check "notice shown after a failed write" '[ "$(tr -d '\''\r'\'' < "$WORK/out" | head -n 2)" = "$(notice "$(windows "$partial")")" ]'

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
