#!/usr/bin/env bash
# run-in-debian13 leaves this machine as it found it. Runs cheap commands in the Debian 13
# root (the cached root must exist or is made) and checks, with findmnt, that no mount is left
# below the cache folder:
#   - after a command that fails inside the root (and its status comes out);
#   - after a run stopped with SIGTERM while a process runs inside the root;
#   - after a run killed with SIGKILL (no trap runs): the next run cleans up first;
# and that it refuses to run when not root.
#   tests/debian/cleanup_test.sh     (as root)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
script=$here/run-in-debian13
cache=$(realpath -m "${STARSPAN_DEBIAN13_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/starspan-debian13}")
fail() {
    echo "FAIL: $*"
    exit 1
}
mounts_left() { findmnt -rn -o TARGET | awk -v d="$cache" 'index($0, d "/") == 1'; }
no_mounts_left() {
    local left
    left=$(mounts_left)
    [ -z "$left" ] || fail "$1: mounts left behind: $(tr '\n' ' ' <<<"$left")"
    [ ! -e "$cache/root" ] || fail "$1: the root $cache/root is left behind"
}
# wait_for_mounts PID: until the run has mounted its root (or has ended).
wait_for_mounts() {
    for _ in $(seq 600); do
        [ "$(mounts_left | wc -l)" -ge 6 ] && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.5
    done
    return 1
}
log=$(mktemp)
copy=$(mktemp -d)
trap 'rm -rf "$log" "$copy"' EXIT

# Not root: refused, with a message, before anything is made. (A copy, which any user can
# read wherever this clone is.)
if command -v setpriv >/dev/null; then
    cp "$script" "$copy/run-in-debian13"
    chmod 755 "$copy" "$copy/run-in-debian13"
    if (cd "$copy" && setpriv --reuid=65534 --regid=65534 --clear-groups ./run-in-debian13 -- true) \
        >"$log" 2>&1; then
        fail "it ran as a user that is not root"
    fi
    grep -q 'must run as root' "$log" || fail "no clear refusal when not root: $(cat "$log")"
    echo "ok: refuses to run when not root"
fi

# A command that fails inside the root: its status comes out, nothing is left mounted.
status=0
"$script" -- sh -c 'findmnt /dev/shm >/dev/null && test -e /src/starspan/dev && exit 7' >"$log" 2>&1 ||
    status=$?
[ "$status" -eq 7 ] || fail "a command failing with 7 inside the root gave $status: $(tail -n 5 "$log")"
no_mounts_left "after a failing command"
echo "ok: a failing command's status comes out and leaves no mount"

# SIGTERM while a process runs inside the root.
"$script" -- sleep 6007 >"$log" 2>&1 &
run=$!
wait_for_mounts "$run" || fail "the run did not mount its root: $(tail -n 5 "$log")"
sleep 1
kill -TERM "$run"
status=0
wait "$run" || status=$?
[ "$status" -ne 0 ] || fail "a run stopped with SIGTERM reported success"
no_mounts_left "after SIGTERM"
pgrep -x -f 'sleep 6007' >/dev/null && fail "after SIGTERM, the process inside the root still runs"
echo "ok: SIGTERM ends the run, its processes, and leaves no mount"

# SIGKILL: nothing can clean up then; the next run must, before anything else.
setsid "$script" -- sleep 6007 >"$log" 2>&1 &
run=$!
wait_for_mounts "$run" || fail "the run did not mount its root: $(tail -n 5 "$log")"
sleep 1
kill -KILL "$run"
wait "$run" 2>/dev/null || true
[ -n "$(mounts_left)" ] || fail "a killed run left no mount: this test cannot see one"
"$script" -- true >"$log" 2>&1 || fail "the run after a killed one failed: $(tail -n 5 "$log")"
grep -q 'cleaning up the leftovers' "$log" || fail "the run after a killed one did not clean up"
no_mounts_left "after the run that followed a killed one"
pgrep -x -f 'sleep 6007' >/dev/null && fail "the process of the killed run still runs"
echo "ok: the run after a killed one cleans up its leftovers first"
echo "PASS: run-in-debian13 leaves no mount behind"
