// Loading a Creative Voice File whole: the file image with its pad, and
// the rate and first sample of block one.
#pragma once
#include "sound/sound.h"

#include <cstddef>
#include <cstdint>

// Loads FILE_NAME for frames of RESO samples (already doubled in hi-res
// mode). On LOAD_CANNOT_OPEN and LOAD_CANNOT_READ, ERROR holds errno.
LoadResult load_voice(const char *file_name, int reso, bool hi_res, Sound &sound, int &error);

// The same for a file image already placed at sound.sound_buf (file_len
// bytes, with room for RESO more): the pad, rate and offset.
LoadResult load_voice_image(Sound &sound, int reso, bool hi_res);

// The same for a file image already in memory (no file is touched).
LoadResult load_voice_bytes(const uint8_t *bytes, int64_t length, int reso, bool hi_res, Sound &sound);
