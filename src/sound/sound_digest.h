// The digest of the samples that a picture is drawn from: XXH3-128 of the
// 8-bit stream's first screen of samples, which every mode reads at most.
#pragma once
#include "sound/sound.h"

#include <string>

// SOUND's digest as 32 lower-case hex digits (decoding what is not there yet).
std::string sound_digest(const Sound &sound);
