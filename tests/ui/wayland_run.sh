#!/usr/bin/env bash
# Runs a window test on a real Wayland compositor at output scale 2 (tests/weston.sh), through
# Qt's wayland platform plugin, and ends the compositor and everything it started afterwards.
#   wayland_run.sh [--size WIDTHxHEIGHT] [--watchdog SECONDS] -- COMMAND ARGS...
#       COMMAND gets STARSPAN_WAYLAND_RUN, this script's path, to take screenshots with.
#       The watchdog (120 s unless given) ends COMMAND first, well within CTest's timeout,
#       so that the clean-up below still runs; SIGTERM, SIGINT and SIGHUP end the run with
#       the same clean-up, and what ignores them is killed.
#   wayland_run.sh --screenshot FILE
#       saves what the output of the compositor of its environment shows, at device pixels,
#       as a PNG file: run by COMMAND.
# Exits with COMMAND's status, or fails when the compositor did not start, when COMMAND
# outlived the watchdog, or when a process it started outlived the compositor.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/../weston.sh"

if [ "${1:-}" = --screenshot ] && [ $# -eq 2 ]; then
    weston_screenshot "$2"
    exit
fi

size=3200x1800 watchdog=120
while [ $# -gt 0 ]; do
    case $1 in
    --size) size=$2; shift 2 ;;
    --watchdog) watchdog=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { sed -n '4,11p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

workdir=$(mktemp -d)
# Past its timeout CTest kills the whole process tree with SIGKILL, and no trap runs. A guard
# outside the tree (a session of its own, whose parent has ended) removes the folder once
# every process that holds the pipe to it has ended: this script, weston and the command.
# shellcheck disable=SC2016,SC2034 # the guard's own argument; the descriptor is only held
exec {guard}> >(exec setsid -f bash -c 'cat >/dev/null; rm -rf -- "$1"' guard "$workdir" \
    >/dev/null 2>&1)
command_pid=
cleanup() {
    set +e
    if [ -n "$command_pid" ]; then
        # timeout leads a process group of its own, the command's: what ignores the
        # SIGTERM it passes on is killed with it.
        stop_process "$command_pid" 30
        kill -KILL -- "-$command_pid" 2>/dev/null
    fi
    stop_weston
    rm -rf "$workdir"
}
# bash runs it also when a signal ends the script (SIGTERM from CTest, SIGINT from Ctrl-C).
trap cleanup EXIT

start_weston "$workdir" "$size" || { echo "FAIL: weston did not start"; exit 1; }
echo "weston on $WAYLAND_DISPLAY, output $size at scale 2"
export STARSPAN_WAYLAND_RUN="$here/wayland_run.sh"

# In the background, so that a signal to this script is handled at once, not after COMMAND.
timeout --kill-after=5 "$watchdog" "$@" &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    weston_report
    echo "FAIL: $1 was still running after $watchdog s"
fi
exit "$status"
