// The view of the whole sound: columns D to D + SCREEN_X of the picture that
// the plot loop would draw on a screen without a right edge.
#pragma once
#include <cstdint>

#include "display/screen_setup.h"
#include "display/spectrum_rows.h"
#include "platform/screen/graphics.h"
#include "shared/settings.h"

// How far the view moves per notch of the mouse wheel, in columns; and per
// notch with Shift held or of the horizontal wheel: a whole screen.
const int WHEEL_COLUMNS = 64;
const int SCREEN_COLUMNS = 640;

// Redraws the plot's rows of SCREEN with the columns FIRST_COLUMN to
// FIRST_COLUMN + SCREEN_X of the unbounded picture; the rest of the screen
// (the captions, the black around them) is left alone. Spectrum rows the
// view needs and that are not there yet are worked out and kept in VIEW.
void draw_view(Screen &screen, SpectrumView &view, const Layout &layout, int64_t first_column);

// The largest first column of a view: the last column that the unbounded
// picture draws less SCREEN_X, and 0 when that is not above 0.
int64_t last_view_start(const Layout &layout, const Settings &settings);

// The analysis step whose columns hold column X of the unbounded picture;
// false when no step draws X (the margin, beyond the end, between steps).
bool step_of_column(const Layout &layout, const Settings &settings, int64_t x, int64_t &k);
