#!/usr/bin/env bash
# The window in a real X server of its own (Xvfb): the picture matches the PNG
# display's pixel for pixel, a key or a close request ends the run with 0,
# without SDL the PNG display still works while the window says why it cannot,
# and without a reachable desktop the message says so and names the display.
# A message that finds its window gone is no error that ends the program.
#
#   window_test.sh QUENTAR X_CLOSE XWD_COMPARE X_STALE_MESSAGE SOURCE_DIR
set -u

QUENTAR=$1
X_CLOSE=$2
XWD_COMPARE=$3
X_STALE_MESSAGE=$4
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1 # this script's folder
cd "$5" || exit 1

# A screen on which the window opens at twice the picture's size.
SCREEN_SIZE=1400x1100x24
EXPECTED_SCALE=2
WAIT_SECONDS=10      # for the server, the window, a stable picture, an exit
GRAB_GAP=0.2         # seconds between two grabs that must agree

fail() {
    echo "window_test: $*" >&2
    exit 1
}

missing=()
for tool in Xvfb xdotool xwd; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    fail "${missing[*]} not found; install the Debian packages xvfb xdotool x11-apps"
fi

# shellcheck source=tests/xvfb_server.sh
source "$HERE/xvfb_server.sh"

# Waits for quentar (PID) to end and checks it ended with status 0.
expect_exit_0() {
    local pid=$1 what=$2 deadline status
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    while kill -0 "$pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
        sleep 0.02
    done
    kill -0 "$pid" 2>/dev/null && fail "still running ${WAIT_SECONDS} s after $what"
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "ended with status $status after $what; its errors: $(cat "$WORK/err")"
}

# Runs quentar in a window on samples/hello.voc with SWITCHES, checks what
# the window shows, then ends it by sending a key or a close request (HOW).
window_run() {
    local how=$1 title="quentar - samples/hello.voc" started pid deadline n scale run
    shift
    run="quentar samples/hello.voc${*:+ $*}"
    QUENTAR_DISPLAY=png:$WORK/wanted.png "$QUENTAR" samples/hello.voc "$@" </dev/null >/dev/null ||
        fail "$run: the PNG display failed"

    started=$(now_ms)
    "$QUENTAR" samples/hello.voc "$@" </dev/null >/dev/null 2>"$WORK/err" &
    pid=$!
    # Once the plot has ended the title gains the view and the length where
    # the sound is wider than the screen (hello.voc is with /N /H), and the
    # time and frequency under the pointer (Xvfb starts it over the window).
    wait_for_window "$pid" "^${title//./\\.}( - [0-9.]+ s to [0-9.]+ s of [0-9.]+ s)?( - [0-9.]+ s, [0-9]+ Hz)?\$"
    echo "$run: window after $(($(now_ms) - started)) ms"

    # The plot is done when two grabs a moment apart agree; until then, or
    # while it differs from the PNG, grab again.
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    echo "the picture never stood still for ${GRAB_GAP} s" >"$WORK/difference"
    xwd -silent -id "$WINDOW" -out "$WORK/0.xwd" || fail "xwd could not grab window $WINDOW"
    for ((n = 1; ; n++)); do
        sleep "$GRAB_GAP"
        xwd -silent -id "$WINDOW" -out "$WORK/$n.xwd" || fail "xwd could not grab window $WINDOW"
        if cmp -s "$WORK/$((n - 1)).xwd" "$WORK/$n.xwd" &&
            scale=$("$XWD_COMPARE" "$WORK/$n.xwd" "$WORK/wanted.png" 2>"$WORK/difference"); then
            break
        fi
        rm -f "$WORK/$((n - 1)).xwd"
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "$run: window differs from the PNG display: $(cat "$WORK/difference")"
    done
    rm -f "$WORK/"*.xwd
    [ "$scale" -eq "$EXPECTED_SCALE" ] || fail "window scaled $scale times, not $EXPECTED_SCALE"

    kill -0 "$pid" 2>/dev/null || fail "ended before a key was pressed"
    # The picture is whole before the plot has ended where its last columns
    # are black, and the plot would take the key.
    wait_for_browsing "$pid"
    if [ "$how" = key ]; then
        key_down "$WINDOW" space
        expect_exit_0 "$pid" "a key"
        key_up space
    else
        "$X_CLOSE" "$WINDOW" || fail "could not send a close request"
        expect_exit_0 "$pid" "a close request"
    fi
}

# One close request ends the run also while the plot is still going: it is
# the Esc that stops the plot and the key that the last wait is for. A
# sparse file of 1 GiB keeps the plot polling for keys through its steps
# beyond the screen for a while after the window shows.
early_close_run() {
    local long=$WORK/long.voc pid
    head -c 32 samples/hello.voc >"$long" && truncate -s 1G "$long" || exit 1
    "$QUENTAR" "$long" /W /H </dev/null >/dev/null 2>"$WORK/err" &
    pid=$!
    wait_for_window "$pid" "^quentar - "
    "$X_CLOSE" "$WINDOW" || fail "could not send a close request"
    expect_exit_0 "$pid" "one close request"
}

# Without a loadable SDL library the PNG display still works, and the window
# cannot open and says why.
no_sdl_run() {
    local status
    mkdir "$WORK/no-sdl" && : >"$WORK/no-sdl/libSDL2-2.0.so.0" || exit 1
    export LD_LIBRARY_PATH=$WORK/no-sdl${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    QUENTAR_DISPLAY=png:$WORK/no-sdl.png "$QUENTAR" samples/hello.voc </dev/null >/dev/null 2>"$WORK/err" ||
        fail "the PNG display needs SDL: $(cat "$WORK/err")"
    # An empty QUENTAR_DISPLAY is the default: the window.
    QUENTAR_DISPLAY= "$QUENTAR" samples/hello.voc </dev/null >/dev/null 2>"$WORK/err"
    status=$?
    [ "$status" -eq 1 ] && grep -q "cannot load libSDL2-2.0.so.0: " "$WORK/err" ||
        fail "a window without SDL: status $status, errors: $(cat "$WORK/err")"
}

# Without a desktop, or with one that cannot be reached, standard error
# holds exactly our two lines, and the reason names the display.
no_desktop_run() {
    local number=4000 status hint
    hint="Set QUENTAR_DISPLAY=png:FILE to save the picture as a PNG file, or QUENTAR_DISPLAY=terminal to show it here."
    env -u DISPLAY -u WAYLAND_DISPLAY "$QUENTAR" samples/hello.voc </dev/null >/dev/null 2>"$WORK/err"
    status=$?
    printf '%s\n' "UhOh! : Cannot open the graphics screen: no desktop to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" \
        "$hint" >"$WORK/wanted"
    [ "$status" -eq 1 ] && cmp -s "$WORK/err" "$WORK/wanted" ||
        fail "no desktop: status $status, errors: $(cat "$WORK/err")"
    while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
        number=$((number + 1)) # a display that no server serves
    done
    env -u WAYLAND_DISPLAY DISPLAY=":$number" "$QUENTAR" samples/hello.voc </dev/null >/dev/null 2>"$WORK/err"
    status=$?
    [ "$status" -eq 1 ] && [ "$(wc -l <"$WORK/err")" -eq 2 ] &&
        grep -qF "cannot reach the X display \":$number\"" "$WORK/err" &&
        [ "$(tail -n 1 "$WORK/err")" = "$hint" ] ||
        fail "an X display nobody serves: status $status, errors: $(cat "$WORK/err")"
    env -u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-quentar "$QUENTAR" samples/hello.voc \
        </dev/null >/dev/null 2>"$WORK/err"
    status=$?
    [ "$status" -eq 1 ] && [ "$(wc -l <"$WORK/err")" -eq 2 ] &&
        grep -qF 'cannot reach the Wayland display "wayland-quentar"' "$WORK/err" ||
        fail "a Wayland display without XDG_RUNTIME_DIR: status $status, errors: $(cat "$WORK/err")"
}

# SDL wakes its event loop with a message to its own window, and that window
# may close first: the error the server answers with is let pass, while the
# window is open and after, and any other X error still ends the program.
stale_message_run() {
    "$X_STALE_MESSAGE" gone 2>"$WORK/err" && [ ! -s "$WORK/err" ] ||
        fail "a message to a window that is gone: status $?, errors: $(cat "$WORK/err")"
    "$X_STALE_MESSAGE" other 2>"$WORK/err"
    local status=$?
    [ "$status" -eq 1 ] && grep -q "BadAtom" "$WORK/err" ||
        fail "another X error: status $status, errors: $(cat "$WORK/err")"
}

unset QUENTAR_DISPLAY WAYLAND_DISPLAY XAUTHORITY SDL_VIDEODRIVER
no_desktop_run
start_server
window_run key
window_run close /N /H
early_close_run
stale_message_run
no_sdl_run
echo "window_test: passed on $DISPLAY"
