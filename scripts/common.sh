# Shared by the set-up scripts: installs what the build needs on Debian 12.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Parallel build jobs: every processor unless ZELK_JOBS says how many.
JOBS="${ZELK_JOBS:-$(nproc)}"

# qttranslations5-l10n: the toolkit's own Chinese (file dialogs, standard buttons).
PACKAGES=(cmake ninja-build g++ qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5network5 gdb xvfb xauth
          fonts-noto-cjk desktop-file-utils qttranslations5-l10n libarchive-dev zip)

# clang and libFuzzer's runtime, for the fuzz targets only (scripts/fuzz.sh).
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

install_packages() {
    install_missing "${PACKAGES[@]}"
}

install_fuzz_packages() {
    install_missing "${PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
}

# install_missing PACKAGE...: installs those of the packages not installed yet.
install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR BUILD_TYPE [extra cmake args...]
configure_and_build() {
    local dir="$1" type="$2"
    shift 2
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
    cmake --build "$dir" --parallel "$JOBS"
}

# Part times, for a report of where the time goes: with ZELK_PART_TIMES set to
# a file, `timed_part NAME COMMAND...` appends "NAME SECONDS" to it once the
# command has succeeded. A script that uses it runs note_unfinished_part on
# exit, which notes a part cut short by a failure as "NAME SECONDS (failed)".
note_part_time() {
    if [ -n "${ZELK_PART_TIMES:-}" ]; then echo "$1 $2" >> "$ZELK_PART_TIMES"; fi
}

timed_part() {
    local name="$1" start=$SECONDS
    shift
    ZELK_PART_RUNNING="$name $start"
    "$@"
    ZELK_PART_RUNNING=""
    note_part_time "$name" "$((SECONDS - start))"
}

note_unfinished_part() {
    [ -n "${ZELK_PART_RUNNING:-}" ] || return 0
    local name="${ZELK_PART_RUNNING% *}" start="${ZELK_PART_RUNNING##* }"
    ZELK_PART_RUNNING=""
    note_part_time "$name" "$((SECONDS - start)) (failed)"
}
