#!/bin/bash
# The whole game in its real window under a virtual X server of its own (no
# window manager), when the X server dies and when presses are short:
#
#   the X server killed under the game, on the title page and during a run,
#     several times each: the game ends at once with exit status 1 and one
#     line on standard error (Xlib's own way printed several lines and could
#     leave the game spinning);
#   quick clicks in the mode zone (press and release sent together, as a
#     quick click arrives between two of the game's readings): each changes
#     the mode;
#   a quick Esc tap on the title page leaves it, every time (the run that
#     follows goes on, Esc being up at the end of its first frame); a quick
#     Esc tap during the run then ends the game.
#
# Arguments: the game, the X helper (game_x_helper.cpp).
set -u

game=$1
helper=$2

tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$tests/x_server.sh"
source "$tests/game_in_x.sh"

clean_up_on_exit game_pid

need_tools Xvfb xdotool

picture="0 0 640 480"

# The game in a directory of its own under the work directory, its standard
# error in game_err.
start_game_in_work() { # NAME
    game_err=$work/$1.err
    start_game "$1" "$work/$1"
}

# Waits up to 20 s for the game to end (a loaded machine may be slow; the
# time taken is reported); sets game_status and game_ended_ms.
time_game_end() {
    local started
    started=$(now_ms)
    game_status=
    while game_running && [ $(($(now_ms) - started)) -lt 20000 ]; do
        sleep 0.02
    done
    game_ended_ms=$(($(now_ms) - started))
    if game_running; then
        kill -KILL "$game_pid"
    fi
    wait "$game_pid"
    game_status=$?
    game_pid=
}

# The title page's loop is running once its mode line is drawn.
await_title_loop() { # WHAT MODE-NAME
    "$helper" text $picture 10000 3 28 E1E196 "GAME MODE:$2" >/dev/null 2>&1 ||
        { fail "$1: the title page did not appear"; return 1; }
}

# A left button held below the green line until the run's arena shows.
start_run() { # WHAT
    local until=$(($(now_ms) + 30000))
    xdotool mousemove --sync 320 300
    while [ "$(now_ms)" -lt "$until" ]; do
        xdotool mousedown 1
        sleep 0.1
        xdotool mouseup 1
        if "$helper" pixels $picture 3000 "${arena[@]}" >/dev/null 2>&1; then
            return 0
        fi
    done
    fail "$1: no run started"
    return 1
}

# The X server dies ------------------------------------------------------------

x_server_dies() { # WHERE(title|run) SIGNAL TRIAL
    local what="the X server killed ($2) on the $1, trial $3"
    start_x 640x480
    start_game_in_work "dies-$1-$3" || { stop_x; return 1; }
    await_title_loop "$what" ESCAPE || { stop_x; return 1; }
    if [ "$1" = run ]; then
        start_run "$what" || { stop_x; return 1; }
        sleep 0.3
    fi
    kill "-$2" "$x_pid"
    wait "$x_pid" 2>/dev/null
    x_pid=
    unset DISPLAY
    time_game_end
    local lines
    lines=$(wc -l <"$game_err")
    if [ "$game_status" -eq 1 ] && [ "$lines" -eq 1 ] && grep -q "X server" "$game_err"; then
        pass "$what: exit status 1 after $game_ended_ms ms: $(cat "$game_err")"
    else
        fail "$what: exit status $game_status after $game_ended_ms ms, $lines lines on standard error:"
        head -n 5 "$game_err"
    fi
}

# Short presses --------------------------------------------------------------

# One quick click (press and release at once) in the mode zone; the mode
# line must change, without a second click.
quick_mode_click() { # BUTTON MODE-FIELD
    xdotool mousemove --sync 600 40 click "$1"
    if "$helper" text $picture 3000 3 38 E1E196 "$2" >/dev/null 2>&1; then
        pass "a quick click of button $1 in the mode zone chooses '$2'"
    else
        fail "a quick click of button $1 in the mode zone: the mode line does not show '$2'"
    fi
}

quick_presses() {
    start_x 640x480
    start_game_in_work quick-clicks || return 1
    await_title_loop "quick clicks" ESCAPE || return 1
    quick_mode_click 2 "SURVIVAL    "
    quick_mode_click 3 "MAXRUN      "
    quick_mode_click 1 "ESCAPE      "
    quick_mode_click 3 "MAXRUN      "
    kill_game

    for trial in 1 2 3 4; do
        start_game_in_work "quick-esc-$trial" || return 1
        await_title_loop "quick Esc tap $trial" ESCAPE || return 1
        # Press and release sent together. Should the release come late
        # (a slow build), Esc is still down at the end of the run's first
        # frame and the game ends there: the page was left all the same.
        xdotool key --delay 0 Escape
        if "$helper" pixels $picture 3000 "${arena[@]}" >/dev/null 2>&1; then
            pass "a quick Esc tap leaves the title page: the run's arena, trial $trial"
        elif ! game_running; then
            time_game_end
            if [ "$game_status" -eq 0 ]; then
                pass "a quick Esc tap leaves the title page: the game ended (Esc still down), trial $trial"
            else
                fail "a quick Esc tap on the title page, trial $trial: exit status $game_status"
            fi
            continue
        else
            fail "a quick Esc tap on the title page, trial $trial: the page was not left"
        fi
        xdotool key --delay 0 Escape
        time_game_end
        if [ "$game_status" -eq 0 ] && [ "$game_ended_ms" -lt 5000 ]; then
            pass "a quick Esc tap during the run ends the game (status 0, $game_ended_ms ms), trial $trial"
        else
            fail "a quick Esc tap during the run, trial $trial: status $game_status after $game_ended_ms ms"
        fi
    done
    stop_x
}

for trial in 1 2 3; do
    x_server_dies title KILL "$trial"
    x_server_dies run KILL "$trial"
done
x_server_dies title TERM 4
x_server_dies run TERM 4

quick_presses

finish_checks
