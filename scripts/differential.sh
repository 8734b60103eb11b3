#!/usr/bin/env bash
# Runs the file loader against its first form on many mutated lines (default
# 2,000,000; the argument sets the number), in files of 100,000 lines each.
# CI runs the same test with 400,000.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
BUILD="${BUILD_DIR:-$ROOT/build-tests}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build "$BUILD" --target tst_loaddifferential --parallel "$JOBS"
export QT_QPA_PLATFORM=offscreen
export ZELK_DIFFERENTIAL_LINES="${1:-2000000}"
exec "$BUILD/bin/tst_loaddifferential" "loaderAgrees:mutated, default blocks" "loaderAgrees:mutated, tiny blocks"
