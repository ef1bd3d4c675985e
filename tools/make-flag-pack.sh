#!/usr/bin/env bash
# Makes Starspan's flags pack from the npm package flag-icon 2.5.0 (MIT licence).
#
#   tools/make-flag-pack.sh PICTURES_TOOL TARGET_DIR
#
# PICTURES_TOOL is the built starspan-pictures. The package is fetched once with npm into
# $STARSPAN_CACHE (default ~/.cache/starspan) and checked against the sha512 recorded
# below before anything in it is used. Its svg/us/ holds one SVG per state, named after
# the state ("new_hampshire.svg"), beside a few other flags that the tool ignores.
# Exit status: 0 when the pack was written, or when npm is missing (the pack is then
# skipped with a message); 1 on failure; 2 on a usage error.
set -euo pipefail

package=flag-icon
version=2.5.0
integrity=sha512-Mit72vPzyhgJ6/KjT0Bzm77Ca4ol4WjpYOzQffqrPERNy+np4j2CCPvWKsmPbM8gL1DjKejnKlDErJ8uzGBLRQ==

say() { printf 'make-flag-pack: %s\n' "$*" >&2; }

if [ $# -ne 2 ]; then
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
tool=$1
target=$2
[ -x "$tool" ] || { say "$tool: not an executable; build Starspan first"; exit 1; }

if ! command -v npm >/dev/null 2>&1; then
    say "npm is not installed, so no flags pack is made (install Node.js and npm," \
        "e.g. 'apt-get install npm', and run again)"
    exit 0
fi

cache=${STARSPAN_CACHE:-${XDG_CACHE_HOME:-${HOME:?}/.cache}/starspan}
tarball=$cache/$package-$version.tgz
work=
cleanup() { [ -z "$work" ] || rm -rf -- "$work"; }
trap cleanup EXIT

# The recorded integrity is base64; sha512sum speaks hex.
expected=$(printf '%s' "${integrity#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
matches_integrity() {
    [ "$(sha512sum <"$1" | cut -d' ' -f1)" = "$expected" ]
}

mkdir -p "$cache"
work=$(mktemp -d "${TMPDIR:-/tmp}/starspan-flags.XXXXXX")
if [ ! -f "$tarball" ]; then
    say "fetching $package@$version with npm"
    (cd "$work" && npm pack --silent --ignore-scripts "$package@$version" >/dev/null)
    fetched=$work/$package-$version.tgz
    [ -f "$fetched" ] || { say "npm pack did not give $package-$version.tgz"; exit 1; }
    if ! matches_integrity "$fetched"; then
        say "the downloaded $package-$version.tgz does not match the recorded integrity" \
            "$integrity; not using it"
        exit 1
    fi
    mv -f -- "$fetched" "$tarball"
fi
if ! matches_integrity "$tarball"; then
    say "$tarball does not match the recorded integrity $integrity;" \
        "removed it, not using it (run again to fetch it anew)"
    rm -f -- "$tarball"
    exit 1
fi

tar -xzf "$tarball" -C "$work" --no-same-owner --no-same-permissions \
    package/svg/us package/LICENSE
source=$work/package/svg/us

"$tool" check-svg "$source" >/dev/null
"$tool" flags "$source" "$target"
