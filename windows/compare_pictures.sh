#!/usr/bin/env bash
# The same picture to the byte: the PNG of the Windows build (run through an
# emulator such as Wine) against the Linux build's, for every sample and mode.
#
#   windows/compare_pictures.sh LINUX_BINARY "EMULATOR WINDOWS_BINARY" SAMPLES_DIR WORK_DIR
set -euo pipefail
linux=$1
read -r -a windows <<<"$2"
samples=$3
work=$4
rm -rf "$work" && mkdir -p "$work"

# The nine modes: band, then plain, enhanced time or hi-res.
MODES=("/W" "/M" "/N" "/W /T" "/M /T" "/N /T" "/W /H" "/M /H" "/N /H")
passed=0 failed=0
for sample in "$samples"/*.voc; do
  for mode in "${MODES[@]}"; do
    name=$(basename "$sample" .voc)-${mode//[\/ ]/}
    # shellcheck disable=SC2086 # the mode is one or two switches
    QUENTAR_DISPLAY=png:$work/$name-linux.png "$linux" "$sample" $mode </dev/null >/dev/null
    # shellcheck disable=SC2086
    QUENTAR_DISPLAY=png:$work/$name-windows.png "${windows[@]}" "$sample" $mode </dev/null >/dev/null
    if cmp -s "$work/$name-linux.png" "$work/$name-windows.png" && [ -s "$work/$name-linux.png" ]; then
      passed=$((passed + 1))
    else
      echo "differs: $(basename "$sample") $mode" >&2
      failed=$((failed + 1))
    fi
  done
done
echo "pictures of Linux and Windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
