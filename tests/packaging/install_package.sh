#!/usr/bin/env bash
# Installs both Debian packages on this machine in one apt-get transaction, starts the program
# the way its menu entry does (the entry's Exec command, in the entry's Path, which holds both
# packs) in a real X server (Xvfb), through Qt's X11 platform plugin (QT_QPA_PLATFORM=xcb),
# checks that its window shows, and removes exactly what that one transaction installed: the
# packages apt recorded for it in its history log, never a package that another apt run
# installed meanwhile. Then checks that nothing of it is left.
#   install_package.sh DEB_DIR MAPWATCH
# STARSPAN_PACKAGE_TEST_BETWEEN=PROGRAM runs PROGRAM between the installation and the removal
# (install_package_test.sh installs another package there, as another apt run could).
# Needs root: without it, exits 77 (skipped). Fails without touching anything when a starspan
# package is already installed: that one is the user's, not ours to replace.
set -euo pipefail
debdir=$(realpath "$1") mapwatch=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/../xserver.sh"
fail() {
    echo "FAIL: $*"
    exit 1
}
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the packages needs root"
    exit 77
fi
debs=()
for name in starspan starspan-pictures; do
    # starspan_*.deb names neither starspan-pictures_ nor the debug symbols (starspan-dbgsym_).
    deb=$(compgen -G "$debdir/${name}_*.deb" | head -n1) || fail "no ${name}_*.deb in $debdir"
    debs+=("$deb")
done
# One package test at a time on this machine (two clones' tests at once would install and
# remove the same packages under each other): a lock on dpkg's folder, which leaves no file.
# It keeps out other package tests only; apt runs of anyone else are expected, and left alone.
exec 8</var/lib/dpkg
flock -w 240 8 || fail "another package test has held /var/lib/dpkg for 4 minutes"
for name in starspan starspan-pictures; do
    state=$(dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null || true)
    case "$state" in
    "" | un*) ;;
    *)
        fail "a $name package is already installed here ($(dpkg-query -W -f='${Version}' "$name")," \
            "state '$state'); the package test would replace it: remove it first (apt remove $name)"
        ;;
    esac
done

# Package names without the architecture of this machine (apt's history names them with it).
arch=$(dpkg --print-architecture)
plain() { sed -e "s/:$arch\$//" -e 's/:all$//'; }
installed() {
    dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' | awk '$2 != "un" { print $1 }' |
        plain | sort -u
}
export DEBIAN_FRONTEND=noninteractive
# The mark names this run's transaction in apt's history: apt records its whole command line.
mark=starspan-package-test-$$-$(date +%s%N)
apt=(apt-get -q -y -o DPkg::Lock::Timeout=300 -o "Starspan::PackageTest=$mark")
history=$(apt-config dump --format '%v%n' Dir::Log::History)
history=/var/log/apt/${history##*/}
work=$(mktemp -d)
before=$(installed)
ours=() # the packages our transaction installed, once known

# The packages apt installed in the transaction whose command line holds $mark.
transaction_packages() {
    awk -v mark="$mark" '
        /^Start-Date:/ { mine = 0 }
        /^Commandline:/ && index($0, mark) { mine = 1 }
        mine && /^Install:/ { sub(/^Install: /, ""); print }' "$history" |
        sed -e 's/ ([^)]*)//g' -e 's/, */\n/g' | sed '/^$/d' | plain | sort -u
}

# Purges exactly the given packages, after apt's simulation shows that nothing else would go
# (a package another apt run installed meanwhile may need one of them: then nothing is removed).
purge_exactly() {
    local plan extra
    plan=$("${apt[@]}" -s purge "$@" 2>&1) || { echo "$plan"; return 1; }
    extra=$(sed -n 's/^Purg \([^ ]*\).*/\1/p' <<<"$plan" | plain | sort -u |
        comm -23 - <(printf '%s\n' "$@" | sort -u))
    if [ -n "$extra" ]; then
        echo "FAIL: removing what the test installed would also remove" $extra "(not ours); removed nothing"
        return 1
    fi
    "${apt[@]}" purge "$@" >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; return 1; }
}

cleanup() {
    local status=$? now missing left
    stop_xserver
    if [ ${#ours[@]} -eq 0 ]; then
        # The installation failed before its packages were known: at most our two remain.
        for name in starspan starspan-pictures; do
            dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null | grep -q '^[^u]' && ours+=("$name")
        done
    fi
    if [ ${#ours[@]} -gt 0 ]; then
        left=$(installed | comm -12 - <(printf '%s\n' "${ours[@]}" | sort -u))
        if [ -n "$left" ]; then
            # shellcheck disable=SC2086
            purge_exactly $left || { echo "FAIL: could not remove what the test installed"; status=1; }
        fi
    fi
    now=$(installed)
    missing=$(comm -23 <(echo "$before") <(echo "$now"))
    left=$(comm -12 <(echo "$now") <(printf '%s\n' "${ours[@]}" | sort -u) | sed '/^$/d')
    if [ -n "$missing" ]; then
        echo "FAIL: packages installed before the test are gone:" $missing
        status=1
    fi
    if [ -n "$left" ]; then
        echo "FAIL: packages the test installed are still installed:" $left
        status=1
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

"${apt[@]}" install --no-install-recommends "${debs[@]}" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "apt-get could not install $(basename -a "${debs[@]}" | xargs)"; }
mapfile -t ours < <(transaction_packages)
printf '%s\n' "${ours[@]}" | grep -qx starspan ||
    fail "apt's history ($history) has no transaction marked $mark that installed starspan"
# Every package of the transaction is new: none was there before it.
again=$(comm -12 <(echo "$before") <(printf '%s\n' "${ours[@]}"))
[ -z "$again" ] || fail "apt's history names packages that were installed before the test:" $again
echo "installed in one transaction: ${ours[*]}"
files=$(dpkg -L starspan starspan-pictures)
for f in /usr/bin/starspan /usr/bin/starspan-pictures /usr/share/applications/org.starspan.Starspan.desktop; do
    grep -qx "$f" <<<"$files" || fail "the installed packages have no $f"
done

# Start it as the menu entry says: its Exec command (field codes such as %f dropped, as a
# launcher with no file to open does), in its Path, with both packs there.
entry=/usr/share/applications/org.starspan.Starspan.desktop
read -ra command <<<"$(sed -n 's/^Exec=//p' "$entry")"
path=$(sed -n 's/^Path=//p' "$entry")
args=()
for word in "${command[@]:1}"; do
    [[ "$word" == %? ]] || args+=("$word")
done
[ ${#command[@]} -gt 0 ] || fail "the menu entry has no Exec command"
program=$(command -v "${command[0]}") || fail "the menu entry's Exec=${command[0]} is not on PATH"
for pack in flags seals; do
    count=$(find "$path/$pack" -maxdepth 1 -name '*.jpg' ! -name '*@2x.jpg' -type f 2>/dev/null | wc -l)
    [ "$count" -eq 50 ] || fail "the installed $pack pack in $path has $count pictures, not 50"
    count=$(find "$path/$pack" -maxdepth 1 -name '*@2x.jpg' -type f 2>/dev/null | wc -l)
    [ "$count" -eq 50 ] || fail "the installed $pack pack in $path has $count pictures at twice the size, not 50"
done
start_xserver "$work" || fail "Xvfb did not start"
# Through Qt's X11 platform plugin, named: the installed packages must have brought it in.
line=$(cd "$path" && "$mapwatch" --title Starspan --screenshot "$work/window.png" -- \
    env QT_QPA_PLATFORM=xcb "$program" "${args[@]}") ||
    { xserver_report; fail "the installed starspan showed no window: $line"; }
echo "$line"
grep -q 'width=653 ' <<<"$line" || fail "the installed starspan's window is not 653 pixels wide"
[ -s "$work/window.png" ] || fail "no screenshot of the installed starspan's window"
stop_xserver

if [ -n "${STARSPAN_PACKAGE_TEST_BETWEEN:-}" ]; then
    echo "running $STARSPAN_PACKAGE_TEST_BETWEEN between the installation and the removal"
    "$STARSPAN_PACKAGE_TEST_BETWEEN" || fail "$STARSPAN_PACKAGE_TEST_BETWEEN failed"
fi

purge_exactly "${ours[@]}" || fail "could not remove what the test installed"
for name in starspan starspan-pictures; do
    state=$(dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null || true)
    case "$state" in
    "" | un*) ;;
    *) fail "$name is still known to dpkg after its removal (state '$state')" ;;
    esac
done
while read -r f; do
    [ -d "$f" ] && continue
    [ ! -e "$f" ] || fail "$f is left after the packages were removed"
done <<<"$files"
[ ! -e "$path" ] || fail "$path is left after the packages were removed"
others=$(comm -13 <(echo "$before") <(installed))
echo "PASS: both packages install in one transaction, the menu entry's command shows the window," \
    "and exactly that transaction's ${#ours[@]} packages are removed${others:+ (left alone, installed by others: $(echo $others))}"
