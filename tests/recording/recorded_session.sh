#!/usr/bin/env bash
# Sourced (not run), after x_server.sh and game_in_x.sh, by the recording's
# window test: the session it records, played with xdotool as a player would
# (MAXRUN chosen, a run steered through a ring to an escape, back to the
# title, ESCAPE chosen, a second run left to a capture, Esc), and the game
# started with its temporary files in the work directory. The recording's X
# helper (recording_x_helper.cpp) is in xhelper.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    echo "tests/recording/recorded_session.sh is sourced by the recording's window test, not run" >&2
    exit 2
fi

# The game's temporary files (a watch's directory) where the test looks.
start_game_with_work_tmp() { # NAME DIRECTORY ARGUMENTS...
    TMPDIR="$work/tmp" start_game "$@"
}

title_page() { # WHAT
    check "$1: the title" text 10000 1 30 A0BEFA "loopchase"
}

results() { # TEXT COLOUR TIMEOUT_MS
    "$helper" text $picture "$3" 9 36 "$2" "$1" >/dev/null 2>&1
}

# Steers the marker onto the ring (MAXRUN places the next ring elsewhere at
# once: the ring's move says it was collected), then straight out of the
# arena; true once the results screen says ESCAPE!. Status 2 when the chaser
# caught the marker first: the seed's luck, and the session is played again.
steer_ring_then_escape() {
    local until=$(($(now_ms) + 60000)) ring_x= ring_y= collected=0
    while [ "$(now_ms)" -lt "$until" ]; do
        if results "ESCAPE!" 96FA96 0; then
            [ "$collected" -eq 1 ] && return 0
            fail "escaped without a ring"
            return 1
        fi
        if results "CAPTURED" C896C8 0; then
            echo "note captured while steering: the session is played again"
            return 2
        fi
        local seen
        seen=$("$xhelper" steer) || continue
        read -r _ marker_x marker_y _ seen_x seen_y <<<"$seen"
        if [ "$collected" -eq 0 ] && [ -n "$seen_x" ]; then
            if [ -n "$ring_x" ] && { [ $((seen_x - ring_x)) -gt 3 ] || [ $((ring_x - seen_x)) -gt 3 ] ||
                [ $((seen_y - ring_y)) -gt 3 ] || [ $((ring_y - seen_y)) -gt 3 ]; }; then
                collected=1
                pass "the marker steered onto the ring: the next ring is placed"
            else
                ring_x=$seen_x ring_y=$seen_y
                xdotool mousemove $((320 + $(toward $((ring_x - marker_x))))) \
                    $((240 + $(toward $((ring_y - marker_y)))))
            fi
        fi
        if [ "$collected" -eq 1 ]; then
            # Away from the centre at full speed, the way the marker is.
            if [ "$marker_x" -ge 320 ]; then xdotool mousemove 639 240; else xdotool mousemove 0 240; fi
        fi
    done
    fail "no escape within 60 s"
    return 1
}

# Plays the session in DIRECTORY, recording to FILE; with "kill", the game
# is killed (SIGKILL) once its second run is under way.
play_session() { # NAME DIRECTORY FILE [kill]
    local name=$1 directory=$2 file=$3 ending=${4:-}
    start_game_with_work_tmp "$name" "$directory" --record "$file" || return 1
    title_page "$name" || return 1
    # The page's loop running, and a while of it recorded: a click made
    # before its first reading counts there (a press between two readings
    # is seen), and the watch below needs the page shown for a while.
    check "$name: the title page's mode line" text 10000 3 28 E1E196 "GAME MODE:ESCAPE" || return 1
    sleep 2
    click_until "$name: the right button in the red box chooses MAXRUN" 3 600 40 text 3 38 E1E196 \
        "MAXRUN  " || return 1
    click_until "$name: a left click below the green line starts the run" 1 320 300 pixels "${arena[@]}" ||
        return 1
    steer_ring_then_escape || return $?
    pass "$name: the run ended in an escape with a ring"
    click_until "$name: the right button on the results screen goes back to the title" 3 320 300 \
        text 1 30 A0BEFA "loopchase" || return 1
    click_until "$name: the left button in the red box chooses ESCAPE" 1 600 40 text 3 38 E1E196 \
        "ESCAPE  " || return 1
    click_until "$name: the second run starts" 1 320 300 pixels "${arena[@]}" || return 1
    if [ "$ending" = kill ]; then
        # Under way: the marker drawn on the run's field.
        local until=$(($(now_ms) + 10000))
        until "$xhelper" steer >/dev/null || [ "$(now_ms)" -ge "$until" ]; do :; done
        # A packed recording writes its input a second after it comes at
        # the latest: what came before this second run is all written.
        sleep 1.5
        kill -KILL "$game_pid"
        wait "$game_pid" 2>/dev/null
        game_pid=
        pass "$name: killed in its second run"
        return 0
    fi
    # The pointer at the centre holds the marker there: ESCAPE's 81
    # chasers close in.
    xdotool mousemove --sync 320 240
    if results "CAPTURED" C896C8 60000; then
        pass "$name: the second run ended in a capture"
    else
        fail "$name: no capture in the second run"
        return 1
    fi
    xdotool keydown Escape
    await_game_end 10
    xdotool keyup Escape
    if [ "$game_status" -eq 0 ] && [ -s "$file" ]; then
        pass "$name: Esc ended the session (status 0) and the recording is there"
    else
        fail "$name: status $game_status, recording: $(ls -l "$file" 2>&1); $(cat "$work/$name.err")"
        return 1
    fi
}

# A session whose chaser catches the marker before the ring is played again
# from the start, in a fresh directory, a few times at most.
play_session_until_escape() { # NAME DIRECTORY FILE [kill]
    local attempt status
    for attempt in 1 2 3 4 5; do
        rm -rf "$2" "$3"
        play_session "$@"
        status=$?
        [ "$status" -ne 2 ] && return "$status"
        kill_game
    done
    fail "$1: captured before the ring in every one of 5 sessions"
    return 1
}
