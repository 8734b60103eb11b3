#!/usr/bin/env bash
# Takes the README's screenshots: the viewer under a virtual display, receiving
# generated records from logtool, then searching and filtering them.
# Usage: scripts/screenshot.sh [OUTPUT_DIR]
# BUILD_DIR=dir uses the viewer and logtool already built there.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=(imagemagick xdotool openbox)
install_packages
if [ -z "${BUILD_DIR:-}" ]; then
    BUILD_DIR="$ROOT/build"
    configure_and_build "$BUILD_DIR" Release -DBUILD_TESTING=OFF
fi
OUT="${1:-$ROOT/docs}"

# The main screenshot: a window of a common size under a window manager, both
# libraries sending their own generated records (the board's name boards, so
# some rows carry a board's colour; about one record in twenty is an error),
# the library column shown and the time overview open; F8 brings the first
# error to the middle, and a click on a row above leaves its red in view.
export HOME="$(mktemp -d)"  # fresh settings: both libraries are connected at start-up
mkdir -p "$HOME/.config"
printf '[General]\nTimeOverview=true\nHiddenColumns=4, 5, 7, 8\nHiddenColumnsKnown=9\n' \
    >"$HOME/.config/LogViewer.conf"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    set -e
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    "$0/bin/ZelkLogViewer" &
    viewer=$!
    sleep 4
    window=$(xdotool search --sync --onlyvisible --name "ZelkLogViewer\$" | head -1)
    xdotool windowsize $window 1240 720
    xdotool windowmove $window 20 30
    sleep 1
    "$0/bin/logtool" send --library camera --count 600 --rate 3000 >/dev/null &
    "$0/bin/logtool" send --library board --count 400 --rate 2000 >/dev/null
    wait %3 2>/dev/null || true
    sleep 2
    eval $(xdotool getwindowgeometry --shell $window)
    xdotool mousemove $((X + 600)) $((Y + 400)) click 1
    xdotool key F8
    sleep 0.5
    xdotool mousemove $((X + 600)) $((Y + 327)) click 1
    xdotool mousemove $((X + 300)) $((Y + 690))
    sleep 1
    # The frame with its title bar (openbox draws it 20 pixels high).
    import -window root -crop ${WIDTH}x$((HEIGHT + 20))+${X}+$((Y - 40)) +repage "$1/screenshot.png"
    kill $viewer
    wait $viewer 2>/dev/null || true
    kill $wm
' "$BUILD_DIR" "$OUT"

export HOME="$(mktemp -d)"
DATA="$(mktemp -d)"
"$BUILD_DIR/bin/logtool" gen --library camera --count 400 --seed 11 "$DATA/camera.txt"
"$BUILD_DIR/bin/logtool" gen --library board --count 150 --seed 12 "$DATA/board.txt"
xvfb-run -a -s "-screen 0 1160x560x24" bash -c '
    set -e
    "$0/bin/ZelkLogViewer" &
    viewer=$!
    sleep 3
    "$0/bin/logtool" send --library camera --rate 2000 "$2/camera.txt" >/dev/null
    "$0/bin/logtool" send --library board --rate 2000 "$2/board.txt" >/dev/null
    sleep 2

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
' "$BUILD_DIR" "$OUT" "$DATA"
echo "wrote $OUT/screenshot.png and $OUT/search-filter.png"
