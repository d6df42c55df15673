#!/bin/bash
# The window of any size, under a window manager (openbox) on a virtual X
# server of 1600 x 1200: Alt+Enter leaves full screen for a window, which is
# then resized by the manager to 1280 x 960 and to 1000 x 700. The picture
# is scaled by the largest whole number that fits, centred on black, and
# matches the drawn picture pixel for pixel: twice the size filling
# 1280 x 960, once the size in the middle of 1000 x 700.
#
# Arguments: the check program (window_check.cpp), its X helper
# (x_helper.cpp), the directory of this script.
set -u

check_program=$1
x_helper=$2
here=$3
first_picture=$here/first_picture.txt

source "$here/../x_server.sh"
source "$here/check_program.sh"
source "$here/openbox.sh"
check_pid=
manager_pid=

clean_up_on_exit check_pid manager_pid

need_tools Xvfb xdotool xwininfo openbox

# Sets client_x, client_y to where the window's inside lies on the display
# (xwininfo's absolute corner; the manager's frame lies around it) once it
# has the size, within 5 s.
await_size() { # WIDTH HEIGHT
    local geometry
    for _ in $(seq 100); do
        geometry=$(xwininfo -id "$window" | tr '\n' ' ')
        if [[ $geometry =~ Absolute\ upper-left\ X:\ *([0-9]+).*Absolute\ upper-left\ Y:\ *([0-9]+).*Width:\ *$1\ .*Height:\ *$2\  ]]; then
            client_x=${BASH_REMATCH[1]}
            client_y=${BASH_REMATCH[2]}
            sleep 0.3
            return 0
        fi
        sleep 0.05
    done
    fail "the window did not take the size $1 x $2: $geometry"
    return 1
}

expect_picture() { # WHAT AREA(4) PICTURE(4)
    local what=$1
    shift
    local result
    if result=$("$x_helper" picture "$@" "$first_picture" 2>&1); then
        pass "$what"
    else
        fail "$what: $result"
    fi
}

start_x 1600x1200
start_manager
start_check
ask "draw $first_picture"
xdotool key alt+Return
await_size 1280 960 && pass "Alt+Enter: a window of twice the screen (9/10 of 1200 hold 960)"

xdotool windowsize "$window" 1280 960
if await_size 1280 960; then
    expect_picture "1280 x 960: the picture at twice the size, filling the window" \
        "$client_x" "$client_y" 1280 960 "$client_x" "$client_y" 1280 960
fi
xdotool windowsize "$window" 1000 700
if await_size 1000 700; then
    expect_picture "1000 x 700: the picture once the size, centred on black" \
        "$client_x" "$client_y" 1000 700 $((client_x + 180)) $((client_y + 110)) 640 480
fi

stop_check
stop_manager
stop_x

finish_checks
