#!/usr/bin/env bash
# Sourced (not run), after x_server.sh, by the tests that play the whole game
# in its real window under an X server of their own: the game's process
# (its pid in game_pid), checks of the display through the whole-game X
# helper (game_window/game_x_helper.cpp, in helper) over the picture
# rectangle (in picture), and a player's click and steering. The recorded
# session of scripts/bench plays with them too.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    echo "tests/game_in_x.sh is sourced by the tests, not run" >&2
    exit 2
fi

game_pid=

# SDL's start of D-Bus keeps a buffer it never frees: in a build with the
# leak checker that is not the game's leak, and must not change its exit
# status.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Running, and not just ended and waiting to be reaped.
game_running() {
    local state
    state=$(ps -o stat= -p "$game_pid" 2>/dev/null) && [[ $state != Z* ]]
}

# Waits up to SECONDS (10 when not given) for the game to end, then kills it
# if it has not; sets game_status.
await_game_end() { # [SECONDS]
    game_status=
    for _ in $(seq $((${1:-10} * 10))); do
        game_running || break
        sleep 0.1
    done
    if game_running; then kill -KILL "$game_pid"; fi
    wait "$game_pid"
    game_status=$?
    game_pid=
}

# Ends a game left running by a part of the test that stopped early.
kill_game() {
    if [ -n "$game_pid" ]; then
        kill -KILL "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
        game_pid=
    fi
}

# A helper check of the picture; a failure says what was seen, and whether
# the game was still running then.
check() { # WHAT HELPER-COMMAND TIMEOUT_MS ARGUMENTS...
    local what=$1 command=$2
    shift 2
    local result
    # shellcheck disable=SC2086
    if result=$("$helper" "$command" $picture "$@" 2>&1); then
        pass "$what"
        return 0
    fi
    fail "$what: $result$(game_running || echo ' (the game has ended)')"
    return 1
}

# A press held as a player holds it: 0.1 s unless HOLD_SECONDS says longer.
click() { # BUTTON X Y [HOLD_SECONDS]
    xdotool mousemove --sync "$2" "$3"
    xdotool mousedown "$1"
    sleep "${4:-0.1}"
    xdotool mouseup "$1"
}

# Clicks, again and again for up to 30 s, until the helper check holds, then
# reports the check. Each try polls the display for click_try_ms (3000 unless
# the test sets it), so that a click is only repeated when the game missed
# it; the click is click_with's (click unless the test sets it), at X, Y.
click_until() { # WHAT BUTTON X Y HELPER-COMMAND HELPER-ARGUMENTS...
    local what=$1 button=$2 x=$3 y=$4 command=$5
    shift 5
    local until=$(($(now_ms) + 30000))
    while [ "$(now_ms)" -lt "$until" ]; do
        "${click_with:-click}" "$button" "$x" "$y"
        # shellcheck disable=SC2086
        if "$helper" "$command" $picture "${click_try_ms:-3000}" "$@" >/dev/null 2>&1; then
            pass "$what"
            return 0
        fi
        game_running || break
    done
    check "$what" "$command" 0 "$@"
}

# One axis of the pointer's offset from the centre toward the ring: four
# times the distance, at least 40 and at most 240 pixels when it is more than
# 1 away.
toward() { # DISTANCE
    local d=$1 sign=1
    [ "$d" -lt 0 ] && sign=-1 && d=$((-d))
    if [ "$d" -le 1 ]; then echo 0; return; fi
    local offset=$((d * 4))
    [ "$offset" -lt 40 ] && offset=40
    [ "$offset" -gt 240 ] && offset=240
    echo $((sign * offset))
}

# The pixels of a run's arena outline, the title page gone (at 640 x 480).
arena=("320,0,arena" "80,240,arena" "560,240,arena" "320,168,000000" "1,30,000000")

# Starts the game in DIRECTORY (made if need be), its standard error in
# $work/NAME.err, and sets window once its window shows.
start_game() { # NAME DIRECTORY ARGUMENTS...
    local name=$1 directory=$2
    shift 2
    mkdir -p "$directory"
    (cd "$directory" && exec "$game" "$@" 2>"$work/$name.err") &
    game_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1)
    if [ -z "$window" ]; then
        fail "$name: no window of the game appeared: $(cat "$work/$name.err")"
        return 1
    fi
}
