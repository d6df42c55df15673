#!/bin/bash
# Full screen and back (Alt+Enter) while a window manager (openbox) comes and
# goes, on a virtual X server of 1024 x 768. With the manager the window goes
# full screen through it; without it the window is made borderless and as
# large as the display by hand; which way works is looked at again at every
# switch. A burst of N presses of Alt+Enter ends in the state N says (the
# last press wins), with and without the manager.
#
# Arguments: the check program (window_check.cpp), the directory of this
# script.
set -u

check_program=$1
here=$2

source "$here/../x_server.sh"
source "$here/check_program.sh"
source "$here/openbox.sh"
check_pid=
manager_pid=

clean_up_on_exit check_pid manager_pid

need_tools Xvfb xdotool openbox

# The window's geometry once it has not changed for a second (a window
# manager answers in its own time), within 10 s.
settled_geometry() {
    local seen previous= same=0
    for _ in $(seq 100); do
        seen=$(xdotool getwindowgeometry "$window" 2>/dev/null | tr '\n' ' ' |
            sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*Geometry: \([0-9x]*\).*/\1 \2/p')
        if [ -n "$seen" ] && [ "$seen" = "$previous" ]; then
            same=$((same + 1))
            [ "$same" -ge 10 ] && break
        else
            same=0
        fi
        previous=$seen
        sleep 0.1
    done
    geometry=$seen
}

expect_full_screen() { # WHAT
    settled_geometry
    if [ "$geometry" = "0,0 1024x768" ]; then
        pass "$1: full screen"
    else
        fail "$1: not full screen: $geometry"
    fi
}

expect_window() { # WHAT
    settled_geometry
    if [[ $geometry == *" 640x480" ]]; then
        pass "$1: a window of 640 x 480 ($geometry)"
    else
        fail "$1: not a window of 640 x 480: $geometry"
    fi
}

# N presses of Alt+Enter, quickly one after the other.
switch() { # N
    xdotool key --delay 15 --repeat "$1" alt+Return
}

# From full screen, bursts of 5 and 6 presses, three times each.
expect_bursts() { # WHERE
    for trial in 1 2 3; do
        switch 5
        expect_window "$1: 5 presses of Alt+Enter from full screen, trial $trial"
        switch 6
        expect_window "$1: 6 more presses, trial $trial"
        switch 1
        expect_full_screen "$1: one more press, trial $trial"
    done
}

start_x 1024x768
start_manager
start_check
expect_full_screen "opened under openbox"
switch 1
expect_window "openbox: Alt+Enter"
switch 1
expect_full_screen "openbox: Alt+Enter again"
expect_bursts "openbox"

# The manager leaves while the window is full screen through it.
stop_manager
switch 1
expect_window "openbox gone: Alt+Enter"
switch 1
expect_full_screen "openbox gone: Alt+Enter again"
expect_bursts "openbox gone"

# And comes back while the window is full screen by hand.
start_manager
switch 1
expect_window "openbox back: Alt+Enter"
switch 1
expect_full_screen "openbox back: Alt+Enter again"

stop_check
stop_manager
stop_x

finish_checks
