// Screen set-up: palette, the plot's margin, the frequency range and length,
// both captions, and the first frame's spectrum at the start of spec_buf.
#include "display/screen_setup.h"

#include "display/layout.h"
#include "display/mode.h"
#include "display/step_geometry.h"
#include "platform/screen/text_glyphs.h"

#include <cstdio>
#include <cstring>

namespace {

// The colour scale, weakest to strongest, as EGA colour codes.
const int8_t SCALE_PALETTE[PALETTE_SIZE] = {
    0,  // black
    8,  // dark blue
    1,  // blue
    9,  // bright blue
    25, // azure
    11, // sky blue
    27, // cyan
    19, // aquamarine
    26, // spring green
    18, // green
    58, // light green
    23, // pale green
    63, // white
    39, // pink
    60, // light red
    36, // red
};

const char LOWER_CAPTION[] = "Sampled @ %uHz | Display range %u - %uHz | Length = %llums";

} // namespace

int64_t first_plotted_column(const Layout &layout, const Settings &settings)
{
    return layout.margin + plan_mode(settings).cols + 1;
}

int64_t last_plotted_column(const Layout &layout, const Settings &settings)
{
    // Steps 1 to the last whose pos = k * step is below end_pos draw.
    const StepGeometry geometry = step_geometry(settings, layout);
    return geometry.margin + last_step(geometry) * geometry.cols + geometry.cols;
}

Layout plan_layout(const Sound &sound, const Settings &settings, Span span, bool whole)
{
    Layout layout;
    const Mode mode = plan_mode(settings);
    // The upper end of the range is 100/256 of the rate.
    layout.top_hz = uint32_t((uint64_t(uint32_t(sound.rate)) * 100) >> 8);
    int64_t samples = sample_count(sound);
    if (span.count < 0 || span.first + span.count > samples)
        span.count = samples - span.first;
    layout.span = span;
    layout.sample_count = span.count - settings.RESO;
    if (layout.sample_count < 0)
        layout.sample_count = 0;
    // The sound's width in columns of 64 (or 32) samples centres it.
    int64_t width = layout.sample_count >> mode.column_shift;
    layout.margin = int16_t(width < SCREEN_X ? (SCREEN_X - width) / 2 : 0);
    if (layout.margin > 0)
        layout.length_ms = uint32_t(uint64_t(layout.sample_count) * 1000 / uint32_t(sound.rate));
    else // the time that the screen's width shows
        layout.length_ms = uint32_t((uint32_t(SCREEN_X) << mode.column_shift) * 1000u / uint32_t(sound.rate));
    // The whole view of a span wider than the screen states its whole length.
    if (whole && last_plotted_column(layout, settings) > SCREEN_X) {
        layout.whole = true;
        layout.length_ms = uint64_t(layout.sample_count) * 1000 / uint64_t(uint32_t(sound.rate));
    }
    return layout;
}

void upper_caption(char *text, const char *file_name)
{
    // Counted and cut in characters, as they are drawn, never inside one.
    int count = text_characters(file_name);
    const char *shown = file_name;
    int32_t code;
    int skipped = count > CAPTION_CHARS ? count - (CAPTION_CHARS - 3) : 0;
    for (int n = 0; n < skipped; n++)
        shown += utf8_character(shown, code);
    snprintf(text, CAPTION_BYTES, "%s%s", shown == file_name ? "" : "...", shown);
}

void lower_caption(char *text, size_t room, int32_t rate, const Layout &layout)
{
    snprintf(text, room, LOWER_CAPTION, unsigned(rate), 0u, unsigned(layout.top_hz),
             (unsigned long long)layout.length_ms);
}

void draw_lower_caption(Screen &screen, const Settings &settings, int32_t rate, const Layout &layout)
{
    char text_buf[CAPTION_BYTES];
    int max_x = getmaxx(screen), max_y = getmaxy(screen);
    int lower_y = max_y - (max_y - settings.VRES) / 2 + LOWER_CAPTION_BELOW;
    int top = lower_y - CAPTION_ROWS / 2;
    for (int y = top; y < top + CAPTION_ROWS; y++) // the caption there before
        for (int x = 0; x <= max_x; x++)
            putpixel(screen, x, y, 0);
    settextjustify(screen, 1, 1);
    lower_caption(text_buf, sizeof text_buf, rate, layout);
    outtextxy(screen, max_x / 2, lower_y, text_buf);
    set_caption(screen, 1, text_buf, top, CAPTION_ROWS, CAPTION_COLOUR);
}

void set_scale_palette(Screen &screen)
{
    palettetype palette;
    getpalette(screen, &palette);
    memcpy(palette.colors, SCALE_PALETTE, sizeof SCALE_PALETTE);
    setallpalette(screen, &palette);
}

Layout set_up_screen(Screen &screen, SpectrumView &view, const char *file_name, Span span, bool whole)
{
    Layout layout = plan_layout(*view.sound, *view.settings, span, whole);
    set_up_screen(screen, view, file_name, layout);
    return layout;
}

void set_up_screen(Screen &screen, SpectrumView &view, const char *file_name, const Layout &layout)
{
    const Sound &sound = *view.sound;
    const Settings &settings = *view.settings;
    const int16_t max_x = int16_t(getmaxx(screen)), max_y = int16_t(getmaxy(screen));
    set_scale_palette(screen);

    view.span = layout.span;
    char text_buf[CAPTION_BYTES];
    int band_top = (max_y - settings.VRES) / 2;
    settextjustify(screen, 1, 1);
    // Centred on (SCREEN_X / 2, y); the displays that show the screen
    // reduced write them as text.
    int upper_y = band_top - UPPER_CAPTION_ABOVE;
    upper_caption(text_buf, file_name);
    outtextxy(screen, max_x / 2, upper_y, text_buf);
    set_caption(screen, 0, text_buf, upper_y - CAPTION_ROWS / 2, CAPTION_ROWS, CAPTION_COLOUR);
    draw_lower_caption(screen, settings, sound.rate, layout);

    spectrum_row(view, 0);
}
