#!/usr/bin/env bash
# Installs what is missing, builds the viewer (Release) and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
configure_and_build "$ROOT/build" Release -DBUILD_TESTING=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: the viewer needs a desktop session." >&2
    echo "Without one, run it under a virtual display:" >&2
    echo "    xvfb-run -a $ROOT/build/bin/ZelkLogViewer" >&2
    exit 1
fi
exec "$ROOT/build/bin/ZelkLogViewer" "$@"
