#!/usr/bin/env bash
# The whole view in the window under Xvfb: the right button switches between the detail view and
# the whole view (worked out when first asked for, or shown first with --whole), a click in the
# whole view opens the detail view there, the wheel and a drag act only in the detail view; each
# grab the model's picture pixel for pixel, and the title the model's, the pointer's readout too.
#
#   window_whole_test.sh QUENTAR XWD_COMPARE VIEW_MODEL [SWITCHES]
set -u

QUENTAR=$1
XWD_COMPARE=$2
VIEW_MODEL=$3
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1 # this script's folder
shift 3
SWITCHES=("$@")

SCREEN_SIZE=1400x1100x24 # the window opens at twice the picture's size
SCALE=2
WAIT_SECONDS=10          # for the server, the window, a picture, a title, an exit
LONG_SAMPLES=600000      # 60 s at 10000 Hz: fourteen screens, twenty-nine with /N /H

fail() {
    echo "window_whole_test: ${SWITCHES[*]:-default}: $*" >&2
    exit 1
}

missing=()
for tool in Xvfb xdotool xwd xprop; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || fail "${missing[*]} not found; install the Debian packages xvfb xdotool x11-apps x11-utils"

# shellcheck source=tests/xvfb_server.sh
source "$HERE/xvfb_server.sh"

PID=
WINDOW=
FILE=
POINTER=(- -) # the screen pixel under the pointer, or "-" when it is elsewhere
SHOWN=        # "whole", or the detail view's first column
LIMIT=0

title_now() {
    xprop -id "$WINDOW" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p'
}

# The window shows the model's picture of what SHOWN says, titled as the
# model has it for POINTER; WHAT says what was done before.
expect_shown() {
    local what=$1 deadline wanted_title title
    if [ "$SHOWN" = whole ]; then
        "$VIEW_MODEL" whole "$FILE" "$FILE" "$WORK/wanted.png" "${SWITCHES[@]}" || fail "view_model failed"
        wanted_title=$("$VIEW_MODEL" wholetitle "$FILE" "$FILE" "${POINTER[@]}" "${SWITCHES[@]}")
    else
        "$VIEW_MODEL" picture "$FILE" "$FILE" "$SHOWN" "$WORK/wanted.png" "${SWITCHES[@]}" || fail "view_model failed"
        wanted_title=$("$VIEW_MODEL" title "$FILE" "$FILE" "$SHOWN" "${POINTER[@]}" "${SWITCHES[@]}")
    fi
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    until xwd -silent -id "$WINDOW" -out "$WORK/grab.xwd" &&
        "$XWD_COMPARE" --at 0,0 --scale "$SCALE" "$WORK/grab.xwd" "$WORK/wanted.png" >/dev/null 2>"$WORK/difference"; do
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "after $what the window is not the $SHOWN view: $(cat "$WORK/difference")"
        sleep 0.05
    done
    until title=$(title_now) && [ "$title" = "$wanted_title" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "after $what the title is \"$title\", not \"$wanted_title\""
        sleep 0.05
    done
}

# Starts quentar on FILE with the switches and OPTIONS, and waits for its
# window and the whole first picture, SHOWN by FIRST_SHOWN.
start_run() {
    local first_shown=$1
    shift
    "$QUENTAR" "$FILE" "${SWITCHES[@]}" "$@" </dev/null >/dev/null 2>"$WORK/err" &
    PID=$!
    wait_for_window "$PID" "^quentar - "
    SHOWN=$first_shown
    pointer_away
    expect_shown "the plot"
}

pointer_away() {
    local deadline=$(($(now_ms) + WAIT_SECONDS * 1000)) where
    POINTER=(- -)
    until xdotool mousemove 1 1 && where=$(xdotool getmouselocation) && [ "${where#x:1 y:1 }" != "$where" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the pointer does not go to the corner"
        sleep 0.05
    done
}

point_at() {
    POINTER=("$1" "$2")
    xdotool mousemove --window "$WINDOW" $(($1 * SCALE + 1)) $(($2 * SCALE + 1))
}

# The right button at screen pixel (X, Y): the other view, the detail view
# at LAST_DETAIL, its first column before the whole view was shown.
right_click() {
    point_at "$1" "$2"
    xdotool click 3
    if [ "$SHOWN" = whole ]; then SHOWN=$LAST_DETAIL; else LAST_DETAIL=$SHOWN SHOWN=whole; fi
    expect_shown "the right button at ($1, $2)"
}

# A click with the left button on screen pixel (X, Y) of the whole view.
left_click() {
    point_at "$1" "$2"
    xdotool click 1
    SHOWN=$("$VIEW_MODEL" clicked "$FILE" "$1" "${SWITCHES[@]}")
    expect_shown "a click at ($1, $2)"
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

unset QUENTAR_DISPLAY WAYLAND_DISPLAY XAUTHORITY SDL_VIDEODRIVER
start_server
FILE=$WORK/long.voc
"$VIEW_MODEL" noise "$FILE" "$LONG_SAMPLES" || fail "view_model could not make the long sound"
LIMIT=$("$VIEW_MODEL" limit "$FILE" "${SWITCHES[@]}")
[ "$LIMIT" -gt 6400 ] || fail "the long sound is not many screens long (limit $LIMIT)"

# Without --whole: the detail view first, the whole view on the right button.
LAST_DETAIL=0
start_run 0
point_at 320 240
xdotool click --repeat 2 --delay 20 5 # two notches: the detail view from column 128
SHOWN=128
expect_shown "two notches of the wheel"
right_click 320 240
for place in "2 240" "3 240" "4 140" "639 339" "400 336" "400 140" "400 139" "0 0"; do
    # shellcheck disable=SC2086
    point_at $place
    expect_shown "a move of the pointer to ($place) in the whole view"
done
xdotool click --repeat 3 --delay 20 5 # the wheel does nothing here
xdotool mousedown 1 && point_at 100 200 && xdotool mouseup 1 # nor a drag, which is no click
expect_shown "the wheel and a drag in the whole view"
right_click 100 200 # back to the detail view where it was
right_click 100 200
left_click 320 200
xdotool click 5 # the wheel acts on the detail view that the click opened
SHOWN=$((SHOWN + 64))
expect_shown "a notch of the wheel after the click"
right_click 5 300
left_click 3 300   # the start: column 0
right_click 5 300
left_click 639 300 # the end: the last first column
[ "$SHOWN" -eq "$LIMIT" ] || fail "a click on the last column opens the detail view at $SHOWN, not $LIMIT"
pointer_away
expect_shown "the pointer leaving the window"
end_run

# With --whole: the whole view first; the right button gives the detail view's first screen.
LAST_DETAIL=0
start_run whole --whole
right_click 320 240
right_click 320 240
end_run
echo "window_whole_test: ${SWITCHES[*]:-default} passed on $DISPLAY"
