# Shared by window_test.sh and window_scroll_test.sh (sourced): an Xvfb of the
# test's own, the clock in milliseconds, a key that ends a run, and the end
# of whatever the test started.
#
# The sourcing script sets SCREEN_SIZE, FIRST_DISPLAY, LAST_DISPLAY and
# WAIT_SECONDS and defines fail; this makes WORK, a folder removed at the end.

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quentar-window-XXXXXX") || exit 1
# Ends Xvfb and every program still running that the test started.
clean_up() {
    local pid
    for pid in $(jobs -p); do
        kill "$pid" 2>/dev/null
    done
    wait
    rm -rf "$WORK"
}
trap clean_up EXIT
trap 'exit 1' INT TERM HUP

now_ms() {
    local ns
    ns=$(date +%s%N)
    echo $((ns / 1000000))
}

# Starts Xvfb on the first free display from FIRST_DISPLAY and points DISPLAY
# at it; the caller's display and desktop are never used. -noreset: otherwise
# the server resets when its last client leaves and drops a client that
# connects meanwhile, so a run started just after another missed its display.
start_server() {
    local number pid deadline
    for ((number = FIRST_DISPLAY; number <= LAST_DISPLAY; number++)); do
        : >"$WORK/ready"
        Xvfb ":$number" -nolisten tcp -noreset -screen 0 "$SCREEN_SIZE" -displayfd 3 \
            3>"$WORK/ready" 2>"$WORK/xvfb.log" &
        pid=$!
        deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
        while [ ! -s "$WORK/ready" ] && kill -0 "$pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
            sleep 0.02
        done
        if [ -s "$WORK/ready" ]; then
            export DISPLAY=":$number"
            return 0
        fi
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    fail "no Xvfb could start on :$FIRST_DISPLAY to :$LAST_DISPLAY; the last said: $(tail -n 3 "$WORK/xvfb.log")"
}

# A key pressed in WINDOW, whose program ends on the press, and let go once
# that program has ended (call both). The release goes through the server, not
# to the window, which is gone by then: xdotool's own release fails there, and
# a key left held is reported again to the next run's window with the focus.
key_down() {
    xdotool keydown --window "$1" "$2" 2>/dev/null
}
key_up() {
    xdotool keyup "$1" 2>/dev/null
}
