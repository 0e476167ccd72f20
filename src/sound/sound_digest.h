// The digest of the samples that a picture is drawn from: XXH3-128 of a run
// of the 8-bit stream (by default its first screen, which every mode reads at most).
#pragma once
#include "sound/sound.h"

#include <string>

// A digest of samples taken in order, a run at a time.
struct SampleDigest;
SampleDigest *digest_begin();
void digest_add(SampleDigest &digest, const uint8_t *samples, int64_t count);
// DIGEST as digest_begin gave it, the samples taken forgotten.
void digest_restart(SampleDigest &digest);
// The digest of the samples taken, as sound_digest gives it; DIGEST is released.
std::string digest_end(SampleDigest *digest);

// The digest of samples FIRST to FIRST + COUNT - 1, decoded a piece at a
// time: beyond the first screen by THREADS threads, each reading through a
// reader of its own (sample_reader.h); the first screen, or all where no
// such reader opens, through CURSOR.
std::string sound_digest(const Sound &sound, SoundCursor &cursor, int64_t first, int64_t count, int threads);
