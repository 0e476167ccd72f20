// The column renderer: steps through the sound, one spectrum per step,
// and draws each step's columns blended, resampled and coloured.
#pragma once
#include <cstdint>

#include "display/keep_going.h"
#include "display/mode.h"
#include "display/screen_setup.h"
#include "display/spectrum_rows.h"
#include "display/step_geometry.h"
#include "platform/screen/graphics.h"
#include "shared/settings.h"

extern const int16_t SHADE[100];

// Blends the previous and current spectrum rows for column I of COLS.
void midbar(const uint8_t *prev, const uint8_t *cur, uint8_t *out, int16_t n, int16_t i, int16_t cols);
// The colour of value V (0 to 255) at the dynamic range of SETTINGS.
int16_t select_clr(int16_t v, const Settings &settings);

// Row k of the resampling with its division by m made a multiplication:
// out[k] = (in[e] * low + in[e + 1] * high + rounding) >> 32, where low
// and high are m - c and c times the reciprocal of m.
struct RowWeights {
    uint64_t low;
    uint64_t high;
    int32_t e;
};

// What every column of a run is drawn with: the mode, the margin, where
// the steps end, the colour of each value and the resampling's plan.
struct ColumnPlan {
    Mode mode;
    Span span;    // the samples drawn
    int rows;     // plotted rows: VRES
    int16_t reso; // the frame: RESO samples
    StepGeometry geometry; // where the steps' frames and columns lie
    uint8_t colour_of[256];
    RowWeights row[512];
    uint64_t rounding; // m times the reciprocal
    int16_t bins_read; // the blended bins that the drawn rows read: 0 to bins_read - 1
};
ColumnPlan plan_columns(const Layout &layout, const Settings &settings);

// The plotted values (0 to 255, before the colour scale) of rows
// FIRST_PLOTTED_ROW to rows - 1 of the column whose blended spectrum row
// LINE holds, into VALUES, the lowest row first.
void plotted_values(const ColumnPlan &plan, const uint8_t *line, uint8_t *values);

// Draws on SCREEN columns FIRST to LAST (1 to cols) of analysis step K at
// screen x X0 + i, blending the view's spectrum rows K - 1 and K, which are
// worked out when they are not there yet.
void draw_step(Screen &screen, SpectrumView &view, const ColumnPlan &plan, int64_t k, int64_t x0, int16_t first,
               int16_t last);

// The plot loop on SCREEN, asking KEEP_GOING every step; ends at the end of
// the samples (true) or when it says stop (false).
bool plot(Screen &screen, SpectrumView &view, const Layout &layout, const KeepGoing &keep_going);
