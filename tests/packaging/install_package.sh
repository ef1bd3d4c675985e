#!/usr/bin/env bash
# Installs the Debian package on this machine with apt-get, starts the installed program the
# way its desktop entry does (in the data folder that holds both packs) in a real X server
# (Xvfb), checks that its window shows, then removes the package and every package apt-get
# brought in with it, and checks that nothing of it is left: the machine ends as it was.
#   install_package.sh DEB MAPWATCH
# Needs root: without it, exits 77 (skipped). Fails without touching anything when a
# starspan package is already installed: that one is the user's, not ours to replace.
set -euo pipefail
deb=$(realpath "$1") mapwatch=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/../xserver.sh"
fail() {
    echo "FAIL: $*"
    exit 1
}
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the package needs root"
    exit 77
fi
# One package test at a time on this machine (two clones' tests at once would install and
# remove the same package under each other): a lock on dpkg's folder, which leaves no file.
exec 8</var/lib/dpkg
flock -w 240 8 || fail "another package test has held /var/lib/dpkg for 4 minutes"
state=$(dpkg-query -W -f='${db:Status-Abbrev}' starspan 2>/dev/null || true)
case "$state" in
"" | un*) ;;
*)
    fail "a starspan package is already installed here ($(dpkg-query -W -f='${Version}' starspan)," \
        "state '$state'); the package test would replace it: remove it first (apt remove starspan)"
    ;;
esac

installed() {
    dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' | awk '$2 != "un" { print $1, $2 }' | sort
}
apt=(apt-get -q -y -o DPkg::Lock::Timeout=300)
export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d)
before=$(installed)
added=()
cleanup() {
    local status=$? now
    stop_xserver
    if [ ${#added[@]} -gt 0 ] || dpkg-query -W -f='${db:Status-Abbrev}' starspan 2>/dev/null | grep -q '^i'; then
        "${apt[@]}" purge starspan "${added[@]}" >"$work/purge.log" 2>&1 ||
            { echo "FAIL: could not remove what the test installed:"; cat "$work/purge.log"; status=1; }
    fi
    now=$(installed)
    if [ "$now" != "$before" ]; then
        echo "FAIL: the installed packages differ from before the test:"
        diff <(echo "$before") <(echo "$now") || true
        status=1
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

"${apt[@]}" install --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "apt-get could not install $(basename "$deb")"; }
mapfile -t added < <(comm -13 <(echo "$before" | cut -d' ' -f1) <(installed | cut -d' ' -f1) |
    grep -vx 'starspan\(:[a-z0-9]*\)\{0,1\}' || true)
echo "installed $(basename "$deb")${added[*]:+ with ${added[*]}}"
files=$(dpkg -L starspan)
for f in /usr/bin/starspan /usr/share/applications/org.starspan.Starspan.desktop; do
    grep -qx "$f" <<<"$files" || fail "the installed package has no $f"
done

# Start it as the desktop entry says, with both packs in its working folder.
entry=/usr/share/applications/org.starspan.Starspan.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
path=$(sed -n 's/^Path=//p' "$entry")
program=$(command -v "$exec_line") || fail "the desktop entry's Exec=$exec_line is not on PATH"
for pack in flags seals; do
    count=$(find "$path/$pack" -maxdepth 1 -name '*.jpg' -type f 2>/dev/null | wc -l)
    [ "$count" -eq 50 ] || fail "the installed $pack pack in $path has $count pictures, not 50"
done
start_xserver "$work" || fail "Xvfb did not start"
line=$(cd "$path" && "$mapwatch" --title Starspan --screenshot "$work/window.png" -- "$program") ||
    { xserver_report; fail "the installed starspan showed no window: $line"; }
echo "$line"
grep -q 'width=653 ' <<<"$line" || fail "the installed starspan's window is not 653 pixels wide"
[ -s "$work/window.png" ] || fail "no screenshot of the installed starspan's window"

"${apt[@]}" purge starspan >"$work/remove.log" 2>&1 ||
    { cat "$work/remove.log"; fail "apt-get could not remove starspan"; }
state=$(dpkg-query -W -f='${db:Status-Abbrev}' starspan 2>/dev/null || true)
case "$state" in
"" | un*) ;;
*) fail "starspan is still known to dpkg after its removal (state '$state')" ;;
esac
while read -r f; do
    [ -d "$f" ] && continue
    [ ! -e "$f" ] || fail "$f is left after the package was removed"
done <<<"$files"
[ ! -e "$path" ] || fail "$path is left after the package was removed"
echo "PASS: the package installs, its program shows its window with both packs, and it removes cleanly"
