#!/bin/bash
# Presses shorter than a pass of the game's loops, in the real window under
# a virtual X server of its own (640 x 480, no window manager), played with
# xdotool, each session recorded and its recording replayed:
#
#   a quick click (down and up within a couple of milliseconds) below the
#     green line starts a run;
#   Esc tapped during the credits cuts them short, and the run that follows
#     plays on (the tap does not also end the program at its first frame);
#   a "1" tapped during a run leaves the next title visit's cursor value
#     empty (the tap does not toggle the cursor seconds later);
#   each recording replays to the end with status 0, and the replay shows
#     the same: the run after the credits, the empty cursor value.
#
# Arguments: the game, the whole-game test's X helper, the replay program,
# the judge (press_judge.py).
set -u

game=$1
helper=$2
replay=$3
judge=$4

tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$tests/x_server.sh"
source "$tests/game_in_x.sh"

clean_up_on_exit game_pid

need_tools Xvfb xdotool python3

picture="0 0 640 480"
# Esc held ends the session; status 0 expected.
end_with_esc() { # NAME
    xdotool keydown Escape
    await_game_end 10
    xdotool keyup Escape
    if [ "$game_status" -eq 0 ]; then pass "$1: Esc held ends it, status 0"; else
        fail "$1: status $game_status: $(cat "$work/$1.err")"
    fi
}

# A press held as a player holds it, long enough for any pass to see.
hold_click() { # BUTTON X Y
    click "$1" "$2" "$3" 0.15
}

# The pointer out of the arena to the right; returns once the results
# screen shows the run's end (or after 300 looks at it).
escape_to_results() {
    xdotool mousemove --sync 639 240
    local _i
    for _i in $(seq 300); do
        "$helper" text $picture 50 9 36 96FA96 "ESCAPE!" >/dev/null 2>&1 && break
        "$helper" text $picture 50 9 36 C896C8 "CAPTURED" >/dev/null 2>&1 && break
    done
}

# The title page's loop running: its prompt is printed on every pass.
title_loop() { # WHAT
    check "$1: the title page's loop" text 10000 17 20 C89696 "press 1 for cursor"
}

replay_of() { # NAME; the replay of the session's recording, with a trace
    mkdir -p "$work/$1-replay"
    (cd "$work/$1-replay" && "$replay" --trace "$work/$1.trace" "${@:2}" >"$work/$1-replay.out" 2>&1)
}

# The quick click, and Esc tapped during the credits ----------------------------

credits_session() {
    start_game credits "$work/credits" --record "$work/credits.rec" || return 1
    title_loop "credits" || return 1
    # Down and up in one xdotool command: a couple of milliseconds apart,
    # far less than the 20 ms between two readings of the title page.
    xdotool mousemove --sync 320 300 mousedown 1 mouseup 1
    check "a quick click below the green line starts a run" pixels 5000 "${arena[@]}" || return 1
    escape_to_results
    hold_click 3 320 300
    title_loop "back on the title page" || return 1
    hold_click 3 320 300
    check "the right button alone below the green line shows the credits" text 5000 1 1 C89696 \
        "Quillmarch" || return 1
    xdotool key --delay 0 Escape
    check "Esc tapped during the credits cuts them short: the run" pixels 3000 "${arena[@]}" ||
        return 1
    sleep 1
    if game_running; then
        pass "the run after the credits plays on: the Esc tap did not end the program"
    else
        fail "the Esc tap that cut the credits short also ended the program"
        return 1
    fi
    end_with_esc credits
}

check_credits_replay() {
    replay_of credits "$work/credits.rec"
    local status=$? frames
    frames=$(python3 "$judge" run-frames "$work/credits.trace")
    # The run after the credits played on for a second (about 250 frames,
    # fewer when it ended early); the Esc tap would have ended it at its first.
    if [ "$status" -eq 0 ]; then pass "the credits session replays to its end, status 0"; else
        fail "the credits session's replay: status $status: $(cat "$work/credits-replay.out")"
    fi
    local runs
    runs=$(awk '{print $1}' "$work/credits.trace" | sort -un | tail -n 1)
    local second
    second=$(awk '$1 == 2' "$work/credits.trace" | wc -l)
    if [ "$runs" = 2 ] && [ "$second" -ge 50 ]; then
        pass "the replay plays the run after the credits on: $second frames ($frames in the first)"
    else
        fail "the replay: $runs runs, $second frames of the second"
    fi
}

# A "1" tapped during a run ------------------------------------------------------

digit_session() {
    start_game digit "$work/digit" --record "$work/digit.rec" || return 1
    title_loop "digit" || return 1
    hold_click 1 320 300
    check "digit: a run" pixels 5000 "${arena[@]}" || return 1
    sleep 0.3
    xdotool key --delay 0 1
    sleep 0.3
    escape_to_results
    hold_click 3 320 300
    title_loop "digit: back on the title page" || return 1
    sleep 0.3
    check "a 1 tapped during the run leaves the next visit's cursor value empty" text 0 19 20 \
        000000 "  " || return 1
    end_with_esc digit
}

check_digit_replay() {
    # The recording is packed: its script, with a shot of the title visit.
    "$replay" --unpack "$work/digit.rec" "$work/digit.script" ||
        fail "the digit session's recording does not unpack"
    python3 "$judge" with-shot "$work/digit.script" "$work/digit-shot.rec"
    replay_of digit "$work/digit-shot.rec"
    local status=$?
    if [ "$status" -eq 0 ]; then pass "the digit session replays to its end, status 0"; else
        fail "the digit session's replay: status $status: $(cat "$work/digit-replay.out")"
    fi
    local seen
    if seen=$(python3 "$judge" value-line-empty "$work/digit-replay/value.bmp" 2>&1); then
        pass "the replay's title visit: the cursor value empty too ($seen)"
    else
        fail "the replay's title visit: $seen"
    fi
}

start_x 640x480
credits_session && check_credits_replay
digit_session && check_digit_replay

finish_checks
