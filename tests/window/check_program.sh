#!/usr/bin/env bash
# Sourced (not run) by the window tests: starts the check program
# ($check_program) as a coprocess, with SIGINT and SIGTERM as a terminal
# would give them (a script's background job would otherwise ignore SIGINT),
# finds its window, and asks it questions a line at a time.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    echo "tests/window/check_program.sh is sourced by the window tests, not run" >&2
    exit 2
fi

start_check() {
    coproc CHECK { exec env --default-signal=INT,TERM "$check_program" 2>"$work/check.err"; }
    check_pid=$CHECK_PID
    check_in=${CHECK[1]}
    check_out=${CHECK[0]}
    if ! read -r -t 10 reply <&"$check_out" || [ "$reply" != ready ]; then
        echo "the check program did not start:"
        cat "$work/check.err"
        exit 1
    fi
    window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$check_pid" | head -n 1)
    if [ -z "$window" ]; then
        echo "no window of the check program"
        exit 1
    fi
}

# The check program told to quit, and gone.
stop_check() {
    echo quit >&"$check_in"
    wait "$check_pid"
    check_pid=
}

ask() {
    reply=
    echo "$*" >&"$check_in" && read -r -t 10 reply <&"$check_out"
}
