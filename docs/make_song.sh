#!/usr/bin/env bash
# Makes the README's song with sox: a plucked tune of four phrases over a
# bass line, each phrase higher than the one before, 32 s of 22050 Hz mono
# WAV. Usage: docs/make_song.sh OUT.wav
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# note_line FILE SECONDS NOTE...: the notes plucked one after another.
note_line() {
  local file=$1 seconds=$2 parts=() n=0
  shift 2
  for note in "$@"; do
    sox -q -n -r 22050 -c 1 "$work/n$n.wav" synth "$seconds" pluck "$note" fade 0 "$seconds" 0.05
    parts+=("$work/n$n.wav")
    n=$((n + 1))
  done
  sox -q "${parts[@]}" "$file"
  rm -f "${parts[@]}"
}

PHRASE=(E G A B A G E D E G B D5 B A G E) # one bar of sixteen notes, octave added below
melody=()
for octave in 3 4 5 6; do
  for note in "${PHRASE[@]}"; do
    [[ $note == *5 ]] && note=${note%5}$((octave + 1)) || note=$note$octave
    melody+=("$note" "$note")
  done
done
note_line "$work/melody.wav" 0.25 "${melody[@]}"
bass=()
for _ in 1 2 3 4; do bass+=(E2 E2 C2 C2 G2 G2 D2 D2); done
note_line "$work/bass.wav" 1 "${bass[@]}"
sox -q -m -v 0.6 "$work/melody.wav" -v 0.5 "$work/bass.wav" "$out" fade 0 32 1
