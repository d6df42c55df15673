#!/bin/bash
# A real session recorded, replayed and watched, under a virtual X server of
# its own with no window manager, so that the game fills the 640 x 480
# display. The session is played with xdotool: MAXRUN chosen, a run steered
# through a ring to an escape, back to the title from the results screen,
# ESCAPE chosen, a second run left to a capture, Esc.
#
#   the recording replayed in an empty directory leaves the same high.dat
#     and thumbnails as the session, and the same trace twice;
#   a session killed (SIGKILL) in its second run replays its first run whole;
#   --watch of the recording shows the title page and the run's first
#     frames as the replay's pictures of them, Esc ends it, and the game's
#     files never reach the working directory;
#   --watch of a script ends with the script, status 0, and starts with its
#     best line's scores in the temporary high.dat;
#   --watch says so in the window's title;
#   --window on a 1280 x 960 display: a 640 x 480 window, not the display
#     (twice the size would not fit it comfortably).
#
# With a sixth argument, the session is kept in that folder for the browser's
# watch of it (tests/web/window_recording_test.py): its recording,
# session.lcr, and the record files the session left, in files/. The folder
# is emptied first, so that it never holds an older session.
#
# Arguments: the game, the replay program, the whole-game test's X helper,
# the recording's X helper, the judge (recording_judge.py) [, the folder].
set -u

game=$1
replay=$2
helper=$3
xhelper=$4
judge=$5
keep=${6:-}

tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$tests/x_server.sh"
source "$tests/game_in_x.sh"
source "$tests/recording/recorded_session.sh"

clean_up_on_exit game_pid

need_tools Xvfb xdotool python3

picture="0 0 640 480"

# The replay -------------------------------------------------------------------

replay_in() { # DIRECTORY SCRIPT TRACE [ARGUMENTS...]
    local directory=$1 script=$2 trace=$3
    shift 3
    mkdir -p "$directory"
    (cd "$directory" && "$replay" --trace "$trace" "$@" "$script" >"$directory.out" 2>&1)
}

same_files() { # WHAT DIRECTORY-A DIRECTORY-B FILES...
    local what=$1 a=$2 b=$3
    shift 3
    local file
    for file in "$@"; do
        if [ -f "$a/$file" ] && cmp -s "$a/$file" "$b/$file"; then
            pass "$what: $file byte-identical"
        else
            fail "$what: $file differs or is missing ($(ls "$a" "$b" | tr '\n' ' '))"
        fi
    done
}

check_recording_replays() {
    local rec=$work/session.lcr
    replay_in "$work/replay1" "$rec" "$work/trace1"
    local status=$?
    if [ "$status" -eq 0 ]; then pass "the recording replays to the game's end (status 0)"; else
        fail "the replay's status: $status: $(cat "$work/replay1.out")"
    fi
    same_files "the replay" "$work/session" "$work/replay1" high.dat high2.bmp
    if [ -f "$work/session/high0.bmp" ] || [ -f "$work/replay1/high0.bmp" ]; then
        same_files "the replay" "$work/session" "$work/replay1" high0.bmp
    fi
    replay_in "$work/replay2" "$rec" "$work/trace2"
    if cmp -s "$work/trace1" "$work/trace2" && [ -s "$work/trace1" ]; then
        pass "the replay's trace is the same on two plays ($(wc -l <"$work/trace1") frames)"
    else
        fail "the replay's traces differ between two plays"
    fi
    if "$replay" --unpack "$rec" "$work/session.script" && grep -q '^rules [0-9]' "$work/session.script" &&
        grep -q ' end [0-9]* [0-9a-f]*$' "$work/session.script"; then
        pass "the packed recording unpacks to a script with its rules version and the game's end"
    else
        fail "the packed recording does not unpack to a script with rules and end: $(head -c 300 "$work/session.script")"
    fi
    local ms bytes
    bytes=$(wc -c <"$rec")
    ms=$(tail -n 1 "$work/session.script" | cut -d. -f1 | cut -d' ' -f1)
    echo "---- the recording: $bytes bytes for $ms ms of play ($((bytes * 60000 / (ms > 0 ? ms : 1))) bytes/min)"
    check_edited_recording
}

# One pointer move of a run a frame later: the replay stops at the first
# check after it, naming its frame, with status 6.
check_edited_recording() {
    local before
    before=$(python3 - "$work/session.script" "$work/edited.script" "$work/trace1" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
times = [float(l.split()[3]) for l in open(sys.argv[3]).read().splitlines()]
# A move read in a frame of a run (frames 4.01 ms before and after it) that
# changes the marker's speed (a band of 60 pixels of the offset from the
# centre, on either axis), so that playing it a frame later changes the run.
def position(line):
    words = line.split()
    return int(words[2]), int(words[3])
def bands(p):
    return min(abs(p[0] - 320) // 60, 4), min(abs(p[1] - 240) // 60, 4)
moves = []
last = None
for i, l in enumerate(lines):
    if " mouse " not in l:
        continue
    t, here = float(l.split()[0]), position(l)
    in_run = any(t - 4.02 <= f < t for f in times) and any(t < f <= t + 4.02 for f in times)
    if last is not None and in_run and times[5] < t and bands(here) != bands(last):
        moves.append(i)
    last = here
at = moves[len(moves) // 2]
words = lines[at].split()
words[0] = "%.2f" % (float(words[0]) + 4.01)
lines[at] = " ".join(words)
lines.sort(key=lambda l: float(l.split()[0]) if l[0].isdigit() else -1.0)
open(sys.argv[2], "w").write("\n".join(lines) + "\n")
print(sum(1 for t in times if t < float(words[0])))
PY
)
    "$replay" --pack "$work/edited.script" "$work/edited.lcr"
    replay_in "$work/edited" "$work/edited.lcr" "$work/edited-trace"
    local status=$?
    local named
    named=$(sed -n 's/.*differs from the recording at frame \([0-9]*\) of play.*/\1/p' "$work/edited.out")
    if [ "$status" -eq 6 ] && [ -n "$named" ] && [ "$named" -gt "$before" ]; then
        pass "a pointer move after frame $before played a frame later is stopped at frame $named (status 6)"
    else
        fail "the edited recording: status $status: $(cat "$work/edited.out")"
    fi
}

check_killed_recording() {
    local rec=$work/killed.lcr
    replay_in "$work/killed-replay" "$rec" "$work/killed-trace" --limit 3600000
    local status=$?
    if [ "$status" -eq 8 ] && grep -q "cut short at .* ms, after frame [0-9]* of play" "$work/killed-replay.out"; then
        pass "the killed session's recording says it was cut short (status 8)"
    else
        fail "the killed session's replay: status $status: $(cat "$work/killed-replay.out")"
    fi
    if python3 "$judge" first-run "$work/killed-trace"; then
        pass "the killed session's recording replays its first run whole"
    else
        fail "the killed session's first run did not replay whole"
    fi
    same_files "the killed session's replay" "$work/killed" "$work/killed-replay" high.dat high2.bmp
}

# Watching ---------------------------------------------------------------------

# Grabs the display in bursts (of 20 unless BURST says) until a grab is one
# of the pictures listed. A long burst covers a short stretch of play
# whole, however slowly the judge between two bursts runs.
await_picture() { # WHAT DIGESTS TIMEOUT_MS [BURST]
    local until=$(($(now_ms) + $3))
    while [ "$(now_ms)" -lt "$until" ]; do
        rm -f "$work"/grab*.raw
        if "$xhelper" grab "${4:-20}" "$work/grab" &&
            python3 "$judge" match "$2" "$work"/grab*.raw >/dev/null; then
            pass "$1"
            return 0
        fi
        game_running || break
    done
    fail "$1: the display never showed one of the replay's pictures"
    return 1
}

check_watch() {
    local rec=$work/session.lcr
    python3 "$judge" with-shots "$work/trace1" "$work/session.script" "$work/shots.script"
    replay_in "$work/shots" "$work/shots.script" "$work/shots-trace"
    python3 "$judge" pictures "$work/shots" title_ "$work/title.digests" &&
        python3 "$judge" pictures "$work/shots" frame_ "$work/frame.digests" || {
        fail "the replay wrote no pictures: $(cat "$work/shots.out")"
        return 1
    }
    mkdir -p "$work/tmp"
    start_game_with_work_tmp watch "$work/watching" --watch "$rec" || return 1
    await_picture "--watch shows the title page as the replay's picture of it" "$work/title.digests" 20000 ||
        return 1
    "$helper" pixels $picture 30000 "${arena[@]}" >/dev/null 2>&1
    # The run's first hundred frames last 400 ms: a game and helpers built
    # with AddressSanitizer are too slow to catch them for sure, so this
    # check of timing is the release build's.
    if ldd "$game" 2>/dev/null | grep -q libasan; then
        echo "---- skipped under AddressSanitizer: the run's first frames in the watch"
    else
        await_picture "--watch shows one of the run's first frames as the replay's picture of it" \
            "$work/frame.digests" 5000 100 || return 1
    fi
    local title
    title=$(xdotool getwindowname "$window")
    if [[ $title == *"watching a recording"* ]]; then
        pass "the window's title says a recording is playing: $title"
    else
        fail "the window's title while watching: $title"
    fi
    if [ -n "$(ls -A "$work/tmp")" ]; then
        pass "the watched game's files are in a temporary directory: $(ls "$work/tmp")"
    else
        fail "no temporary directory while watching"
    fi
    xdotool key Escape
    xdotool keydown Escape
    await_game_end 5
    xdotool keyup Escape
    if [ "$game_status" -eq 0 ]; then pass "Esc ends the watch (status 0)"; else
        fail "Esc: status $game_status: $(cat "$work/watch.err")"
    fi
    if [ -z "$(ls -A "$work/watching")" ] && [ -z "$(ls -A "$work/tmp")" ]; then
        pass "watching left nothing in its working directory and removed its temporary one"
    else
        fail "left behind: $(ls -A "$work/watching" "$work/tmp" | tr '\n' ' ')"
    fi

    # A best line: the temporary directory's high.dat holds SURVIVAL's 2
    # alone, as the game writes it (388 bytes), while the script plays.
    printf 'seed 1\nbest 0 2 0\n0 mouse 600 100 0\n500 mouse 610 100 0\n3000 mouse 600 100 0\n' \
        >"$work/short.script"
    python3 -c 'import struct, sys; sys.stdout.buffer.write(bytes(384) + struct.pack("<i", 2))' >"$work/best.dat"
    start_game_with_work_tmp short-watch "$work/watching" --watch "$work/short.script" || return 1
    if cmp -s "$work/best.dat" "$work"/tmp/loopchase-watch-*/high.dat; then
        pass "--watch puts the script's best scores into its temporary high.dat"
    else
        fail "--watch: the temporary high.dat is not the best line's: $(ls -l "$work"/tmp/*/ 2>&1 | tr '\n' ' ')"
    fi
    await_game_end 20
    if [ "$game_status" -eq 0 ]; then pass "--watch ends with its script (status 0)"; else
        fail "--watch at the script's end: status $game_status: $(cat "$work/short-watch.err")"
    fi
}

keep_session() {
    [ -n "$keep" ] || return 0
    if mkdir -p "$keep/files" && cp "$work/session.lcr" "$keep/" && cp "$work/session"/* "$keep/files/"; then
        pass "the session is kept for the browser's watch: $(ls "$keep/files" | tr '\n' ' ')"
    else
        fail "the session could not be kept in $keep"
    fi
}

[ -n "$keep" ] && rm -rf "$keep"
start_x 640x480
play_session_until_escape session "$work/session" "$work/session.lcr" && keep_session &&
    check_recording_replays && check_watch
kill_game
play_session_until_escape killed "$work/killed" "$work/killed.lcr" kill && check_killed_recording
kill_game
stop_x

check_window_mode() {
    start_game_with_work_tmp window-mode "$work/window-mode" --window || return 1
    local geometry
    geometry=$(xdotool getwindowgeometry "$window")
    if [[ $geometry == *"Geometry: 640x480"* ]]; then
        pass "--window: a 640 x 480 window on the 1280 x 960 display"
    else
        fail "--window: $geometry"
    fi
    xdotool windowfocus --sync "$window"
    xdotool keydown Escape
    await_game_end 10
    xdotool keyup Escape
    [ "$game_status" -eq 0 ] && pass "--window: Esc ends the game (status 0)" ||
        fail "--window: status $game_status: $(cat "$work/window-mode.err")"
}
start_x 1280x960
check_window_mode
kill_game
stop_x

finish_checks
