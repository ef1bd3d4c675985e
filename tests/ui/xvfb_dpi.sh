#!/usr/bin/env bash
# Measures the real main window, started as the program starts it, on a real X server at
# Xft.dpi 96 and again at 192, as GNOME and KDE set it for a 200% scale: the window, its menu
# bar, each menu opened and the About box, their sizes and their text as the server shows them
# (tst_literalpixels). Under Qt's generic platform theme and under its KDE theme, which hands the
# menus and the message boxes fonts in points, everything must measure the same at both.
#   xvfb_dpi.sh TST_LITERALPIXELS
set -euo pipefail
measure=$(realpath "$1")
fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "$(realpath "$0")")/../xserver.sh"
workdir=$(mktemp -d)
trap 'stop_xserver; rm -rf "$workdir"' EXIT
start_xserver "$workdir"

# Each theme reads its settings from a folder of the test's own; KDE's fonts are in points, as
# KDE writes them (the menus' differs from the rest, to show which one the menus take).
mkdir "$workdir/generic" "$workdir/kde"
cat >"$workdir/kde/kdeglobals" <<'END'
[General]
font=DejaVu Sans,10,-1,5,50,0,0,0,0,0
menuFont=DejaVu Sans,11,-1,5,50,0,0,0,0,0
END

# measure THEME DPI: the measurements go to $workdir/THEME-DPI. The theme is named, and no
# desktop is, so that none other is chosen; no session bus answers, so that nothing moves the
# menu bar out of the window or starts a bus.
measure() {
    local theme=$1 dpi=$2
    local -a themed=(QT_QPA_PLATFORMTHEME=generic)
    [ "$theme" = generic ] ||
        themed=(QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5 XDG_CURRENT_DESKTOP=KDE)
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER $'Xft.dpi:\t'"$dpi"$'\n'
    env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u KDE_SESSION_VERSION \
        -u GNOME_DESKTOP_SESSION_ID -u QT_FONT_DPI \
        XDG_CONFIG_HOME="$workdir/$theme" DBUS_SESSION_BUS_ADDRESS="unix:path=$workdir/no-bus" \
        STARSPAN_PIXELS_REPORT="$workdir/$theme-$dpi" "${themed[@]}" "$measure" \
        >"$workdir/$theme-$dpi.log" 2>&1 ||
        {
            cat "$workdir/$theme-$dpi.log"
            xserver_report
            fail "$theme theme at Xft.dpi $dpi: the measuring failed"
        }
    echo "$theme theme, Xft.dpi $dpi:"
    sed 's/^/  /' "$workdir/$theme-$dpi"
    [ "$(head -n1 "$workdir/$theme-$dpi")" = "xft_dpi $dpi" ] ||
        fail "$theme theme: the program did not read Xft.dpi $dpi from the X server"
}

differ=()
for theme in generic kde; do
    measure "$theme" 96
    measure "$theme" 192
    if ! diff <(tail -n +2 "$workdir/$theme-96") <(tail -n +2 "$workdir/$theme-192"); then
        differ+=("$theme")
    fi
done
grep -qx 'fonts menu 11pt, message box 10pt' "$workdir/kde-96" ||
    fail "the KDE theme's fonts did not reach the menus and the message boxes"
[ ${#differ[@]} -eq 0 ] ||
    fail "at Xft.dpi 192 the measurements differ from those at 96 (above) under: ${differ[*]}"
echo "PASS: the window, its menu bar, its menus and the About box measure the same at" \
    "Xft.dpi 96 and 192, under Qt's generic and KDE themes"
