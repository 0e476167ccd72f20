// A decoder behind the sound's buffer: the frames of a file that is not a
// classic voice file, turned into the one 8-bit mono stream when first needed.
#pragma once
#include "sound/sound.h"
#include "sound/voice_blocks.h"

#include <cstdint>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

// Where the frames come from: the voice file's blocks, read here, or a
// file that libsndfile decodes from the image in memory.
struct SoundSource {
    const uint8_t *bytes = nullptr; // the file's image
    int64_t length = 0;             // its size in bytes
    uint8_t *image = nullptr;       // the block that holds the image, to release
    int64_t image_size = 0;
    VoiceSound voice;               // read block by block when sndfile is null
    sf_private_tag *sndfile = nullptr;
    int64_t image_at = 0;           // libsndfile's read position in the image
    bool exact_seek = false;        // a read may begin at any frame
    bool float_data = false;        // libsndfile reads floats: scaled to 16 bits here
    int channels = 1;
    int64_t frames = 0;             // the sound's frames, as far as they are known
    int64_t position = 0;           // the next frame that a read gives
    int64_t ended_at = -1;          // the first frame that a read could not give, once one could not
    int64_t buffer_size = 0;        // of sound_buf
    std::vector<uint8_t> chunk_there; // 1: the chunk's samples are in sound_buf
    std::vector<int16_t> decoded;   // one chunk's frames as read
    std::vector<double> floats;     // the same as floats, for float data
};

// Makes SOUND a decoded sound of SOURCE's frames at RATE: sound_buf for
// them, and the frames of the first screen decoded now (a
// file that ends before its frame count says is cut there).
LoadResult start_decoded_sound(Sound &sound, SoundSource *source, int32_t rate, int reso, bool hi_res);

// The 8-bit sample of a frame whose C channels sum to SUM (16-bit values):
// the mean rounded half up, then rounded half up to 8 bits.
uint8_t classic_sample(int64_t sum, int channels);
