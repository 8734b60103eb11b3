#!/usr/bin/env bash
# Takes the README's screenshot of the time overview: both libraries send
# generated records with error bursts planted by logtool at known times, the
# viewer shows them in separate display with the "时间分布" dock open.
# Usage: scripts/screenshot-overview.sh [OUTPUT_DIR]
# BUILD_DIR=dir uses the viewer and logtool already built there.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=(imagemagick xdotool)
install_packages
if [ -z "${BUILD_DIR:-}" ]; then
    BUILD_DIR="$ROOT/build"
    configure_and_build "$BUILD_DIR" Release -DBUILD_TESTING=OFF
fi
OUT="${1:-$ROOT/docs}"
export HOME="$(mktemp -d)"  # fresh settings with the dock shown
mkdir -p "$HOME/.config"
printf '[General]\nTimeOverview=true\n' >"$HOME/.config/LogViewer.conf"
DATA="$(mktemp -d)"
# Camera: bursts at 10:00:10 (3 s) and 10:00:30 (1 s); grabber: at 10:00:18 (2 s).
"$BUILD_DIR/bin/logtool" gen --library camera --count 100000 --seed 11 --start "24/03/05 10:00:00" \
    --burst "24/03/05 10:00:10+3" --burst "24/03/05 10:00:30+1" "$DATA/camera.txt"
"$BUILD_DIR/bin/logtool" gen --library board --count 60000 --seed 12 --start "24/03/05 10:00:00" \
    --burst "24/03/05 10:00:18+2" "$DATA/board.txt"
xvfb-run -a -s "-screen 0 1100x620x24" bash -c '
    set -e
    "$0/bin/ZelkLogViewer" &
    viewer=$!
    sleep 3
    xdotool search --sync --name "^ZelkLogViewer$" windowmove 0 0 windowsize 1100 620
    sleep 1
    # 设置 → 合并显示 off: one row per library.
    xdotool mousemove 62 10 click 1
    sleep 0.5
    xdotool mousemove 100 117 click 1
    sleep 1
    "$0/bin/logtool" send --library camera --rate 10000 "$2/camera.txt" >/dev/null &
    "$0/bin/logtool" send --library board --rate 10000 "$2/board.txt" >/dev/null
    wait %2 2>/dev/null || true
    sleep 2
    # Rest the pointer low on a bar of the grabber burst: its tool tip opens below the strip.
    xdotool mousemove 566 232
    sleep 0.3
    xdotool mousemove 568 233
    sleep 2
    import -window root -crop 1100x620+0+0 +repage "$1/time-overview.png"
    kill $viewer
    wait $viewer 2>/dev/null || true
' "$BUILD_DIR" "$OUT" "$DATA"
echo "wrote $OUT/time-overview.png"
