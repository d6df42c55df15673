#!/bin/bash
# The game's command line, without a display: the usage and the version,
# the faults of the command line and of a script to watch (refused before
# any window is asked for), and a recording that cannot be made (one line,
# and the game goes on: here to its own message that there is no display).
#
# Arguments: the game, the version CMake gives it.
set -u
game=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok   $*"; }
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

run() { # ARGUMENTS...: sets status, out, err
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$game" "$@" >"$work/out" 2>"$work/err" </dev/null)
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

usage_lists_every_option() { # TEXT
    local option
    for option in --help --version --window "--record FILE" "--watch FILE"; do
        [[ $1 == *"$option"* ]] || return 1
    done
}

run --help
if [ "$status" -eq 0 ] && [ -z "$err" ] && usage_lists_every_option "$out"; then
    pass "--help: the usage with every option on standard output, status 0"
else
    fail "--help: status $status, out '$out', err '$err'"
fi

run --version
if [ "$status" -eq 0 ] && [ "$out" = "loopchase $version" ] && [ -z "$err" ]; then
    pass "--version: '$out', status 0"
else
    fail "--version: status $status, out '$out', err '$err' (expected 'loopchase $version')"
fi

# Faults of the command line: status 2, the usage on standard error only.
while IFS='|' read -r what arguments; do
    # shellcheck disable=SC2086
    run $arguments
    if [ "$status" -eq 2 ] && [ -z "$out" ] && usage_lists_every_option "$err"; then
        pass "$what: status 2, the usage on standard error"
    else
        fail "$what: status $status, out '$out', err '$err'"
    fi
done <<'CASES'
an unknown option|--fullscreen
a word that is no option|game.script
--record without its file|--record
--watch without its file|--watch
--record twice|--record a.script --record b.script
--record and --watch together|--record a.script --watch b.script
CASES
[ ! -e "$work/a.script" ] && pass "no recording was begun for a faulty command line" ||
    fail "a.script was made for a faulty command line"

# A script to watch that cannot be played: status 2 and where it fails.
printf 'seed 5\n0 mouse 1 1 0\n10 jump\n' >"$work/bad.script"
run --watch bad.script
if [ "$status" -eq 2 ] && [[ $err == *"bad.script:3:"* ]] && [ "$(wc -l <"$work/err")" -eq 1 ]; then
    pass "--watch of a malformed script: status 2, '$err'"
else
    fail "--watch of a malformed script: status $status, err '$err'"
fi
# One of other rules is refused in one line with the replay program's status.
printf 'rules 65535\nseed 5\n0 mouse 1 1 0\n' >"$work/other-rules.script"
run --watch other-rules.script
if [ "$status" -eq 7 ] && [[ $err == *"rules version 65535"* ]] && [ "$(wc -l <"$work/err")" -eq 1 ]; then
    pass "--watch of a recording of other rules: status 7, '$err'"
else
    fail "--watch of a recording of other rules: status $status, err '$err'"
fi
run --watch missing.script
if [ "$status" -eq 2 ] && [[ $err == *"missing.script"* ]]; then
    pass "--watch of a missing script: status 2"
else
    fail "--watch of a missing script: status $status, err '$err'"
fi

# A recording that cannot be written: one line about it, then the game goes
# on to its own start (here, no display: its one line, status 1).
run --record no/such/directory/game.script
if [ "$status" -eq 1 ] && [ "$(grep -c 'no/such/directory/game.script' "$work/err")" -eq 1 ] &&
    [ "$(wc -l <"$work/err")" -eq 2 ]; then
    pass "an unwritable recording: one line, and the game goes on"
else
    fail "an unwritable recording: status $status, err '$err'"
fi

# Never over the game's own record file.
printf 'kept' >"$work/high.dat"
run --record ./high.dat
if [ "$(cat "$work/high.dat")" = kept ] && [[ $err == *"record files"* ]]; then
    pass "--record ./high.dat leaves high.dat as it was"
else
    fail "--record ./high.dat: high.dat now '$(cat "$work/high.dat")', err '$err'"
fi

# Nor onto one of them that is not there yet: by any name that leads to it,
# a link to nothing included. Each case starts without any record file.
mkdir "$work/elsewhere"
ln -s .. "$work/elsewhere/up"
for case in "high.dat" "./high.dat" "$work/high.dat" "elsewhere/up/high.dat" "high0.bmp" \
    "link-to-high.dat" "link-to-high2.bmp" "elsewhere/../high1.bmp"; do
    rm -f "$work/high.dat" "$work/high0.bmp" "$work/high1.bmp" "$work/high2.bmp" "$work"/link-to-*
    ln -s high.dat "$work/link-to-high.dat"
    ln -s "$work/high2.bmp" "$work/link-to-high2.bmp"
    run --record "$case"
    made=$(cd "$work" && ls high.dat high0.bmp high1.bmp high2.bmp 2>/dev/null)
    if [ -z "$made" ] && [[ $err == *"record files"* ]]; then
        pass "--record $case with no record file there: refused, nothing made"
    else
        fail "--record $case with no record file there: made '$made', err '$err'"
    fi
done
rm -f "$work"/link-to-*

# A hard link to the record file is the record file.
printf 'kept' >"$work/high.dat"
ln "$work/high.dat" "$work/other.script"
run --record other.script
if [ "$(cat "$work/high.dat")" = kept ] && [[ $err == *"record files"* ]]; then
    pass "--record of a hard link to high.dat leaves it as it was"
else
    fail "--record of a hard link to high.dat: high.dat now '$(cat "$work/high.dat")', err '$err'"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
