// The window's title while the whole sound is looked through: which seconds
// the view shows, and the time and frequency under the pointer.
#pragma once
#include <cstdint>
#include <string>

#include "display/screen_setup.h"
#include "shared/settings.h"
#include "sound/sound.h"

// The first sample of the frame that column X's step takes (the step
// before X where no step draws X), counted from the sound's first (the
// span's first sample added).
int64_t column_sample(const Layout &layout, const Settings &settings, int64_t x);
// The frequency of plotted row J (0 at the bottom) in Hz, to the nearest.
int64_t row_hz(const Settings &settings, int32_t rate, int j);

// "quentar - NAME", then " - 3.7 s to 7.4 s of 60.0 s" when the sound is
// wider than the screen (on its first screen too), then " - 4.213 s,
// 2150 Hz" when the pointer is at screen pixel (X, Y) over a plotted
// column and row.
std::string view_title(const char *file_name, const Sound &sound, const Settings &settings, const Layout &layout,
                       int64_t first_column, bool pointed, int x, int y);
// The whole view's title: "quentar - NAME - whole view, 0.0 s to 60.0 s of
// 60.0 s" (the span's times), then " - 4.213 s, 2150 Hz" when the pointer
// is at (X, Y) over a plotted column and row: the time of the first
// unbounded column that the column covers. WHOLE is the whole view's
// layout, DETAIL the detail view's.
std::string whole_title(const char *file_name, const Sound &sound, const Settings &settings, const Layout &whole,
                        const Layout &detail, bool pointed, int x, int y);
