// The picture stage shared by the single run and the batch, so that both
// draw the same view of the same span and write the same values.
#include "control/picture_stage.h"

#include "display/npy_file.h"
#include "display/renderer.h"
#include "platform/system/replace_file.h"

#include <cinttypes>
#include <cstdio>

Outcome plan_picture(const Sound &sound, const Settings &settings, const ViewOptions &options, Layout &layout)
{
    const int64_t count = sound.file_len - sound.data_off;
    Span span;
    if (!span_of(options, count, sound.rate, span)) {
        char length[48];
        snprintf(length, sizeof length, "%" PRId64 ".%03" PRId64 " s long", count / sound.rate,
                 count % sound.rate * 1000 / sound.rate);
        return failed(FAIL_SPAN_PAST_END, 0, length);
    }
    layout = plan_layout(sound, settings, span, options.whole);
    return Outcome();
}

bool draw_picture(Screen &screen, SpectrumView &view, const char *file_name, const ViewOptions &options,
                  Layout &layout, Keyboard &keyboard, ViewValues &values)
{
    layout = set_up_screen(screen, view, file_name, layout.span, options.whole);
    if (!layout.whole)
        return plot(screen, view, layout, keyboard);
    return plot_whole(screen, *view.sound, *view.settings, layout, keyboard, values, options.threads);
}

Outcome write_values(const Sound &sound, const Settings &settings, const Layout &layout, ViewValues &values,
                     const std::string &path, int threads)
{
    finish_view_values(sound, settings, layout, values, threads);
    std::vector<uint8_t> bytes = npy_bytes(values);
    std::string why;
    if (!replace_file(path.c_str(), bytes.data(), bytes.size(), why))
        return failed(FAIL_PICTURE_WRITE, 0, why);
    return Outcome();
}
