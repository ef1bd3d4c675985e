# shellcheck shell=bash
# A private Wayland compositor (weston, headless, drawing with pixman) for the scripts that
# start windows on a real Wayland display at output scale 2. Source it, then:
#   start_weston DIR [WIDTHxHEIGHT]
#                       starts weston on an output of WIDTHxHEIGHT device pixels (3200x1800
#                       unless given) at scale 2, in a runtime folder of its own (made with
#                       mode 0700 in DIR, an existing folder of the caller's, which also
#                       takes its log and its weston.ini), with a socket name of its own;
#                       waits until it listens, then exports XDG_RUNTIME_DIR, WAYLAND_DISPLAY
#                       and QT_QPA_PLATFORM=wayland and unsets DISPLAY, so that a client can
#                       only reach this compositor. Fails, with the log, when weston ends or
#                       does not listen within 30 s.
#   stop_weston         ends it (SIGTERM, then SIGKILL after 5 s) and waits for it, then kills
#                       whatever of its process group is left (the clients it started: the
#                       shell's helper); removes the runtime folder. Safe to call twice, and
#                       from an EXIT trap under `set -e`.
#   weston_report       tells why a client may have failed: whether weston still runs, its
#                       socket, and its log.
#   weston_screenshot FILE
#                       saves what the output shows, at device pixels, as a PNG (weston runs
#                       with its debug protocol, which lets weston-screenshooter capture).
# The headless output's --width and --height are in units of the scale (the output is
# --width x --scale device pixels wide). The same options work with weston 10 (Debian 12) and 14 (Debian 13): both take the backend
# by its module name and --use-pixman. Root needs nothing else: the headless backend opens no
# seat, no terminal and no device. Its output goes to its log, never to the caller's standard
# output: a compositor that outlived the script would otherwise keep CTest waiting.

# shellcheck source=support/processes.sh
. "$(dirname "${BASH_SOURCE[0]}")/support/processes.sh"

weston_pid=
weston_log=
weston_runtime=

start_weston() {
    local dir=$1 size=${2:-3200x1800} config _ width height
    width=${size%x*} height=${size#*x}
    command -v weston >/dev/null || { echo "weston is missing (./dev installs it)" >&2; return 1; }
    weston_log=$dir/weston.log
    config=$dir/weston.ini
    # No panel, no on-screen keyboard and a plain background: the output holds the test's
    # windows on one colour and nothing that changes by itself.
    cat >"$config" <<'EOF'
[core]
idle-time=0

[shell]
panel-position=none
background-color=0xff204060
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none

[input-method]
path=
EOF
    weston_runtime=$(mktemp -d "$dir/runtime.XXXXXX") || return 1
    chmod 0700 "$weston_runtime"
    # A name of its own: a compositor of the user's session, or of a test beside this one,
    # keeps its socket.
    local socket=starspan-wayland-$$
    # A session of its own: the clients weston starts (the shell's helper) are in its process
    # group, which stop_weston ends whole.
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$weston_runtime" \
        setsid weston --backend=headless-backend.so --use-pixman --width=$((width / 2)) \
        --height=$((height / 2)) --scale=2 --shell=desktop-shell.so --socket="$socket" \
        --idle-time=0 --config="$config" --debug --log="$weston_log" \
        </dev/null >>"$weston_log.out" 2>&1 &
    weston_pid=$!
    for _ in $(seq 300); do
        [ -S "$weston_runtime/$socket" ] && break
        kill -0 "$weston_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -S "$weston_runtime/$socket" ] || ! kill -0 "$weston_pid" 2>/dev/null; then
        echo "weston did not start listening on $socket; its log:" >&2
        cat "$weston_log" "$weston_log.out" 2>/dev/null | sed 's/^/  /' >&2
        stop_weston
        return 1
    fi
    export XDG_RUNTIME_DIR=$weston_runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
    unset DISPLAY
}

stop_weston() {
    local _
    if [ -n "$weston_pid" ]; then
        stop_process "$weston_pid" 50 || true
        wait "$weston_pid" 2>/dev/null || true
        # weston ends the clients it launched as it ends; killed, it could not.
        kill -KILL -- "-$weston_pid" 2>/dev/null || true
        for _ in $(seq 50); do
            pgrep -g "$weston_pid" >/dev/null || break
            sleep 0.1
        done
        weston_pid=
    fi
    if [ -n "$weston_runtime" ]; then
        rm -rf "$weston_runtime"
        weston_runtime=
    fi
}

weston_report() {
    if [ -z "$weston_pid" ]; then
        echo "weston: none started"
        return 0
    fi
    if kill -0 "$weston_pid" 2>/dev/null; then
        echo "weston: pid $weston_pid on $WAYLAND_DISPLAY still runs"
    else
        echo "weston: pid $weston_pid on $WAYLAND_DISPLAY has ended"
    fi
    ls -la "$weston_runtime" 2>&1 | sed 's/^/  /' || true
    echo "weston log:"
    cat "$weston_log" "$weston_log.out" 2>/dev/null | sed 's/^/  /' || true
}

weston_screenshot() {
    local file=$1 shots status=0
    shots=$(mktemp -d) || return 1
    (cd "$shots" && XDG_PICTURES_DIR=$shots timeout 30 weston-screenshooter) >&2 || status=$?
    set -- "$shots"/*.png
    if [ "$status" -eq 0 ] && [ $# -eq 1 ] && [ -s "$1" ]; then
        mv "$1" "$file" || status=$?
    else
        echo "weston-screenshooter saved no picture (status $status)" >&2
        [ "$status" -ne 0 ] || status=1
    fi
    rm -rf "$shots"
    return "$status"
}
