#!/usr/bin/env bash
# Start-up work of the real program against the minimal Qt Widgets window, counted in
# instructions (valgrind's callgrind) from the program's start to the end of its first
# paint, under one Xvfb server. Unlike the times of startup.sh, the counts do not depend
# on how busy the machine is; they leave out waiting (disk, the X server) and page faults.
#   instructions.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
mapwatch=$build/tests/support/mapwatch
command -v valgrind >/dev/null || { echo "instructions.sh needs valgrind"; exit 1; }

. "$(dirname "$(realpath "$0")")/../../tests/xserver.sh"
workdir=$(mktemp -d)
trap 'stop_xserver; rm -rf "$workdir"' EXIT
start_xserver "$workdir"
cd "$workdir"

# count NAME TITLE PROGRAM ARGS...: instructions up to the end of the first paint and flush
count() {
    local name=$1 title=$2
    shift 2
    "$mapwatch" --timeout-ms 300000 --title "$title" -- valgrind --tool=callgrind \
        --dump-after='QWidgetRepaintManager::paintAndFlush*' \
        --callgrind-out-file="$workdir/$name.out" "$@" >/dev/null 2>&1
    sed -n 's/^summary: //p' "$workdir/$name.out.1"
}
minimal=$(count minimal Minimal "$build/bench/startup/minimalwindow")
fonts=$(count fonts Minimal "$build/bench/startup/minimalwindow" --fonts)
starspan=$(count starspan Starspan "$build/starspan")
printf '%-22s %14s\n' window instructions minimal "$minimal" "minimal, Starspan fonts" "$fonts" \
    starspan "$starspan"
awk -v a="$starspan" -v b="$minimal" -v c="$fonts" 'BEGIN {
    printf "start-up to first paint: %.3f x the minimal window, %.3f x the minimal window in Starspan'"'"'s fonts\n", a / b, a / c }'
