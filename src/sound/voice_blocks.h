// Creative Voice Files read block by block: which reader a file goes to, the
// stretches of samples its blocks hold, and those samples as 16-bit values.
// Pure functions of the file's bytes; packed ADPCM sound is not decoded.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

enum VoiceKind {
    VOICE_NONE,    // no voice file signature at the start
    VOICE_CLASSIC, // the signature, and one 8-bit mono sound block that voice_file.cpp reads right
    VOICE_BLOCKS,  // the signature, and anything else: read block by block
};
// Which reader a file with these bytes goes to.
VoiceKind voice_kind(const uint8_t *bytes, int64_t length);

enum VoiceCodec { VOICE_U8, VOICE_S16, VOICE_ALAW, VOICE_ULAW, VOICE_SILENCE };
// A stretch of samples that one block holds.
struct VoiceStretch {
    int64_t first;   // its first sample's index in the whole sound (samples, not frames: all channels counted)
    int64_t count;   // its samples
    int64_t offset;  // where its first byte lies in the file (not used for silence)
    VoiceCodec codec;
};
struct VoiceSound {
    int32_t rate = 0;    // of the first sound block
    int channels = 0;    // of the first sound block
    int64_t samples = 0; // every stretch's samples together
    // In the order of the sound, none empty; a file of small blocks has one
    // for each (77,519 in an hour of ffmpeg's 16-bit voice file, 2.5 MB),
    // so copies of the sound (a reader's) share them, never changed after the walk.
    std::shared_ptr<const std::vector<VoiceStretch>> stretches = std::make_shared<const std::vector<VoiceStretch>>();
};
// Walks the blocks; false when the file holds no sound the program can show
// ("Unrecognized file format"), and SOUND then empty. A packed (ADPCM) or unknown block after the
// first sound block ends the sound there. The walk reads every block's header,
// and a file of many small blocks has one on every page: WALKED, where given,
// is told of the bytes FROM to TO - 1 of BYTES once the walk is past them, a MiB
// at a time and at its end, so that the caller may let a mapped file's pages go.
bool read_voice_blocks(const uint8_t *bytes, int64_t length, VoiceSound &sound,
                       void (*walked)(const uint8_t *bytes, int64_t from, int64_t to) = nullptr);
// Samples FIRST to FIRST + COUNT - 1 of the whole sound (within 0..sound.samples)
// as 16-bit signed values into TO; any asked for outside the sound are 0.
// The file's bytes FROM to TO - 1 held them (none read: both 0).
struct VoiceBytes {
    int64_t from = 0;
    int64_t to = 0;
};
VoiceBytes voice_samples(const VoiceSound &sound, const uint8_t *bytes, int64_t first, int64_t count, int16_t *to);
