#!/usr/bin/env bash
# Remakes the README's pictures from the real program, written as PNG files
# by its headless display. Usage: docs/make_pictures.sh [path/to/quentar]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/quentar}")
if [ ! -x "$binary" ]; then
  echo "make_pictures.sh: no program at $binary: build it first, or name it" >&2
  exit 1
fi

# Picture, voice file, switches.
PICTURES=(
  "docs/hello-default.png        samples/hello.voc"
  "docs/words22k-narrow-hires.png samples/words22k.voc /N /H"
  "docs/sweep-wide-time.png      samples/sweep.voc /W /T"
)

for line in "${PICTURES[@]}"; do
  read -r picture file switches <<<"$line"
  # Standard input from /dev/null: the end of input presses every key.
  # shellcheck disable=SC2086 # the switches are separate words
  QUENTAR_DISPLAY=png:"$picture" "$binary" "$file" $switches </dev/null
  echo "wrote $picture"
done
