#!/usr/bin/env bash
# Temporary probe: dumps what AT-SPI shows of the answer list, and the events it sends.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
if [ "${1:-}" != --inside ]; then
    program=$(realpath "$1")
    . "$here/../support/private_session.sh"
    run_in_private_session "$0" --inside "$program"
    exit
fi
program=$2
. "$here/../xserver.sh"
workdir=$(mktemp -d)
app=
cleanup() {
    set +e
    [ -n "$app" ] && kill "$app" 2>/dev/null
    stop_xserver
    wait
    rm -rf "$workdir"
}
trap cleanup EXIT
start_xserver "$workdir" || { echo "FAIL: Xvfb did not start"; exit 1; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 QT_ACCESSIBILITY=1
(cd "$workdir" && exec "$program") &
app=$!
timeout 90 /usr/bin/python3 "$here/combo_probe.py" "$app"
