#!/usr/bin/env bash
# Installs the built program into a temporary DESTDIR and checks the layout and
# the desktop files, then builds the Debian package and inspects it.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
root=$work/root/usr
for f in bin/starspan bin/starspan-pictures \
         share/applications/org.starspan.Starspan.desktop \
         share/icons/hicolor/scalable/apps/org.starspan.Starspan.svg \
         share/metainfo/org.starspan.Starspan.metainfo.xml \
         share/doc/starspan/copyright share/doc/starspan/changelog.gz \
         share/man/man1/starspan.1.gz share/man/man1/starspan-pictures.1.gz; do
    [ -e "$root/$f" ] || fail "$f is not installed"
done
[ -x "$root/bin/starspan" ] || fail "bin/starspan is not executable"
"$(dirname "$0")/../check_no_rpath.sh" "$root/bin" || fail "an installed program has a library search path"
[ -d "$root/share/starspan" ] || fail "the data folder share/starspan is missing"
# Both packs, always: exactly 1.jpg .. 50.jpg, each a JPEG.
expected=$(seq 1 50 | sed 's/$/.jpg/' | sort)
for pack in flags seals; do
    dir=$root/share/starspan/$pack
    [ -d "$dir" ] || fail "the $pack pack is not installed"
    [ "$(ls -A "$dir" | sort)" = "$expected" ] || fail "the installed $pack pack is not 1.jpg .. 50.jpg"
    for f in "$dir"/*.jpg; do
        [ "$(head -c 3 "$f" | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "$f is not a JPEG"
    done
done

desktop=$root/share/applications/org.starspan.Starspan.desktop
grep -qx 'Exec=starspan' "$desktop" || fail "the desktop entry must start starspan with no arguments"
grep -qx 'Path=/usr/share/starspan' "$desktop" || fail "the desktop entry's Path is not the data folder"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
# Task bars group the window with its entry by the window class the program sets.
grep -qx 'StartupWMClass=Starspan' "$desktop" || fail "the desktop entry's StartupWMClass is not Starspan"
# The icon's PNG sizes beside the SVG, each a PNG of its size (width and height in its header).
icon_pngs=$(for s in 16 22 24 32 48 64 128 256; do echo "share/icons/hicolor/${s}x$s/apps/org.starspan.Starspan.png"; done)
for f in $icon_pngs; do
    s=${f#share/icons/hicolor/}; s=${s%%x*}
    [ "$(od -An -tx1 -N8 "$root/$f" 2>/dev/null | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$f is not a PNG"
    [ "$(od -An -tu4 --endian=big -j16 -N8 "$root/$f" | xargs)" = "$s $s" ] || fail "$f is not $s x $s"
done
appstreamcli validate --no-net "$root/share/metainfo/org.starspan.Starspan.metainfo.xml" ||
    fail "appstreamcli validate"
echo "install layout, desktop entry and metainfo: ok"

(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/starspan_*.deb)
info=$(dpkg-deb -I "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
echo "Depends: $depends"
# Debian 13 renamed some libraries for 64-bit time_t (libqt6core6t64).
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo qt6-qpa-plugins; do
    grep -qE "(^|[ ,|])$dep(t64)?( |,|$)" <<<"$depends" || fail "the package does not depend on $dep"
done
contents=$(dpkg-deb -c "$deb")
# Unpacked once to read files from: a reader that stops early (head -c) in a pipe from tar
# would kill tar with SIGPIPE, which pipefail reports as a failure.
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
for f in ./usr/bin/starspan ./usr/share/applications/org.starspan.Starspan.desktop \
         ./usr/share/metainfo/org.starspan.Starspan.metainfo.xml ./usr/share/doc/starspan/copyright \
         $(sed 's|^|./usr/|' <<<"$icon_pngs"); do
    grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done
grep -q ' \./usr/local/' <<<"$contents" && fail "the package installs under /usr/local"
for pack in flags seals; do
    count=$(grep -cE " \./usr/share/starspan/$pack/([1-9]|[1-4][0-9]|50)\.jpg\$" <<<"$contents" || true)
    [ "$count" -eq 50 ] || fail "the package holds $count pictures of the $pack pack, not 50"
    [ "$(head -c 3 "$unpacked/usr/share/starspan/$pack/43.jpg" | od -An -tx1 | tr -d ' ')" = ffd8ff ] ||
        fail "the packaged $pack/43.jpg is not a JPEG"
done
grep -qx 'Path=/usr/share/starspan' "$unpacked/usr/share/applications/org.starspan.Starspan.desktop" ||
    fail "the packaged desktop entry's Path is wrong"

lint=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$lint" ] || echo "$lint"
grep -q '^E:' <<<"$lint" && fail "lintian reports errors"
echo "Debian package $(basename "$deb"): ok (lintian: no errors)"

# Installed for real on this machine, started, and removed (as root; exits 77, skipped, without).
"$(dirname "$0")/install_package.sh" "$deb" "$build/tests/support/mapwatch"
