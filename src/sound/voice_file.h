// Loading a Creative Voice File whole: the file image with its pad, the
// spectrum buffer beside it, and the rate and first sample of block one.
#pragma once
#include <cstddef>
#include <cstdint>

enum LoadResult {
    LOAD_OK,
    LOAD_CANNOT_OPEN,   // the system's error is in the error number
    LOAD_OUT_OF_MEMORY,
    LOAD_CANNOT_READ,   // the system's error is in the error number
    LOAD_BAD_FORMAT,    // too short, or block one is neither type 1 nor 8
};

struct Sound {
    uint8_t *sound_buf = nullptr; // the file byte for byte, then RESO pad bytes
    uint8_t *spec_buf = nullptr;  // the spectrum history; contents undefined here
    int64_t file_len = 0;         // length of the file in bytes
    int16_t data_off = 0;         // offset of the first sample: 32 or 40
    int32_t rate = 0;             // sample rate in Hz
    int64_t spec_len = 0;         // size of spec_buf
    int reso = 0;                 // the pad behind the file
};

// Loads FILE_NAME for frames of RESO samples (already doubled in hi-res
// mode). On LOAD_CANNOT_OPEN and LOAD_CANNOT_READ, ERROR holds errno.
LoadResult load_voice(const char *file_name, int reso, bool hi_res, Sound &sound, int &error);

// The same for a file image already in memory (no file is touched).
LoadResult load_voice_bytes(const uint8_t *bytes, int64_t length, int reso, bool hi_res, Sound &sound);

// Releases spec_buf, then sound_buf.
void release_sound(Sound &sound);
