// The one geometry of a plan: which samples the frame of analysis step k
// reads, which step and column of it an unbounded column x is, and which
// samples the steps of a run of columns read. Every view asks it.
#pragma once
#include "shared/settings.h"

#include <cstdint>

struct Layout; // screen_setup.h

struct StepGeometry {
    int16_t step = 0;       // RESO / 2: how far pos moves per step (quarter samples in hi-res mode)
    int16_t reso = 0;       // a frame's samples
    bool hi_res = false;    // pos counts quarter samples
    int16_t cols = 1;       // columns drawn per step
    int64_t advance = 1;    // columns per step's advance
    int64_t margin = 0;     // column i (1 to cols) of step k is margin + k * advance + i
    int64_t span_count = 0; // the span's samples
    int64_t end_pos = 0;    // steps go on while pos = k * step is below it
};

// The geometry of the settled SETTINGS' steps, and of LAYOUT's columns and
// span where one is given (without one: no margin, no samples).
StepGeometry step_geometry(const Settings &settings);
StepGeometry step_geometry(const Settings &settings, const Layout &layout);

// The first sample of the frame of step K, counted from the span's first.
int64_t frame_start(const StepGeometry &geometry, int64_t k);

// Unbounded column X, right of the margin, as column I (1 to advance) of step K.
struct StepColumn {
    int64_t k;
    int64_t i;
};
StepColumn step_of(const StepGeometry &geometry, int64_t x);

// The last step that the plot draws, or 0 when there is none.
int64_t last_step(const StepGeometry &geometry);

// The span's samples FROM to TO - 1 that the steps of unbounded columns
// FIRST to LAST read: from the frame of the step before FIRST's (the blend
// reads it), within the span, to the end of LAST's step's frame.
struct SampleWindow {
    int64_t from;
    int64_t to;
};
SampleWindow window(const StepGeometry &geometry, int64_t first, int64_t last);
