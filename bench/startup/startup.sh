#!/usr/bin/env bash
# Start-up of the real program against a minimal Qt Widgets window, in the same
# run under one Xvfb server: time from fork to the window's MapNotify and to its
# first drawing, and peak memory (the child's maximum resident set, as
# /usr/bin/time -v reports it), medians over several alternating runs.
#   startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-15}
mapwatch=$build/tests/support/mapwatch
starspan=$build/starspan
minimal=$build/bench/startup/minimalwindow

. "$(dirname "$(realpath "$0")")/../../tests/xserver.sh"
workdir=$(mktemp -d)
trap 'stop_xserver; rm -rf "$workdir"' EXIT
start_xserver "$workdir"
cd "$workdir"

# One warm-up run each, so both start from a warm page cache.
"$mapwatch" --title Minimal -- "$minimal" >/dev/null 2>&1
"$mapwatch" --title Starspan -- "$starspan" >/dev/null 2>&1
for i in $(seq "$runs"); do
    "$mapwatch" --title Minimal -- "$minimal" 2>/dev/null >>minimal.txt
    "$mapwatch" --title Starspan -- "$starspan" 2>/dev/null >>starspan.txt
done

median() { # file field
    sed -n "s/.*$2=\([0-9.]*\).*/\1/p" "$1" | sort -g | awk '{a[NR]=$1} END {
        if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2] + a[NR/2+1]) / 2 }'
}
printf '%-10s %10s %10s %10s\n' window map_ms paint_ms peak_MB
for w in minimal starspan; do
    printf '%-10s %10s %10s %10.1f\n' "$w" "$(median $w.txt map_ms)" "$(median $w.txt paint_ms)" \
        "$(awk -v k="$(median $w.txt peak_kb)" 'BEGIN { print k / 1024 }')"
done
awk -v a="$(median starspan.txt paint_ms)" -v b="$(median minimal.txt paint_ms)" \
    -v c="$(median starspan.txt peak_kb)" -v d="$(median minimal.txt peak_kb)" 'BEGIN {
    printf "start-up to first paint: %.2f x the minimal window; peak memory: %+.1f MB\n", a / b, (c - d) / 1024 }'
