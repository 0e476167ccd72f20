# Shared by the tests that need an X server (sourced): an Xvfb of the test's
# own, the clock in milliseconds, a window to wait for, the end of its plot,
# a key that ends a run, and the end of whatever the test started.
#
# The sourcing script sets SCREEN_SIZE and WAIT_SECONDS and defines fail, and
# may define end_started, called first at the end to end what it started
# that the shell's jobs do not cover. This makes WORK, a folder removed at the end.

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quentar-x-XXXXXX") || exit 1
END_SECONDS=10 # for the jobs to end once told to
# Ends what the test started, Xvfb last among its jobs; a job that does
# not end on SIGTERM is killed, and the test fails saying so.
clean_up() {
    local pid deadline left=()
    if declare -F end_started >/dev/null; then
        end_started
    fi
    for pid in $(jobs -p); do
        kill "$pid" 2>/dev/null
    done
    deadline=$(($(now_ms) + END_SECONDS * 1000))
    for pid in $(jobs -p); do
        while kill -0 "$pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
            sleep 0.02
        done
        kill -0 "$pid" 2>/dev/null && left+=("$pid")
    done
    if [ ${#left[@]} -gt 0 ]; then
        echo "$(basename "$0"): $(ps -o args= -p "$(IFS=,; echo "${left[*]}")" | tr '\n' ';') still running ${END_SECONDS} s after SIGTERM: killed" >&2
        kill -KILL "${left[@]}" 2>/dev/null
    fi
    wait
    rm -rf "$WORK"
    [ ${#left[@]} -eq 0 ] || exit 1
}
trap clean_up EXIT
trap 'exit 1' INT TERM HUP

now_ms() {
    local ns
    ns=$(date +%s%N)
    echo $((ns / 1000000))
}

# Starts Xvfb on a display number that it picks itself, free of any other
# server, and points DISPLAY at it once it takes clients. -noreset: otherwise
# the server resets when its last client leaves and drops a client that
# connects meanwhile, so a run started just after another missed its display.
start_server() {
    local pid deadline
    : >"$WORK/ready"
    Xvfb -nolisten tcp -noreset -screen 0 "$SCREEN_SIZE" -displayfd 3 3>"$WORK/ready" 2>"$WORK/xvfb.log" &
    pid=$!
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    while [ ! -s "$WORK/ready" ] && kill -0 "$pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
        sleep 0.02
    done
    [ -s "$WORK/ready" ] || fail "Xvfb did not start: $(tail -n 3 "$WORK/xvfb.log")"
    DISPLAY=":$(head -n 1 "$WORK/ready")"
    export DISPLAY
    while ! xdotool getdisplaygeometry >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ] ||
            fail "Xvfb on $DISPLAY takes no client: $(tail -n 3 "$WORK/xvfb.log")"
        sleep 0.02
    done
}

# Waits for the first visible window whose name matches the regular
# expression NAME, which process PID shows (its errors in $WORK/err): its
# id in WINDOW, else a failure that says what happened.
wait_for_window() {
    local pid=$1 name=$2 deadline
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    WINDOW=
    while [ -z "$WINDOW" ] && [ "$(now_ms)" -lt "$deadline" ]; do
        kill -0 "$pid" 2>/dev/null || fail "ended before its window showed; its errors: $(cat "$WORK/err")"
        WINDOW=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1)
        [ -n "$WINDOW" ] || sleep 0.005
    done
    [ -n "$WINDOW" ] || fail "no window named like \"$name\" within $WAIT_SECONDS s; its errors: $(cat "$WORK/err")"
}

# Waits until the run in WINDOW (process PID, its errors in $WORK/err) has
# ended its plot: with the pointer moved in the window's middle, the title
# tells the time and frequency there, which only the browsing after the
# plot does. A key sent before that would be taken by the plot.
wait_for_browsing() {
    local pid=$1 deadline title="" size shift=0
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    size=$(xdotool getwindowgeometry "$WINDOW" 2>/dev/null | sed -n 's/^ *Geometry: \([0-9]*x[0-9]*\)$/\1/p')
    [ -n "$size" ] || fail "xdotool tells no size of window $WINDOW"
    until [[ $title =~ \ -\ [0-9.]+\ s,\ [0-9]+\ Hz$ ]]; do
        kill -0 "$pid" 2>/dev/null || fail "ended before its plot did; its errors: $(cat "$WORK/err")"
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "no end of the plot within $WAIT_SECONDS s: with the pointer in the window the title is \"$title\""
        # A move each time: the pointer may be at the middle already
        # (Xvfb starts it at the screen's), which is no motion.
        shift=$((4 - shift))
        xdotool mousemove --window "$WINDOW" $((${size%x*} / 2 + shift)) $((${size#*x} / 2)) 2>/dev/null
        sleep 0.05
        title=$(xdotool getwindowname "$WINDOW" 2>/dev/null)
    done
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
