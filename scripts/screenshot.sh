#!/usr/bin/env bash
# Takes the README's screenshots: the viewer under a virtual display, receiving
# generated records from logtool, then searching and filtering them.
# Usage: scripts/screenshot.sh [OUTPUT_DIR]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=(imagemagick xdotool)
install_packages
configure_and_build "$ROOT/build" Release -DBUILD_TESTING=OFF
OUT="${1:-$ROOT/docs}"
export HOME="$(mktemp -d)"  # fresh settings: both libraries are connected at start-up
DATA="$(mktemp -d)"
"$ROOT/build/bin/logtool" gen --library camera --count 400 --seed 11 "$DATA/camera.txt"
"$ROOT/build/bin/logtool" gen --library board --count 150 --seed 12 "$DATA/board.txt"
xvfb-run -a -s "-screen 0 1160x560x24" bash -c '
    set -e
    "$0/build/bin/ZelkLogViewer" &
    viewer=$!
    sleep 3
    "$0/build/bin/logtool" send --library camera --rate 2000 "$2/camera.txt" >/dev/null
    "$0/build/bin/logtool" send --library board --rate 2000 "$2/board.txt" >/dev/null
    sleep 2
    import -window root -crop 832x425+0+0 +repage "$1/screenshot.png"

    # Search "failed" (Ctrl+F, keyword, Enter), step to the next hit, then
    # filter the same keyword (Ctrl+T) and press a row of the result dock.
    xdotool mousemove 400 300 click 1
    xdotool key ctrl+f
    sleep 1
    xdotool search --sync --name "^搜索$" windowmove 845 40
    xdotool type failed
    xdotool key Return
    sleep 1
    xdotool mousemove 1060 135 click 1
    sleep 0.5
    xdotool mousemove 600 300 click 1
    xdotool key ctrl+t
    sleep 1
    xdotool search --sync --name "^筛选$" windowmove 120 60
    xdotool mousemove 390 175 click 1
    xdotool type failed
    xdotool mousemove 245 303 click 1
    sleep 1
    xdotool mousemove 500 305 click 1
    sleep 1
    import -window root -crop 1150x425+0+0 +repage "$1/search-filter.png"
    kill $viewer
    wait $viewer 2>/dev/null || true
' "$ROOT" "$OUT" "$DATA"
echo "wrote $OUT/screenshot.png and $OUT/search-filter.png"
