#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests and runs them all.
#
# BUILD_DIR chooses the build directory (build-tests), ZELK_CMAKE_ARGS adds
# configure options: with -DZELK_SANITIZE=... the same suite runs under the
# sanitizers, whose options below make any report fail its test. With
# ZELK_PART_TIMES naming a file, the seconds of the parts (install, build,
# tests, each name after ZELK_PART_PREFIX) are appended to it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
trap note_unfinished_part EXIT
PREFIX="${ZELK_PART_PREFIX:-}"
timed_part "${PREFIX}install" install_packages
BUILD="${BUILD_DIR:-$ROOT/build-tests}"
timed_part "${PREFIX}build" configure_and_build "$BUILD" RelWithDebInfo -DBUILD_TESTING=ON \
    ${ZELK_CMAKE_ARGS:-}
export QT_QPA_PLATFORM=offscreen
# Read only by sanitizer builds: any report ends its test program with a
# failure. LeakSanitizer leaves out what Qt's offscreen platform keeps from its
# start-up (see the suppressions file).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tests/sanitizer/lsan.supp:print_suppressions=0}"
cd "$BUILD"
timed_part "${PREFIX}tests" ctest --output-on-failure --timeout 600 "$@"
