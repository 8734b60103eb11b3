#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (address and
# undefined-behaviour sanitizers) in build-fuzz and runs each for SECONDS
# (default 180), as many at once as there are processors, on a copy of its seed corpus in
# tests/fuzz/corpus, so the checkout stays as it is. Prints per target the
# runs executed, the time and the result; exits non-zero if any target found
# a crash, a sanitizer report or a difference from its reference form, and
# keeps each such input under build-fuzz/findings/.
#
#   scripts/fuzz.sh [SECONDS]
#   BUILD_DIR=... FUZZ_TARGETS="fuzzlinereader fuzzdatagram" scripts/fuzz.sh 60
#
# Replay a finding: build-fuzz/bin/<target> <input>
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SECONDS_EACH="${1:-180}"
if ! [[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] || [ "$SECONDS_EACH" -lt 1 ]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi

install_fuzz_packages

BUILD="${BUILD_DIR:-$ROOT/build-fuzz}"
read -r -a TARGETS <<< "${FUZZ_TARGETS:-fuzzlinereader fuzzboardname fuzztimecode fuzzdatagram fuzzblocksplitter fuzzarchive}"

# The longest input each target is given, and its dictionary.
declare -A MAX_LEN=([fuzzlinereader]=4096 [fuzzboardname]=2048 [fuzztimecode]=256
                    [fuzzdatagram]=4096 [fuzzblocksplitter]=4096 [fuzzarchive]=8192)
declare -A DICT=([fuzzlinereader]=logline.dict [fuzzboardname]=board.dict
                 [fuzzdatagram]=logline.dict [fuzzblocksplitter]=logline.dict)

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

build_start=$(date +%s)
mkdir -p "$BUILD"
# Runs started at the same time share the build directory one after another.
(
    flock 9
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_CXX_COMPILER=clang++ -DZELK_FUZZ=ON -DBUILD_TESTING=OFF "${launcher[@]}" > /dev/null
    cmake --build "$BUILD" --target fuzzers --parallel "$JOBS"
) 9> "$BUILD/.fuzz-build.lock"
echo "build: $(( $(date +%s) - build_start )) s"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zelk-fuzz.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# fuzz_one TARGET: runs one target on a copy of its corpus; its summary line
# goes to $WORK/TARGET/summary, and its exit status says whether it passed.
fuzz_one() {
    local target="$1"
    local binary="$BUILD/bin/$target"
    local dir="$WORK/$target"
    mkdir -p "$dir/tmp" "$dir/artifacts"
    cp -r "$ROOT/tests/fuzz/corpus/$target" "$dir/corpus"
    local options=(-max_total_time="$SECONDS_EACH" -max_len="${MAX_LEN[$target]:-4096}" -timeout=60
                   -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/")
    [ -n "${DICT[$target]:-}" ] && options+=(-dict="$ROOT/tests/fuzz/${DICT[$target]}")

    local start status=0 elapsed runs result
    start=$(date +%s)
    (cd "$dir" && TMPDIR="$dir/tmp" "$binary" "${options[@]}" corpus) > "$dir/log" 2>&1 || status=$?
    elapsed=$(( $(date +%s) - start ))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
    if [ -z "$runs" ]; then
        runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$dir/log" | tail -n 1)
    fi
    runs="${runs:-?}"
    local findings=("$dir"/artifacts/*)
    local failed=0
    if [ "$status" -eq 0 ] && [ ! -e "${findings[0]}" ]; then
        result="ok"
    else
        failed=1
        result="FAILED (exit $status)"
        local kept="$BUILD/findings/$target"
        mkdir -p "$kept"
        for f in "${findings[@]}"; do
            [ -e "$f" ] || continue
            cp "$f" "$kept/"
            result="$result, input kept: $kept/$(basename "$f")"
        done
        cp "$dir/log" "$kept/log-$(date +%Y%m%d-%H%M%S)"
        # What the target reported: the difference or the sanitizer's summary.
        grep -m 1 -A 12 -E "MISMATCH|ERROR: AddressSanitizer|runtime error|ERROR: LeakSanitizer|ERROR: libFuzzer" \
            "$dir/log" || tail -n 20 "$dir/log"
    fi
    printf '%-18s runs %-10s time %4s s  %s\n' "$target" "$runs" "$elapsed" "$result" > "$dir/summary"
    cat "$dir/summary"
    return "$failed"
}

for target in "${TARGETS[@]}"; do
    if [ ! -x "$BUILD/bin/$target" ]; then
        echo "no such fuzz target: $target" >&2
        exit 2
    fi
done

# Each target runs on one processor: as many run at once as there are
# processors (ZELK_JOBS), so the job takes about SECONDS per round.
for target in "${TARGETS[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
        wait -n || true
    done
    echo "== $target: ${SECONDS_EACH} s"
    fuzz_one "$target" &
done
wait
failed=0
summary=()
for target in "${TARGETS[@]}"; do
    line="$(cat "$WORK/$target/summary" 2>/dev/null || echo "$target: no result")"
    [[ "$line" == *"  ok" ]] || failed=1
    summary+=("$line")
done

echo
echo "== fuzzing summary (${SECONDS_EACH} s per target)"
printf '%s\n' "${summary[@]}"
echo "total: $(( $(date +%s) - build_start )) s including the build"
exit "$failed"
