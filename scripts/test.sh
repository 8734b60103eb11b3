#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests and runs them all.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
BUILD="${BUILD_DIR:-$ROOT/build-tests}"
configure_and_build "$BUILD" RelWithDebInfo -DBUILD_TESTING=ON ${ZELK_CMAKE_ARGS:-}
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
ctest --output-on-failure --timeout 600 "$@"
