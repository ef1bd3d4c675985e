#!/usr/bin/env bash
# Starts the real program in a real X server and checks what a person sees:
# a window titled "Starspan", 653 pixels wide, whose height is the 281-pixel
# client area plus a menu bar. Saves a screenshot of the window.
#   xvfb_window.sh STARSPAN MAPWATCH SCREENSHOT
set -euo pipefail
program=$(realpath "$1") mapwatch=$(realpath "$2") screenshot=$(realpath -m "$3")
mkdir -p "$(dirname "$screenshot")"

. "$(dirname "$(realpath "$0")")/../xserver.sh"

workdir=$(mktemp -d)
trap 'stop_xserver; rm -rf "$workdir"' EXIT
start_xserver "$workdir"
line=$(cd "$workdir" && "$mapwatch" --title Starspan --screenshot "$screenshot" -- "$program") ||
    { xserver_report; echo "FAIL: the program showed no window"; exit 1; }
echo "$line"
width=$(sed -n 's/.*width=\([0-9]*\).*/\1/p' <<<"$line")
height=$(sed -n 's/.*height=\([0-9]*\).*/\1/p' <<<"$line")
menubar=$((height - 281))
[ "$width" -eq 653 ] || { echo "FAIL: window width $width, expected 653"; exit 1; }
[ "$menubar" -ge 15 ] && [ "$menubar" -le 45 ] ||
    { echo "FAIL: window height $height leaves $menubar pixels for the menu bar above 281"; exit 1; }
[ -s "$screenshot" ] || { echo "FAIL: no screenshot"; exit 1; }
echo "PASS: window 653 x $height (menu bar $menubar + client 281), screenshot $screenshot"
