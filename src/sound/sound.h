// The sound as the picture reads it: 8-bit unsigned mono samples in one
// buffer, and how samples not yet there are made.
#pragma once
#include <cstddef>
#include <cstdint>

enum LoadResult {
    LOAD_OK,
    LOAD_CANNOT_OPEN,   // the system's error is in the error number
    LOAD_OUT_OF_MEMORY,
    LOAD_CANNOT_READ,   // the system's error is in the error number
    LOAD_BAD_FORMAT,    // no reader knows the file
    LOAD_NO_DECODER,    // the file needs libsndfile, which cannot be loaded
    LOAD_RESULTS,       // the count of the results above, not one
};

// The samples that the first screen reads in any mode, counted from the
// first: 640 columns of at most 64 samples, and the longest frame behind the last.
constexpr int64_t PICTURE_SAMPLES = 640 * 64 + 2048;

struct SoundSource; // a decoder behind the buffer (sound_source.h)

struct Sound {
    uint8_t *sound_buf = nullptr; // the samples from data_off on, then RESO pad bytes
    int64_t file_len = 0;         // data_off + the count of samples
    int16_t data_off = 0;         // offset of the first sample: 32 or 40 in a classic voice file, else 0
    int32_t rate = 0;             // sample rate in Hz
    int reso = 0;                 // the pad behind the samples
    SoundSource *source = nullptr; // null: sound_buf holds every sample already
};

// COUNT times TIMES plus PAD bytes, or -1 when that is more than 63 bits
// hold (no block is that large: its request fails as memory that is not there).
inline int64_t buffer_size(int64_t count, int times, int pad)
{
    if (count < 0 || count > (INT64_MAX - pad) / times)
        return -1;
    return count * times + pad;
}

// Makes sure that bytes FROM to TO - 1 of sound_buf (counted from data_off,
// the pad included) hold their samples; a decoded sound decodes them now.
void need_samples(const Sound &sound, int64_t from, int64_t to);

// Releases sound_buf, and the decoder with what it holds.
void release_sound(Sound &sound);
