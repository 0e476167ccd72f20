#!/usr/bin/env bash
# The window of the zip's quentar.exe under Wine in an Xvfb of its own: it
# shows the PNG display's picture (checked by XWD_COMPARE), a key ends it with 0.
#
#   windows/window_test.sh WINE FOLDER [XWD_COMPARE]   FOLDER: the zip unpacked
set -u
WINE=$1
FOLDER=$2
XWD_COMPARE=${3:-}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1 # this script's folder
SCREEN_SIZE=1400x1100x24
WAIT_SECONDS=30

fail() {
  echo "window test under Wine: $*" >&2
  exit 1
}

# shellcheck source=tests/xvfb_server.sh
source "$HERE/../tests/xvfb_server.sh"
start_server
# Wine's server and its desktop process keep the X display that they were
# started with: one started before this Xvfb (by the test suite) opens no
# window here. It is ended, so that the next start is made on this display.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null

cd "$FOLDER" || fail "no folder $FOLDER"
QUENTAR_DISPLAY=png:$WORK/wanted.png "$WINE" quentar.exe 'samples\hello.voc' </dev/null >/dev/null ||
  fail "the PNG display failed"
"$WINE" quentar.exe 'samples\hello.voc' </dev/null >"$WORK/out" 2>"$WORK/err" &
quentar=$!
wait_for_window "$quentar" '^quentar - samples'
if [ -n "$XWD_COMPARE" ]; then
  # The picture once it has stopped changing: two grabs that agree.
  matched=
  for ((i = 0; i < 40; i++)); do
    sleep 0.25
    xwd -silent -id "$WINDOW" >"$WORK/window.xwd" 2>/dev/null || continue
    if scale=$("$XWD_COMPARE" "$WORK/window.xwd" "$WORK/wanted.png" 2>"$WORK/difference"); then
      matched=$scale
      break
    fi
  done
  [ -n "$matched" ] || fail "the window's picture is not the PNG's: $(cat "$WORK/difference")"
fi
key_down "$WINDOW" x
for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
  kill -0 "$quentar" 2>/dev/null || break
  sleep 0.1
done
wait "$quentar"
status=$?
key_up x
[ "$status" -eq 0 ] || fail "a key in the window ended the run with $status: $(cat "$WORK/err")"
echo "window under Wine: 1 passed, 0 failed${matched:+, the picture of the PNG display at scale $matched}"
