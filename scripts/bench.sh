#!/usr/bin/env bash
# Builds the benchmark (Release) and prints its table. Arguments go to the benchmark.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
configure_and_build "$ROOT/build" Release -DBUILD_TESTING=OFF
export QT_QPA_PLATFORM=offscreen
exec "$ROOT/build/bin/zelkbench" "$@"
