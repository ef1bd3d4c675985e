#!/usr/bin/env bash
# Checks the Wayland runner (wayland_run.sh) that the window tests at scale 2 run through: after
# each way a run can end, no process of the compositor's group, no socket and no runtime folder
# is left, and the run says what happened:
# - the command exits with a failure: its status is the run's;
# - the runner gets SIGTERM while the command runs (CTest ending a test, Ctrl-C's SIGINT alike);
# - the command outlives the watchdog, also when it ignores SIGTERM;
# - the runner and every process below it are killed with SIGKILL, as CTest ends a test past its
#   timeout (it stops each process, then kills it and its children, found by parent);
# - weston fails to start: the run fails at once, with weston's log.
# And the screenshot the command can take is the output at device pixels.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
runner=$here/wayland_run.sh
fail() { echo "FAIL: $*"; exit 1; }

workdir=$(mktemp -d)
run=
trap '[ -z "$run" ] || kill -TERM "$run" 2>/dev/null; wait; rm -rf "$workdir"' EXIT

# The command each run is given: notes the compositor it got, then does what $1 says.
cat >"$workdir/command.sh" <<'EOF'
set -u
notes=$1 what=$2
weston=$(pgrep -f -- "--socket=$WAYLAND_DISPLAY") || exit 90
printf '%s\n%s\n%s\n' "$weston" "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" >"$notes.tmp"
mv "$notes.tmp" "$notes"
case $what in
fail) exit 3 ;;
hang) exec sleep 1000 ;;
stubborn) trap '' TERM; sleep 1000 & wait; sleep 1000 ;;
shot) "$STARSPAN_WAYLAND_RUN" --screenshot "$notes.png" ;;
esac
EOF

# Whether a process of group $1 still runs: one that has ended but is not yet reaped by its
# new parent (after a SIGKILL of its own) counts as ended.
group_runs() {
    local pids
    pids=$(pgrep -g "$1" | paste -sd, -) || return 1
    ps -o stat= -p "$pids" | grep -qv '^Z'
}

# Nothing of the run whose notes are $1 is left: weston's process group, socket, folder.
left_nothing() {
    local weston runtime socket
    { read -r weston; read -r runtime; read -r socket; } <"$1"
    [ "$(stat -c %a "$runtime" 2>/dev/null || echo 700)" = 700 ] || fail "runtime folder $runtime not 0700"
    ! group_runs "$weston" || { ps -o pid,stat,args -g "$weston"; fail "$2: weston's group left running"; }
    [ ! -e "$socket" ] || fail "$2: socket $socket left"
    [ ! -e "$runtime" ] || fail "$2: runtime folder $runtime left"
    ! pgrep -f -- "$workdir/command.sh" >/dev/null || fail "$2: the command outlived the run"
    echo "ok: $2: nothing left"
}

# Waits until the command of the run whose output is $1 has noted its compositor in $2.
command_ran() {
    for _ in $(seq 300); do
        [ -e "$2" ] && return 0
        kill -0 "$run" 2>/dev/null || break
        sleep 0.1
    done
    cat "$1"
    fail "the command never ran"
}

kill_tree() {
    local child
    kill -STOP "$1" 2>/dev/null || return 0
    for child in $(pgrep -P "$1"); do
        kill_tree "$child"
    done
    kill -KILL "$1"
}

status=0
"$runner" -- bash "$workdir/command.sh" "$workdir/fail" fail >"$workdir/fail.out" 2>&1 || status=$?
[ "$status" -eq 3 ] || { cat "$workdir/fail.out"; fail "a command's status 3 came back as $status"; }
left_nothing "$workdir/fail" "a failing command"

# A command that ignores SIGTERM, as the runner gets it.
"$runner" -- bash "$workdir/command.sh" "$workdir/term" stubborn >"$workdir/term.out" 2>&1 &
run=$!
command_ran "$workdir/term.out" "$workdir/term"
kill -TERM "$run"
status=0
wait "$run" || status=$?
run=
[ "$status" -eq 143 ] || { cat "$workdir/term.out"; fail "SIGTERM ended the run with $status"; }
left_nothing "$workdir/term" "SIGTERM to the runner"

"$runner" -- bash "$workdir/command.sh" "$workdir/kill" hang >"$workdir/kill.out" 2>&1 &
run=$!
command_ran "$workdir/kill.out" "$workdir/kill"
kill_tree "$run"
wait "$run" 2>/dev/null || true
run=
# Its guard removes the folder once the last of them has gone.
runtime=$(sed -n 2p "$workdir/kill")
for _ in $(seq 300); do
    [ -e "$runtime" ] || break
    sleep 0.1
done
left_nothing "$workdir/kill" "SIGKILL to the runner and all below it"

for what in hang stubborn; do
    status=0
    "$runner" --watchdog 1 -- bash "$workdir/command.sh" "$workdir/$what" "$what" \
        >"$workdir/$what.out" 2>&1 || status=$?
    [ "$status" -eq 124 ] || [ "$status" -eq 137 ] ||
        { cat "$workdir/$what.out"; fail "a $what command past the watchdog ended the run with $status"; }
    grep -q 'was still running after 1 s' "$workdir/$what.out" ||
        { cat "$workdir/$what.out"; fail "the watchdog's end is not reported"; }
    left_nothing "$workdir/$what" "a $what command past the watchdog"
done

# A weston that cannot start: its own words are in the report.
mkdir "$workdir/bin"
printf '#!/bin/sh\necho "no output for you" >&2\nexit 1\n' >"$workdir/bin/weston"
chmod +x "$workdir/bin/weston"
status=0
PATH=$workdir/bin:$PATH "$runner" -- true >"$workdir/broken.out" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q 'weston did not start' "$workdir/broken.out" ||
    ! grep -q 'no output for you' "$workdir/broken.out"; then
    cat "$workdir/broken.out"
    fail "a weston that fails to start was not reported with its log"
fi
echo "ok: a weston that fails to start is reported with its log"

"$runner" --size 800x600 -- bash "$workdir/command.sh" "$workdir/shot" shot >"$workdir/shot.out" 2>&1 ||
    { cat "$workdir/shot.out"; fail "no screenshot"; }
# A PNG's width and height: the first two fields of its header chunk, big-endian.
size=$(od -An -tu1 -j16 -N8 "$workdir/shot.png" |
    awk '{ printf "%d x %d", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
[ "$size" = "800 x 600" ] || fail "the screenshot is $size, not the output's 800 x 600 device pixels"
left_nothing "$workdir/shot" "a screenshot"
echo "PASS"
