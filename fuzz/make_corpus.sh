#!/usr/bin/env bash
# Makes the fuzz target's seed corpus in fuzz/corpus: the samples' first
# 4 KB, odd headers and long voice files of few bytes, each behind the 4
# bytes that choose switches, view and keys (and a span's 2 after the keys).
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus
rm -rf "$out"
mkdir -p "$out"

# The 26-byte file header: signature, header length, version, check word.
header() { printf 'Creative Voice File\x1a\x1a\x00\x0a\x01\x29\x11'; }
# A type 1 block header with time constant TC (octal escape): type, length 3 bytes, TC, packing.
type1() { header; printf "\x01\x00\x01\x00$1\x00"; }
# A type 8 block: TC16 low and high (escapes), packing, mode, then a type 1 block header.
type8() { header; printf "\x08\x04\x00\x00$1$2\x00\x00\x01\x00\x01\x00\xa6\x00"; }
silence() { head -c "$1" /dev/zero | tr '\0' '\200'; }

# seed NAME PREFIX: the rest of the seed comes on standard input.
# PREFIX is printf text: modes, range, rows, key count, then the keys.
seed() { { printf "$2"; cat; } >"$out/$1"; }

# The samples, one combination of switches each.
seed hello_medium      '\x01\x32\x00\x00'         < <(head -c 4096 samples/hello.voc)
seed sweep_wide_time   '\x03\x00\x50\x00'         < <(head -c 4096 samples/sweep.voc)
seed words_narrow_hi   '\x08\x64\xff\x00'         < <(head -c 4096 samples/words22k.voc)
seed extended_medium_hi '\x07\x14\x08\x01q'       < <(head -c 4096 samples/extended.voc)
seed sweep_pause_keys  '\x0a\x32\x83\x02 \x1b'    < <(head -c 4096 samples/sweep.voc)
seed hello_bad_switches '\x01\xc9\x03\x01\x20'    < <(head -c 4096 samples/hello.voc)

# Odd headers.
seed empty_image       '\x01\x32\x00\x00'         </dev/null
printf '' >"$out/empty"
seed header_26         '\x01\x32\x00\x00'         < <(header)
seed header_27         '\x01\x32\x00\x00'         < <(header; printf '\x01')
seed type1_31          '\x01\x32\x00\x00'         < <(type1 '\xa6' | head -c 31)
seed type1_32          '\x04\x32\x00\x00'         < <(type1 '\xa6')
seed type8_39          '\x01\x32\x00\x00'         < <(type8 '\x4c' '\xa5' | head -c 39)
seed type8_40          '\x07\x32\x00\x00'         < <(type8 '\x4c' '\xa5')
seed type8_tc16_65535  '\x02\x32\x00\x00'         < <(type8 '\xff' '\xff'; silence 600)
seed type1_tc_0        '\x00\x32\x00\x00'         < <(type1 '\x00'; silence 600)
seed type1_tc_255      '\x08\x32\x00\x00'         < <(type1 '\xff'; silence 600)
seed type1_full_scale  '\x08\x32\x00\x00'         < <(type1 '\xa6'; head -c 2048 /dev/zero)
for type in 0 2 9 255; do
  seed "block_type_$type" '\x01\x32\x00\x00' < <(header; printf "\\x$(printf %02x $type)\\x00\\x01\\x00\\xa6\\x00"; silence 64)
done
seed all_zero          '\x01\x32\x00\x00'         < <(head -c 1024 /dev/zero)
seed all_255           '\xff\xff\xff\xff\xff\xff\xff' < <(head -c 1024 /dev/zero | tr '\0' '\377')

# Long sounds of few bytes, for the whole view, the spans and the NPY, and
# for the pool's second thread and more: a voice file of COUNT silences of
# 65536 frames (7 bytes each), each after 64 samples of the sweep. 19 make
# 1.25 million samples, whose digest two threads read (a million samples a
# piece) where the whole view is worked out apart from it; the whole view
# takes a thread for every million, and two such threads take longer than
# the fuzz run's 5 s for one input (each counts every branch in the same
# counters), so that its own threads are not reached here.
long_voice() {
  header
  for part in $(seq "$1"); do
    printf '\x01\x42\x00\x00\xa6\x00'; head -c $((256 + part * 64)) samples/sweep.voc | tail -c 64 # 64 samples
    printf '\x03\x03\x00\x00\xff\xff\xa6'                                                # silence: 65536 frames
  done
  printf '\x00'
}
seed long_whole_2_threads     '\x01\x32\x00\x14'         < <(long_voice 19)
seed long_whole_npy_4_threads '\x04\x32\x00\xf4'         < <(long_voice 6)
seed long_span_3_threads      '\x01\x32\x00\x28\x10\xc8' < <(long_voice 19)
seed long_whole_span_npy      '\x02\x32\x00\x5d\x1b\x40\xff' < <(long_voice 19)

# Sounds of other kinds, from tests/sounds: the voice files read block by
# block and the files that libsndfile decodes, whole when small, else their
# first 12 KB (a cut file is a fair seed too).
for file in voc_blocks_mono.voc voc_extended_stereo.voc voc_ffmpeg_u8.voc voc_ffmpeg_s16.voc \
            voc_ffmpeg_alaw.voc voc_sox_u8_stereo.voc wav_s16_stereo_11k.wav wav_f32_mono_8k.wav \
            flac_s16_mono_22k.flac ogg_vorbis_mono_22k.ogg mp3_cbr_mono_22k.mp3 opus_mono_48k.opus \
            aiff_s16_mono_22k.aiff au_mulaw_8k.au; do
  seed "sound_${file%.*}" '\x01\x32\x00\x00' < <(head -c 12288 "tests/sounds/$file")
done
