// The digest of the samples that a picture is drawn from: XXH3-128 of a run
// of the 8-bit stream (by default its first screen, which every mode reads at most).
#pragma once
#include "sound/sound.h"

#include <string>

// SOUND's digest as 32 lower-case hex digits (decoding what is not there yet).
std::string sound_digest(const Sound &sound);
// The digest of samples FIRST to FIRST + COUNT - 1, decoded a piece at a time.
std::string sound_digest(const Sound &sound, int64_t first, int64_t count);
