#!/usr/bin/env bash
# The same picture to the byte: the PNG of the Windows build (run through an
# emulator such as Wine) against the Linux build's: every sample in the nine
# modes, and the WAV, FLAC and voice files of tests/sounds in three.
#
#   windows/compare_pictures.sh LINUX_BINARY "EMULATOR WINDOWS_BINARY" WORK_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
linux=$1
read -r -a windows <<<"$2"
work=$3
rm -rf "$work" && mkdir -p "$work"

# The nine modes: band, then plain, enhanced time or hi-res; three of them.
ALL_MODES=("/W" "/M" "/N" "/W /T" "/M /T" "/N /T" "/W /H" "/M /H" "/N /H")
SOME_MODES=("/M" "/N /H" "/W /T")
WAIT_SECONDS=60 # for one run, Wine's start included
passed=0 failed=0

# bounded WHAT COMMAND...: COMMAND, which fails saying so when it still
# runs after WAIT_SECONDS.
bounded() {
  local what=$1 status=0
  shift
  timeout "$WAIT_SECONDS" "$@" </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -ne 124 ] || echo "still running after $WAIT_SECONDS s, ended: $what" >&2
}

# compare FILE MODE...: both builds' pictures of FILE in each MODE.
compare() {
  local sound=$1 mode name
  shift
  for mode in "$@"; do
    name=$(basename "$sound")-${mode//[\/ ]/}
    # shellcheck disable=SC2086 # the mode is one or two switches
    QUENTAR_DISPLAY=png:$work/$name-linux.png bounded "Linux: $sound $mode" "$linux" "$sound" $mode
    # shellcheck disable=SC2086
    QUENTAR_DISPLAY=png:$work/$name-windows.png bounded "Windows: $sound $mode" "${windows[@]}" "$sound" $mode
    if [ -s "$work/$name-linux.png" ] && cmp -s "$work/$name-linux.png" "$work/$name-windows.png"; then
      passed=$((passed + 1))
    else
      echo "differs: $sound $mode" >&2
      failed=$((failed + 1))
    fi
  done
}

for sound in samples/*.voc; do
  compare "$sound" "${ALL_MODES[@]}"
done
for sound in tests/sounds/[!b]*.wav tests/sounds/*.flac tests/sounds/*.voc; do
  compare "$sound" "${SOME_MODES[@]}"
done
echo "pictures of Linux and Windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
