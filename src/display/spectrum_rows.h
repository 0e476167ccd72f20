// The spectrum history's rows: each frame's spectrum worked out once, when
// first needed, and kept in spec_buf, with a record of which rows are there.
#pragma once
#include <cstdint>

#include "sound/voice_file.h"

// Forgets every row of SOUND's history: none is there yet.
void forget_rows(const Sound &sound);
// Gives back the record of the rows there (at the end of a thread that drew).
void release_rows();
// Row K of the history (RESO/2 intensities at spec_buf + K * RESO/2): the
// spectrum of the frame that analysis step K takes, worked out the first
// time it is asked for. Only that frame's samples are read.
const uint8_t *spectrum_row(const Sound &sound, int64_t k);
// The first sample of the frame of step K, counted from the sound's first.
int64_t frame_start(int64_t k);
