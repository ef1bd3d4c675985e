#!/usr/bin/env bash
# Fails if any ELF executable or library under the given folders (or any given
# file) has an RPATH or RUNPATH entry in its dynamic section: an empty entry
# there makes the dynamic linker search the working folder first.
#   check_no_rpath.sh BUILD_DIR_OR_FILE...
set -euo pipefail
checked=0
bad=0
while IFS= read -r -d '' f; do
    [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    checked=$((checked + 1))
    if paths=$(readelf -d "$f" | grep -E '\((RPATH|RUNPATH)\)'); then
        echo "FAIL: $f has a library search path:"
        echo "$paths"
        bad=$((bad + 1))
    fi
done < <(find "$@" -type f \( -perm -u+x -o -name '*.so*' \) -print0)
[ "$checked" -gt 0 ] || { echo "FAIL: no ELF file found in $*"; exit 1; }
echo "$checked ELF files checked, $bad with a library search path"
[ "$bad" -eq 0 ]
