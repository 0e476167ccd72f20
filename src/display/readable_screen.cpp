// Drawing the readable view: every text in the 8 x 8 font, glyph pixels on
// black; the frame, ticks, labels and units in one colour, the captions in white.
#include "display/readable_screen.h"

#include "display/layout.h"
#include "display/readable_axes.h"
#include "display/screen_setup.h"
#include "platform/screen/text_glyphs.h"

#include <cmath>
#include <cstdio>

namespace {

// The layout, in pixels of the screen.
const int AXIS_COLOUR = 12;      // frame, ticks, labels, units
const int PLOT_LEFT = READABLE_PLOT_LEFT;
const int PLOT_BOTTOM = READABLE_PLOT_BOTTOM;
// The plot's 400 rows fill 24 to 423, so rows 23 and 424 stay blank; both frames share these rows.
const int FRAME_TOP = 22, FRAME_BOTTOM = 425; // the frames' rows, one pixel clear of what they hold
const int PLOT_FRAME_LEFT = 38, PLOT_FRAME_RIGHT = 553;
const int FREQUENCY_TICK_LEFT = 34, FREQUENCY_TICK_RIGHT = 37;
const int FREQUENCY_LABEL_END = 33; // the first glyph of n characters at 33 - 8n
const int UNIT_TOP = 12;            // the row of the axes' and the bar's units
const int TIME_TICK_TOP = 426, TIME_TICK_BOTTOM = 429;
const int TIME_LABEL_TOP = 432, TIME_LABEL_RIGHTMOST = 565;
const int TIME_UNIT_CENTRE = 296, TIME_UNIT_TOP = 447;
const int BAR_LEFT = 568, BAR_RIGHT = 583; // the colour bar's cells
// 16 levels of 25 rows make the plot's 400, which lets the bar share its bottom row and frame
// rows.
const int BAR_STEP = 25;                   // rows a level
const int BAR_FRAME_LEFT = 566, BAR_FRAME_RIGHT = 585;
const int BAR_TICK_LEFT = 586, BAR_TICK_RIGHT = 589, BAR_LABEL_LEFT = 591;
const int CAPTION_CENTRE = 319, UPPER_CAPTION_TOP = 2, LOWER_CAPTION_TOP = 466;
const int GLYPH = 8;

// The arguments must stay an int, an int and a long long, in this order, to match the snprintf in
// readable_lower_caption.
const char LOWER_CAPTION[] = "Sampled @ %dHz | Hann %d | Length = %lldms";

// TEXT with its first glyph at (X0, Y0), in COLOUR.
void text_at(Screen &screen, int x0, int y0, const std::string &text, int colour)
{
    settextjustify(screen, 0, 2);
    screen.draw_colour = colour;
    outtextxy(screen, x0, y0, text.c_str());
}

// Both ends are drawn; an end before the start draws nothing.
void row_line(Screen &screen, int y, int x_from, int x_to)
{
    for (int x = x_from; x <= x_to; x++)
        putpixel(screen, x, y, AXIS_COLOUR);
}

void column_line(Screen &screen, int x, int y_from, int y_to)
{
    for (int y = y_from; y <= y_to; y++)
        putpixel(screen, x, y, AXIS_COLOUR);
}

void frame(Screen &screen, int left, int right)
{
    column_line(screen, left, FRAME_TOP, FRAME_BOTTOM);
    column_line(screen, right, FRAME_TOP, FRAME_BOTTOM);
    row_line(screen, FRAME_TOP, left, right);
    row_line(screen, FRAME_BOTTOM, left, right);
}

// A caption centred on the screen's middle, kept as caption WHICH.
void caption(Screen &screen, int which, const char *text, int top)
{
    // Characters, not bytes, since a UTF-8 name may take several bytes a glyph. Half of 8n pixels
    // is 4n: 79 characters start at 319 - 316 = 3 and end at 634, still on the screen.
    int n = text_characters(text);
    text_at(screen, CAPTION_CENTRE - 4 * n, top, text, CAPTION_COLOUR);
    set_caption(screen, which, text, top, CAPTION_ROWS, CAPTION_COLOUR);
}

void axes(Screen &screen, const ReadablePlan &plan)
{
    ReadableAxis frequency = frequency_axis(plan);
    for (const ReadableTick &tick : frequency.ticks) {
        row_line(screen, tick.at, FREQUENCY_TICK_LEFT, FREQUENCY_TICK_RIGHT);
        int x0 = FREQUENCY_LABEL_END - GLYPH * int(tick.label.size());
        // Four characters start at x 1; five would start at -7, so that tick keeps its mark but
        // gets no label.
        if (x0 >= 0)
            text_at(screen, x0, tick.at - 3, tick.label, AXIS_COLOUR);
    }
    text_at(screen, FREQUENCY_LABEL_END - GLYPH * int(frequency.unit.size()), UNIT_TOP, frequency.unit, AXIS_COLOUR);
    ReadableAxis time = time_axis(plan);
    for (const ReadableTick &tick : time.ticks) {
        column_line(screen, tick.at, TIME_TICK_TOP, TIME_TICK_BOTTOM);
        int n = int(tick.label.size());
        int x0 = tick.at - 4 * n;
        // A label that would leave its room is dropped and its tick stays. At the last column, x
        // 551, three characters end at 563 and fit; four would end at 567.
        if (x0 >= 0 && x0 + GLYPH * n <= TIME_LABEL_RIGHTMOST)
            text_at(screen, x0, TIME_LABEL_TOP, tick.label, AXIS_COLOUR);
    }
    text_at(screen, TIME_UNIT_CENTRE - 4 * int(time.unit.size()), TIME_UNIT_TOP, time.unit, AXIS_COLOUR);
}

void colour_bar(Screen &screen, double top_level, const ReadableOptions &options)
{
    // Level 0 is the lowest cell, rows 399 to 423; level 15 is the highest, rows 24 to 48.
    for (int k = 0; k < PALETTE_SIZE; k++)
        for (int y = PLOT_BOTTOM - BAR_STEP + 1 - BAR_STEP * k; y <= PLOT_BOTTOM - BAR_STEP * k; y++)
            for (int x = BAR_LEFT; x <= BAR_RIGHT; x++)
                putpixel(screen, x, y, k);
    frame(screen, BAR_FRAME_LEFT, BAR_FRAME_RIGHT);
    // Ticks mark the edges between cells, hence the last one at PALETTE_SIZE itself. Every second
    // edge is labelled: k = 0 lies at row 424, k = 2 at 374, the top row of level 1's cell.
    for (int k = 0; k <= PALETTE_SIZE; k += 2) {
        int y = PLOT_BOTTOM + 1 - BAR_STEP * k;
        row_line(screen, y, BAR_TICK_LEFT, BAR_TICK_RIGHT);
        text_at(screen, BAR_LABEL_LEFT, y - 3, level_label(int(top_level), options.range, k), AXIS_COLOUR);
    }
    text_at(screen, BAR_LEFT, UNIT_TOP, options.dbfs ? "dBFS" : "dB", AXIS_COLOUR);
}

} // namespace

std::string readable_lower_caption(const ReadablePlan &plan)
{
    char text[128];
    // Widened before the multiplication so that a long span cannot overflow; the division drops
    // the fraction: 12345 samples at 8000 Hz give 1543 ms.
    long long ms = (long long)(__int128(plan.s) * 1000 / plan.rate);
    snprintf(text, sizeof text, LOWER_CAPTION, int(plan.rate), plan.n, ms);
    return text;
}

// Draws all that surrounds the plot; draw_readable_column fills the inside. The bar's labels fit
// those columns only if their scale has the same top level and range.
void draw_readable_frame(Screen &screen, const char *file_name, const ReadablePlan &plan, double top_level,
                         const ReadableOptions &options)
{
    set_scale_palette(screen);
    frame(screen, PLOT_FRAME_LEFT, PLOT_FRAME_RIGHT);
    axes(screen, plan);
    colour_bar(screen, top_level, options);
    char upper[CAPTION_BYTES];
    upper_caption(upper, file_name);
    caption(screen, 0, upper, UPPER_CAPTION_TOP);
    caption(screen, 1, readable_lower_caption(plan).c_str(), LOWER_CAPTION_TOP);
}

std::string readable_title(const char *file_name, const ReadablePlan &plan, int64_t count,
                           const ReadableLevels &levels, bool pointed, int x, int y)
{
    char text[160];
    const double rate = plan.rate;
    snprintf(text, sizeof text, " - readable view, %.1f s to %.1f s of %.1f s", double(plan.a) / rate,
             double(plan.b) / rate, double(count) / rate);
    // The name is joined as a string, so its length is not bound by the buffer, which is free
    // again for the pointer's text.
    std::string title = std::string("quentar - ") + file_name + text;
    const int c = x - PLOT_LEFT, r = PLOT_BOTTOM - y;
    // Columns from levels.columns on have no level to read, so pointing there, or outside the
    // plot, leaves only the span in the title.
    if (pointed && c >= 0 && c < levels.columns && r >= 0 && r < READABLE_ROWS) {
        // Time and frequency are those of the cell's left and lower edges, not its middle.
        snprintf(text, sizeof text, " - %.3f s, %lld Hz, %.1f dB", double(readable_column_start(plan, c)) / rate,
                 (long long)std::llround(readable_row_bottom(plan, r)),
                 readable_level(levels, r, c));
        title += text;
    }
    return title;
}

void draw_readable_column(Screen &screen, const ReadableLevels &levels, int c, const ReadableScale &scale)
{
    uint8_t colours[READABLE_ROWS];
    // Powers lie column after column, lowest row first: column 2, row 5 is element 805.
    for (int r = 0; r < READABLE_ROWS; r++)
        colours[r] = uint8_t(readable_colour(scale, levels.power[size_t(c) * READABLE_ROWS + size_t(r)]));
    put_column(screen, PLOT_LEFT + c, PLOT_BOTTOM, colours, READABLE_ROWS);
}
