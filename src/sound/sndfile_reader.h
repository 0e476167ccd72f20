// Sounds that libsndfile decodes (WAV, FLAC, Ogg, MP3, AIFF and the rest):
// the library loaded at run time, fed from the file's image in memory.
#pragma once
#include "sound/sound_source.h"

#include <string>

enum SndfileOpen {
    SNDFILE_OPENED,  // the source reads through libsndfile from here
    SNDFILE_UNKNOWN, // libsndfile does not know the file, or it holds no sound
    SNDFILE_MISSING, // libsndfile cannot be loaded; REASON says why
};

// Opens SOURCE's image through libsndfile: its channels, frames and how it
// seeks into SOURCE, its rate into RATE.
SndfileOpen sndfile_open(SoundSource &source, int32_t &rate, std::string &reason);
// Frames FIRST to FIRST + COUNT - 1 into TO (interleaved 16-bit, clipped
// at full scale): the count read, fewer where the file ends early.
int64_t sndfile_read(SoundSource &source, int64_t first, int64_t count, int16_t *to);
void sndfile_close(SoundSource &source);
