#!/bin/bash
# The window back end under a virtual X server, without a window manager as
# on a bare CI machine. Each screen size gets its own Xvfb; the check program
# (window_check.cpp) is driven through its standard input and with xdotool,
# and the screen is read back with the X helper (x_helper.cpp).
#
# Arguments: the check program, the X helper, the directory of this script.
set -u

check_program=$1
x_helper=$2
here=$3
first_picture=$here/first_picture.txt
second_picture=$here/second_picture.txt

source "$here/../x_server.sh"
source "$here/check_program.sh"
# D-Bus keeps a buffer of SDL's start-up when no display can be reached.
# Quietly: a test below reads the one line of standard error.
export LSAN_OPTIONS="suppressions=$here/../lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
check_pid=

clean_up_on_exit check_pid

need_tools Xvfb xdotool

# The check program --------------------------------------------------------

# The check program's answer to COMMAND is EXPECTED within 4 s (input takes
# a moment to travel through the X server).
await() { # COMMAND EXPECTED WHAT
    for _ in $(seq 80); do
        ask "$1"
        if [ "$reply" = "$2" ]; then
            pass "$3"
            return 0
        fi
        sleep 0.05
    done
    fail "$3: '$1' answered '$reply', expected '$2'"
}

await_match() { # COMMAND REGEX WHAT
    for _ in $(seq 80); do
        ask "$1"
        if [[ $reply =~ $2 ]]; then
            pass "$3"
            return 0
        fi
        sleep 0.05
    done
    fail "$3: '$1' answered '$reply', not like '$2'"
}

# Ends the check program with a signal; it must be gone within 5 s.
end_with_signal() { # SIGNAL STATUS
    kill "-$1" "$check_pid"
    for _ in $(seq 50); do
        kill -0 "$check_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$check_pid" 2>/dev/null
    wait "$check_pid"
    local status=$?
    check_pid=
    if [ "$status" -eq "$2" ]; then
        pass "SIG$1 ends the program"
    else
        fail "SIG$1: exit status $status, expected $2"
    fi
}

# Checks -------------------------------------------------------------------

expect_picture() { # WHAT AREA(4) PICTURE(4) FILES...
    local what=$1
    shift
    local result
    if result=$("$x_helper" picture "$@" 2>&1); then
        pass "$what"
    else
        fail "$what: $result"
    fi
}

# Rows of "root_x root_y screen_x screen_y": the pointer put at a root
# position reads as that screen pixel.
expect_mouse_table() {
    local root_x root_y x y
    while read -r root_x root_y x y; do
        [ -z "$root_x" ] && continue
        xdotool mousemove --sync "$root_x" "$root_y"
        await mouse "mouse $x $y 0" "pointer at ($root_x, $root_y) reads ($x, $y)"
    done
}

# Set mouse: the very next reading is the position set (clamped to the
# screen), later ones too, and the pointer is where that screen pixel shows.
expect_set_mouse() { # X Y SCREEN_X SCREEN_Y ROOT_X ROOT_Y
    ask "set $1 $2"
    if [ "$reply" = "set $3 $4 0" ]; then
        pass "set mouse ($1, $2): the next reading is ($3, $4)"
    else
        fail "set mouse ($1, $2): the next reading is '$reply', expected 'set $3 $4 0'"
    fi
    await mouse "mouse $3 $4 0" "set mouse ($1, $2): the pointer stays at ($3, $4)"
    local location
    location=$(xdotool getmouselocation)
    if [[ $location == "x:$5 y:$6 "* ]]; then
        pass "set mouse ($1, $2): the pointer went to ($5, $6) on the display"
    else
        fail "set mouse ($1, $2): the pointer is at '$location', expected x:$5 y:$6"
    fi
}

hold_key() { # KEYSYM
    xdotool keydown "$1"
    sleep 0.05
    xdotool keyup "$1"
}

# A wait of MS ms while ACTION runs; sets waited to the milliseconds it took.
wait_during() { # MS ACTION...
    local ms=$1
    shift
    waited=-1
    echo "wait $ms" >&"$check_in"
    sleep 0.3
    "$@"
    if read -r -t 10 reply <&"$check_out" && [[ $reply =~ ^waited\ ([0-9]+)$ ]]; then
        waited=${BASH_REMATCH[1]}
    fi
}

expect_window_geometry() { # X Y WIDTH HEIGHT WHAT
    local geometry
    for _ in $(seq 80); do
        geometry=$(xdotool getwindowgeometry "$window" | tr '\n' ' ')
        if [[ $geometry == *"Position: $1,$2 "*"Geometry: ${3}x$4"* ]]; then
            pass "$5"
            return 0
        fi
        sleep 0.05
    done
    fail "$5: $geometry"
}

# No display ---------------------------------------------------------------

expect_no_screen() { # WHAT ENV-ARGUMENTS...
    local what=$1
    shift
    timeout 20 env "$@" "$check_program" </dev/null >"$work/out" 2>"$work/err"
    local status=$?
    local lines
    lines=$(wc -l <"$work/err")
    if [ "$status" -eq 1 ] && [ ! -s "$work/out" ] && [ "$lines" -eq 1 ] &&
        grep -q 'cannot open the screen: ' "$work/err"; then
        pass "$what: exit status 1 and one line: $(cat "$work/err")"
    else
        fail "$what: exit status $status, standard output '$(cat "$work/out")'," \
            "standard error ($lines lines) '$(cat "$work/err")'"
    fi
}

free_display=
for number in $(seq 150 250); do
    if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ]; then
        free_display=:$number
        break
    fi
done

expect_no_screen "no display at all" -u DISPLAY -u WAYLAND_DISPLAY
expect_no_screen "a display nobody serves" -u WAYLAND_DISPLAY "DISPLAY=$free_display"

# 640 x 480: the picture one to one ---------------------------------------

start_x 640x480
start_check
ask "draw $first_picture"
expect_picture "the picture appears pixel for pixel" 0 0 640 480 0 0 640 480 "$first_picture"
ask "draw $second_picture"
expect_picture "changed rows reach the display" 0 0 640 480 0 0 640 480 \
    "$first_picture" "$second_picture"
"$x_helper" cover
expect_picture "an exposed window shows the whole picture again" 0 0 640 480 0 0 640 480 \
    "$first_picture" "$second_picture"

expect_mouse_table <<'EOF'
0 0 0 0
639 479 639 479
320 240 320 240
17 400 17 400
EOF

xdotool mousemove --sync 200 100
xdotool mousedown 1
await mouse "mouse 200 100 1" "left button is 1"
xdotool mousedown 3
await mouse "mouse 200 100 3" "left and right buttons are 3"
xdotool mouseup 1
await mouse "mouse 200 100 2" "right button is 2"
xdotool mousedown 2
await mouse "mouse 200 100 6" "right and middle buttons are 6"
xdotool mouseup 3
xdotool mouseup 2
await mouse "mouse 200 100 0" "no button is 0"

expect_set_mouse 100 200 100 200 100 200
expect_set_mouse 700 -5 639 0 639 0

# Scan codes while the key is held, and 0 again after it is let go.
while read -r keysym code; do
    [ -z "$keysym" ] && continue
    xdotool keydown "$keysym"
    await "key $code" "key $code -1" "$keysym held is scan code $code"
    xdotool keyup "$keysym"
    await "key $code" "key $code 0" "$keysym let go"
done <<'EOF'
Escape 1
1 2
0 11
BackSpace 14
Tab 15
q 16
p 25
Return 28
Control_L 29
a 30
l 38
Shift_L 42
z 44
m 50
Shift_R 54
Alt_L 56
space 57
F1 59
F10 68
F11 87
F12 88
Up 72
Left 75
Right 77
Down 80
EOF
ask "wait 100" # takes the strokes of the keys above

wait_during 5000 hold_key a
if [ "$waited" -ge 250 ] && [ "$waited" -lt 4000 ]; then
    pass "a typed key ends an interruptible wait early ($waited ms)"
else
    fail "a typed key during a wait of 5000 ms: the wait took $waited ms"
fi
ask "wait 300"
if [[ $reply =~ ^waited\ ([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -ge 290 ]; then
    pass "the stroke was used up by the wait it ended ($reply)"
else
    fail "the wait after a stroke: '$reply', expected 300 ms"
fi

hold_key F5
sleep 0.2
ask "wait 1000"
if [[ $reply =~ ^waited\ ([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -lt 100 ]; then
    pass "a stroke between waits is kept for the next interruptible wait ($reply)"
else
    fail "a stroke before the wait: '$reply', expected an early end"
fi

modifiers_and_click() {
    hold_key Shift_L
    hold_key Control_L
    hold_key Alt_L
    xdotool click 1
}
wait_during 3000 modifiers_and_click
if [ "$waited" -ge 2950 ]; then
    pass "modifier keys alone and a click register no stroke ($waited ms)"
else
    fail "modifier keys and a click during a wait of 3000 ms: the wait took $waited ms"
fi

wait_during 5000 "$x_helper" close "$window"
if [ "$waited" -ge 250 ] && [ "$waited" -lt 4000 ]; then
    pass "the close box ends an interruptible wait early ($waited ms)"
else
    fail "the close box during a wait of 5000 ms: the wait took $waited ms"
fi
await_match mouse '^mouse [0-9]+ [0-9]+ 0$' "the close box does not end the program"

"$x_helper" unfocus
await mouse "mouse -1 -1 -1" "no reading while the window has no keyboard focus"
xdotool windowfocus --sync "$window"
await_match mouse '^mouse [0-9]+ [0-9]+ 0$' "readings again with the focus back"

end_with_signal TERM 143
stop_x

# 1920 x 1080: twice the size, black bars around -------------------------

start_x 1920x1080
start_check
ask "draw $first_picture"
expect_picture "the picture at twice the size in the middle, black bars around" \
    0 0 1920 1080 320 60 1280 960 "$first_picture"
expect_mouse_table <<'EOF'
320 60 0 0
321 61 0 0
322 62 1 1
960 540 320 240
1599 1019 639 479
0 0 0 0
10 540 0 240
1919 1079 639 479
EOF
expect_set_mouse 100 200 100 200 521 461

# Alt+Enter: an ordinary window and back, without a key stroke. The window
# is the largest whole multiple of the screen that fits the display
# comfortably (nine tenths of 1080 hold 960): 1280 x 960, centred.
alt_enter() {
    xdotool keydown Alt_L
    sleep 0.05
    hold_key Return
    sleep 0.05
    xdotool keyup Alt_L
}
wait_during 2000 alt_enter
if [ "$waited" -ge 1950 ]; then
    pass "Alt+Enter registers no stroke ($waited ms)"
else
    fail "Alt+Enter during a wait of 2000 ms: the wait took $waited ms"
fi
expect_window_geometry 320 60 1280 960 "Alt+Enter gives a window of 1280 x 960"
expect_picture "the window shows the picture at twice the size" \
    320 60 1280 960 320 60 1280 960 "$first_picture"
xdotool mousemove --sync 700 350
await mouse "mouse 190 145 0" "pointer over the window reads in screen pixels"
xdotool mousemove --sync 100 100
await mouse "mouse -1 -1 -1" "no reading with the pointer outside the window"
alt_enter
expect_window_geometry 0 0 1920 1080 "Alt+Enter again fills the display"
expect_picture "full screen again shows the picture" \
    0 0 1920 1080 320 60 1280 960 "$first_picture"
end_with_signal INT 130
stop_x

# 1200 x 700: the largest whole scale that fits is 1, centred on black ----

start_x 1200x700
start_check
ask "draw $first_picture"
ask "draw $second_picture"
expect_picture "the picture one to one in the middle, black around" \
    0 0 1200 700 280 110 640 480 "$first_picture" "$second_picture"
expect_mouse_table <<'EOF'
280 110 0 0
600 350 320 240
919 589 639 479
1199 0 639 0
0 699 0 479
EOF
expect_set_mouse 320 240 320 240 600 350
stop_check
stop_x

# 640 x 480 on an X server without MIT-SHM: no shared memory for the window
# of its own, SDL's window surface instead --------------------------------

start_x 640x480 -extension MIT-SHM
start_check
ask "draw $first_picture"
expect_picture "without shared memory the picture appears pixel for pixel" \
    0 0 640 480 0 0 640 480 "$first_picture"
ask "draw $second_picture"
expect_picture "without shared memory changed rows reach the display" \
    0 0 640 480 0 0 640 480 "$first_picture" "$second_picture"
"$x_helper" cover
expect_picture "without shared memory an exposed window shows the whole picture again" \
    0 0 640 480 0 0 640 480 "$first_picture" "$second_picture"
stop_check
stop_x

finish_checks
