#!/usr/bin/env bash
# Installs the built program into a temporary DESTDIR (the CMake install, for other
# distributions) and checks the layout and the desktop files; then builds the Debian packages
# with `./dev package BUILD_DIR/deb` (a second run must reuse them) and checks them: the
# source package beside the binary ones, what each holds, their dependencies, the hardening
# of both programs, and lintian. (install_package_test.sh then installs them.)
#   check_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1") src=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
root=$work/root/usr
for f in bin/starspan bin/starspan-pictures libexec/starspan-pictures/starspan-svgdraw \
         share/applications/org.starspan.Starspan.desktop \
         share/icons/hicolor/scalable/apps/org.starspan.Starspan.svg \
         share/metainfo/org.starspan.Starspan.metainfo.xml \
         share/doc/starspan/LICENSE share/doc/starspan/NEWS share/doc/starspan/PICTURES.md \
         share/doc/starspan/LICENSE.seals \
         share/man/man1/starspan.1.gz share/man/man1/starspan-pictures.1.gz; do
    [ -e "$root/$f" ] || fail "$f is not installed"
done
[ -x "$root/bin/starspan" ] || fail "bin/starspan is not executable"
# The install's documents are the source's own, none from debian/.
cmp -s "$root/share/doc/starspan/LICENSE" "$src/LICENSE" || fail "the installed LICENSE is not the source's"
cmp -s "$root/share/doc/starspan/LICENSE.seals" "$src/pictures/seals/LICENSE" ||
    fail "the installed LICENSE.seals is not pictures/seals/LICENSE"
for f in copyright changelog; do
    from_debian=$(find "$root" -type f -exec cmp -s "$src/debian/$f" {} \; -print)
    [ -z "$from_debian" ] || fail "the install holds debian/$f: $from_debian"
done
# One version: the project's (CMakeLists.txt), the newest in NEWS, and the upstream version of
# debian/changelog's newest entry (2.0 of 2.0-1).
project_version=$(sed -n 's/^project(Starspan VERSION \([^ )]*\).*/\1/p' "$src/CMakeLists.txt")
news_version=$(sed -n '1s/^Starspan \([^ ]*\) .*/\1/p' "$src/NEWS")
debian_version=$(cd "$src" && dpkg-parsechangelog -S Version)
[ -n "$project_version" ] && [ "$news_version" = "$project_version" ] &&
    [ "${debian_version%-*}" = "$project_version" ] ||
    fail "the versions differ: CMakeLists.txt '$project_version', NEWS '$news_version', debian/changelog '$debian_version'"
"$here/../check_no_rpath.sh" "$root/bin" "$root/libexec" ||
    fail "an installed program has a library search path"
[ -d "$root/share/starspan" ] || fail "the data folder share/starspan is missing"
# The shipped programs read no variable of ours: what the tests change (a shorter run, an end
# at a step, their own drawing helpers) they hand to the library, never to these programs.
for f in bin/starspan bin/starspan-pictures libexec/starspan-pictures/starspan-svgdraw; do
    switches=$(strings -a "$root/$f" | { grep -o 'STARSPAN_[A-Z0-9_]*' || true; } | sort -u | xargs)
    [ -z "$switches" ] || fail "$f names variables of ours, test switches: $switches"
done
# Both packs, always: exactly 1.jpg .. 50.jpg and 1@2x.jpg .. 50@2x.jpg, each a JPEG.
expected=$(seq 1 50 | sed 's/.*/&.jpg\n&@2x.jpg/' | sort)
for pack in flags seals; do
    dir=$root/share/starspan/$pack
    [ -d "$dir" ] || fail "the $pack pack is not installed"
    [ "$(ls -A "$dir" | sort)" = "$expected" ] ||
        fail "the installed $pack pack is not 1.jpg .. 50.jpg and 1@2x.jpg .. 50@2x.jpg"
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

# Built without running the tests again (nocheck): ./dev test has just run every one of them,
# and CI's build in a clean root (tests/debian/build-in-clean-root.sh) runs them in a
# package build as Debian's builders do.
export DEB_BUILD_OPTIONS="nocheck${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
status=0
"$src/dev" package "$build/deb" || status=$?
[ "$status" -eq 0 ] || fail "./dev package failed (exit status $status)"
# A second run into its own folder, nothing changed: the same packages, reused, not rebuilt.
sums=$(cd "$build/deb" && sha256sum -- *.deb *.dsc *.changes)
second=$("$src/dev" package "$build/deb" 2>&1) || fail "a second ./dev package into its folder failed: $second"
grep -q 'Reusing the Debian packages' <<<"$second" ||
    fail "a second ./dev package with nothing changed built again: $second"
[ "$(cd "$build/deb" && sha256sum -- *.deb *.dsc *.changes)" = "$sums" ] || fail "reusing changed the packages"
echo "a second ./dev package reuses the packages"
# starspan_*.deb names neither the tool's package nor the debug symbols' (starspan-dbgsym_).
deb=$(compgen -G "$build/deb/starspan_*.deb") || fail "./dev package made no starspan package"
tool_deb=$(compgen -G "$build/deb/starspan-pictures_*.deb") ||
    fail "./dev package made no starspan-pictures package"
for f in starspan-dbgsym starspan-pictures-dbgsym; do
    ls "$build/deb/$f"_*.*deb >/dev/null 2>&1 || fail "./dev package made no $f package"
done
changes=$(ls "$build"/deb/starspan_*.changes) || fail "./dev package made no .changes"
ls "$build"/deb/starspan_*.buildinfo >/dev/null || fail "./dev package made no .buildinfo"
# The source package, 3.0 (quilt): the .dsc, the orig tarball (the source without debian/)
# and the Debian tarball (debian/ alone), listed in the .changes, where lintian finds it.
dsc=$(compgen -G "$build/deb/starspan_*.dsc") || fail "./dev package made no source package (.dsc)"
grep -q " $(basename "$dsc")\$" "$changes" || fail "the .changes does not list the source package"
[ "$(sed -n 's/^Format: //p' "$dsc")" = "3.0 (quilt)" ] || fail "the source package is not 3.0 (quilt)"
orig=$build/deb/starspan_${project_version}.orig.tar.xz
debian_tarball=$build/deb/starspan_${debian_version}.debian.tar.xz
for f in "$orig" "$debian_tarball"; do
    [ -f "$f" ] || fail "./dev package made no $(basename "$f")"
    grep -q " $(basename "$f")\$" "$dsc" || fail "the .dsc does not list $(basename "$f")"
done
orig_files=$(tar -tJf "$orig")
[ "$(cut -d/ -f1 <<<"$orig_files" | sort -u)" = "starspan-$project_version" ] ||
    fail "the orig tarball is not one folder starspan-$project_version/"
grep -q '^[^/]*/debian/' <<<"$orig_files" && fail "the orig tarball holds debian/"
# Among them, the clean-root build's script and the files it sources.
for f in LICENSE NEWS CMakeLists.txt main.cpp tests/debian/build-in-clean-root.sh \
    tests/debian/debian13-root.sh scripts/marker.sh; do
    grep -qx "starspan-$project_version/$f" <<<"$orig_files" || fail "the orig tarball lacks $f"
done
[ "$(tar -tJf "$debian_tarball" | grep -v '^debian/' || true)" = "" ] ||
    fail "the Debian tarball holds more than debian/"
echo "source package $(basename "$dsc"): 3.0 (quilt), its orig tarball without debian/"
field() { dpkg-deb -f "$1" "$2"; }
depends=$(field "$deb" Depends)
echo "starspan Depends: $depends"
echo "starspan-pictures Depends: $(field "$tool_deb" Depends)"
# Debian 13 renamed some libraries for 64-bit time_t (libqt6core6t64).
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo; do
    grep -qE "(^|[ ,|])$dep(t64)?( |,|$)" <<<"$depends" || fail "starspan does not depend on $dep"
done
# qt6-qpa-plugins holds no platform plugin the program uses (VNC, and a touch input plugin).
grep -q 'qt6-qpa-plugins' <<<"$depends" && fail "starspan depends on qt6-qpa-plugins, which it does not use"
# The pack tool draws SVG with librsvg onto cairo surfaces: it depends on both.
tool_depends=$(field "$tool_deb" Depends)
for dep in librsvg2-2 libcairo2; do
    grep -qE "(^|[ ,|])$dep(t64)?( |,|$)" <<<"$tool_depends" || fail "starspan-pictures does not depend on $dep"
done
# The Wayland platform plugin, for Wayland desktops; the X11 one is checked below.
[ "$(field "$deb" Recommends)" = "fonts-liberation, qt6-wayland" ] ||
    fail "starspan does not recommend fonts-liberation and qt6-wayland: $(field "$deb" Recommends)"
# Installing starspan alone brings in neither librsvg nor cairo: its whole dependency closure,
# as apt would install it on a machine with nothing installed (simulated, as any user).
closure=$(apt-get -s -o Dir::State::Status=/dev/null -o Debug::NoLocking=1 --no-install-recommends \
    install "$deb" 2>&1 | sed -n 's/^Inst \([^ ]*\).*/\1/p') || true
[ "$(grep -c . <<<"$closure")" -gt 20 ] || fail "apt-get could not work out starspan's dependencies"
echo "starspan alone installs $(grep -c . <<<"$closure") packages on an empty system"
bad=$(grep -E '^(librsvg|libcairo|starspan-pictures)' <<<"$closure" || true)
[ -z "$bad" ] || fail "installing starspan brings in" $bad
# Qt's X11 platform plugin (libqxcb.so, which the program starts with on an X11 desktop)
# comes with what installing starspan brings in: the package that holds it here is in the
# closure. (install_package_test.sh then starts the installed program with it.)
xcb_plugin=$(dpkg -S '*/platforms/libqxcb.so' 2>/dev/null | head -n1) ||
    fail "no installed package holds Qt's X11 platform plugin (libqxcb.so)"
xcb_package=${xcb_plugin%%:*}
xcb_package=${xcb_package%%,*}
grep -qx "$xcb_package" <<<"$closure" ||
    fail "Qt's X11 platform plugin is in $xcb_package, which installing starspan does not bring in"
echo "Qt's X11 platform plugin: ${xcb_plugin#*: } ($xcb_package, brought in by starspan)"

# What each package holds: the program with both packs and the desktop files, or the pack
# tool; each its own copyright, the upstream changelog (NEWS) and the Debian one, once.
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
tool_contents=$(dpkg-deb -c "$tool_deb" | awk '{ print $6 }')
for f in ./usr/bin/starspan ./usr/share/applications/org.starspan.Starspan.desktop \
         ./usr/share/metainfo/org.starspan.Starspan.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/org.starspan.Starspan.svg \
         ./usr/share/man/man1/starspan.1.gz ./usr/share/doc/starspan/copyright \
         ./usr/share/doc/starspan/changelog.gz ./usr/share/doc/starspan/changelog.Debian.gz \
         $(sed 's|^|./usr/|' <<<"$icon_pngs"); do
    grep -qx "$f" <<<"$contents" || fail "the starspan package lacks $f"
done
for f in ./usr/bin/starspan-pictures ./usr/libexec/starspan-pictures/starspan-svgdraw \
         ./usr/share/man/man1/starspan-pictures.1.gz \
         ./usr/share/doc/starspan-pictures/copyright ./usr/share/doc/starspan-pictures/changelog.gz \
         ./usr/share/doc/starspan-pictures/changelog.Debian.gz; do
    grep -qx "$f" <<<"$tool_contents" || fail "the starspan-pictures package lacks $f"
done
grep -qE 'starspan-(pictures|svgdraw)' <<<"$contents" && fail "the starspan package holds the pack tool's files"
grep -qE '/(starspan|flags|seals|applications|metainfo|icons)/' <<<"$tool_contents" &&
    fail "the starspan-pictures package holds the program's files"
for c in "$contents" "$tool_contents"; do
    [ "$(grep -c '/copyright$' <<<"$c")" -eq 1 ] || fail "a package holds more than one copyright file"
    grep -q '^\./usr/local/' <<<"$c" && fail "a package installs under /usr/local"
done
# Unpacked once to read files from: a reader that stops early (head -c) in a pipe from tar
# would kill tar with SIGPIPE, which pipefail reports as a failure.
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
for pack in flags seals; do
    for size in '' @2x; do
        count=$(grep -cE "^\./usr/share/starspan/$pack/([1-9]|[1-4][0-9]|50)$size\.jpg\$" <<<"$contents" || true)
        [ "$count" -eq 50 ] || fail "the package holds $count pictures N$size.jpg of the $pack pack, not 50"
        [ "$(head -c 3 "$unpacked/usr/share/starspan/$pack/43$size.jpg" | od -An -tx1 | tr -d ' ')" = ffd8ff ] ||
            fail "the packaged $pack/43$size.jpg is not a JPEG"
    done
done
zcat "$unpacked/usr/share/doc/starspan/changelog.gz" | cmp -s - "$src/NEWS" ||
    fail "the package's upstream changelog (changelog.gz) is not NEWS"
cmp -s "$unpacked/usr/share/doc/starspan/copyright" "$src/debian/copyright" ||
    fail "the package's copyright is not debian/copyright"
grep -qx 'Path=/usr/share/starspan' "$unpacked/usr/share/applications/org.starspan.Starspan.desktop" ||
    fail "the packaged desktop entry's Path is wrong"
echo "Debian packages $(basename "$deb") and $(basename "$tool_deb"): contents and dependencies ok"

"$here/check_hardening.sh" "$deb" "$tool_deb" || fail "a packaged program lacks hardening"
"$here/check_lintian.sh" "$changes" "$here/lintian-allowlist" || fail "lintian"
