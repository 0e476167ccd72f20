// Loading a Creative Voice File whole: the file image with its pad, and
// the rate and first sample of block one.
#pragma once
#include "sound/sound.h"

#include <cstddef>
#include <cstdint>

// Reads a file image already placed at sound.sound_buf (file_len bytes,
// with room for RESO more: frames of RESO samples, already doubled in hi-res
// mode): the pad, the rate and the first sample's offset.
LoadResult load_voice_image(Sound &sound, int reso);
