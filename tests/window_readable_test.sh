#!/usr/bin/env bash
# The readable view in the window under Xvfb: the first picture, the title's
# readout under the pointer, a drag with the left button, the keys that move,
# halve and double the span or take it to the start and the end, and the right
# button and Backspace back to the span before; each grab against the readable
# model's picture pixel for pixel, and the title the model's.
#
#   window_readable_test.sh QUENTAR XWD_COMPARE READABLE_VIEW_MODEL
set -u

QUENTAR=$1
XWD_COMPARE=$2
MODEL=$3
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1 # this script's folder

SCREEN_SIZE=1400x1100x24 # the window opens at twice the picture's size
SCALE=2
WAIT_SECONDS=10  # for the server, the window, a picture, a title, an exit
COUNT=24000      # the sound's samples: 3 s at 8000 Hz

fail() {
    echo "window_readable_test: $*" >&2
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
POINTER=(- -) # the screen pixel under the pointer, or "-" when it is elsewhere
SPAN=(0 "$COUNT")
BEFORE=()     # the spans before, "A B" each, the last one last

title_now() {
    xprop -id "$WINDOW" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p'
}

# The window shows the model's picture of SPAN, titled as the model has it
# for POINTER; WHAT says what was done before.
expect_shown() {
    local what=$1 deadline wanted_title title
    "$MODEL" picture "$FILE" "$FILE" "${SPAN[@]}" "$WORK/wanted.png" || fail "the model failed"
    wanted_title=$("$MODEL" title "$FILE" "$FILE" "${SPAN[@]}" "${POINTER[@]}")
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    until xwd -silent -id "$WINDOW" -out "$WORK/grab.xwd" &&
        "$XWD_COMPARE" --at 0,0 --scale "$SCALE" "$WORK/grab.xwd" "$WORK/wanted.png" >/dev/null 2>"$WORK/difference"; do
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "after $what the window is not samples ${SPAN[*]}: $(cat "$WORK/difference")"
        sleep 0.05
    done
    until title=$(title_now) && [ "$title" = "$wanted_title" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "after $what the title is \"$title\", not \"$wanted_title\""
        sleep 0.05
    done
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

# SPAN becomes "A B" as the model says, the one before kept.
go_to() {
    BEFORE+=("${SPAN[*]}")
    read -r -a SPAN <<<"$1"
}

go_back() {
    read -r -a SPAN <<<"${BEFORE[-1]}"
    unset 'BEFORE[-1]'
}

# KEY (xdotool's name) pressed with the pointer away; the model's name of it MODEL_KEY.
press() {
    pointer_away
    key_down "$WINDOW" "$1"
    key_up "$1"
    [ -z "${2:-}" ] || go_to "$("$MODEL" key "$FILE" "${SPAN[@]}" "$2")"
}

unset QUENTAR_DISPLAY WAYLAND_DISPLAY XAUTHORITY SDL_VIDEODRIVER
start_server
FILE=$WORK/readable.wav
"$MODEL" make "$FILE" || fail "the model could not make the sound"

"$QUENTAR" "$FILE" --readable </dev/null >/dev/null 2>"$WORK/err" &
PID=$!
wait_for_window "$PID" "^quentar - "
pointer_away
expect_shown "the plot"
for place in "40 24" "300 200" "551 423" "39 200" "552 200" "300 23" "300 424"; do
    # shellcheck disable=SC2086
    point_at $place
    expect_shown "a move of the pointer to ($place)"
done
# A drag from x 100 to x 300 (left to right) and one from 500 to 200 (right to left).
point_at 100 200
xdotool mousedown 1 && point_at 200 210 && point_at 300 220 && xdotool mouseup 1
go_to "$("$MODEL" drag "$FILE" "${SPAN[@]}" 100 300)"
expect_shown "a drag from 100 to 300"
point_at 500 200
xdotool mousedown 1 && point_at 200 200 && xdotool mouseup 1
go_to "$("$MODEL" drag "$FILE" "${SPAN[@]}" 500 200)"
expect_shown "a drag from 500 to 200"
xdotool click 3
go_back
expect_shown "the right button"
press BackSpace
go_back
expect_shown "Backspace"
press plus plus
expect_shown "+"
press equal plus
expect_shown "="
press Right right
expect_shown "the right arrow"
press Left left
expect_shown "the left arrow"
press End end
expect_shown "End"
press Home home
expect_shown "Home"
press minus minus
expect_shown "-"
for n in 1 2 3 4 5 6; do
    press BackSpace
    go_back
    expect_shown "Backspace $n times after the keys"
done
# Back to the first span: a right button more does nothing.
xdotool click 3
expect_shown "the right button at the first span"
press space
deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
while kill -0 "$PID" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
    sleep 0.02
done
kill -0 "$PID" 2>/dev/null && fail "still running $WAIT_SECONDS s after a key"
wait "$PID"
status=$?
[ "$status" -eq 0 ] || fail "ended with status $status after a key; its errors: $(cat "$WORK/err")"
echo "window_readable_test: passed on $DISPLAY"
