#!/usr/bin/env bash
# Processor time of making the flags pack against a yardstick: rsvg-convert (librsvg2-bin)
# drawing the same SVGs at the same size, one process each. The two alternate, PAIRS times
# in one run; prints the user + system time of each (children included), their medians and
# the ratio of the medians.
#   packdraw.sh BUILD_DIR [PAIRS]
set -euo pipefail
build=$(realpath "$1")
pairs=${2:-5}
top=$(realpath "$(dirname "$(realpath "$0")")/../..")
tool=$build/tools/starspan-pictures
flags=$top/pictures/flags
command -v rsvg-convert >/dev/null || { echo "packdraw: rsvg-convert (librsvg2-bin) is missing" >&2; exit 1; }
[ -x "$tool" ] || { echo "packdraw: no $tool: build it first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

TIMEFORMAT='%3U %3S'
cpu() { # command...: prints the processor seconds it took, children included
    local t
    t=$({ time "$@" >/dev/null 2>&1; } 2>&1)
    awk '{ printf "%.3f\n", $1 + $2 }' <<<"$t"
}
pack() {
    rm -rf "$work/flags"
    "$tool" flags "$flags" "$work/flags"
}
yardstick() {
    local svg
    mkdir -p "$work/png"
    for svg in "$flags"/*.svg; do
        rsvg-convert --keep-aspect-ratio --width 86 --height 52 \
            --output "$work/png/$(basename "$svg" .svg).png" "$svg"
    done
}

# A warm-up of each, so both start from a warm page cache.
pack >/dev/null 2>&1
yardstick
for i in $(seq "$pairs"); do
    p=$(cpu pack)
    y=$(cpu yardstick)
    echo "pair $i: pack ${p} s, rsvg-convert ${y} s"
    echo "$p" >>"$work/pack.txt"
    echo "$y" >>"$work/yardstick.txt"
done
median() {
    sort -g "$1" | awk '{a[NR]=$1} END { if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2] + a[NR/2+1]) / 2 }'
}
p=$(median "$work/pack.txt")
y=$(median "$work/yardstick.txt")
echo "median: pack $p s, rsvg-convert $y s ($(ls "$flags"/*.svg | wc -l) SVGs), ratio $(awk -v p="$p" -v y="$y" 'BEGIN { printf "%.2f", p / y }')"
