# A private D-Bus session for the scripts that read the real program through the accessibility
# bus. Source it, then:
#   run_in_private_session SCRIPT ARGS...
#                       runs SCRIPT ARGS under dbus-run-session, in a process group of its
#                       own that is ended whatever happens (the session bus starts the
#                       accessibility bus on demand, as its child). Returns SCRIPT's status,
#                       or fails, naming them, when processes of the group outlive it.

run_in_private_session() {
    local group status=0
    setsid dbus-run-session -- "$@" &
    group=$!
    # shellcheck disable=SC2064 # the group's id is fixed now
    trap "kill -TERM -- -$group 2>/dev/null || true" EXIT
    wait "$group" || status=$?
    for _ in $(seq 50); do
        pgrep -g "$group" >/dev/null || break
        sleep 0.1
    done
    if pgrep -g "$group" >/dev/null; then
        echo "FAIL: processes left behind:"
        ps -o pid,args -g "$group"
        kill -KILL -- "-$group" 2>/dev/null || true
        return 1
    fi
    return "$status"
}
