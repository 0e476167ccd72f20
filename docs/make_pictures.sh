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

# A song's whole view beside its classic first screen: the song made by sox
# (docs/make_song.sh), named in the caption as song.wav.
song_dir=$(mktemp -d)
docs/make_song.sh "$song_dir/song.wav"
(cd "$song_dir" && QUENTAR_DISPLAY=png:song-whole.png "$binary" song.wav --whole </dev/null >/dev/null &&
  QUENTAR_DISPLAY=png:song-first-screen.png "$binary" song.wav </dev/null >/dev/null &&
  "$binary" song.wav --readable -o song-readable.png </dev/null >/dev/null)
mv "$song_dir/song-whole.png" "$song_dir/song-first-screen.png" "$song_dir/song-readable.png" docs/
rm -rf "$song_dir"
echo "wrote docs/song-whole.png, docs/song-first-screen.png and docs/song-readable.png"

# The terminal display in real terminals: xterm under an X server of its own
# (Xvfb), with no DISPLAY for the program, so that it picks the terminal by
# itself. Needs the Debian packages xvfb, xterm, xdotool, x11-apps and netpbm.
# terminal_picture PICTURE GEOMETRY XTERM_OPTION...
terminal_picture() {
  local picture=$1 geometry=$2 work number pid window
  shift 2
  work=$(mktemp -d)
  for ((number = 150; number < 190; number++)); do
    [ -e "/tmp/.X11-unix/X$number" ] || break
  done
  Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  pid=$!
  # shellcheck disable=SC2064 # the values of now
  trap "kill $pid 2>/dev/null; rm -rf '$work'" RETURN
  sleep 1
  DISPLAY=":$number" xterm -fn 6x10 -geometry "$geometry" -bg black -fg grey -title quentar-picture "$@" \
    -e env -u DISPLAY "$binary" samples/hello.voc &
  for _ in $(seq 100); do
    window=$(DISPLAY=":$number" xdotool search --name '^quentar-picture$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 3 # the questions, the plot, then the picture
  DISPLAY=":$number" xwd -silent -id "$window" -out "$work/grab.xwd"
  xwdtopnm "$work/grab.xwd" 2>/dev/null | pnmtopng >"$picture"
  DISPLAY=":$number" xdotool windowfocus --sync "$window" key x 2>/dev/null || true
  echo "wrote $picture"
}
# sixel graphics in xterm as a VT340, every pixel; half blocks in an
# ordinary terminal of 160 x 60 cells, the screen at a quarter of its size.
terminal_picture docs/terminal-sixel.png 110x50 -ti vt340
terminal_picture docs/terminal-blocks.png 160x60
