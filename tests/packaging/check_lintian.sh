#!/usr/bin/env bash
# Runs `lintian --pedantic --display-info` on the .changes of the built Debian packages (the
# binary packages, the debug symbols and the .buildinfo) and fails on any error or warning,
# and on any info, pedantic or experimental tag that the allowlist does not name.
#   check_lintian.sh CHANGES ALLOWLIST
set -euo pipefail
changes=$1 allowlist=$2
[ -f "$changes" ] || { echo "FAIL: no $changes"; exit 1; }
allowed=$(sed 's/#.*//' "$allowlist" | awk 'NF { print $1 }' | sort -u)
result=0
output=$(lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
    "$changes" 2>&1) || result=$?
# 0: nothing found, 1: tags at or above --fail-on were found; anything else: lintian failed.
if [ "$result" -gt 1 ]; then
    echo "$output"
    echo "FAIL: lintian ended with status $result"
    exit 1
fi
status=0
while IFS= read -r line; do
    # "W: starspan: tag-name details" or "I: starspan_2.0_amd64.changes: tag-name"
    [[ "$line" =~ ^([EWIPXC]):\ [^\ ]+:\ ([a-z0-9][a-z0-9+.-]*) ]] || continue
    kind=${BASH_REMATCH[1]} tag=${BASH_REMATCH[2]}
    case "$kind" in
    E | W)
        echo "FAIL (not allowed at any level): $line"
        status=1
        ;;
    *)
        if grep -qxF "$tag" <<<"$allowed"; then
            echo "allowed: $line"
        else
            echo "FAIL (not in $(basename "$allowlist")): $line"
            status=1
        fi
        ;;
    esac
done <<<"$output"
[ "$status" -eq 0 ] && echo "PASS: lintian shows no error or warning, and only allowed tags"
exit "$status"
