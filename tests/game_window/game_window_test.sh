#!/bin/bash
# The whole game in its real window, under a virtual X server of its own with
# no window manager (as on a bare CI machine), so that the game fills the
# display borderless. It is driven with xdotool like a player would (buttons
# and keys held for a moment: the game reads them as levels), and the
# display's pixels are read back with the helper (game_x_helper.cpp).
#
#   640 x 480: the title page, the mode zone (SURVIVAL), the start of a run,
#     the pointer steering the marker, the close box during play, the
#     keyboard focus taken away mid-run, Esc ending the program;
#   1280 x 960 (every screen pixel a 2 x 2 block): the title page, MAXRUN,
#     the credits cut short by the close box, the pointer taken out of the
#     window mid-run (onto a window of the helper), Esc;
#   no display at all: one line on standard error, exit status 1.
#
# Arguments: the game, the X helper.
set -u

game=$1
helper=$2

tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$tests/x_server.sh"
source "$tests/game_in_x.sh"
cover_pid=

clean_up_on_exit cover_pid game_pid

need_tools Xvfb xdotool

# The X server -----------------------------------------------------------

# Starts Xvfb on a display number it picks itself. With no window manager
# the game's full screen is a borderless window as large as the display; for
# both sizes used here (4:3, a whole multiple of 640 x 480) the picture fills
# it exactly, so the picture rectangle is the whole display.
start_game_x() { # WIDTH HEIGHT
    start_x "${1}x$2"
    picture="0 0 $1 $2"
    scale=$(($1 / 640))
}

# The display position of the middle of screen pixel (x, y).
display_x() { echo $(((2 * $1 + 1) * scale / 2)); }
display_y() { echo $(((2 * $1 + 1) * scale / 2)); }

# The game -----------------------------------------------------------------

# The game in a directory of its own under the work directory.
start_game_in_work() { # NAME
    game_name=$1
    game_dir=$work/$1
    start_game "$1" "$game_dir"
}

# Input. The game reads buttons and keys as levels, once per pass of its
# loops, and a loaded machine may stretch a pass: a click is therefore
# repeated until what it should bring about is seen (the checks below poll
# the display), never trusted to a fixed hold.
click_screen() { # BUTTON SCREEN_X SCREEN_Y
    xdotool mousemove --sync "$(display_x "$2")" "$(display_y "$3")"
    xdotool mousedown "$1"
    sleep 0.1
    xdotool mouseup "$1"
}
# click_until's clicks at screen pixels, each seen to for up to 5 s.
click_with=click_screen
click_try_ms=5000

# Checks of the display ------------------------------------------------------

# Runs a helper check; a failure says what was seen, and whether the game was
# still running then.
expect() { # WHAT HELPER-ARGUMENTS...
    local what=$1
    shift
    local result
    if result=$("$helper" "$@" 2>&1); then
        pass "$what"
        return 0
    fi
    if game_running; then
        fail "$what: $result"
    else
        fail "$what: $result (the game is no longer running)"
    fi
    return 1
}

expect_pixels() { # WHAT TIMEOUT_MS X,Y,COLOUR...
    local what=$1 timeout=$2
    shift 2
    # shellcheck disable=SC2086
    expect "$what" pixels $picture "$timeout" "$@"
}

expect_text() { # WHAT TIMEOUT_MS ROW COLUMN RRGGBB TEXT
    # shellcheck disable=SC2086
    expect "$1" text $picture "$2" "$3" "$4" "$5" "$6"
}

# Sets marker_x and marker_y to where the marker is found in the screen
# rectangle within the time.
find_marker() { # TIMEOUT_MS X1 Y1 X2 Y2
    local result
    # shellcheck disable=SC2086
    result=$("$helper" marker $picture "$@" 2>&1)
    local status=$?
    marker_found=$result
    if [ $status -eq 0 ] && [[ $result =~ ^marker\ ([0-9]+)\ ([0-9]+)$ ]]; then
        marker_x=${BASH_REMATCH[1]}
        marker_y=${BASH_REMATCH[2]}
        return 0
    fi
    return 1
}

# The title page, by the pixels of its red box and green line, and its texts.
expect_title_page() { # WHAT MODE-NAME
    local red=FF0000 green=00FA00 black=000000
    expect_pixels "$1: the red box outline from (1, 30) to (639, 50)" 10000 \
        "1,30,$red" "320,30,$red" "639,30,$red" "1,40,$red" "639,40,$red" \
        "1,50,$red" "320,50,$red" "639,50,$red" \
        "0,30,$black" "0,40,$black" "2,31,$black" "638,49,$black" "320,51,$black" || return 1
    expect_pixels "$1: the green line at row 168" 5000 \
        "0,168,$green" "320,168,$green" "639,168,$green" "320,167,$black" "320,169,$black" ||
        return 1
    expect_text "$1: the title" 2000 1 30 A0BEFA "loopchase"
    expect_text "$1: the mode line shows $2" 2000 3 28 E1E196 "GAME MODE:$2"
}

# The run's arena outline, the title page gone.
expect_arena() { # WHAT TIMEOUT_MS
    expect_pixels "$1" "$2" "${arena[@]}"
}

# The results screen's outcome line, whichever way the run ended.
expect_outcome_line() { # WHAT TIMEOUT_MS
    local until=$(($(now_ms) + $2))
    while [ "$(now_ms)" -lt "$until" ]; do
        if "$helper" text $picture 100 9 36 96FA96 "ESCAPE!" >/dev/null ||
            "$helper" text $picture 100 9 36 C896C8 "CAPTURED" >/dev/null; then
            pass "$1"
            return 0
        fi
    done
    fail "$1: neither ESCAPE! nor CAPTURED at row 9, column 36 within $2 ms"
    return 1
}

# Maps a window of the helper for MS ms (in the background); returns once it
# is there.
cover() { # X Y W H MS pointer|focus
    "$helper" cover "$@" >"$work/cover.out" 2>&1 &
    cover_pid=$!
    for _ in $(seq 100); do
        grep -q covered "$work/cover.out" && return 0
        sleep 0.03
    done
    fail "the helper's window did not appear: $(cat "$work/cover.out")"
    return 1
}

end_cover() {
    wait "$cover_pid"
    cover_pid=
}

# With no reading (-1 in x, y and buttons) the marker moves toward the upper
# left at full speed on both axes: seen twice, the second time farther up
# and left, and as far up as left from the screen centre.
expect_marker_driven_up_left() { # WHAT
    if ! find_marker 2000 0 0 313 233; then
        fail "$1: no marker up-left of the centre: $marker_found"
        return 1
    fi
    local first_x=$marker_x first_y=$marker_y
    if ! find_marker 2000 0 0 $((first_x - 1)) $((first_y - 1)); then
        fail "$1: the marker stopped at ($first_x, $first_y): $marker_found"
        return 1
    fi
    local across=$((320 - marker_x)) up=$((240 - marker_y))
    if [ $((across - up)) -ge -1 ] && [ $((across - up)) -le 1 ]; then
        pass "$1: the marker went up-left, from ($first_x, $first_y) to ($marker_x, $marker_y)"
    else
        fail "$1: the marker went to ($marker_x, $marker_y), not diagonally up-left of the centre"
        return 1
    fi
}

# Sets marker_x and marker_y to where the marker comes to rest in the
# rectangle: seen at the same place twice, 300 ms apart, within the time.
await_marker_at_rest() { # TIMEOUT_MS X1 Y1 X2 Y2
    local until=$(($(now_ms) + $1))
    shift
    while [ "$(now_ms)" -lt "$until" ]; do
        find_marker 5000 "$@" || return 1
        local seen_x=$marker_x seen_y=$marker_y
        sleep 0.3
        if find_marker 100 "$seen_x" "$seen_y" "$seen_x" "$seen_y"; then
            return 0
        fi
    done
    return 1
}

# Esc held ends the program with status 0 and the record file is there.
expect_esc_ends() { # WHAT
    xdotool keydown Escape
    await_game_end
    xdotool keyup Escape
    if [ "$game_status" -eq 0 ]; then
        pass "$1: Esc held ends the program with exit status 0"
    else
        fail "$1: Esc held: exit status $game_status, expected 0; standard error:"
        head -n 20 "$work/$game_name.err"
    fi
    if [ -f "$game_dir/high.dat" ]; then
        pass "$1: high.dat is in the game's working directory"
    else
        fail "$1: no high.dat in the game's working directory: $(ls "$game_dir")"
    fi
}

# No display -------------------------------------------------------------------

expect_no_display() {
    mkdir -p "$work/no-display"
    (cd "$work/no-display" &&
        timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY "$game" </dev/null >"$work/out" 2>"$work/err")
    local status=$?
    local lines
    lines=$(wc -l <"$work/err")
    if [ "$status" -eq 1 ] && [ ! -s "$work/out" ] && [ "$lines" -eq 1 ]; then
        pass "no display: exit status 1 and one line on standard error: $(cat "$work/err")"
    else
        fail "no display: exit status $status, standard output '$(cat "$work/out")'," \
            "standard error ($lines lines) '$(cat "$work/err")'"
    fi
}

# 640 x 480 ------------------------------------------------------------------

play_one_to_one() {
    start_game_x 640 480
    start_game_in_work small || return 1
    expect_title_page "title page" ESCAPE || return 1

    click_until "the middle button in the red box chooses SURVIVAL" 2 600 40 text 3 38 E1E196 \
        "SURVIVAL    " || return 1

    click_until "a left click below the green line starts a run: the arena outline" 1 320 300 \
        pixels "${arena[@]}" || return 1

    # Steered to the right (offset 240, full speed), the marker escapes
    # within about a second.
    xdotool mousemove --sync 560 240
    if find_marker 10000 330 238 639 242; then
        pass "the pointer right of the centre steers the marker right: at ($marker_x, $marker_y)"
    else
        fail "the pointer right of the centre: no marker right of the centre: $marker_found"
    fi
    expect "the close box during play" close "$window"
    sleep 0.5
    if game_running; then
        pass "the close box during play does not end the program"
    else
        fail "the close box during play ended the program"
        return 1
    fi
    expect_outcome_line "the run goes on after the close box to its end" 20000 || return 1

    click_until "a left click on the results screen starts the next run" 1 320 300 \
        pixels "${arena[@]}" || return 1
    # The ring or a chaser of the new run may lie on those cells, so the
    # check is that the outcome line is gone, not that the cells are black.
    if "$helper" text $picture 300 9 36 96FA96 "ESCAPE!" >/dev/null ||
        "$helper" text $picture 300 9 36 C896C8 "CAPTURED" >/dev/null; then
        fail "the next run's screen is cleared: the outcome line is still there"
    else
        pass "the next run's screen is cleared: the outcome line is gone"
    fi
    cover 600 0 40 40 400 focus || return 1
    expect_marker_driven_up_left "the keyboard focus taken away mid-run"
    end_cover
    xdotool windowfocus --sync "$window"
    sleep 0.3
    if game_running; then
        pass "the game is still running with the focus back"
    else
        fail "the game ended while it had no focus"
        return 1
    fi
    expect_esc_ends "640 x 480"
}

# 1280 x 960 -----------------------------------------------------------------

play_twice_the_size() {
    start_game_x 1280 960
    start_game_in_work large || return 1
    expect_title_page "title page at twice the size" ESCAPE || return 1

    click_until "the right button in the red box chooses MAXRUN" 3 600 40 text 3 38 E1E196 \
        "MAXRUN  " || return 1

    # The right button alone below the green line: the credits first.
    click_until "the credits after a right click below the green line" 3 320 300 text 1 1 C89696 \
        "Quillmarch" || return 1
    expect_text "the credits' last line" 2000 3 1 E1E196 "dedicated to parlour croquet" ||
        return 1
    local credits_seen
    credits_seen=$(now_ms)
    expect "the close box during the credits" close "$window"
    if expect_arena "the close box ends the credits and the run starts" 5000; then
        local shown=$(($(now_ms) - credits_seen))
        if [ "$shown" -lt 3000 ]; then
            pass "the arena appeared $shown ms after the credits, well before 5.5 s"
        else
            fail "the arena appeared $shown ms after the credits: the close box did not cut them short"
        fi
    else
        return 1
    fi

    # A window of the helper laid over the middle of the display, where the
    # run put the pointer: the pointer is then over that window, out of the
    # game's. (xdotool would wait for a move that never comes if it were
    # asked to move the pointer there again.)
    local centre_x centre_y
    centre_x=$(display_x 320)
    centre_y=$(display_y 240)
    local location
    location=$(xdotool getmouselocation)
    if [[ $location == "x:$centre_x y:$centre_y "* ]]; then
        pass "the run put the pointer at the centre"
    else
        fail "the run did not put the pointer at the centre: $location"
        return 1
    fi
    cover $((centre_x - 12)) $((centre_y - 12)) 24 24 400 pointer || return 1
    expect_marker_driven_up_left "the pointer out of the game's window mid-run"
    end_cover
    if ! game_running; then
        fail "the game ended while the pointer was out of its window"
        return 1
    fi
    # Readings again: with the pointer at the centre the marker comes to rest
    # where the readings came back (on a loaded machine that may be a while
    # after the cover has gone), and the pointer straight right of the centre
    # then steers it right along its row.
    if ! await_marker_at_rest 20000 0 0 319 239; then
        fail "the pointer back at the centre: the marker did not come to rest up-left of the centre:" \
            "$marker_found"
        return 1
    fi
    local from_x=$marker_x row=$marker_y
    pass "the pointer back at the centre: the marker rests at ($from_x, $row)"
    xdotool mousemove --sync "$(display_x 560)" "$centre_y"
    if find_marker 10000 $((from_x + 3)) $((row - 1)) 639 $((row + 1)); then
        pass "the run goes on with the pointer back: the marker steered right to ($marker_x, $marker_y)"
    else
        fail "the pointer back in the window: the marker did not move right from ($from_x, $row): $marker_found"
    fi
    expect_esc_ends "1280 x 960"
}

expect_no_display

play_one_to_one
kill_game
stop_x

play_twice_the_size
kill_game
stop_x

finish_checks
