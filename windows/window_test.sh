#!/usr/bin/env bash
# The window of the zip's quentar.exe under Wine in an Xvfb of its own: it
# shows the PNG display's picture (checked by XWD_COMPARE), a key ends it with 0.
#
#   windows/window_test.sh WINE FOLDER [XWD_COMPARE]   FOLDER: the zip unpacked
set -u
WINE=$1
FOLDER=$2
XWD_COMPARE=${3:-}
WAIT_SECONDS=30

fail() {
  echo "window test under Wine: $*" >&2
  exit 1
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quentar-wine-window-XXXXXX") || exit 1
clean_up() {
  local pid
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null; done
  wait
  rm -rf "$WORK"
}
trap clean_up EXIT

# Xvfb on the first free display from :131.
for ((number = 131; number <= 170; number++)); do
  : >"$WORK/ready"
  Xvfb ":$number" -nolisten tcp -noreset -screen 0 1400x1100x24 -displayfd 3 3>"$WORK/ready" 2>"$WORK/xvfb.log" &
  for ((i = 0; i < 100; i++)); do
    [ -s "$WORK/ready" ] && break
    sleep 0.05
  done
  [ -s "$WORK/ready" ] && break
  kill $! 2>/dev/null
done
[ -s "$WORK/ready" ] || fail "no Xvfb could start: $(tail -n 3 "$WORK/xvfb.log")"
export DISPLAY=":$number"

cd "$FOLDER" || fail "no folder $FOLDER"
QUENTAR_DISPLAY=png:$WORK/wanted.png "$WINE" quentar.exe 'samples\hello.voc' </dev/null >/dev/null ||
  fail "the PNG display failed"
"$WINE" quentar.exe 'samples\hello.voc' </dev/null >"$WORK/out" 2>"$WORK/err" &
quentar=$!
window=$(timeout "$WAIT_SECONDS" xdotool search --sync --name '^quentar - samples' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window came: $(cat "$WORK/err")"
if [ -n "$XWD_COMPARE" ]; then
  # The picture once it has stopped changing: two grabs that agree.
  matched=
  for ((i = 0; i < 40; i++)); do
    sleep 0.25
    xwd -silent -id "$window" >"$WORK/window.xwd" 2>/dev/null || continue
    if scale=$("$XWD_COMPARE" "$WORK/window.xwd" "$WORK/wanted.png" 2>"$WORK/difference"); then
      matched=$scale
      break
    fi
  done
  [ -n "$matched" ] || fail "the window's picture is not the PNG's: $(cat "$WORK/difference")"
fi
xdotool key --window "$window" x 2>/dev/null
for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
  kill -0 "$quentar" 2>/dev/null || break
  sleep 0.1
done
wait "$quentar"
status=$?
[ "$status" -eq 0 ] || fail "a key in the window ended the run with $status: $(cat "$WORK/err")"
echo "window under Wine: 1 passed, 0 failed${matched:+, the picture of the PNG display at scale $matched}"
