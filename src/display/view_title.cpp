// The title's numbers: a column's time from its analysis step, a row's
// frequency from its place among the resampled rows, the sound's length.
#include "display/view_title.h"

#include "display/layout.h"
#include "display/mode.h"
#include "display/step_geometry.h"
#include "display/view.h"
#include "display/whole_view.h"

#include <cstdio>

int64_t column_sample(const Layout &layout, const Settings &settings, int64_t x)
{
    const StepGeometry geometry = step_geometry(settings, layout);
    // Columns in the margin count as step 0, which keeps negative offsets away from step_of. There
    // is no upper limit, so a column past the plot's end gives a later sample.
    int64_t k = x - layout.margin - 1 > 0 ? step_of(geometry, x).k : 0;
    return layout.span.first + frame_start(geometry, k);
}

int64_t row_hz(const Settings &settings, int32_t rate, int j)
{
    const int64_t m = plan_mode(settings).m;
    // Adding m, half the divisor, rounds to the nearest: with m = 256, row 100 at 22050 Hz is
    // 2205256 / 512 = 4307.
    return (int64_t(j) * rate + m) / (2 * m);
}

namespace {

// " - 4.213 s, 2150 Hz": the time of sample SAMPLE and the frequency of plotted row J.
std::string pointer_text(const Sound &sound, const Settings &settings, int64_t sample, int j)
{
    char text[64];
    snprintf(text, sizeof text, " - %.3f s, %lld Hz", double(sample) / sound.rate,
             (long long)row_hz(settings, sound.rate, j));
    return text;
}

} // namespace

std::string view_title(const char *file_name, const Sound &sound, const Settings &settings, const Layout &layout,
                       int64_t first_column, bool pointed, int x, int y)
{
    std::string title = std::string("quentar - ") + file_name;
    char text[96];
    double rate = sound.rate;
    if (first_column != 0 || last_view_start(layout, settings) > 0) { // the sound is wider than the screen
        // Both times are frame starts of the edge columns' steps, while the total is the whole
        // sound's length, not the span's.
        snprintf(text, sizeof text, " - %.1f s to %.1f s of %.1f s", double(column_sample(layout, settings, first_column)) / rate,
                 double(column_sample(layout, settings, first_column + SCREEN_X)) / rate,
                 double(sample_count(sound)) / rate);
        title += text;
    }
    int64_t k = 0;
    // Screen y grows downwards and rows count upwards from base_y.
    int j = plan_mode(settings).base_y - y;
    // step_of_column comes last because it sets k, which counts only when it returns true; it
    // turns down the margin and gaps between steps.
    if (pointed && x >= 0 && x <= SCREEN_X && j >= FIRST_PLOTTED_ROW && j < settings.VRES &&
        step_of_column(layout, settings, first_column + x, k)) {
        // frame_start needs only the step and the hi-res flag, so the geometry without a layout
        // will do; span.first makes the sample count from the sound's start.
        title += pointer_text(sound, settings, layout.span.first + frame_start(step_geometry(settings), k), j);
    }
    return title;
}

std::string whole_title(const char *file_name, const Sound &sound, const Settings &settings, const Layout &whole,
                        const Layout &detail, bool pointed, int x, int y)
{
    std::string title = std::string("quentar - ") + file_name;
    char text[96];
    double rate = sound.rate;
    // The end is first + count, so the span's count must already be known, as plan_layout leaves
    // it.
    snprintf(text, sizeof text, " - whole view, %.1f s to %.1f s of %.1f s", double(whole.span.first) / rate,
             double(whole.span.first + whole.span.count) / rate, double(sample_count(sound)) / rate);
    title += text;
    const ViewColumns view = view_columns(whole, settings);
    int64_t k = 0;
    int j = plan_mode(settings).base_y - y;
    // The range test on x keeps the block index below view.count and, when the view has no
    // columns, stops block_first from dividing by 0. With x_first 1 and 6400 unbounded columns on
    // 640, x = 11 looks up column 101 in the detail layout.
    if (pointed && x >= view.x_first && x < view.x_first + view.count && j >= FIRST_PLOTTED_ROW &&
        j < settings.VRES && step_of_column(detail, settings, block_first(view, x - view.x_first), k))
        title += pointer_text(sound, settings, whole.span.first + frame_start(step_geometry(settings), k), j);
    return title;
}
