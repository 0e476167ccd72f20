#!/usr/bin/env bash
# The window of the zip's quentar.exe under Wine in an Xvfb of its own: it
# shows the PNG display's picture (checked by XWD_COMPARE), and a key once
# the plot has ended ends it with 0.
#
#   windows/window_test.sh WINE FOLDER XWD_COMPARE   FOLDER: the zip unpacked
set -u
WINE=$1
FOLDER=$2
XWD_COMPARE=$3
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1 # this script's folder
SCREEN_SIZE=1400x1100x24
WAIT_SECONDS=30 # for the server, a run of the PNG display, the window, its picture, the plot's end, an exit

fail() {
  echo "window test under Wine: $*" >&2
  exit 1
}

[ -x "$XWD_COMPARE" ] || fail "no xwd_compare at \"$XWD_COMPARE\" (the Linux build's build/tests/xwd_compare)"
# shellcheck source=tests/xvfb_server.sh
source "$HERE/../tests/xvfb_server.sh"
start_server
# Wine's server and its desktop process keep the X display that they were
# started with: one started before this Xvfb (by the test suite) opens no
# window here. It is ended, so that the next start is made on this display.
timeout "$WAIT_SECONDS" wineserver -k 2>/dev/null
timeout "$WAIT_SECONDS" wineserver -w 2>/dev/null
[ $? -ne 124 ] || fail "Wine's server did not end within $WAIT_SECONDS s"

cd "$FOLDER" || fail "no folder $FOLDER"
QUENTAR_DISPLAY=png:$WORK/wanted.png timeout "$WAIT_SECONDS" "$WINE" quentar.exe 'samples\hello.voc' \
  </dev/null >/dev/null 2>"$WORK/err"
status=$?
[ "$status" -eq 0 ] || fail "the PNG display ended with status $status (124: still running after $WAIT_SECONDS s): $(cat "$WORK/err")"
"$WINE" quentar.exe 'samples\hello.voc' </dev/null >"$WORK/out" 2>"$WORK/err" &
quentar=$!
wait_for_window "$quentar" '^quentar - samples'

# The window's picture against the PNG display's.
deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
echo "no grab of the window" >"$WORK/difference"
until xwd -silent -id "$WINDOW" >"$WORK/window.xwd" 2>"$WORK/difference" &&
  scale=$("$XWD_COMPARE" "$WORK/window.xwd" "$WORK/wanted.png" 2>"$WORK/difference"); do
  [ "$(now_ms)" -lt "$deadline" ] || fail "the window's picture is not the PNG's: $(cat "$WORK/difference")"
  sleep 0.25
done
# The picture is whole before the plot has ended where its last columns
# are black: the key waits for the browsing.
wait_for_browsing "$quentar"
key_down "$WINDOW" x
deadline=$(($(now_ms) + WAIT_SECONDS * 1000))
while kill -0 "$quentar" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
  sleep 0.1
done
kill -0 "$quentar" 2>/dev/null && fail "still running $WAIT_SECONDS s after a key once the plot had ended"
wait "$quentar" # ended: at once
status=$?
key_up x
[ "$status" -eq 0 ] || fail "a key in the window ended the run with $status: $(cat "$WORK/err")"
echo "window under Wine: 1 passed, 0 failed, the picture of the PNG display at scale $scale"
