#!/usr/bin/env bash
# Checks the X server that the window tests share (tests/xserver.sh):
# - clients that come and go at the same moment all connect. A server that starts over when
#   its last client leaves drops a client that connects just then; the window tests poll
#   with short-lived xprop calls while the program connects, and failed with "could not
#   connect to display" before the server was told not to start over.
# - a script that fails under `set -e` still ends its server from its EXIT trap, at once,
#   and the server does not keep the script's output open.
# - a server that does not end on SIGTERM is killed.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/../xserver.sh"
fail() { echo "FAIL: $*"; exit 1; }

workdir=$(mktemp -d)
trap 'stop_xserver; rm -rf "$workdir"' EXIT
start_xserver "$workdir" || fail "no X server started"
echo "Xvfb on $DISPLAY"

# Short-lived clients from two loops at once.
quick() { xprop -root _XKB_RULES_NAMES >/dev/null 2>&1; }
(
    for _ in $(seq 400); do quick || echo x; done
) >"$workdir/other" &
other=$!
failures=0
for _ in $(seq 400); do
    quick || failures=$((failures + 1))
done
wait $other
failures=$((failures + $(grep -c x "$workdir/other" || true)))
[ "$failures" -eq 0 ] || { xserver_report; fail "$failures of 800 short-lived clients could not connect"; }
echo "ok: 800 short-lived clients, two at a time, all connected"

# A failing script: its server ends with it, and its output ends when it does.
cat >"$workdir/failing.sh" <<EOF
set -euo pipefail
. "$here/../xserver.sh"
trap 'stop_xserver' EXIT
start_xserver "$workdir"
echo "\$xserver_pid" >"$workdir/failing.pid"
kill -0 999999999 2>/dev/null
EOF
start=$(date +%s)
status=0
output=$(timeout 60 bash "$workdir/failing.sh" | cat) || status=$?
elapsed=$(($(date +%s) - start))
pid=$(cat "$workdir/failing.pid")
[ "$status" -ne 124 ] || fail "the failing script's output stayed open for 60 s"
! kill -0 "$pid" 2>/dev/null || { kill -KILL "$pid"; fail "the failing script left its Xvfb (pid $pid) running"; }
# A watchdog, not a speed figure: the server ends on SIGTERM, well within the 5 s grace.
[ "$elapsed" -lt 30 ] || fail "the failing script took $elapsed s to end"
echo "ok: a script that fails ends its server and its output in $elapsed s${output:+ ($output)}"

# A server that does not answer SIGTERM.
kill -STOP "$xserver_pid"
stopped=$xserver_pid
stop_xserver
! kill -0 "$stopped" 2>/dev/null || fail "a stopped Xvfb (pid $stopped) outlived stop_xserver"
[ ! -e "/tmp/.X11-unix/X${DISPLAY#:}" ] || fail "the killed Xvfb left its socket /tmp/.X11-unix/X${DISPLAY#:}"
echo "ok: a server that ignores SIGTERM is killed, and its socket removed"
echo "PASS"
