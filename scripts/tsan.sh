#!/usr/bin/env bash
# The threaded tests (loader, hand-over, merge, filter model, receivers, file
# follower, archive members loaded) built with ThreadSanitizer in a build
# directory of their own (build-tsan), only those targets, and run there. Any
# report fails its test, but for the suppressions of tests/sanitizer/tsan.supp:
# synchronisation inside Debian's Qt, which is not built with the checker,
# each entry with its reason.
#
#   scripts/tsan.sh [ctest arguments...]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
trap note_unfinished_part EXIT
TESTS=(tst_loadfilethread tst_handoverstress tst_logfiltermodel tst_socketflow tst_filefollower
       tst_archivereader)
BUILD="${BUILD_DIR:-$ROOT/build-tsan}"
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
timed_part "thread sanitizer build" bash -c "
    cmake -S '$ROOT' -B '$BUILD' -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
          -DZELK_SANITIZE=thread -DZELK_BUILD_BENCH=OFF ${launcher[*]} > /dev/null &&
    cmake --build '$BUILD' --parallel $JOBS --target ${TESTS[*]}"
export QT_QPA_PLATFORM=offscreen
# exitcode: a report fails the test even where the program would pass.
# ignore_noninstrumented_modules: what Qt's own code reads and writes (and
# frees) is left unjudged; ours, which the compiler instrumented, is judged.
# history_size: the longest history, so that the earlier access of a report
# keeps its stack, which the suppressions match against.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:exitcode=66:second_deadlock_stack=1:history_size=7:ignore_noninstrumented_modules=1:suppressions=$ROOT/tests/sanitizer/tsan.supp}"
cd "$BUILD"
regex="^($(IFS='|'; echo "${TESTS[*]}"))\$"
timed_part "thread sanitizer tests" ctest --output-on-failure --timeout 600 -R "$regex" "$@"
