#!/bin/bash
# Makes the bundled sample voice files (8-bit unsigned mono .voc) and their README.
# Run by hand; needs espeak-ng and sox. The committed files are the ones tests use.
set -euo pipefail

# Every file is written next to this script.
cd "$(dirname "$0")"

# --- tools --------------------------------------------------------------------
missing=""
command -v espeak-ng >/dev/null 2>&1 || missing="$missing espeak-ng"
command -v sox >/dev/null 2>&1 || missing="$missing sox libsox-fmt-all"
command -v od >/dev/null 2>&1 || missing="$missing coreutils"
if [ -n "$missing" ]; then
    echo "make_samples.sh: missing tools; install the Debian packages:" >&2
    echo "    apt-get install$missing" >&2
    exit 1
fi
# (sox --help-format exits with status 1 even when it succeeds)
if ! { sox --help-format voc 2>/dev/null || true; } | grep "8-bit Unsigned" >/dev/null; then
    echo "make_samples.sh: this sox cannot write 8-bit .voc files;" >&2
    echo "    apt-get install sox libsox-fmt-all" >&2
    exit 1
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Fixed voice, speed, pitch and gap so that a rerun gives the same speech.
# sox: -R repeatable mode, -D no dither; every output is 8-bit unsigned mono.
SPEAK=(espeak-ng --stdout -v en -s 150 -p 50 -a 100 -g 0)
SOX=(sox -R -D)
FORMAT=(-c 1 -b 8 -e unsigned-integer)

README_ROWS=""
README_HOW=""

# --- byte helpers ---------------------------------------------------------------
# put_u8 N: writes one byte of value N (0 to 255) to stdout.
put_u8() {
    printf '%b' "\\x$(printf '%02x' "$1")"
}

put_u16() {
    put_u8 $(($1 & 255))
    put_u8 $((($1 >> 8) & 255))
}

put_u24() {
    put_u8 $(($1 & 255))
    put_u8 $((($1 >> 8) & 255))
    put_u8 $((($1 >> 16) & 255))
}

# byte_at FILE OFFSET: prints the unsigned byte at OFFSET.
byte_at() {
    od -A n -t u1 -j "$2" -N 1 "$1" | tr -d ' '
}

# u16_at / u24_at FILE OFFSET: little-endian fields.
u16_at() {
    echo $(($(byte_at "$1" "$2") + 256 * $(byte_at "$1" $(($2 + 1)))))
}

u24_at() {
    echo $(($(u16_at "$1" "$2") + 65536 * $(byte_at "$1" $(($2 + 2)))))
}

# voc_header: the 26-byte file header: signature, 0x1A, header length 26,
# version 1.10, check word 0x1129 (~0x010A + 0x1234).
voc_header() {
    printf 'Creative Voice File'
    put_u8 26
    put_u16 26
    put_u16 0x010A
    put_u16 0x1129
}

# --- checks ---------------------------------------------------------------------
# check_voc FILE TYPE RATE HOW: the first data block is TYPE (1 or 8), the sound data
# block's length matches the file size, the file ends with the terminator and
# is under 100 KB. Prints the first 48 bytes and adds a line to the README.
check_voc() {
    local file=$1 type=$2 made_rate=$3 how=$4
    local size first sound rate samples seconds tc tc16
    size=$(stat -c %s "$file")
    first=$(byte_at "$file" 26)
    echo "== $file ($size bytes)"
    od -A d -t u1 -N 48 "$file"
    if [ "$first" != "$type" ]; then
        echo "make_samples.sh: $file: first block is type $first, wanted $type" >&2
        exit 1
    fi
    if [ "$type" = 8 ]; then
        # extended block: length 4, TC16, pack, mode; then the sound data block
        tc16=$(u16_at "$file" 30)
        rate=$(awk -v t="$tc16" 'BEGIN { printf "%.0f", 256000000 / (65536 - t) }')
        sound=34
        echo "   type 8, TC16 $tc16, rate $rate Hz, mode $(byte_at "$file" 33)"
    else
        tc=$(byte_at "$file" 30)
        rate=$(awk -v t="$tc" 'BEGIN { printf "%.0f", 1000000 / (256 - t) }')
        sound=26
        echo "   type 1, TC $tc, rate $rate Hz"
    fi
    if [ "$(byte_at "$file" $sound)" != 1 ]; then
        echo "make_samples.sh: $file: no sound data block at byte $sound" >&2
        exit 1
    fi
    samples=$(($(u24_at "$file" $((sound + 1))) - 2))
    if [ $((sound + 6 + samples + 1)) != "$size" ]; then
        echo "make_samples.sh: $file: block length $((samples + 2)) does not fit $size bytes" >&2
        exit 1
    fi
    if [ "$(byte_at "$file" $((size - 1)))" != 0 ]; then
        echo "make_samples.sh: $file: no terminator block at the end" >&2
        exit 1
    fi
    if [ "$size" -ge 102400 ]; then
        echo "make_samples.sh: $file: $size bytes, over 100 KB" >&2
        exit 1
    fi
    seconds=$(awk -v n="$samples" -v r="$rate" 'BEGIN { printf "%.2f", n / r }')
    echo "   $samples samples from byte $((sound + 6)), $seconds s, terminator at byte $((size - 1))"
    README_ROWS+="| \`$file\` | $type | $made_rate | $rate | $seconds | $samples |"$'\n'
    README_HOW+=$'\n'"\`$file\`:"$'\n\n'"    $how"$'\n'
}

# --- hello.voc ------------------------------------------------------------------
# Speech at 11025 Hz. sox writes a plain sound data block (type 1) for 8-bit
# mono, with TC = 256 - round(1000000 / 11025) = 165.
PHRASE_HELLO="Hello, this is a spectrogram"
HOW_HELLO="${SPEAK[*]} \"$PHRASE_HELLO\" | ${SOX[*]} -t wav - -r 11025 ${FORMAT[*]} hello.voc"
echo "hello.voc: $HOW_HELLO"
"${SPEAK[@]}" "$PHRASE_HELLO" | "${SOX[@]}" -t wav - -r 11025 "${FORMAT[@]}" hello.voc
check_voc hello.voc 1 11025 "$HOW_HELLO"

# --- sweep.voc ------------------------------------------------------------------
# A 3-second linear sine sweep at 8000 Hz (TC 131): 100 Hz up to 3900 Hz, a
# fixed 1267 Hz per second (sox's ':'; its '-' is a stepped exponential sweep),
# stopping short of the 4000 Hz limit so the top of the sweep does not fade out.
HOW_SWEEP="${SOX[*]} -n -r 8000 ${FORMAT[*]} sweep.voc synth 3 sine 100:3900"
echo "sweep.voc: $HOW_SWEEP"
"${SOX[@]}" -n -r 8000 "${FORMAT[@]}" sweep.voc synth 3 sine 100:3900
check_voc sweep.voc 1 8000 "$HOW_SWEEP"

# --- words22k.voc ---------------------------------------------------------------
# A different phrase at 22050 Hz, espeak-ng's own rate (TC 211).
PHRASE_WORDS="Seven quiet owls fly north"
HOW_WORDS="${SPEAK[*]} \"$PHRASE_WORDS\" | ${SOX[*]} -t wav - -r 22050 ${FORMAT[*]} words22k.voc"
echo "words22k.voc: $HOW_WORDS"
"${SPEAK[@]}" "$PHRASE_WORDS" | "${SOX[@]}" -t wav - -r 22050 "${FORMAT[@]}" words22k.voc
check_voc words22k.voc 1 22050 "$HOW_WORDS"

# --- extended.voc ---------------------------------------------------------------
# sox writes an extended block (type 8) only for stereo, so this one is built
# here: raw 8-bit samples from sox, then
#   bytes  0-25  file header
#   byte  26     8, extended block; 27-29 length 4
#   bytes 30-31  TC16 = 65536 - 256000000 / rate, little-endian
#   byte  32     pack 0 (8-bit); byte 33 mode 0 (mono)
#   byte  34     1, sound data block; 35-37 length = samples + 2
#   byte  38     TC = 256 - 1000000 / rate; byte 39 pack 0
#   bytes 40-    samples, then the terminator block, a single 0.
PHRASE_EXT="An extended block sets the rate"
EXT_RATE=11025
EXT_TC16=$(awk -v r=$EXT_RATE 'BEGIN { printf "%.0f", 65536 - 256000000 / r }')
EXT_TC=$((256 - 1000000 / EXT_RATE))
"${SPEAK[@]}" "$PHRASE_EXT" | "${SOX[@]}" -t wav - -t raw -r $EXT_RATE "${FORMAT[@]}" "$WORK/extended.raw"
EXT_SAMPLES=$(stat -c %s "$WORK/extended.raw")
{
    voc_header
    put_u8 8
    put_u24 4
    put_u16 "$EXT_TC16"
    put_u8 0
    put_u8 0
    put_u8 1
    put_u24 $((EXT_SAMPLES + 2))
    put_u8 $EXT_TC
    put_u8 0
    cat "$WORK/extended.raw"
    put_u8 0
} >extended.voc
HOW_EXT="${SPEAK[*]} \"$PHRASE_EXT\" | ${SOX[*]} -t wav - -t raw -r $EXT_RATE ${FORMAT[*]} extended.raw; header by make_samples.sh (TC16 $EXT_TC16, TC $EXT_TC)"
echo "extended.voc: $HOW_EXT"
check_voc extended.voc 8 $EXT_RATE "$HOW_EXT"

# --- README ---------------------------------------------------------------------
{
    echo "# Sample voice files"
    echo
    echo "Creative Voice Files, 8-bit unsigned mono, made by \`make_samples.sh\`"
    echo "($(espeak-ng --version | head -n 1 | cut -d ' ' -f 1-4); $(sox --version | sed 's/^sox: *//'))."
    echo "Rerun it by hand to remake them; tests use the files as committed."
    echo
    echo "Type is the first data block, at byte 26. \"Made at\" is the rate the samples"
    echo "were made at; \"Header rate\" is the one a reader gets back from the header:"
    echo "1000000 / (256 - TC) for a sound data block (type 1), whose one-byte time"
    echo "constant cannot hold 11025 or 22050 exactly, and 256000000 / (65536 - TC16)"
    echo "for an extended block (type 8). Seconds = samples / header rate."
    echo
    echo "| File | Type | Made at (Hz) | Header rate (Hz) | Seconds | Samples |"
    echo "|------|------|--------------|------------------|---------|---------|"
    printf '%s' "$README_ROWS"
    echo
    echo "## How each file was made"
    printf '%s' "$README_HOW"
    echo
    echo "\`extended.voc\` holds an extended block (length 4: TC16 at bytes 30-31,"
    echo "pack 0, mode 0 = mono) and then its sound data block (TC $EXT_TC, pack 0),"
    echo "samples from byte 40, then the terminator 0. sox writes that layout only"
    echo "for stereo, so the script writes the header itself."
} >README.md
echo "README.md written"
