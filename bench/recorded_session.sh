#!/bin/bash
# A recorded session of fixed length, played with xdotool the way a person
# plays, on a virtual X server of its own with no window manager (the game
# fills the 640 x 480 display), for the packed recording's size:
#
#   recorded_session.sh GAME REPLAY GAME-X-HELPER RECORDING-X-HELPER SECONDS [KEEP]
#
# The player reads the title page for a moment, chooses a mode (the three in
# turn), starts a run and steers it: it looks at the screen (the marker and
# the ring) a few times a second, as a person's reactions go, and each time
# moves the pointer to its new offset from the centre in a short glide of a
# few steps, a hand's movement, toward the ring and, once a ring has been
# taken, sometimes out of the arena. On the results screen it waits a
# moment and plays on, going back to the title page every third run. After
# SECONDS it presses Esc. KEEP, when given, is where the recording is
# copied. Prints
#
#   session: BYTES bytes, MS ms of play, RUNS runs
#   figure recording_bytes_per_min_glide_session RATE bytes/min
#   figure link_fragment_chars_glide_session CHARS chars
#
# the second the length of the page's link to the game ("#r=" and the
# base64url of the recording).
#
# and exit status 0 when the session was recorded and replays to the
# game's end (status 0).
set -u

game=$1
replay=$2
helper=$3
xhelper=$4
seconds=$5
keep=${6:-}

tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests" && pwd)
source "$tests/x_server.sh"
source "$tests/game_in_x.sh"
clean_up_on_exit game_pid
need_tools Xvfb xdotool

picture="0 0 640 480"
shows_text() { # ROW COLUMN COLOUR TEXT TIMEOUT_MS
    "$helper" text $picture "$5" "$1" "$2" "$3" "$4" >/dev/null 2>&1
}
# A number of RANDOM's in LOW..HIGH.
between() { echo $(($1 + RANDOM % ($2 - $1 + 1))); }

# The pointer's glide from where it is to (X, Y): three to five steps, one
# every 12 to 20 ms, the hand slowing at the end.
pointer_x=320
pointer_y=240
glide() { # X Y
    local steps args=() i x y
    steps=$(between 3 5)
    for ((i = 1; i <= steps; ++i)); do
        # Eased: 1 - (1 - t)^2 of the way.
        x=$((pointer_x + ($1 - pointer_x) * (steps * steps - (steps - i) * (steps - i)) / (steps * steps)))
        y=$((pointer_y + ($2 - pointer_y) * (steps * steps - (steps - i) * (steps - i)) / (steps * steps)))
        args+=(mousemove "$x" "$y" sleep "0.0$(between 12 20)")
    done
    xdotool "${args[@]}"
    pointer_x=$1
    pointer_y=$2
}

# Steers one run until its results screen; the time is up: status 1.
steer_run() { # UNTIL_MS
    local rings=0 last_ring= heading_out=0 seen marker_x marker_y ring_x ring_y
    pointer_x=320 pointer_y=240  # the game puts it there at the run's start
    while [ "$(now_ms)" -lt "$1" ]; do
        if shows_text 9 36 96FA96 "ESCAPE!" 0 || shows_text 9 36 C896C8 "CAPTURED" 0; then
            return 0
        fi
        seen=$("$xhelper" steer) || continue
        read -r _ marker_x marker_y _ ring_x ring_y <<<"$seen"
        if [ -n "$ring_x" ] && [ "$ring_x,$ring_y" != "$last_ring" ]; then
            [ -n "$last_ring" ] && rings=$((rings + 1))
            last_ring=$ring_x,$ring_y
        fi
        # After a ring or two, now and then, out of the arena to bank them.
        if [ "$rings" -ge 2 ] && [ $((RANDOM % 8)) -eq 0 ]; then heading_out=1; fi
        if [ "$heading_out" -eq 1 ]; then
            glide $((marker_x >= 320 ? 560 : 80)) $((240 + (marker_y - 240) / 2))
        elif [ -n "$ring_x" ]; then
            glide $((320 + $(toward $((ring_x - marker_x))))) $((240 + $(toward $((ring_y - marker_y)))))
        fi
        sleep "0.$(between 15 35)"
    done
    return 1
}

# The modes in turn, each chosen with its button in the red box.
mode_names=("ESCAPE  " "SURVIVAL" "MAXRUN  ")

start_x 640x480
mkdir -p "$work/play"
(cd "$work/play" && exec "$game" --record "$work/session.lcr" 2>"$work/game.err") &
game_pid=$!
shows_text 1 30 A0BEFA "loopchase" 10000 || { echo "no title page: $(cat "$work/game.err")"; exit 1; }
until_ms=$(($(now_ms) + seconds * 1000))
run=0
visit=0
while [ "$(now_ms)" -lt "$until_ms" ] && game_running; do
    # The title page: a moment to read it, the mode chosen, a run started.
    sleep "$(between 1 2).$(between 0 9)"
    click $((visit % 3 + 1)) 600 40 0.12
    shows_text 3 38 E1E196 "${mode_names[$((visit % 3))]}" 2000 || click $((visit % 3 + 1)) 600 40 0.12
    visit=$((visit + 1))
    while [ "$(now_ms)" -lt "$until_ms" ] && game_running; do
        sleep "0.$(between 3 8)"
        click 1 320 300 0.12
        steer_run "$until_ms" || break
        run=$((run + 1))
        sleep "$(between 1 2).$(between 0 9)"  # the results read
        if [ $((run % 3)) -eq 0 ]; then
            click 3 320 300 0.12
            shows_text 1 30 A0BEFA "loopchase" 3000
            break
        fi
    done
done
xdotool keydown Escape
for _ in $(seq 100); do
    game_running || break
    sleep 0.1
done
xdotool keyup Escape
if game_running; then
    xdotool key Escape sleep 0.3 keydown Escape sleep 1 keyup Escape
fi
if game_running; then kill -KILL "$game_pid"; fi
wait "$game_pid"
status=$?
game_pid=
stop_x
[ -n "$keep" ] && cp "$work/session.lcr" "$keep"
if [ "$status" -ne 0 ] || ! "$replay" --unpack "$work/session.lcr" "$work/session.script"; then
    echo "the session was not recorded: status $status, $(cat "$work/game.err")"
    exit 1
fi
if ! (mkdir -p "$work/replay" && cd "$work/replay" && "$replay" "$work/session.lcr" >/dev/null 2>&1); then
    echo "the session's recording does not replay to the game's end"
    exit 1
fi
bytes=$(wc -c <"$work/session.lcr")
ms=$(tail -n 1 "$work/session.script" | cut -d. -f1 | cut -d' ' -f1)
echo "session: $bytes bytes, $ms ms of play, $run runs"
echo "figure recording_bytes_per_min_glide_session $((bytes * 60000 / (ms > 0 ? ms : 1))) bytes/min"
echo "figure link_fragment_chars_glide_session $((3 + (bytes * 4 + 2) / 3)) chars"
