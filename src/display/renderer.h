// The column renderer: steps through the sound, one spectrum per step,
// and draws each step's columns blended, resampled and coloured.
#pragma once
#include <cstdint>

#include "display/mode.h"
#include "display/screen_setup.h"
#include "sound/voice_file.h"

extern const int16_t SHADE[100];

// Blends the previous and current spectrum rows for column I of COLS.
void midbar(const uint8_t *prev, const uint8_t *cur, uint8_t *out, int16_t n, int16_t i, int16_t cols);
// Resamples N values onto M, linearly, with an integer accumulator.
void interpolate(const uint8_t *in, int16_t n, uint8_t *out, int16_t m);
// The colour of value V (0 to 255) at the current dynamic range.
int16_t select_clr(int16_t v);

// Row k of the resampling with its division by m made a multiplication:
// out[k] = (in[e] * low + in[e + 1] * high + rounding) >> 32, where low
// and high are m - c and c times the reciprocal of m that resample uses.
struct RowWeights {
    uint64_t low;
    uint64_t high;
    int32_t e;
};

// What every column of a run is drawn with: the mode, the margin, where
// the steps end, the colour of each value and the resampling's plan.
struct ColumnPlan {
    Mode mode;
    int16_t margin;
    int64_t end_pos; // steps go on while pos = k * step is below it
    uint8_t colour_of[256];
    RowWeights row[512];
    uint64_t rounding; // m times the reciprocal
    int16_t bins_read; // the blended bins that the drawn rows read: 0 to bins_read - 1
};
ColumnPlan plan_columns(const Layout &layout);

// Draws columns FIRST to LAST (1 to cols) of analysis step K at screen x
// X0 + i, blending spectrum rows K - 1 and K, which are worked out when
// they are not there yet.
void draw_step(const Sound &sound, const ColumnPlan &plan, int64_t k, int64_t x0, int16_t first, int16_t last);

// The plot loop; ends at the end of the samples (true) or when Esc is
// read (false).
bool plot(const Sound &sound, const Layout &layout);
