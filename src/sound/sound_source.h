// A decoder behind a sound that is not a classic voice file: its frames
// turned into the one 8-bit mono stream chunk by chunk, when first read.
#pragma once
#include "sound/sndfile_reader.h"
#include "sound/sound.h"
#include "sound/voice_blocks.h"

#include <cstdint>
#include <vector>

// Where the frames come from: the voice file's blocks, read here, or a
// file that libsndfile decodes from the image in memory. Not changed after
// the load: what reading changes is a decoder's (SoundDecoder).
struct SoundSource {
    const uint8_t *bytes = nullptr; // the file's image
    int64_t length = 0;             // its size in bytes
    uint8_t *image = nullptr;       // the block that holds the image, to release
    int64_t image_size = 0;
    VoiceSound voice;               // read block by block when by_sndfile is false
    bool by_sndfile = false;        // libsndfile decodes the image
    int64_t sndfile_frames = 0;     // the count that the load's open found, for every later open
    bool exact_seek = false;        // a read may begin at any frame
    int channels = 1;
    int64_t frames = 0;             // the sound's frames (a file cut before its count ends where they end)
};

// A decoder of one consumer's own on a source: its libsndfile handle (or
// its walk of the blocks) and where it stands.
struct SoundDecoder {
    const SoundSource *source = nullptr;
    SndfileImage sndfile;
    int64_t frames = 0;             // the source's, or fewer while the load finds where a cut file ends
    int64_t position = 0;           // the next frame that a read gives
    int64_t ended_at = -1;          // the first frame that a read could not give, once one could not
    int64_t read_from = 0, read_to = 0; // the image bytes that the blocks' reads read since they were last let go
    std::vector<int16_t> decoded;   // one chunk's frames as read
};

// Opens DECODER on SOURCE: a libsndfile handle of its own, told the count
// that the load found; false when libsndfile refuses the image again.
bool open_decoder(const SoundSource &source, SoundDecoder &decoder);
void close_decoder(SoundDecoder &decoder);

// Makes SOUND a decoded sound of SOURCE's frames at RATE: the slots for its
// samples, and the frames of the first screen decoded now (a file that ends
// before its frame count says is cut there).
// DECODED is the decoder that the load opened on it (its handle closed here).
LoadResult start_decoded_sound(Sound &sound, SoundSource *source, SoundDecoder &decoded, int32_t rate, int reso);

// The frames decoded at a time: chunk c holds frames c * CHUNK_FRAMES on.
constexpr int64_t CHUNK_FRAMES = 8192;
// Decodes chunk C of the source's frames through DECODER into TO as 8-bit samples; a chunk that
// the file cannot give whole repeats the last sample it gave (128 when it
// gave none). Only DECODER's read position and where it ended change.
void decode_chunk_into(SoundDecoder &decoder, int64_t c, uint8_t *to);

// Decodes frames FIRST to FIRST + COUNT - 1 (COUNT at most CHUNK_FRAMES) of
// the source through DECODER into TO as 8-bit samples: the count decoded, fewer where the file
// ends early. Only DECODER's read position changes.
int64_t decode_frames_into(SoundDecoder &decoder, int64_t first, int64_t count, uint8_t *to);

// The 8-bit sample of a frame whose C channels sum to SUM (16-bit values):
// the mean rounded half up, then rounded half up to 8 bits.
uint8_t classic_sample(int64_t sum, int channels);
