#!/usr/bin/env bash
# Real terminals in an X server of their own (Xvfb): xterm as a VT340 shows the
# picture in sixel, kitty in kitty graphics, each chosen by the program itself.
#
#   terminal_xterm_test.sh xterm|kitty QUENTAR XWD_COMPARE PYTHON SOURCE_DIR [large|small [SWITCH...]]
#
# SWITCH...: the program's switches after the sound (--readable: the
# readable view).
# small: a terminal smaller than 640 x 480 pixels (xterm of 80 x 24 cells),
# which shows the picture reduced, its captions' rows left out of it and
# written as text on the rows above and below (compared by the fake
# terminals of terminal_detect_test.py, not here).
#
# The terminal runs the program with no desktop in its environment and
# QUENTAR_DISPLAY unset. Its grab shows the PNG display's picture at the
# factor that the terminal's size in pixels allows (xterm's sixel colours
# within 1 of 255: they are percentages; kitty's exact), a key typed ends
# the run with 0, and then the terminal shows just what one that printed
# the banner shows. Status 77: kitty cannot start here (no OpenGL).
set -u

TERMINAL=$1
QUENTAR=$2
XWD_COMPARE=$3
PYTHON=$4
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1 # this script's folder
cd "$5" || exit 1
SIZE=${6:-large}
SWITCHES=("${@:7}")

SCREEN_SIZE=1400x1100x24
WAIT_SECONDS=30      # for the server, a terminal's window, a stable picture, an end
GRAB_GAP=0.2         # seconds between two grabs that must agree
TITLE=quentar-terminal-test
SKIP=77

fail() {
    echo "terminal_xterm_test ($TERMINAL): $*" >&2
    exit 1
}

missing=()
for tool in Xvfb xdotool xwd "$TERMINAL"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    fail "${missing[*]} not found; install the Debian packages xvfb xdotool x11-apps $TERMINAL"
fi

# shellcheck source=tests/xvfb_server.sh
source "$HERE/xvfb_server.sh"

TERMINALS=() # the terminals started
# Ends every terminal this script started and the processes they started
# (kitty's helper, the shell), and waits for all of them to be gone.
end_started() {
    local pid child left=() deadline
    for pid in "${TERMINALS[@]}"; do
        left+=("$pid")
        while read -r child; do
            left+=("$child")
        done < <(ps -o pid= --ppid "$pid")
    done
    for pid in "${left[@]}"; do
        kill "$pid" 2>/dev/null
    done
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    for pid in "${left[@]}"; do
        while kill -0 "$pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
            sleep 0.02
        done
        if kill -0 "$pid" 2>/dev/null; then
            echo "terminal_xterm_test: $(ps -o args= -p "$pid") still running ${WAIT_SECONDS} s after SIGTERM: killed" >&2
            kill -KILL "$pid" 2>/dev/null
        fi
    done
}

# The text area begins BORDER pixels into xterm's window, at once in kitty's.
BORDER=2
XTERM_GEOMETRY=214x75+0+0
KITTY_WIDTH=1300
KITTY_HEIGHT=1000
if [ "$SIZE" = small ]; then
    XTERM_GEOMETRY=80x24+0+0
    KITTY_WIDTH=500
    KITTY_HEIGHT=340
fi
# start_terminal NAME COMMAND...: the terminal titled $TITLE-NAME runs
# COMMAND; its process in TERMINAL_PID. Large: a size that the picture
# fits in twice, with a row of cells to spare; small: less than 640 x 480.
start_terminal() {
    local name=$1
    shift
    case $TERMINAL in
    xterm)
        xterm -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*maxGraphicSize: 2000x2000' \
            -fn 6x13 -fg white -bg black -b "$BORDER" -bw 0 -geometry "$XTERM_GEOMETRY" -T "$TITLE-$name" \
            -e "$@" 2>"$WORK/$name.log" &
        ;;
    kitty)
        # Mesa's software OpenGL; nothing read from or written to the
        # user's own folders.
        mkdir -p "$WORK/home" && chmod 700 "$WORK/home" || exit 1
        LIBGL_ALWAYS_SOFTWARE=1 XDG_CONFIG_HOME=$WORK/home XDG_CACHE_HOME=$WORK/home \
            XDG_RUNTIME_DIR=$WORK/home HOME=$WORK/home \
            kitty --config NONE -o placement_strategy=top-left -o window_padding_width=0 \
            -o font_family='DejaVu Sans Mono' -o font_size=10 -o cursor_blink_interval=0 \
            -o remember_window_size=no -o initial_window_width="$KITTY_WIDTH" -o initial_window_height="$KITTY_HEIGHT" \
            -o confirm_os_window_close=0 -T "$TITLE-$name" "$@" >"$WORK/$name.log" 2>&1 &
        ;;
    esac
    TERMINAL_PID=$!
    TERMINALS+=("$TERMINAL_PID")
}

# find_window NAME: the terminal's window id in WINDOW, once it shows.
find_window() {
    local name=$1 deadline
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    WINDOW=
    while [ -z "$WINDOW" ] && [ "$(now_ms)" -lt "$deadline" ]; do
        if ! kill -0 "$TERMINAL_PID" 2>/dev/null; then
            if [ "$TERMINAL" = kitty ]; then
                echo "kitty cannot start here, so the kitty graphics are not tested: $(tail -n 5 "$WORK/$name.log")"
                exit "$SKIP"
            fi
            fail "$TERMINAL ended before its window showed: $(tail -n 5 "$WORK/$name.log")"
        fi
        WINDOW=$(xdotool search --onlyvisible --name "^$TITLE-$name\$" 2>/dev/null | head -n 1)
        [ -n "$WINDOW" ] || sleep 0.02
    done
    [ -n "$WINDOW" ] || fail "no window of $TERMINAL within ${WAIT_SECONDS} s"
}

# Whether the program in the terminal sits in the wait for a key after the
# plot: a poll of its standard input for 100 ms at a time (on x86_64
# poll(fds, 1, 100), elsewhere ppoll(fds, 1, ...)), which the plot never makes.
waits_for_last_key() {
    local pid fields
    pid=$(cat "$WORK/status.pid" 2>/dev/null) && [ -n "$pid" ] || return 1
    grep -q '^State:\s*S' "/proc/$pid/status" 2>/dev/null || return 1
    read -r -a fields <"/proc/$pid/syscall" 2>/dev/null && [ ${#fields[@]} -gt 3 ] || return 1
    if [ "$(uname -m)" = x86_64 ]; then
        [ "${fields[0]}" = 7 ] && [ $((fields[2])) -eq 1 ] && [ $((fields[3])) -eq 100 ]
    else
        [ "${fields[0]}" = 73 ] && [ $((fields[2])) -eq 1 ]
    fi
}

# try_grab_until NAME CHECK...: grabs the window until two grabs a moment
# apart agree and CHECK GRAB passes; the last grab stays as $WORK/NAME.xwd.
# Fails after WAIT_SECONDS, the reason in $WORK/difference.
try_grab_until() {
    local name=$1 deadline n
    shift
    deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
    echo "the window never stood still for ${GRAB_GAP} s" >"$WORK/difference"
    xwd -silent -nobdrs -id "$WINDOW" -out "$WORK/$name-0.xwd" 2>/dev/null
    for ((n = 1; ; n++)); do
        sleep "$GRAB_GAP"
        xwd -silent -nobdrs -id "$WINDOW" -out "$WORK/$name-$n.xwd" 2>"$WORK/difference"
        if cmp -s "$WORK/$name-$((n - 1)).xwd" "$WORK/$name-$n.xwd" &&
            "$@" "$WORK/$name-$n.xwd" >/dev/null 2>"$WORK/difference"; then
            mv "$WORK/$name-$n.xwd" "$WORK/$name.xwd"
            rm -f "$WORK/$name"-*.xwd
            return 0
        fi
        rm -f "$WORK/$name-$((n - 1)).xwd"
        [ "$(now_ms)" -lt "$deadline" ] || return 1
    done
}

# grab_until NAME CHECK...: try_grab_until, or the end with its reason.
grab_until() {
    try_grab_until "$@" || fail "$1: $(cat "$WORK/difference")"
}

# show_window ID: WINDOW is ID, on top of the others and with the focus.
show_window() {
    WINDOW=$1
    xdotool windowraise "$WINDOW" && xdotool windowfocus --sync "$WINDOW" ||
        fail "xdotool could not raise and focus window $WINDOW"
}

# The picture in GRAB at the factor and place it must have.
shows_picture() {
    local tolerance=0
    [ "$TERMINAL" = xterm ] && tolerance=1
    if [ "$REDUCE" -gt 0 ]; then
        "$XWD_COMPARE" --at "$OFFSET,$((OFFSET + TOP))" --reduce "$REDUCE" --tolerance "$tolerance" "$1" "$WORK/wanted.png"
    else
        "$XWD_COMPARE" --at "$OFFSET,$OFFSET" --scale "$FACTOR" --tolerance "$tolerance" "$1" "$WORK/wanted.png"
    fi
}

shows_the_same() {
    "$XWD_COMPARE" --same "$WORK/after.xwd" "$1"
}

unset QUENTAR_DISPLAY WAYLAND_DISPLAY XAUTHORITY TMUX
start_server
OFFSET=$BORDER
[ "$TERMINAL" = kitty ] && OFFSET=0

# The PNG display's picture, and the banner that a run prints first.
QUENTAR_DISPLAY=png:$WORK/wanted.png "$QUENTAR" samples/hello.voc "${SWITCHES[@]}" </dev/null >"$WORK/banner" ||
    fail "the PNG display failed"

# The terminal tells its size in pixels, then runs the program without a
# desktop; the shell keeps the terminal open after it.
started=$(now_ms)
# shellcheck disable=SC2016 # expanded by the terminal's shell
start_terminal run sh -c 'python=$1 status=$2
shift 2
"$python" -c "import fcntl, struct, termios
print(*struct.unpack(\"4H\", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))" >"$status.size"
env -u DISPLAY -u WAYLAND_DISPLAY -u QUENTAR_DISPLAY -u TMUX sh -c "echo \$\$ >\"\$0.pid\"; exec \"\$@\"" "$status" "$@" 2>"$status.err"
echo $? >"$status.tmp" && mv "$status.tmp" "$status"
read line' sh "$PYTHON" "$WORK/status" "$QUENTAR" samples/hello.voc "${SWITCHES[@]}"
find_window run
echo "$TERMINAL: window after $(($(now_ms) - started)) ms"

deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
while [ ! -s "$WORK/status.size" ] && [ "$(now_ms)" -lt "$deadline" ]; do
    sleep 0.02
done
read -r rows columns x_pixels y_pixels <"$WORK/status.size" || fail "$TERMINAL told no size"
# The largest whole factor up to 8 that fits the cells' pixels with a row
# of cells free; else the smallest reduction that fits with a row for each
# caption too, the picture then on the second row.
FACTOR=1
REDUCE=0
TOP=0
if [ "$x_pixels" -gt 0 ] && [ "$y_pixels" -gt 0 ]; then
    cell_width=$((x_pixels / columns)) cell_height=$((y_pixels / rows))
    width=$((columns * cell_width)) height=$(((rows - 1) * cell_height))
    FACTOR=$((width / 640 < height / 480 ? width / 640 : height / 480))
    [ "$FACTOR" -le 8 ] || FACTOR=8
    if [ "$FACTOR" -lt 1 ]; then
        room=$(((rows - 3) * cell_height))
        REDUCE=2
        while [ $(((640 + REDUCE - 1) / REDUCE)) -gt "$width" ] || [ $(((480 + REDUCE - 1) / REDUCE)) -gt "$room" ]; do
            REDUCE=$((REDUCE + 1))
        done
        TOP=$cell_height
    fi
fi
[ "$SIZE" = small ] && [ "$REDUCE" -lt 2 ] && fail "the small $TERMINAL holds the whole picture: $x_pixels x $y_pixels"
echo "$TERMINAL: $columns x $rows cells, $x_pixels x $y_pixels pixels: factor $FACTOR, reduced $REDUCE"

grab_until picture shows_picture
[ -e "$WORK/status" ] && fail "the run ended before a key: status $(cat "$WORK/status"), $(cat "$WORK/status.err")"
echo "$TERMINAL: the picture after $(($(now_ms) - started)) ms"
# The picture is whole before the plot has ended where its last columns are
# black, and the plot would take the key: it waits for the wait after it.
deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
until waits_for_last_key; do
    [ -e "$WORK/status" ] && fail "the run ended before a key: status $(cat "$WORK/status"), $(cat "$WORK/status.err")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "the program never waited for its last key within $WAIT_SECONDS s"
    sleep 0.02
done

# xterm takes no events sent to a window: the key goes to the focus.
xdotool windowfocus --sync "$WINDOW" || fail "xdotool could not focus $TERMINAL"
xdotool key x || fail "xdotool could not type a key"
deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
while [ ! -e "$WORK/status" ] && [ "$(now_ms)" -lt "$deadline" ]; do
    sleep 0.02
done
[ -e "$WORK/status" ] || fail "still running ${WAIT_SECONDS} s after a key"
status=$(cat "$WORK/status")
[ "$status" = 0 ] || fail "ended with status $status after a key; its errors: $(cat "$WORK/status.err")"
grab_until after true
RUN_WINDOW=$WINDOW

# A terminal of the same kind that printed the banner alone, with the
# focus as the first had it.
# shellcheck disable=SC2016 # expanded by the terminal's shell
start_terminal banner sh -c 'cat "$1"; read line' sh "$WORK/banner"
find_window banner
BANNER_WINDOW=$WINDOW
xdotool windowfocus --sync "$WINDOW" || fail "xdotool could not focus the second $TERMINAL"
# The first terminal stood still for a moment when it was grabbed, which a
# busy machine can also make it do before it has shown all it was sent:
# while the second differs, the first is grabbed again, and only a first
# that still shows what it showed then makes the difference a fault.
deadline=$(($(now_ms) + 3 * WAIT_SECONDS * 1000))
until try_grab_until banner shows_the_same; do
    cp "$WORK/difference" "$WORK/banner-difference"
    [ "$(now_ms)" -lt "$deadline" ] || fail "banner: the first $TERMINAL still changing: $(cat "$WORK/banner-difference")"
    show_window "$RUN_WINDOW"
    grab_until again true
    "$XWD_COMPARE" --same "$WORK/after.xwd" "$WORK/again.xwd" >/dev/null 2>&1 &&
        fail "banner: $(cat "$WORK/banner-difference")"
    mv "$WORK/again.xwd" "$WORK/after.xwd"
    show_window "$BANNER_WINDOW"
done
echo "terminal_xterm_test: $TERMINAL passed on $DISPLAY"
