#!/usr/bin/env bash
# The mouse in the window under Xvfb: wheel notches, whole screens (Shift + wheel, the horizontal
# wheel) and drags move the view, each grab the model's view pixel for pixel, both limits hold, a
# narrow sound stays, the title says the view and reads the pointer. One part in one mode per run,
# each on an Xvfb of its own, so that the parts run side by side:
#
#   window_scroll_test.sh QUENTAR XWD_COMPARE VIEW_MODEL SOURCE_DIR PART [SWITCHES]
#
# PART: wheel, drag or screens on a sound several screens long, in the mode of SWITCHES; narrow
# on a sound that fits the screen.
set -u

QUENTAR=$1
XWD_COMPARE=$2
VIEW_MODEL=$3
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1 # this script's folder
cd "$4" || exit 1
PART=$5
shift 5

SCREEN_SIZE=1400x1100x24 # the window opens at twice the picture's size
SCALE=2
WAIT_SECONDS=10          # for the server, the window, a picture, a title, an exit
LONG_SAMPLES=210000      # 21 s at 10000 Hz: five screens, ten with /N /H

fail() {
    echo "window_scroll_test: $*" >&2
    exit 1
}

missing=()
for tool in Xvfb xdotool xwd xprop; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || fail "${missing[*]} not found; install the Debian packages xvfb xdotool x11-apps x11-utils"

# shellcheck source=tests/xvfb_server.sh
source "$HERE/xvfb_server.sh"

# The run under test: its process, window, file, name and switches, and the view's first column.
PID=
WINDOW=
FILE=
NAME=
SWITCHES=()
FIRST=0
LIMIT=0
POINTER=(- -) # the screen pixel under the pointer, or "-" when it is elsewhere

title_now() {
    xprop -id "$WINDOW" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p'
}

# The window shows the model's view from FIRST, and its title is the model's
# for FIRST and POINTER; WHAT says what was done before.
expect_view() {
    local what=$1 deadline wanted_title title
    "$VIEW_MODEL" picture "$FILE" "$NAME" "$FIRST" "$WORK/wanted.png" "${SWITCHES[@]}" || fail "view_model failed"
    wanted_title=$("$VIEW_MODEL" title "$FILE" "$NAME" "$FIRST" "${POINTER[@]}" "${SWITCHES[@]}")
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    until xwd -silent -id "$WINDOW" -out "$WORK/grab.xwd" &&
        "$XWD_COMPARE" --at 0,0 --scale "$SCALE" "$WORK/grab.xwd" "$WORK/wanted.png" >/dev/null 2>"$WORK/difference"; do
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "${SWITCHES[*]:-default}: after $what the window is not the view from column $FIRST: $(cat "$WORK/difference")"
        sleep 0.05
    done
    until title=$(title_now) && [ "$title" = "$wanted_title" ]; do
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "${SWITCHES[*]:-default}: after $what the title is \"$title\", not \"$wanted_title\""
        sleep 0.05
    done
}

# Starts quentar on FILE (shown as NAME) with SWITCHES and waits for its
# window, the whole first picture and the browsing (the pointer's readout).
start_run() {
    FILE=$1
    NAME=$1
    shift
    SWITCHES=("$@")
    FIRST=0
    LIMIT=$("$VIEW_MODEL" limit "$FILE" "${SWITCHES[@]}")
    "$QUENTAR" "$FILE" "${SWITCHES[@]}" </dev/null >/dev/null 2>"$WORK/err" &
    PID=$!
    wait_for_window "$PID" "^quentar - "
    pointer_away
    expect_view "the plot"
    point_at 320 240
    expect_view "the plot and a move of the pointer into the window"
}

# Puts the pointer in the desktop's corner, outside the window (Xvfb moves
# it only once a window is there).
pointer_away() {
    local deadline=$(($(now_ms) + WAIT_SECONDS * 1000)) where
    POINTER=(- -)
    until xdotool mousemove 1 1 && where=$(xdotool getmouselocation) && [ "${where#x:1 y:1 }" != "$where" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the pointer does not go to the corner"
        sleep 0.05
    done
}

# Puts the pointer on screen pixel (X, Y): the middle of the window's pixels for it.
point_at() {
    POINTER=("$1" "$2")
    xdotool mousemove --window "$WINDOW" $(($1 * SCALE + 1)) $(($2 * SCALE + 1))
}

# Where the view goes when it is asked to move by COLUMNS.
move_first() {
    FIRST=$((FIRST + $1))
    [ "$FIRST" -ge 0 ] || FIRST=0
    [ "$FIRST" -le "$LIMIT" ] || FIRST=$LIMIT
}

# COUNT notches of the wheel: BUTTON 5 turns it towards the user (later), 4 away.
wheel() {
    local button=$1 count=$2
    xdotool click --repeat "$count" --delay 20 "$button"
    if [ "$button" -eq 5 ]; then move_first $((count * 64)); else move_first $((-count * 64)); fi
    expect_view "$count notches of button $button"
}

# COUNT notches that move a whole screen each: "shift 5" (Shift held, towards
# the user) and 7 (the horizontal wheel to the right) later, "shift 4" and 6 earlier.
screens() {
    local count
    if [ "$1" = shift ]; then
        local button=$2
        count=$3
        xdotool keydown shift click --repeat "$count" --delay 20 "$button" keyup shift
    else
        local button=$1
        count=$2
        xdotool click --repeat "$count" --delay 20 "$button"
    fi
    case $button in
    5 | 7) move_first $((count * 640)) ;;
    *) move_first $((-count * 640)) ;;
    esac
    expect_view "$count notches of button $button ($*)"
}

# A drag with the left button from screen pixel (FROM, Y) to (TO, Y).
drag() {
    local from=$1 to=$2 y=$3
    point_at "$from" "$y"
    xdotool mousedown 1
    point_at "$to" "$y"
    xdotool mouseup 1
    move_first $((from - to))
    expect_view "a drag from column $from to $to"
}

end_run() {
    key_down "$WINDOW" space
    local deadline=$(($(now_ms) + WAIT_SECONDS * 1000)) status
    while kill -0 "$PID" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
        sleep 0.02
    done
    kill -0 "$PID" 2>/dev/null && fail "still running $WAIT_SECONDS s after a key"
    key_up space
    wait "$PID"
    status=$?
    [ "$status" -eq 0 ] || fail "ended with status $status after a key; its errors: $(cat "$WORK/err")"
}

# The parts. Each begins with the plot's end, whose first screen is titled
# with the view and the length when the sound is wider than the screen.

# The long sound and the wheel: both ways, beyond the start and beyond the end.
wheel_part() {
    wheel 5 3
    wheel 4 1
    wheel 5 1
    wheel 4 20  # beyond the start
    wheel 4 1
    wheel 5 200 # beyond the end
    wheel 5 1
    wheel 4 2
}

# The long sound and drags both ways, beyond the start and (after whole
# screens to get there) beyond the end; the title under the pointer.
drag_part() {
    drag 500 400 240
    drag 100 350 200 # beyond the start
    drag 600 10 240
    drag 10 30 240
    local place
    for place in "0 240" "639 300" "17 10" "333 478" "250 130"; do
        # shellcheck disable=SC2086
        point_at $place
        expect_view "a move of the pointer to ($place)"
    done
    point_at 320 240
    screens 7 $((LIMIT / 640 + 1)) # to the end
    drag 600 10 240 # beyond the end
    drag 10 30 240
    point_at 250 130
    expect_view "a move of the pointer to (250 130) at the end"
}

# The long sound and whole screens: Shift + wheel and the horizontal wheel,
# both ways, mixed with plain notches, beyond both limits.
screens_part() {
    screens shift 5 1
    screens 7 1
    screens shift 4 1
    screens 6 2       # beyond the start
    wheel 5 3
    screens 6 1       # less than a screen from the start
    screens shift 5 2
    wheel 4 1
    screens 7 30      # beyond the end
    screens shift 5 1 # at the end
    screens 6 1
    wheel 5 2
    screens 7 1       # less than a screen from the end
    screens shift 4 30
}

# A sound narrower than the screen moves by no means.
narrow_part() {
    [ "$LIMIT" -eq 0 ] || fail "hello.voc is wider than the screen"
    wheel 5 3
    drag 400 200 240
    wheel 4 2
    screens shift 5 1
    screens 7 2
    screens shift 4 1
    screens 6 1
}

unset QUENTAR_DISPLAY WAYLAND_DISPLAY XAUTHORITY SDL_VIDEODRIVER
start_server
case $PART in
wheel | drag | screens)
    "$VIEW_MODEL" noise "$WORK/long.voc" "$LONG_SAMPLES" || fail "view_model could not make the long sound"
    start_run "$WORK/long.voc" "$@"
    [ "$LIMIT" -gt 640 ] || fail "${*:-default}: the long sound is not several screens long (limit $LIMIT)"
    ;;
narrow)
    start_run samples/hello.voc "$@"
    ;;
*)
    fail "no part named $PART"
    ;;
esac
"${PART}_part"
# The pointer leaves the window: the readout goes; then a key ends the run.
pointer_away
expect_view "the pointer leaving the window"
end_run
echo "window_scroll_test: $PART ${*:-default} passed on $DISPLAY"
