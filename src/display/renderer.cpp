// The column renderer: the plot loop with its blend in time (midbar), its
// resampling onto the plotted rows and its colour scale.
#include "display/renderer.h"

#include "display/layout.h"

#include <cstring>

// Intensity level (0 to 99) to colour index: never decreasing.
const int16_t SHADE[100] = {
    0,                                               // level 0
    1, 1, 1,                                         // 1-3
    2, 2, 2,                                         // 4-6
    3, 3,                                            // 7-8
    4, 4,                                            // 9-10
    5, 5,                                            // 11-12
    6, 6, 6,                                         // 13-15
    7, 7, 7,                                         // 16-18
    8, 8, 8,                                         // 19-21
    9, 9, 9, 9, 9,                                   // 22-26
    10, 10, 10, 10, 10, 10, 10, 10,                  // 27-34
    11, 11, 11, 11, 11, 11, 11, 11, 11, 11,          // 35-44
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // 45-59
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13,          // 60-69
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13,          // 70-79
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14,          // 80-89
    14, 14, 14, 14, 14, 14, 14, 14, 14,              // 90-98
    15,                                              // 99
};

void midbar(const uint8_t *prev, const uint8_t *cur, uint8_t *out, int16_t n, int16_t i, int16_t cols)
{
    // The weighted mean rounded down, plus one whole unit. The dividend is
    // never negative, so for the usual 1, 2, 4 or 8 columns the division
    // is a shift.
    int shift = cols == 1 ? 0 : cols == 2 ? 1 : cols == 4 ? 2 : cols == 8 ? 3 : -1;
    int16_t weight = int16_t(cols - i);
    if (shift >= 0) {
        // At most 255 * 8 + 8: 16 bits hold it.
        const uint16_t w = uint16_t(weight), v = uint16_t(i), round = uint16_t(cols);
        for (int16_t k = 0; k < n; k++)
            out[k] = uint8_t(uint16_t(prev[k] * w + cur[k] * v + round) >> shift);
        return;
    }
    for (int16_t k = 0; k < n; k++)
        out[k] = uint8_t((prev[k] * weight + cur[k] * i + cols) / cols);
}

namespace {

// Where output k of the resampling of n values onto m takes its input: the
// index e = k * n / m and the fraction c = k * n mod m, as the integer
// accumulator steps through them.
struct Source {
    int16_t e;
    int16_t c;
};

void plan_resampling(int16_t n, int16_t m, Source *source)
{
    int16_t q = int16_t(n / m), r = int16_t(n % m);
    int16_t e = 0, c = 0;
    for (int16_t k = 0; k < m; k++) {
        source[k] = {e, c};
        e = int16_t(e + q);
        c = int16_t(c + r);
        if (c >= m) { // one subtraction always suffices, since r < m
            c = int16_t(c - m);
            e++;
        }
    }
}

// For a dividend below 2^18 and m up to 512, multiplying by the reciprocal
// rounded up and dropping 32 bits divides exactly.
uint64_t reciprocal_of(int16_t m)
{
    return ((uint64_t(1) << 32) + uint64_t(m) - 1) / uint64_t(m);
}

} // namespace

int16_t select_clr(int16_t v, const Settings &settings)
{
    const int16_t range = settings.DYNAMIC_RANGE;
    int16_t level = int16_t(v * 100 / (range + 20) - range / 10);
    if (level < 0)
        level = 0;
    if (level > 99)
        level = 99;
    return SHADE[level];
}

ColumnPlan plan_columns(const Layout &layout, const Settings &settings)
{
    ColumnPlan plan;
    plan.mode = plan_mode(settings);
    plan.span = layout.span;
    plan.rows = int(settings.VRES);
    plan.reso = settings.RESO;
    plan.geometry = step_geometry(settings, layout);
    // The colour of every value 0 to 255 at this run's dynamic range, as
    // select_clr gives it: looked up per pixel instead of worked out.
    for (int16_t v = 0; v < 256; v++)
        plan.colour_of[v] = uint8_t(select_clr(v, settings));
    // The resampling, the same for every column.
    const int16_t m = plan.mode.m;
    Source source[512];
    plan_resampling(plan.mode.step, m, source);
    const uint64_t reciprocal = reciprocal_of(m);
    for (int16_t k = 0; k < m; k++)
        plan.row[k] = {uint64_t(m - source[k].c) * reciprocal, uint64_t(source[k].c) * reciprocal, source[k].e};
    plan.rounding = uint64_t(m) * reciprocal;
    // The drawn rows read bins up to the one after the last row's e; bin
    // step is line_buf's element that is never written.
    int16_t read = int16_t(source[settings.VRES - 1].e + 2);
    plan.bins_read = read < plan.mode.step ? read : plan.mode.step;
    return plan;
}

void plotted_values(const ColumnPlan &plan, const uint8_t *line, uint8_t *values)
{
    const RowWeights *row = plan.row;
    const uint64_t rounding = plan.rounding;
    for (int j = FIRST_PLOTTED_ROW; j < plan.rows; j++) {
        const uint8_t *in = line + row[j].e;
        values[j - FIRST_PLOTTED_ROW] = uint8_t((in[0] * row[j].low + in[1] * row[j].high + rounding) >> 32);
    }
}

void draw_step(Screen &screen, SpectrumView &view, const ColumnPlan &plan, int64_t k, int64_t x0, int16_t first,
               int16_t last)
{
    const Mode &mode = plan.mode;
    const uint8_t *prev = spectrum_row(view, k - 1);
    const uint8_t *cur = spectrum_row(view, k);
    const uint8_t *colour_of = plan.colour_of;
    uint8_t *const line_buf = view.line_buf;
    uint8_t *const col_buf = view.col_buf;
    uint8_t values[512];
    const int count = plan.rows - FIRST_PLOTTED_ROW;
    for (int16_t i = first; i <= last; i++) {
        // Only the bins that the drawn rows read are blended.
        midbar(prev, cur, line_buf, plan.bins_read, i, mode.cols);
        // Resampled, then coloured; pixel j of the column is row base_y - j,
        // from the bottom up.
        plotted_values(plan, line_buf, values);
        for (int j = 0; j < count; j++)
            col_buf[j] = colour_of[values[j]];
        put_column(screen, int(x0 + i), mode.base_y - FIRST_PLOTTED_ROW, col_buf, count);
    }
}

bool plot(Screen &screen, SpectrumView &view, const Layout &layout, const KeepGoing &keep_going)
{
    const ColumnPlan plan = plan_columns(layout, *view.settings);
    const int16_t step = plan.mode.step;
    const int64_t end_pos = plan.geometry.end_pos;
    for (int64_t pos = step; pos < end_pos; pos += step) {
        if (!keep_going.asked())
            return false;
        int64_t x0 = layout.margin + (pos >> plan.mode.x_shift); // column i is x0 + i
        if (x0 + 1 > SCREEN_X) {
            // No column of this step or a later one reaches the screen: what
            // is left of every step is its question, while a stop can come.
            if (keep_going.may_stop())
                for (pos += step; pos < end_pos; pos += step)
                    if (!keep_going.asked())
                        return false;
            break;
        }
        int64_t last = SCREEN_X - x0 < plan.mode.cols ? SCREEN_X - x0 : plan.mode.cols;
        draw_step(screen, view, plan, pos / step, x0, 1, int16_t(last));
    }
    return true;
}
