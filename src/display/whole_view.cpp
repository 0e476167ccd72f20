// The whole view's column arithmetic: the unbounded picture's columns worked
// out step by step with only the last two spectrum rows kept, each screen
// column the block maximum of the columns it covers, coloured by the classic scale.
#include "display/whole_view.h"

#include "display/layout.h"
#include "display/spectrum_rows.h"
#include "spectrum/fft.h"

#include <algorithm>
#include <cstring>

namespace {

// Spectrum row K of the plan's span, worked out into WORK unless it is there.
const uint8_t *work_row(const ColumnPlan &plan, int64_t k, ColumnWork &work)
{
    uint8_t *row = work.row[k & 1];
    if (work.row_step[k & 1] == k)
        return row;
    int64_t start = frame_start(plan.geometry, k);
    // As span_frame reads the span, from the window.
    int64_t there = std::max<int64_t>(0, std::min<int64_t>(plan.span.count - start, plan.reso));
    memcpy(work.frame, work.window + (start - work.window_from), size_t(there));
    memset(work.frame + there, work.last, size_t(plan.reso - there));
    if (work.fft_tables.size != plan.reso)
        make_fft_tables(work.fft_tables, plan.reso);
    fft(work.frame, plan.reso, work.fft_tables);
    memcpy(row, work.frame, size_t(plan.mode.step));
    work.row_step[k & 1] = k;
    return row;
}

} // namespace

void block_maximum(const ColumnPlan &plan, int64_t first, int64_t last, ColumnWork &work, uint8_t *out)
{
    const int count = plan.rows - FIRST_PLOTTED_ROW;
    const int16_t cols = plan.mode.cols;
    uint8_t values[512];
    memset(out, 0, size_t(count));
    for (int64_t x = first; x <= last;) {
        const StepColumn column = step_of(plan.geometry, x);
        const int64_t k = column.k;
        int16_t i = int16_t(column.i);
        const uint8_t *prev = work_row(plan, k - 1, work);
        const uint8_t *cur = work_row(plan, k, work);
        for (; i <= cols && x <= last; i++, x++) {
            midbar(prev, cur, work.line, plan.bins_read, i, cols);
            plotted_values(plan, work.line, values);
            for (int j = 0; j < count; j++)
                out[j] = std::max(out[j], values[j]);
        }
    }
}

ViewColumns view_columns(const Layout &layout, const Settings &settings)
{
    ViewColumns view;
    view.x_first = first_plotted_column(layout, settings);
    int64_t x_last = last_plotted_column(layout, settings);
    view.unbounded = x_last >= view.x_first ? x_last - view.x_first + 1 : 0;
    const int64_t screen_columns = SCREEN_X + 1 - view.x_first;
    if (layout.whole) {
        view.count = screen_columns;
    } else { // the classic view: its drawn columns of the first screen, one each
        view.count = std::max<int64_t>(0, std::min(view.unbounded, screen_columns));
        view.unbounded = view.count;
    }
    return view;
}

int64_t block_first(const ViewColumns &view, int64_t t)
{
    return view.x_first + t * view.unbounded / view.count;
}

int64_t block_last(const ViewColumns &view, int64_t t)
{
    return view.x_first + (t + 1) * view.unbounded / view.count - 1;
}

void view_values_shape(const Settings &settings, const Layout &layout, int &rows, int64_t &columns)
{
    rows = int(settings.VRES) - FIRST_PLOTTED_ROW;
    columns = view_columns(layout, settings).count;
}

// VALUES sized for the view of LAYOUT, nothing worked out yet unless it is.
void size_values(const Settings &settings, const Layout &layout, ViewValues &values)
{
    int rows;
    int64_t columns;
    view_values_shape(settings, layout, rows, columns);
    size_t size = size_t(columns) * size_t(rows);
    const ValuesKey key = {layout.span.first, layout.span.count, layout.whole, settings.RESO,
                           settings.HI_RES,   settings.ENH_TIME, settings.VRES};
    const ValuesKey &had = values.key;
    bool same = had.first == key.first && had.count == key.count && had.whole == key.whole && had.reso == key.reso &&
                had.hi_res == key.hi_res && had.enh_time == key.enh_time && had.vres == key.vres;
    if (!same || values.rows != rows || values.values.size() != size) {
        values.key = key;
        values.rows = rows;
        values.columns = 0;
        values.values.assign(size, 0);
    }
}

// Draws column T of the view from its values.
void draw_values_column(Screen &screen, const ColumnPlan &plan, const ViewColumns &view, const ViewValues &values,
                        int64_t t)
{
    uint8_t colours[512];
    const uint8_t *v = values.values.data() + size_t(t) * size_t(values.rows);
    for (int j = 0; j < values.rows; j++)
        colours[j] = plan.colour_of[v[j]];
    put_column(screen, int(view.x_first + t), plan.mode.base_y - FIRST_PLOTTED_ROW, colours, values.rows);
}

void draw_whole_values(Screen &screen, const Settings &settings, const Layout &layout, const ViewValues &values)
{
    const ColumnPlan plan = plan_columns(layout, settings);
    const ViewColumns view = view_columns(layout, settings);
    const uint8_t BLACK[512] = {};
    for (int64_t x = 0; x < view.x_first; x++)
        put_column(screen, int(x), plan.mode.base_y - FIRST_PLOTTED_ROW, BLACK, values.rows);
    for (int64_t t = 0; t < values.columns; t++)
        draw_values_column(screen, plan, view, values, t);
}
