// The plan's geometry: the step's frame start (a quarter of pos in hi-res
// mode) and the column-to-step mapping, written once.
#include "display/step_geometry.h"

#include "display/mode.h"
#include "display/screen_setup.h"

#include <algorithm>

// Leaves margin, span_count and end_pos at 0, which is enough for frame_start but makes last_step
// return 0.
StepGeometry step_geometry(const Settings &settings)
{
    const Mode mode = plan_mode(settings);
    StepGeometry geometry;
    geometry.step = mode.step;
    geometry.reso = settings.RESO;
    geometry.hi_res = settings.HI_RES != 0;
    geometry.cols = mode.cols;
    geometry.advance = mode.step >> mode.x_shift;
    return geometry;
}

StepGeometry step_geometry(const Settings &settings, const Layout &layout)
{
    StepGeometry geometry = step_geometry(settings);
    geometry.margin = layout.margin;
    geometry.span_count = layout.span.count;
    // end_pos is signed: a sound too short for one step draws nothing.
    geometry.end_pos = (geometry.hi_res ? 4 * layout.sample_count : layout.sample_count) - settings.RESO;
    return geometry;
}

int64_t frame_start(const StepGeometry &geometry, int64_t k)
{
    // With step 256, step 3 starts at sample 768, or at 192 in hi-res mode.
    int64_t pos = k * geometry.step;
    return geometry.hi_res ? pos >> 2 : pos;
}

StepColumn step_of(const StepGeometry &geometry, int64_t x)
{
    // With margin 0 and advance 8, x = 17 is column 1 of step 2. Division truncates towards zero,
    // so callers must rule out columns in the margin first.
    int64_t from_first = x - geometry.margin - 1;
    return {from_first / geometry.advance, from_first % geometry.advance + 1};
}

int64_t last_step(const StepGeometry &geometry)
{
    // Taking 1 off excludes a pos equal to end_pos: with step 256, end_pos 512 gives step 1 and
    // 513 gives step 2.
    return geometry.end_pos > geometry.step ? (geometry.end_pos - 1) / geometry.step : 0;
}

SampleWindow window(const StepGeometry &geometry, int64_t first, int64_t last)
{
    const int64_t count = geometry.span_count;
    // Step 0 has no step before it, hence the floor of 0; an empty span gives the window 0 to 0.
    int64_t from = std::max<int64_t>(0, std::min(frame_start(geometry, step_of(geometry, first).k - 1), count - 1));
    int64_t to = std::max(from, std::min(frame_start(geometry, step_of(geometry, last).k) + geometry.reso, count));
    return {from, to};
}
