// The column renderer: steps through the sound, one spectrum per step,
// and draws each step's columns blended, resampled and coloured.
#pragma once
#include <cstdint>

#include "display/screen_setup.h"
#include "sound/voice_file.h"

extern const int16_t SHADE[100];

// Blends the previous and current spectrum rows for column I of COLS.
void midbar(const uint8_t *prev, const uint8_t *cur, uint8_t *out, int16_t n, int16_t i, int16_t cols);
// Resamples N values onto M, linearly, with an integer accumulator.
void interpolate(const uint8_t *in, int16_t n, uint8_t *out, int16_t m);
// The colour of value V (0 to 255) at the current dynamic range.
int16_t select_clr(int16_t v);

// The plot loop; ends at the end of the samples or when Esc is read.
void plot(const Sound &sound, const Layout &layout);
