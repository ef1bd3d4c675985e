#!/usr/bin/env bash
# Reads every program (usr/bin, and the helpers in usr/libexec) back from the given Debian
# packages and checks that each has all the hardening the package build asks for
# (DEB_BUILD_MAINT_OPTIONS = hardening=+all), as hardening-check (devscripts) reads it: a
# position independent executable, stack protector, fortified functions, read-only
# relocations and immediate binding. Prints each report;
# fails when a program lacks one of them, or when the packages hold no program.
#   check_hardening.sh DEB... | FILE...
# A FILE that is no .deb is checked itself (the test of this check feeds it a plain build).
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
required=("Position Independent Executable" "Stack protected" "Fortify Source functions"
    "Read-only relocations" "Immediate binding")
programs=()
for f in "$@"; do
    case "$f" in
    *.deb)
        dir=$work/$(basename "$f" .deb)
        dpkg-deb -x "$f" "$dir"
        # The programs and the helpers they start.
        for p in "$dir"/usr/bin/* "$dir"/usr/libexec/*/*; do
            [ -f "$p" ] && programs+=("$p")
        done
        ;;
    *) programs+=("$f") ;;
    esac
done
[ ${#programs[@]} -gt 0 ] || { echo "FAIL: no program in $*"; exit 1; }
status=0
for p in "${programs[@]}"; do
    # hardening-check exits non-zero for any feature it misses, also ones not asked for
    # here: each required line is read instead.
    report=$(hardening-check "$p" 2>&1 || true)
    echo "${report//$work\//}"
    for feature in "${required[@]}"; do
        line=$(grep -F " $feature: " <<<"$report" || true)
        if [[ "$line" != *": yes"* ]]; then
            echo "FAIL: ${p#"$work"/}: ${line:-no '$feature' line from hardening-check}"
            status=1
        fi
    done
done
[ "$status" -eq 0 ] && echo "PASS: ${#programs[@]} programs have every hardening feature"
exit "$status"
