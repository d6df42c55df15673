#!/usr/bin/env bash
# Sourced (not run) by the tests that play under an X server of their own and
# by scripts/bench: a work directory, counting of passes and failures, a check
# for the tools they need, and an Xvfb on a display number it picks itself
# (-displayfd), always stopped by its pid, never by name, so that other
# servers are left alone.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    echo "tests/x_server.sh is sourced by the tests and scripts/bench, not run" >&2
    exit 2
fi

work=$(mktemp -d)
# Removed whichever way the shell ends, until the test sets its own clean-up
# (clean_up_on_exit, or a trap of its own that ends with
# stop_x_and_remove_work).
trap 'rm -rf "$work"' EXIT
x_pid=
failures=0

pass() { echo "ok   $*"; }
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# The test's end: its status says whether any check failed.
finish_checks() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures checks failed"
        exit 1
    fi
    echo "all checks passed"
}

need_tools() { # TOOL...
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "this test needs $tool"
            exit 1
        fi
    done
}

start_x() { # WIDTHxHEIGHT [XVFB-OPTION...]; sets DISPLAY
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -noreset -nolisten tcp -br "${@:2}" \
        3>"$work/display" 2>"$work/xvfb.log" &
    x_pid=$!
    for _ in $(seq 100); do
        if grep -q '[0-9]' "$work/display"; then
            export DISPLAY=":$(tr -d '\n' <"$work/display")"
            echo "---- Xvfb $1 on $DISPLAY"
            return 0
        fi
        sleep 0.1
    done
    echo "Xvfb did not start:"
    cat "$work/xvfb.log"
    exit 1
}

stop_x() {
    kill "$x_pid"
    wait "$x_pid" 2>/dev/null
    x_pid=
    unset DISPLAY
}

# For the test's own clean-up, after it has ended its programs.
stop_x_and_remove_work() {
    if [ -n "$x_pid" ]; then
        kill "$x_pid" 2>/dev/null
        wait "$x_pid" 2>/dev/null
    fi
    rm -rf "$work"
}

# Ends the test's own programs (the pids the named variables hold), the X
# server and the work directory when the test's shell exits, whichever way
# it ends; its subshells leave them alone.
clean_up_on_exit() { # PID-VARIABLE...
    pid_variables=("$@")
    main_shell=$BASHPID
    trap clean_up EXIT
    trap 'exit 1' INT TERM
}

clean_up() {
    [ "$BASHPID" = "$main_shell" ] || return 0
    local variable
    for variable in "${pid_variables[@]}"; do
        if [ -n "${!variable:-}" ]; then kill -KILL "${!variable}" 2>/dev/null; fi
    done
    stop_x_and_remove_work
}
