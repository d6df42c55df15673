#!/usr/bin/env bash
# Same frames everywhere: plays one long SURVIVAL script at the cap of 300
# chasers (bench/make_cap_script.py: at least 300,000 frames at 300) with the
# replay program of the native GCC build, the same program with glibc's FMA
# and AVX2 variants turned off, the Clang build's, and the WebAssembly
# build's under Node, and fails unless the four traces are the same bytes.
#
#   tests/exact/same_frames.sh GCC_REPLAY CLANG_REPLAY WEB_REPLAY_JS
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 GCC_REPLAY CLANG_REPLAY WEB_REPLAY_JS" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
gcc_replay=$1
clang_replay=$2
web_replay=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 440 dashes climb to the cap, 1720 more stay there (about 175 frames each).
python3 "$root/bench/make_cap_script.py" 440 1720 1 >"$work/cap.script"

play() { # NAME COMMAND...
  local name=$1
  shift
  mkdir -p "$work/$name"
  local started ended
  started=$(date +%s.%N)
  "$@" --dir "$work/$name" --trace "$work/$name.trace" "$work/cap.script" >/dev/null
  ended=$(date +%s.%N)
  awk -v n="$name" -v s="$started" -v e="$ended" 'BEGIN { printf "%-22s %6.1f s\n", n, e - s }'
}
play gcc "$gcc_replay"
play gcc-without-fma env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA "$gcc_replay"
play clang "$clang_replay"
play webassembly node --no-experimental-fetch "$web_replay"

frames=$(wc -l <"$work/gcc.trace")
at_cap=$(awk '$11 == 300' "$work/gcc.trace" | wc -l)
echo "$frames frames, $at_cap of them at 300 chasers"
status=0
if [ "$at_cap" -lt 300000 ]; then
  echo "same_frames: only $at_cap frames at the cap (at least 300000 wanted)" >&2
  status=1
fi
for name in gcc-without-fma clang webassembly; do
  if ! cmp -s "$work/gcc.trace" "$work/$name.trace"; then
    first=$(cmp "$work/gcc.trace" "$work/$name.trace" | head -n 1 || true)
    echo "same_frames: the $name trace differs from GCC's: $first" >&2
    diff <(head -c 20000000 "$work/gcc.trace") <(head -c 20000000 "$work/$name.trace") | head -n 4 >&2 || true
    status=1
  else
    echo "$name: the same $frames frames as GCC"
  fi
done
exit $status
