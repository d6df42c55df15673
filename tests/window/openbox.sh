#!/usr/bin/env bash
# Sourced (not run), after x_server.sh, by the window tests that play under a
# window manager: openbox with no configuration of the user's and no
# session, its pid in manager_pid.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    echo "tests/window/openbox.sh is sourced by the window tests, not run" >&2
    exit 2
fi

start_manager() {
    HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
    manager_pid=$!
    for _ in $(seq 100); do
        # openbox's own window shows that it manages the display.
        if xdotool search --classname openbox >/dev/null 2>&1; then
            sleep 0.3
            return 0
        fi
        sleep 0.05
    done
    echo "openbox did not start:"
    cat "$work/openbox.log"
    exit 1
}

# The manager gone, and a moment for the windows to notice.
stop_manager() {
    kill "$manager_pid"
    wait "$manager_pid" 2>/dev/null
    manager_pid=
    sleep 0.5
}
