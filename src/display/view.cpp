// The view of the whole sound: the plot's steps drawn at an offset, each with
// the plot's own column code, and where the steps' columns lie.
#include "display/view.h"

#include "display/layout.h"
#include "display/mode.h"
#include "display/renderer.h"
#include "display/step_geometry.h"

namespace {

const uint8_t BLACK[512] = {}; // a column of the plot's rows with nothing drawn

} // namespace

void draw_view(Screen &screen, SpectrumView &view, const Layout &layout, int64_t first_column)
{
    const ColumnPlan plan = plan_columns(layout, *view.settings);
    const StepGeometry &geometry = plan.geometry;
    const Mode &mode = plan.mode;
    for (int x = 0; x <= SCREEN_X; x++)
        put_column(screen, x, mode.base_y - FIRST_PLOTTED_ROW, BLACK, view.settings->VRES - FIRST_PLOTTED_ROW);
    const int64_t shift = geometry.advance;
    const int64_t last_column = first_column + SCREEN_X;
    const int64_t final_step = last_step(geometry);
    // The first step that may reach the view; every step before it ends left of it.
    int64_t k = (first_column - geometry.margin - mode.cols) / shift;
    if (k < 1)
        k = 1;
    for (; k <= final_step; k++) {
        int64_t x0 = geometry.margin + k * shift; // column i of the step is x0 + i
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
    const StepGeometry geometry = step_geometry(settings, layout);
    int64_t k = last_step(geometry);
    if (k == 0)
        return 0;
    int64_t last_column = geometry.margin + k * geometry.advance + geometry.cols;
    return last_column > SCREEN_X ? last_column - SCREEN_X : 0;
}

bool step_of_column(const Layout &layout, const Settings &settings, int64_t x, int64_t &k)
{
    const StepGeometry geometry = step_geometry(settings, layout);
    if (x - geometry.margin - 1 < 0)
        return false;
    const StepColumn column = step_of(geometry, x);
    k = column.k;
    return k >= 1 && k <= last_step(geometry) && column.i <= geometry.cols;
}
