#!/usr/bin/env bash
# Takes the README's screenshot: the viewer under a virtual display, receiving
# generated records from logtool. Usage: scripts/screenshot.sh [OUTPUT.png]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=(imagemagick)
install_packages
configure_and_build "$ROOT/build" Release -DBUILD_TESTING=OFF
OUT="${1:-$ROOT/docs/screenshot.png}"
export HOME="$(mktemp -d)"  # fresh settings: both libraries are connected at start-up
DATA="$(mktemp -d)"
"$ROOT/build/bin/logtool" gen --library camera --count 400 --seed 11 "$DATA/camera.txt"
"$ROOT/build/bin/logtool" gen --library board --count 150 --seed 12 "$DATA/board.txt"
xvfb-run -a -s "-screen 0 1000x560x24" bash -c '
    "$0/build/bin/ZelkLogViewer" &
    viewer=$!
    sleep 3
    "$0/build/bin/logtool" send --library camera --rate 2000 "$2/camera.txt" >/dev/null
    "$0/build/bin/logtool" send --library board --rate 2000 "$2/board.txt" >/dev/null
    sleep 2
    import -window root -crop 832x425+0+0 +repage "$1"
    kill $viewer
    wait $viewer 2>/dev/null
' "$ROOT" "$OUT" "$DATA"
echo "wrote $OUT"
