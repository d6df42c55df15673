#!/bin/bash
# The recording window test's own session, played ROUNDS times with xdotool
# on a virtual X server of its own (the same play, from
# tests/recording/recorded_session.sh: MAXRUN chosen, a run steered onto a
# ring and out of the arena, back to the title, ESCAPE chosen, a second run
# left to a capture, Esc), for its packed recording's bytes a minute of play:
#
#   test_session.sh GAME REPLAY GAME-X-HELPER RECORDING-X-HELPER ROUNDS
#
# Prints, for each round that was recorded and replays to the game's end,
#
#   round N: BYTES bytes, MS ms of play, RATE bytes/min
#
# then the median of the rounds' rates and the largest:
#
#   figure recording_bytes_per_min_test_session MEDIAN bytes/min
#   detail recording_bytes_per_min_test_session_max MAX bytes/min
#
# Exit status 0 when at least one round was recorded.
set -u

game=$1
replay=$2
helper=$3
xhelper=$4
rounds=$5

tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests" && pwd)
source "$tests/x_server.sh"
source "$tests/game_in_x.sh"
source "$tests/recording/recorded_session.sh"
clean_up_on_exit game_pid
need_tools Xvfb xdotool

picture="0 0 640 480"

# One round: the session played and recorded in a directory of its own, its
# rate printed when it replays to the game's end.
measure_round() { # N
    local dir=$work/round$1 bytes ms
    play_session_until_escape "round$1" "$dir/play" "$dir/session.lcr" >"$dir.log" 2>&1 || return 1
    kill_game
    "$replay" --unpack "$dir/session.lcr" "$dir/session.script" || return 1
    (mkdir -p "$dir/replay" && cd "$dir/replay" && "$replay" "$dir/session.lcr" >/dev/null 2>&1) || return 1
    bytes=$(wc -c <"$dir/session.lcr")
    ms=$(tail -n 1 "$dir/session.script" | cut -d. -f1 | cut -d' ' -f1)
    [ "$ms" -gt 0 ] || return 1
    echo "round $1: $bytes bytes, $ms ms of play, $((bytes * 60000 / ms)) bytes/min"
}

start_x 640x480
mkdir -p "$work/tmp"
for ((n = 1; n <= rounds; ++n)); do
    measure_round "$n" >"$work/round$n.txt" ||
        echo "round $n: not recorded: $(tail -n 3 "$work/round$n.log" 2>/dev/null | tr '\n' ' ')" >"$work/round$n.txt"
    kill_game
    tee -a "$work/rounds.txt" <"$work/round$n.txt"
done
stop_x
rates=$(awk '$1 == "round" && $NF == "bytes/min" { print $(NF - 1) }' "$work/rounds.txt" | sort -n)
[ -n "$rates" ] || exit 1
echo "$rates" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print "figure recording_bytes_per_min_test_session " m " bytes/min"
    print "detail recording_bytes_per_min_test_session_max " v[NR] " bytes/min" }'
