// The view of the whole sound: the plot's steps drawn at an offset, each with
// the plot's own column code, and where the steps' columns lie.
#include "display/view.h"

#include "display/layout.h"
#include "display/mode.h"
#include "display/renderer.h"

namespace {

const uint8_t BLACK[512] = {}; // a column of the plot's rows with nothing drawn

// The last step that the plot loop draws, or 0 when there is none.
int64_t last_step(const ColumnPlan &plan)
{
    return plan.end_pos > plan.mode.step ? (plan.end_pos - 1) / plan.mode.step : 0;
}

// Columns per step's advance: the first column of step k is margin + k * advance + 1.
int64_t advance(const Mode &mode)
{
    return mode.step >> mode.x_shift;
}

} // namespace

void draw_view(Screen &screen, SpectrumView &view, const Layout &layout, int64_t first_column)
{
    const ColumnPlan plan = plan_columns(layout, *view.settings);
    const Mode &mode = plan.mode;
    for (int x = 0; x <= SCREEN_X; x++)
        put_column(screen, x, mode.base_y - FIRST_PLOTTED_ROW, BLACK, view.settings->VRES - FIRST_PLOTTED_ROW);
    const int64_t shift = advance(mode);
    const int64_t last_column = first_column + SCREEN_X;
    const int64_t final_step = last_step(plan);
    // The first step that may reach the view; every step before it ends left of it.
    int64_t k = (first_column - plan.margin - mode.cols) / shift;
    if (k < 1)
        k = 1;
    for (; k <= final_step; k++) {
        int64_t x0 = plan.margin + k * shift; // column i of the step is x0 + i
        if (x0 + 1 > last_column)
            break;
        int64_t first = first_column - x0 > 1 ? first_column - x0 : 1;
        int64_t last = last_column - x0 < mode.cols ? last_column - x0 : mode.cols;
        if (first <= last)
            draw_step(screen, view, plan, k, x0 - first_column, int16_t(first), int16_t(last));
    }
}

int64_t last_view_start(const Layout &layout, const Settings &settings)
{
    const ColumnPlan plan = plan_columns(layout, settings);
    int64_t k = last_step(plan);
    if (k == 0)
        return 0;
    int64_t last_column = plan.margin + k * advance(plan.mode) + plan.mode.cols;
    return last_column > SCREEN_X ? last_column - SCREEN_X : 0;
}

bool step_of_column(const Layout &layout, const Settings &settings, int64_t x, int64_t &k)
{
    const ColumnPlan plan = plan_columns(layout, settings);
    int64_t from_first = x - plan.margin - 1;
    if (from_first < 0)
        return false;
    int64_t shift = advance(plan.mode);
    k = from_first / shift;
    return k >= 1 && k <= last_step(plan) && from_first % shift < plan.mode.cols;
}
