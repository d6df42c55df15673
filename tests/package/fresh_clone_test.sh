#!/bin/bash
# The README's commands in the order a newcomer types them, in a fresh copy
# of the source tree (the files git would clone, as they are now):
#
#   scripts/play                                  builds and starts the game,
#                                                 here under Xvfb, ended by Esc
#   cmake --install build/release --prefix DIR    installs what that built
#
# and the install is whole: the game and its launcher in DIR/games, the
# replay tool in DIR/bin, the manual pages, and a menu entry whose Exec= is
# the launcher under DIR, found even though DIR holds a blank and a dollar.
#
# Usage: fresh_clone_test.sh SOURCE_DIR APP_ID
set -u

source_dir=$1
app_id=$2

tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$tests/x_server.sh"
play_pid=
cleanup() {
    [ -n "$play_pid" ] && kill -KILL "$play_pid" 2>/dev/null
    stop_x_and_remove_work
}
trap cleanup EXIT
need_tools Xvfb xdotool desktop-file-validate

clone="$work/clone"
prefix="$work/home of a \$player/.local"

# copy_tree: the tracked and the not ignored files, or, outside a git work
# tree, everything but the build folders.
copy_tree() {
    mkdir -p "$clone"
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
            tar --null -T - -cf -) | tar -xf - -C "$clone"
    else
        (cd "$source_dir" && tar --exclude=./build -cf - .) | tar -xf - -C "$clone"
    fi
}

# play: scripts/play from a folder of its own; the game is ended with Esc as
# soon as its window shows.
play() {
    local here="$work/shell folder"
    mkdir -p "$here"
    (cd "$here" && CMAKE_BUILD_PARALLEL_LEVEL=4 exec "$clone/scripts/play") \
        >"$work/play.out" 2>"$work/play.err" &
    play_pid=$!
    if ! timeout 300 xdotool search --sync --onlyvisible --name '^loopchase$' >/dev/null 2>&1; then
        fail "scripts/play starts the game's window"
        tail -n 30 "$work/play.out" "$work/play.err"
        return 1
    fi
    pass "scripts/play builds and starts the game"
    sleep 0.5
    xdotool keydown Escape
    sleep 0.3
    xdotool keyup Escape
    local status
    for _ in $(seq 100); do
        kill -0 "$play_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$play_pid" 2>/dev/null; then
        fail "the game ends on Esc"
        return 1
    fi
    wait "$play_pid"
    status=$?
    play_pid=
    check_that "the game ends on Esc with status 0 (status $status)" test "$status" -eq 0
    check_that "it left nothing in the shell's folder but what a game writes" \
        test -z "$(ls -A "$here" | grep -vxE 'high\.dat|high[012]\.bmp')"
}

check_that() { # DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

# The program named by the Exec= line of a menu entry: the value's escapes
# undone, then the first word of the command line, quoted or not.
exec_program() { # ENTRY
    python3 -c '
import re
import sys
value = next(line[5:].rstrip("\n") for line in open(sys.argv[1]) if line.startswith("Exec="))
value = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), value)
if value.startswith("\""):
    word, i = "", 1
    while value[i] != "\"":
        if value[i] == "\\":
            i += 1
        word += value[i]
        i += 1
else:
    word = value.split(" ")[0]
print(word.replace("%%", "%"))
' "$1"
}

install_built() {
    if ! cmake --install "$clone/build/release" --prefix "$prefix" >"$work/install.log" 2>&1; then
        fail "cmake --install build/release --prefix DIR after scripts/play"
        cat "$work/install.log"
        return 1
    fi
    pass "cmake --install build/release --prefix DIR after scripts/play"
    local file
    for file in games/loopchase games/loopchase-launch bin/loopchase-replay; do
        check_that "it installs $file" test -x "$prefix/$file"
    done
    for file in share/man/man6/loopchase.6.gz share/man/man1/loopchase-replay.1.gz \
                "share/metainfo/$app_id.metainfo.xml" share/icons/hicolor/48x48/apps/loopchase.png; do
        check_that "it installs $file" test -f "$prefix/$file"
    done
    local entry="$prefix/share/applications/$app_id.desktop" output
    output=$(desktop-file-validate "$entry" 2>&1)
    check_that "its menu entry is valid" test $? -eq 0 -a -z "$output"
    [ -n "$output" ] && echo "$output"
    check_that "and starts the launcher installed under DIR ($(grep '^Exec=' "$entry"))" \
        test "$(exec_program "$entry")" = "$prefix/games/loopchase-launch"
}

start_x 640x480
copy_tree
play && install_built
[ "$failures" -eq 0 ]
