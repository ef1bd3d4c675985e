#!/usr/bin/env bash
# Starts the real program in a real X server and reads what a task bar reads from its
# main window: the window class, which must be the one the desktop entry names in
# StartupWMClass, and the window's icon (_NET_WM_ICON) in the usual sizes.
#   xvfb_desktop.sh STARSPAN DESKTOP_ENTRY_TEMPLATE
set -euo pipefail
program=$(realpath "$1") entry=$(realpath "$2")
fail() { echo "FAIL: $*"; exit 1; }

wmclass=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wmclass" ] || fail "the desktop entry names no StartupWMClass"

. "$(dirname "$(realpath "$0")")/../xserver.sh"
workdir=$(mktemp -d)
pid=
# Nothing in the trap may fail: under `set -e` that would end it before the server.
trap 'if [ -n "$pid" ]; then kill $pid 2>/dev/null || true; fi; stop_xserver; rm -rf "$workdir"' EXIT
start_xserver "$workdir"

# Started under another file name, the class must stay the same: it is the program's, not
# its file's.
# No installed icon theme is seen, so the icon is the built-in one in its four sizes,
# whether or not Starspan is installed on this machine.
ln -s "$program" "$workdir/renamed-quiz"
mkdir "$workdir/share"
(cd "$workdir" && XDG_DATA_DIRS="$workdir/share" XDG_DATA_HOME="$workdir/share" exec ./renamed-quiz) \
    >"$workdir/log" 2>&1 &
pid=$!
class=
for _ in $(seq 200); do
    class=$(xprop -name Starspan WM_CLASS 2>/dev/null || true)
    [ -n "$class" ] && grep -q '=' <<<"$class" && break
    kill -0 $pid 2>/dev/null || { cat "$workdir/log"; xserver_report; fail "the program ended"; }
    sleep 0.1
done
echo "$class"
[ "$(sed -n 's/.*= "\([^"]*\)", "\([^"]*\)"$/\2/p' <<<"$class")" = "$wmclass" ] ||
    fail "the window class is not the desktop entry's StartupWMClass=$wmclass"

# The icon follows the window's first paint.
icon=
for _ in $(seq 100); do
    icon=$(xprop -name Starspan -notype _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
    [ -n "$icon" ] && break
    sleep 0.1
done
echo "_NET_WM_ICON: $icon"
for size in 16 32 48 64; do
    grep -q "Icon ($size x $size)" <<<"$icon" || fail "the window has no $size x $size icon"
done
echo "PASS: window class $wmclass as the desktop entry names it; window icon in 16, 32, 48, 64"
