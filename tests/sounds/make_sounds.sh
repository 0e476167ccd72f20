#!/bin/bash
# Makes the test sounds in many formats (WAV, FLAC, Ogg Vorbis, Opus, MP3, AIFF,
# AU, voice files of every kind, a few broken ones) and their README.
# Run by hand; tests use the files as committed and need none of these tools.
# Needs (Debian 12): espeak-ng, sox with libsox-fmt-base (FLAC), ffmpeg (with
# libmp3lame, libvorbis, libopus), python3 and coreutils:
#     apt-get install --no-install-recommends espeak-ng sox libsox-fmt-base ffmpeg python3
# Same tools, same bytes: no dates, no host names, no random seeds in the files.
set -euo pipefail

# Every file is written next to this script.
cd "$(dirname "$0")"

# --- tools --------------------------------------------------------------------
missing=""
command -v espeak-ng >/dev/null 2>&1 || missing="$missing espeak-ng"
command -v sox >/dev/null 2>&1 || missing="$missing sox libsox-fmt-base"
command -v ffmpeg >/dev/null 2>&1 || missing="$missing ffmpeg"
command -v python3 >/dev/null 2>&1 || missing="$missing python3"
command -v od >/dev/null 2>&1 || missing="$missing coreutils"
if [ -n "$missing" ]; then
    echo "make_sounds.sh: missing tools; install the Debian packages:" >&2
    echo "    apt-get install$missing" >&2
    exit 1
fi
ENCODERS=$(ffmpeg -hide_banner -encoders 2>/dev/null)
for encoder in libmp3lame libvorbis libopus pcm_u8 pcm_alaw pcm_mulaw pcm_f32le; do
    if ! grep -q " $encoder " <<<"$ENCODERS"; then
        echo "make_sounds.sh: this ffmpeg has no $encoder encoder" >&2
        exit 1
    fi
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Fixed voice, speed, pitch and gap so that a rerun gives the same speech.
# sox: -R repeatable mode, -D no dither. ffmpeg: no metadata, no version or
# encoder strings, no random stream serial numbers.
SPEAK=(espeak-ng -v en -s 150 -p 50 -a 100 -g 0)
SOX=(sox -R -D)
FFMPEG=(ffmpeg -nostdin -v error -y)
EXACT=(-bitexact -map_metadata -1 -fflags +bitexact -flags:a +bitexact)
U8=(-b 8 -e unsigned-integer)
PHRASE="Five owls sing softly"

README_ROWS=""

# row FILE WHAT TOOL: one line of the README table.
row() {
    README_ROWS+="| \`$1\` | $(stat -c %s "$1") | $2 | $3 |"$'\n'
}

# --- sources --------------------------------------------------------------------
# speech.wav: the sentence at espeak-ng's own 22050 Hz, 16-bit mono, about 2 s.
# speechRATE.wav: the same at RATE. sweepRATE.wav: a linear sine sweep as long
# as the speech, from 100 Hz to just under half of RATE, at half of full scale.
# pairRATE.wav: stereo, speech on the left, the sweep on the right.
"${SPEAK[@]}" -w "$WORK/speech.wav" "$PHRASE"
for rate in 8000 11025 16000 22050 44100; do
    "${SOX[@]}" "$WORK/speech.wav" -r $rate "$WORK/speech$rate.wav"
    "${SOX[@]}" "$WORK/speech$rate.wav" "$WORK/sweep$rate.wav" \
        synth "$(soxi -s "$WORK/speech$rate.wav")s" sine 100:$((rate * 45 / 100)) vol 0.5
    "${SOX[@]}" -M "$WORK/speech$rate.wav" "$WORK/sweep$rate.wav" "$WORK/pair$rate.wav"
done

# --- WAV ------------------------------------------------------------------------
"${SOX[@]}" "$WORK/speech.wav" "${U8[@]}" wav_u8_mono_22k.wav
row wav_u8_mono_22k.wav "WAV, 8-bit unsigned PCM, mono, 22050 Hz, speech" "sox"

"${SOX[@]}" "$WORK/speech.wav" -b 16 wav_s16_mono_22k.wav
row wav_s16_mono_22k.wav "WAV, 16-bit PCM, mono, 22050 Hz, speech" "sox"

"${SOX[@]}" "$WORK/pair11025.wav" -b 16 wav_s16_stereo_11k.wav
row wav_s16_stereo_11k.wav "WAV, 16-bit PCM, stereo, 11025 Hz: speech left, sweep 100-4961 Hz right" "sox"

"${SOX[@]}" "$WORK/speech16000.wav" -b 24 wav_s24_mono_16k.wav
row wav_s24_mono_16k.wav "WAV (WAVE_FORMAT_EXTENSIBLE), 24-bit PCM, mono, 16000 Hz, speech" "sox"

# sox works in 32-bit integers and would clip here, so ffmpeg raises the float
# samples by 6 dB: the loudest ones end up near 1.5, beyond full scale.
"${FFMPEG[@]}" -i "$WORK/speech11025.wav" -af volume=6dB:precision=float \
    -c:a pcm_f32le "${EXACT[@]}" wav_f32_mono_11k_over.wav
overs=$(python3 - wav_f32_mono_11k_over.wav <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.index(b"data") + 8
values = struct.unpack("<%df" % ((len(data) - at) // 4), data[at:at + (len(data) - at) // 4 * 4])
print(sum(1 for v in values if abs(v) > 1.0), "samples beyond full scale, peak %.3f" % max(abs(v) for v in values))
PY
)
row wav_f32_mono_11k_over.wav "WAV (WAVE_FORMAT_EXTENSIBLE, float sub-format, fact chunk), 32-bit float, mono, 11025 Hz, speech +6 dB: $overs" "ffmpeg"

"${SOX[@]}" "$WORK/speech8000.wav" -e floating-point -b 32 wav_f32_mono_8k.wav
row wav_f32_mono_8k.wav "WAV (format 3, fact chunk), 32-bit float, mono, 8000 Hz, speech" "sox"

"${SOX[@]}" -n -r 96000 -c 1 -b 16 wav_s16_mono_96k.wav synth 0.5 sine 100:46000 vol 0.5
row wav_s16_mono_96k.wav "WAV, 16-bit PCM, mono, 96000 Hz, 0.5 s sweep 100-46000 Hz" "sox"

"${SOX[@]}" "$WORK/speech.wav" -r 88200 "$WORK/speech88200.wav"
"${SOX[@]}" "$WORK/speech88200.wav" "$WORK/tone88200.wav" synth sine 30000 vol 0.1
"${SOX[@]}" -m -v 0.8 "$WORK/speech88200.wav" -v 1 "$WORK/tone88200.wav" \
    -b 16 wav_s16_mono_88k.wav trim 0.3 0.5
row wav_s16_mono_88k.wav "WAV, 16-bit PCM, mono, 88200 Hz, 0.5 s of speech and a 30 kHz tone" "sox"

"${SOX[@]}" "$WORK/pair44100.wav" -b 16 wav_s16_stereo_44k.wav trim 0.3 0.5
row wav_s16_stereo_44k.wav "WAV, 16-bit PCM, stereo, 44100 Hz, 0.5 s: speech left, sweep right" "sox"

# --- FLAC, Ogg Vorbis, Opus, MP3, AIFF, AU ------------------------------------------
"${SOX[@]}" "$WORK/speech.wav" -b 16 flac_s16_mono_22k.flac
row flac_s16_mono_22k.flac "FLAC, 16-bit, mono, 22050 Hz, speech" "sox (libFLAC)"

"${SOX[@]}" "$WORK/pair44100.wav" -b 24 flac_s24_stereo_44k.flac trim 0 1
row flac_s24_stereo_44k.flac "FLAC, 24-bit, stereo, 44100 Hz, 1 s: speech left, sweep right" "sox (libFLAC)"

"${FFMPEG[@]}" -i "$WORK/speech.wav" -c:a libvorbis -q:a 3 "${EXACT[@]}" ogg_vorbis_mono_22k.ogg
row ogg_vorbis_mono_22k.ogg "Ogg Vorbis, mono, 22050 Hz, quality 3, speech" "ffmpeg (libvorbis)"

"${FFMPEG[@]}" -i "$WORK/speech.wav" -ar 48000 -c:a libopus -b:a 32k "${EXACT[@]}" opus_mono_48k.opus
row opus_mono_48k.opus "Ogg Opus, mono, 48000 Hz, 32 kbit/s, speech" "ffmpeg (libopus)"

"${FFMPEG[@]}" -i "$WORK/speech.wav" -c:a libmp3lame -b:a 48k "${EXACT[@]}" mp3_cbr_mono_22k.mp3
row mp3_cbr_mono_22k.mp3 "MP3 (MPEG-2 layer III), mono, 22050 Hz, CBR 48 kbit/s, ID3v2 tag, Info frame, speech" "ffmpeg (libmp3lame)"

"${FFMPEG[@]}" -i "$WORK/pair44100.wav" -c:a libmp3lame -q:a 4 "${EXACT[@]}" mp3_vbr_stereo_44k.mp3
row mp3_vbr_stereo_44k.mp3 "MP3 (MPEG-1 layer III), stereo, 44100 Hz, VBR quality 4, ID3v2 tag, Xing frame: speech left, sweep right" "ffmpeg (libmp3lame)"

# Longer than the first screen and without an Info frame, so that a decoder
# can only guess its length from the bit rate.
"${SOX[@]}" "$WORK/speech8000.wav" "$WORK/speech8000.wav" "$WORK/speech8000.wav" "$WORK/speech8000.wav" \
    "$WORK/speech8000.wav" "$WORK/speech8000.wav" "$WORK/speech8000.wav" "$WORK/long8000.wav"
"${FFMPEG[@]}" -i "$WORK/long8000.wav" -c:a libmp3lame -b:a 8k -write_xing 0 "${EXACT[@]}" mp3_noinfo_mono_8k.mp3
row mp3_noinfo_mono_8k.mp3 "MP3 (MPEG-2.5 layer III), mono, 8000 Hz, CBR 8 kbit/s, no Info frame (its length only guessed from the bit rate): the speech seven times" "ffmpeg (libmp3lame)"

"${SOX[@]}" "$WORK/speech.wav" -b 16 aiff_s16_mono_22k.aiff
row aiff_s16_mono_22k.aiff "AIFF, 16-bit big-endian PCM, mono, 22050 Hz, speech" "sox"

"${SOX[@]}" "$WORK/speech.wav" -r 8000 -e mu-law au_mulaw_8k.au
row au_mulaw_8k.au "Sun AU, 8-bit mu-law, mono, 8000 Hz, speech" "sox"

# --- voice files from ffmpeg and sox --------------------------------------------------
"${FFMPEG[@]}" -i "$WORK/speech.wav" "${EXACT[@]}" voc_ffmpeg_s16.voc
row voc_ffmpeg_s16.voc "Voice file, ffmpeg's default: 16-bit signed mono 22050 Hz, a type-9 block (codec 4) and type-2 continuations" "ffmpeg"

"${FFMPEG[@]}" -i "$WORK/speech.wav" -c:a pcm_u8 "${EXACT[@]}" voc_ffmpeg_u8.voc
row voc_ffmpeg_u8.voc "Voice file, 8-bit unsigned mono 22050 Hz (header rate 22222 Hz): a type-1 block and type-2 continuations" "ffmpeg"

"${FFMPEG[@]}" -i "$WORK/speech.wav" -ar 8000 -c:a pcm_alaw "${EXACT[@]}" voc_ffmpeg_alaw.voc
row voc_ffmpeg_alaw.voc "Voice file, A-law mono 8000 Hz: a type-9 block (codec 6) and type-2 continuations" "ffmpeg"

"${FFMPEG[@]}" -i "$WORK/speech.wav" -ar 8000 -c:a pcm_mulaw "${EXACT[@]}" voc_ffmpeg_mulaw.voc
row voc_ffmpeg_mulaw.voc "Voice file, mu-law mono 8000 Hz: a type-9 block (codec 7) and type-2 continuations" "ffmpeg"

"${SOX[@]}" "$WORK/speech.wav" -b 16 voc_sox_s16.voc
row voc_sox_s16.voc "Voice file, 16-bit signed mono 22050 Hz: one type-9 block (codec 4) whose length field is 8 bytes short, so 8 bytes of samples (4 frames, silence here) lie between the block's end and the terminator" "sox"

"${SOX[@]}" "$WORK/pair11025.wav" -c 2 "${U8[@]}" voc_sox_u8_stereo.voc
row voc_sox_u8_stereo.voc "Voice file, 8-bit unsigned stereo 11025 Hz: a type-8 block (TC16 for 2 x 11025 Hz, mode 1) and a type-1 block: speech left, sweep right" "sox"

"${SOX[@]}" "$WORK/speech.wav" -r 11025 -c 1 "${U8[@]}" voc_sox_u8_mono.voc
row voc_sox_u8_mono.voc "Voice file, the classic kind: 8-bit unsigned mono, one type-1 block, TC 165 (header rate 10989 Hz), terminator" "sox"

# --- hand-built voice files -------------------------------------------------------
# Raw 8-bit unsigned streams from sox, put into blocks byte by byte:
# voc_blocks_mono.voc at 8000 Hz (TC 131, exact), voc_extended_stereo.voc at
# 11025 Hz per channel, samples interleaved left, right.
"${SOX[@]}" "$WORK/speech8000.wav" -t raw "${U8[@]}" "$WORK/speech8k.u8"
"${SOX[@]}" -n -r 8000 -c 1 -t raw "${U8[@]}" "$WORK/beep8k.u8" synth 0.1 sine 1000 vol 0.5
"${SOX[@]}" "$WORK/pair11025.wav" -t raw -c 2 "${U8[@]}" "$WORK/pair11k.u8"
python3 - "$WORK/speech8k.u8" "$WORK/beep8k.u8" "$WORK/pair11k.u8" <<'PY'
import sys

def u16(n): return bytes([n & 255, (n >> 8) & 255])
def u24(n): return bytes([n & 255, (n >> 8) & 255, (n >> 16) & 255])

def header():
    version = 0x010A
    return b"Creative Voice File" + b"\x1a" + u16(26) + u16(version) + u16((~version + 0x1234) & 0xFFFF)

def block(kind, body): return bytes([kind]) + u24(len(body)) + body

speech = open(sys.argv[1], "rb").read()
beep = open(sys.argv[2], "rb").read()
pair = open(sys.argv[3], "rb").read()

# Mono, 8000 Hz: text, speech (first half), 0.25 s of silence, marker 1, the rest
# of the speech as a continuation, a beep inside a repeat (count 2), marker 2,
# another silence, terminator.
tc = 256 - 1000000 // 8000                     # 131: exactly 8000 Hz
half = len(speech) // 2
mono = (header()
        + block(5, b"quentar test: every block type\x00")
        + block(1, bytes([tc, 0]) + speech[:half])
        + block(3, u16(2000 - 1) + bytes([tc]))  # 2000 frames of silence
        + block(4, u16(1))
        + block(2, speech[half:])
        + block(6, u16(2))
        + block(1, bytes([tc, 0]) + beep)
        + block(7, b"")
        + block(4, u16(2))
        + block(3, u16(800 - 1) + bytes([tc]))   # 800 frames of silence
        + b"\x00")
open("voc_blocks_mono.voc", "wb").write(mono)

# Stereo, 11025 Hz a channel: an extended block (TC16 from twice the rate,
# codec 0, mode 1) before a type-1 block whose own TC (the per-channel one,
# as sox writes it) yields to it, then a continuation, terminator.
tc16 = 65536 - round(256000000 / (2 * 11025))  # 53926
tc1 = 256 - round(1000000 / 11025)             # 165
split = len(pair) // 4 * 2                     # whole frames in each block
stereo = (header()
          + block(5, b"stereo: type 8, then type 1\x00")
          + block(8, u16(tc16) + bytes([0, 1]))
          + block(1, bytes([tc1, 0]) + pair[:split])
          + block(2, pair[split:])
          + b"\x00")
open("voc_extended_stereo.voc", "wb").write(stereo)
PY
row voc_blocks_mono.voc "Voice file, 8-bit unsigned mono 8000 Hz (TC 131): blocks 5 text, 1 speech, 3 silence (2000 frames), 4 marker 1, 2 speech, 6 repeat (count 2), 1 beep 0.1 s, 7 end repeat, 4 marker 2, 3 silence (800 frames), 0" "make_sounds.sh (bytes from sox)"
row voc_extended_stereo.voc "Voice file, 8-bit unsigned stereo 11025 Hz: blocks 5 text, 8 extended (TC16 53926, codec 0, mode 1), 1 (TC 165, codec 0), 2 continuation, 0: speech left, sweep right" "make_sounds.sh (bytes from sox)"

# --- broken files -------------------------------------------------------------------
# Cut short beyond the first screen: the first 60 % of a FLAC whose header
# counts every frame, of the MP3 without an Info frame and of the one whose
# Xing frame counts every frame.
"${SOX[@]}" "$WORK/long8000.wav" -b 16 "$WORK/long8000.flac"
for cut in "$WORK/long8000.flac bad_flac_cut_long.flac" "mp3_noinfo_mono_8k.mp3 bad_mp3_cut_long.mp3" \
    "mp3_vbr_stereo_44k.mp3 bad_mp3_xing_cut_long.mp3"; do
    read -r source name <<<"$cut"
    head -c $(($(stat -c %s "$source") * 6 / 10)) "$source" >"$name"
done
row bad_flac_cut_long.flac "The first 60 % of a FLAC (16-bit mono 8000 Hz, the speech seven times) whose header counts every frame: cut inside a frame" "sox (libFLAC), cut by make_sounds.sh"
row bad_mp3_cut_long.mp3 "The first 60 % of mp3_noinfo_mono_8k.mp3: cut inside a frame" "make_sounds.sh"
row bad_mp3_xing_cut_long.mp3 "The first 60 % of mp3_vbr_stereo_44k.mp3, whose Xing frame counts the whole stream: cut inside a frame" "make_sounds.sh"

# Small, each with one fault; the good ones above are their sources.
"${SOX[@]}" "$WORK/speech8000.wav" -b 16 "$WORK/short.wav" trim 0.3 0.2
python3 - "$WORK/short.wav" flac_s16_mono_22k.flac mp3_cbr_mono_22k.mp3 ogg_vorbis_mono_22k.ogg <<'PY'
import hashlib, sys

short = open(sys.argv[1], "rb").read()
assert short[36:40] == b"data", "sox wrote a chunk before the data chunk"

def patched(data, at, value, size):
    return data[:at] + value.to_bytes(size, "little") + data[at + size:]

# The data chunk says 1000000 bytes; 3200 follow.
open("bad_wav_data_too_long.wav", "wb").write(patched(short, 40, 1000000, 4))
# Channels (bytes 22-23) 0; rate (bytes 24-27) 0.
open("bad_wav_zero_channels.wav", "wb").write(patched(short, 22, 0, 2))
open("bad_wav_zero_rate.wav", "wb").write(patched(short, 24, 0, 4))

# "RIFF", the right RIFF size, "WAVE", then 4084 bytes from SHA-256 in
# counter mode: the same noise on every machine and every Python.
noise = b"".join(hashlib.sha256(b"quentar %d" % i).digest() for i in range(128))[:4084]
open("bad_riff_random.wav", "wb").write(b"RIFF" + (4 + len(noise)).to_bytes(4, "little") + b"WAVE" + noise)

# Cut short in the middle of the sound.
for source, name, keep in ((sys.argv[2], "bad_flac_truncated.flac", 6000),
                           (sys.argv[3], "bad_mp3_truncated.mp3", 5000),
                           (sys.argv[4], "bad_ogg_truncated.ogg", 11000)):
    open(name, "wb").write(open(source, "rb").read()[:keep])
PY
row bad_wav_data_too_long.wav "WAV, 16-bit mono 8000 Hz, 0.2 s (3200 bytes of samples) whose data chunk claims 1000000 bytes" "sox, patched by make_sounds.sh"
row bad_wav_zero_channels.wav "WAV as above with the right data size but 0 channels (bytes 22-23)" "sox, patched by make_sounds.sh"
row bad_wav_zero_rate.wav "WAV as above with the right data size but sample rate 0 (bytes 24-27)" "sox, patched by make_sounds.sh"
row bad_riff_random.wav "\"RIFF\", a right RIFF size, \"WAVE\", then 4084 bytes of noise (SHA-256 in counter mode)" "make_sounds.sh"
row bad_flac_truncated.flac "The first 6000 bytes of flac_s16_mono_22k.flac: cut inside a frame" "make_sounds.sh"
row bad_mp3_truncated.mp3 "The first 5000 bytes of mp3_cbr_mono_22k.mp3: cut inside a frame" "make_sounds.sh"
row bad_ogg_truncated.ogg "The first 11000 bytes of ogg_vorbis_mono_22k.ogg: the headers and the first sound page whole, the last page cut" "make_sounds.sh"

# --- lengths ------------------------------------------------------------------------
# The frames that ffmpeg decodes from each compressed file that is whole:
# the length a reader of it must find, worked out by another decoder.
for name in mp3_cbr_mono_22k.mp3 mp3_vbr_stereo_44k.mp3 mp3_noinfo_mono_8k.mp3 ogg_vorbis_mono_22k.ogg \
    opus_mono_48k.opus flac_s16_mono_22k.flac flac_s24_stereo_44k.flac; do
    echo "$name $(($("${FFMPEG[@]}" -i "$name" -f s16le -ac 1 - | wc -c) / 2))"
done >decoded_frames.txt

# --- README ---------------------------------------------------------------------
{
    echo "# Test sounds"
    echo
    echo "Sound files in many formats for the readers' tests, made by \`make_sounds.sh\`"
    echo "from one espeak-ng sentence (\"$PHRASE\", 22050 Hz, $(soxi -D "$WORK/speech.wav") s)"
    echo "and sox-made sweeps and tones. Tools:"
    echo "$(espeak-ng --version | head -n 1 | cut -d ' ' -f 1-4);"
    echo "$(sox --version | sed 's/^sox: *//');"
    echo "ffmpeg $(ffmpeg -version | head -n 1 | cut -d ' ' -f 3);"
    echo "Python $(python3 -c 'import platform; print(platform.python_version())')."
    echo
    echo "To remake them: \`tests/sounds/make_sounds.sh\` (its header names the Debian"
    echo "packages). With the same tool versions it writes the same bytes; tests use the"
    echo "files as committed and need none of the tools."
    echo
    echo "They were made here, for quentar's tests, from text, sweeps and tones"
    echo "written in \`make_sounds.sh\`: no recording or sound of anyone else's is in"
    echo "them. Like the rest of quentar they are under its MIT licence (\`LICENSE\`)."
    echo "The tools that made them have licences of their own (eSpeak NG: GPL 3 or"
    echo "later; SoX and ffmpeg: GPL and LGPL), which cover the tools, not the sounds"
    echo "they were used to make."
    echo
    echo "Stereo files carry the speech on the left and a sine sweep on the right, so a"
    echo "swapped or mixed channel shows. Files named \`bad_\` are broken on purpose."
    echo "\`decoded_frames.txt\` holds the frames that ffmpeg decodes from each whole"
    echo "compressed file, one \"name frames\" a line: the length a reader must find."
    echo
    echo "| File | Bytes | What | Made by |"
    echo "|------|-------|------|---------|"
    printf '%s' "$README_ROWS"
    echo
    echo "Voice file rates: a type-1 block's TC gives 1000000 / (256 - TC); a type-8"
    echo "block's TC16 gives 256000000 / (65536 - TC16), divided by 2 for stereo."
    echo "ffmpeg writes version 0x0114 (check word 0x111F), sox and the hand-built files"
    echo "0x010A (check word 0x1129); all end with the terminator. Old write-ups of the"
    echo "repeat block disagree on whether count 2 plays the part 2 or 3 times."
    echo
    echo "## Voice file blocks"
    echo
    echo "Type (body length in bytes) [fields], from byte 26; \"x N\" for N alike in a row."
    echo
    python3 - voc_*.voc <<'PY'
import sys

def u16(data, at): return data[at] | data[at + 1] << 8

for name in sys.argv[1:]:
    data = open(name, "rb").read()
    at, blocks = 26, []
    while at < len(data) and data[at] != 0:
        kind = data[at]
        length = u16(data, at + 1) | data[at + 3] << 16
        body = data[at + 4:at + 4 + length]
        fields = {1: lambda: " [TC %d, codec %d]" % (body[0], body[1]),
                  3: lambda: " [%d frames, TC %d]" % (u16(body, 0) + 1, body[2]),
                  4: lambda: " [marker %d]" % u16(body, 0),
                  6: lambda: " [count %d]" % u16(body, 0),
                  8: lambda: " [TC16 %d, codec %d, mode %d]" % (u16(body, 0), body[2], body[3]),
                  9: lambda: " [%d Hz, %d bits, %d ch, codec %d]" % (
                      int.from_bytes(body[0:4], "little"), body[4], body[5], u16(body, 6))}
        text = "%d (%d)%s" % (kind, length, fields.get(kind, lambda: "")())
        if blocks and blocks[-1][0] == text:
            blocks[-1][1] += 1
        else:
            blocks.append([text, 1])
        at += 4 + length
    shown = ", ".join(text if count == 1 else "%s x %d" % (text, count) for text, count in blocks)
    print("- `%s`: %s, then a 0 at byte %d of %d" % (name, shown, at, len(data)))
PY
} >README.md
sounds=(./*.wav ./*.flac ./*.ogg ./*.opus ./*.mp3 ./*.aiff ./*.au ./*.voc)
echo "make_sounds.sh: ${#sounds[@]} files, $(cat "${sounds[@]}" | wc -c) bytes"
