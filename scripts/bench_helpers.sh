# The helpers of scripts/bench, sourced by it once its work directory, X
# server and programs are known: the figures it records (value[], unit[]),
# medians and ratios of them, the CPU share of a window bench and its X
# server, a case of the idle bench, and the verdict on a target.
declare -A value unit
record() { # NAME VALUE UNIT
  value[$1]=$2
  unit[$1]=$3
}
# Takes the "figure" and "detail" lines of a bench's output.
record_lines() { # FILE
  local kind name number what
  while read -r kind name number what; do
    if [ "$kind" = figure ] || [ "$kind" = detail ]; then
      record "$name" "$number" "$what"
    fi
  done <"$1"
}
# The median of numbers given one per line on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# CPU seconds the X server has used so far.
x_cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / tick }' "/proc/$x_pid/stat"
}
# Runs a window bench; records its figures and the X server's CPU share
# beside the one named.
run_window_bench() { # OUTPUT-NAME X-SHARE-NAME COMMAND...
  local name=$1 x_share=$2
  shift 2
  local x_before x_after started ended
  x_before=$(x_cpu_seconds)
  started=$(date +%s.%N)
  (cd "$work" && "$@") | tee "$work/$name.out"
  ended=$(date +%s.%N)
  x_after=$(x_cpu_seconds)
  record_lines "$work/$name.out"
  if [ -n "$x_share" ]; then
    record "$x_share" "$(awk -v a="$x_before" -v b="$x_after" -v s="$started" -v e="$ended" \
      'BEGIN { printf "%.2f", 100 * (b - a) / (e - s) }')" "%"
  fi
}
# Runs one case of the idle bench: once it says what it waits for, brings
# that about with xdotool (hold: the left button held over the window; away:
# the window moved off the pointer), and undoes it when the bench has ended.
run_idle_bench() { # CASE none|hold|away
  local case=$1 action=$2
  xdotool mousemove --sync 320 240
  (cd "$work" && exec "$idle_bench" "$case" "$seconds") >"$work/idle-$case.out" 2>&1 &
  bench_pid=$!
  for _ in $(seq 200); do
    [ "$action" = none ] && break
    grep -q '^waiting for:' "$work/idle-$case.out" && break
    kill -0 "$bench_pid" 2>/dev/null || break
    sleep 0.05
  done
  case $action in
    hold) xdotool mousemove --sync 320 240 mousedown 1 ;;
    away)
      xdotool search --sync --onlyvisible --name '^loopchase_idle_bench$' windowmove --sync 320 240
      xdotool mousemove --sync 5 5 ;;
  esac
  wait "$bench_pid" || true
  bench_pid=
  [ "$action" = hold ] && xdotool mouseup 1
  cat "$work/idle-$case.out"
  record_lines "$work/idle-$case.out"
}

ratio() { # A B
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'
}
# Whether a figure meets its target: "yes", "NO" or "" (no target).
verdict() { # CONDITION (awk)
  awk "BEGIN { print ($1) ? \"yes\" : \"NO\" }"
}

# The value of the figure NAME in a bench's output FILE.
figure_in() { # FILE NAME
  awk -v name="$2" '$1 == "figure" && $2 == name { print $3 }' "$1"
}
# One side of a round: a bench program's CPU share (the figure NAME it
# prints), nothing recorded.
cpu_share_of() { # NAME COMMAND...
  local name=$1
  shift
  xdotool mousemove --sync 320 240
  (cd "$work" && "$@") >"$work/round.out" 2>&1
  figure_in "$work/round.out" "$name"
}
# Both sides of a round at once: two bench programs (each COMMAND a line of
# words) started together; their CPU shares, the figures named, are left in
# first_share and second_share, nothing recorded.
cpu_shares_side_by_side() { # NAME COMMAND NAME COMMAND
  xdotool mousemove --sync 320 240
  # shellcheck disable=SC2086 # each command is a line of words
  (cd "$work" && exec $2) >"$work/side-1.out" 2>&1 &
  local first=$!
  # shellcheck disable=SC2086
  (cd "$work" && exec $4) >"$work/side-2.out" 2>&1 &
  local second=$!
  wait "$first" "$second" || true
  first_share=$(figure_in "$work/side-1.out" "$1")
  second_share=$(figure_in "$work/side-2.out" "$3")
}
