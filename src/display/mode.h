// The numbers that follow from the mode (band, /T, /H, rows): worked out
// once here, and used by the screen set-up and the column renderer alike.
#pragma once
#include "shared/settings.h"

#include <cstdint>

struct Mode {
    int16_t step;     // RESO / 2: how far pos moves per analysis step
    int16_t cols;     // columns drawn per step, 1 to 8
    int x_shift;      // pos >> x_shift is the step's column offset: 6, 5 with /T, 7 with /H
    int column_shift; // a column stands for 2^column_shift samples: 6, or 5 with /T or /H
    int16_t m;        // the resampled column's length, VRES * 128 / 100
    int16_t base_y;   // the screen row at which plotted row 0 would lie
};

// The mode of the settled SETTINGS on a screen of SCREEN_Y + 1 rows.
Mode plan_mode(const Settings &settings);
