#!/bin/bash
# The whole game played with a gamepad alone, in its real window under a
# virtual X server of its own (640 x 480, no window manager): the test copy
# of the game (the game's own entry with virtual_pad.cpp beside it) reads
# the pad's lines from a pipe, and no mouse or key event is sent. The
# session is recorded.
#
#   the pad plugged in on the title page; the stick up into the red box, X
#     chooses SURVIVAL and B MAXRUN (one chaser); let go, the pointer is at
#     the centre, where A starts a run;
#   the pilot (pad_pilot.cpp) steers the stick to the ring until it is
#     taken, then out of the arena: ESCAPE!, the ring banked and saved;
#   A on the results screen starts the next run; the stick full right
#     escapes it; B on the results screen brings back the title page;
#   Back ends the program with status 0;
#   the recording replays to its end with status 0 (its state checks, every
#     250 frames and at each run's end, match the live game's), its trace
#     shows the ring taken in the first run and the pad's full tilt right
#     read as the pointer at (560, 240), and the replay's record files are
#     the live game's byte for byte (the results screen's picture among them).
#
# Arguments: the test copy of the game, the whole-game test's X helper, the
# pilot, the replay program.
set -u

game=$1
helper=$2
pilot=$3
replay=$4

tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$tests/x_server.sh"
source "$tests/game_in_x.sh"

clean_up_on_exit game_pid

need_tools Xvfb xdotool

picture="0 0 640 480"
live=$work/live
pad=$work/pad
mkdir -p "$live"
mkfifo "$pad"

# A line to the pad; the pad answers each on the game's standard error.
pad() {
    echo "$*" >&7
}

# A button held as a player holds it, long enough for a pass to see.
press() { # BUTTON
    pad button "$1" 1
    sleep 0.15
    pad button "$1" 0
}

# The pad's levels are read once per pass of the game's loops, and a loaded
# machine may stretch a pass beyond a press: a press is therefore repeated,
# for up to 30 s, until what it should bring about is seen (each try waits
# up to 5 s for it, so that a press is only repeated when the game missed it).
press_until() { # WHAT BUTTON CONDITION [ARGUMENTS...]: CONDITION TIMEOUT_MS ARGUMENTS... holds
    local what=$1 button=$2 condition=$3
    shift 3
    local until=$(($(date +%s) + 30))
    while [ "$(date +%s)" -lt "$until" ]; do
        press "$button"
        if "$condition" 5000 "$@"; then
            pass "$what"
            return 0
        fi
        game_running || break
    done
    fail "$what: not seen within 30 s$(game_running || echo ' (the game has ended)')"
    return 1
}

# Conditions, each polled for up to TIMEOUT_MS.
shows_text() { # TIMEOUT_MS ROW COLUMN RRGGBB TEXT
    # shellcheck disable=SC2086
    "$helper" text $picture "$@" >/dev/null 2>&1
}

shows_arena() { # TIMEOUT_MS
    # shellcheck disable=SC2086
    "$helper" pixels $picture "$1" "${arena[@]}" >/dev/null 2>&1
}

# A new run from the results screen: the outcome line gone (the results
# screen keeps the arena and the last frame under it) and, with the stick
# at rest, the marker at the centre where every run starts.
shows_next_run() { # TIMEOUT_MS
    local until=$(($(now_ms) + $1))
    while [ "$(now_ms)" -lt "$until" ]; do
        if ! shows_text 0 9 36 96FA96 "ESCAPE!" && ! shows_text 0 9 36 C896C8 "CAPTURED" &&
            "$helper" marker $picture 0 319 239 321 241 >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# The stick 200 pixels above the centre: 4000 past the dead zone and 200/240
# of the rest of the travel, 4000 + 28767 * 200 / 240.
stick_to_red_box() {
    pad stick 0 -27973
    sleep 0.2
}

let_go() {
    pad stick 0 0
    sleep 0.2
}

# Waits for ESCAPE! or CAPTURED; sets outcome.
await_outcome() { # TIMEOUT_MS
    outcome=
    local until=$(($(now_ms) + $1))
    while [ "$(now_ms)" -lt "$until" ]; do
        if "$helper" text $picture 100 9 36 96FA96 "ESCAPE!" >/dev/null; then
            outcome=ESCAPE
            return 0
        fi
        if "$helper" text $picture 100 9 36 C896C8 "CAPTURED" >/dev/null; then
            outcome=CAPTURED
            return 0
        fi
    done
    return 1
}

# The game reading the pad's lines from the pipe, with the pad plugged in
# on the title page.
start_pad_game() {
    (cd "$live" && exec "$game" --record "$work/pad.rec" <"$pad" 2>"$work/game.err") &
    game_pid=$!
    exec 7>"$pad"
    window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1)
    if [ -z "$window" ]; then
        fail "no window of the game appeared: $(cat "$work/game.err")"
        return 1
    fi
    check "the title page" text 10000 1 30 A0BEFA "loopchase" || return 1
    pad attach
    for _ in $(seq 50); do
        grep -q "^pad: attach" "$work/game.err" && break
        sleep 0.1
    done
    if grep -q "^pad: attached" "$work/game.err"; then pass "the pad is plugged in"; else
        fail "the pad: $(grep "^pad:" "$work/game.err")"
        return 1
    fi
}

choose_maxrun() {
    stick_to_red_box
    press_until "the stick up into the red box and X choose SURVIVAL" X shows_text 3 38 E1E196 \
        "SURVIVAL    " || return 1
    press_until "the stick up into the red box and B choose MAXRUN" B shows_text 3 38 E1E196 \
        "MAXRUN  " || return 1
    let_go
}

# A run steered to its ring and out; a capture first means another run,
# started with A, up to four.
take_a_ring() {
    local try
    for try in 1 2 3 4; do
        if [ "$try" -eq 1 ]; then
            press_until "A with the stick at rest (the centre) starts a run" A shows_arena ||
                return 1
        else
            press_until "A on the results screen starts the next run (try $try)" A \
                shows_next_run || return 1
        fi
        local steered
        steered=$("$pilot" $picture 30000 "$pad")
        local status=$?
        await_outcome 10000
        if [ "$status" -eq 0 ] && [ "$outcome" = ESCAPE ]; then
            pass "the stick steered the marker to the ring ($steered) and out: ESCAPE!"
            taken_in_run=$try
            return 0
        fi
        echo "     run $try: $steered, ${outcome:-no outcome}"
    done
    fail "the stick took no ring and escaped in four runs"
    return 1
}

play_on_the_pad() {
    start_pad_game || return 1
    choose_maxrun || return 1
    take_a_ring || return 1
    press_until "A on the results screen starts the next run" A shows_next_run || return 1
    pad stick 32767 0
    await_outcome 10000
    if [ -n "$outcome" ]; then pass "the stick full right ends the run: $outcome"; else
        fail "the stick full right: no outcome"
        return 1
    fi
    let_go
    press_until "B on the results screen brings back the title page" B shows_text 1 30 A0BEFA \
        "loopchase" || return 1
    pad button BACK 1
    await_game_end 10
    exec 7>&-
    if [ "$game_status" -eq 0 ]; then pass "Back ends the program with status 0"; else
        fail "Back: status $game_status: $(cat "$work/game.err")"
        return 1
    fi
}

# The session's recording replayed: the same frames as the live game.
check_replay() {
    local again=$work/replay
    mkdir -p "$again"
    (cd "$again" && "$replay" --trace "$work/pad.trace" "$work/pad.rec" >"$work/replay.out" 2>&1)
    local status=$?
    if [ "$status" -eq 0 ]; then
        pass "the recording replays to its end, status 0: every state check matches the live game's"
    else
        fail "the replay: status $status: $(cat "$work/replay.out")"
    fi
    # Trace fields: run, visit, frame, ms, mode, mouse x, y, buttons, ..., carried (15th).
    local carried
    carried=$(awk -v run="$taken_in_run" '$1 == run && $15 > most { most = $15 } END { print most + 0 }' \
        "$work/pad.trace")
    if [ "$carried" -ge 1 ]; then
        pass "the replay's run $taken_in_run carries $carried ring(s), as the live game took"
    else
        fail "the replay's run $taken_in_run carries no ring"
    fi
    if awk '$6 == 560 && $7 == 240 { found = 1 } END { exit !found }' "$work/pad.trace"; then
        pass "the recording holds the pad's full tilt right as the pointer at (560, 240)"
    else
        fail "no frame of the replay read the pointer at (560, 240)"
    fi
    local file same=0 files=0
    for file in "$live"/*; do
        files=$((files + 1))
        if cmp -s "$file" "$again/$(basename "$file")"; then same=$((same + 1)); else
            fail "the replay's $(basename "$file") differs from the live game's"
        fi
    done
    if [ "$files" -ge 2 ] && [ "$same" -eq "$files" ]; then
        pass "the replay's record files are the live game's byte for byte: $(ls "$live" | tr '\n' ' ')"
    elif [ "$files" -lt 2 ]; then
        fail "the live game left $files record file(s): $(ls "$live")"
    fi
}

start_x 640x480
taken_in_run=1
play_on_the_pad && check_replay

echo "$failures failures"
[ "$failures" -eq 0 ]
