// The readable view on the 640 x 480 screen: the plot of 512 x 400 cells,
// its frame, the axes with their ticks and labels, the colour bar, the captions.
#pragma once
#include "display/readable_view.h"
#include "platform/screen/graphics.h"

#include <string>

constexpr int READABLE_PLOT_LEFT = 40;    // the screen's x of column 0
constexpr int READABLE_PLOT_BOTTOM = 423; // and its y of row 0

// The lower caption: rate, frame and the span's length.
std::string readable_lower_caption(const ReadablePlan &plan);
// Sets SCREEN up for the view of PLAN under FILE_NAME (the name as the
// upper caption shows it): the palette, the frames, the axes, the colour
// bar labelled from TOP_LEVEL, the captions (kept as the screen's). No cell.
void draw_readable_frame(Screen &screen, const char *file_name, const ReadablePlan &plan, double top_level,
                         const ReadableOptions &options);
// The window's title: "quentar - NAME - readable view, A s to B s of L s"
// for PLAN's span of a sound of COUNT samples, then " - t s, f Hz, v dB"
// when the pointer is at screen pixel (X, Y) over a cell that LEVELS holds.
std::string readable_title(const char *file_name, const ReadablePlan &plan, int64_t count,
                           const ReadableLevels &levels, bool pointed, int x, int y);
// Draws column C of LEVELS, coloured by SCALE (readable_scale of the top
// level and the range, worked out once for the columns that share them).
void draw_readable_column(Screen &screen, const ReadableLevels &levels, int c, const ReadableScale &scale);
