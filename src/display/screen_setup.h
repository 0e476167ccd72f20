// Screen set-up: the palette, where the plot lies, the two captions, and
// the spectrum of the first frame.
#pragma once
#include <cstdint>

#include "display/readable_view.h"
#include "display/span.h"
#include "display/spectrum_rows.h"
#include "platform/screen/graphics.h"
#include "shared/settings.h"
#include "sound/sound.h"

struct Layout {
    int64_t sample_count = 0; // the span's samples less one frame; never negative
    int16_t margin = 0;       // left margin of the plot, 0 to SCREEN_X / 2
    uint32_t top_hz = 0;      // top of the displayed frequency range
    uint64_t length_ms = 0;   // the length that the lower caption states
    Span span;                // the samples drawn, its count known
    bool whole = false;       // the whole view: the span is wider than the screen, each column a block
    ReadableOptions readable; // the readable view, when on: the span's samples at their own precision
    int64_t readable_frames = 0; // the sound's frames at their own precision, for the readable view
};

// Works out the layout for SPAN of SOUND at SETTINGS (no drawing); WHOLE
// asks for the whole view, which a span that fits the screen shows as the
// classic picture.
Layout plan_layout(const Sound &sound, const Settings &settings, Span span = Span(), bool whole = false);

// The first and the last column that the plot draws for LAYOUT on a screen
// that goes on to the right without end; the last is below the first when
// it draws none.
int64_t first_plotted_column(const Layout &layout, const Settings &settings);
int64_t last_plotted_column(const Layout &layout, const Settings &settings);

// The upper caption for FILE_NAME: itself up to 79 characters, else "..."
// and its last 76 characters, counted as they are drawn (text_glyphs.h).
// TEXT has room for CAPTION_BYTES bytes.
void upper_caption(char *text, const char *file_name);
// The lower caption: rate, range and length.
void lower_caption(char *text, size_t room, int32_t rate, const Layout &layout);

// Draws the lower caption of LAYOUT on SCREEN over the one there, and keeps it.
void draw_lower_caption(Screen &screen, const Settings &settings, int32_t rate, const Layout &layout);

// Sets SCREEN's palette to the colour scale, weakest (0, black) to strongest (15, red).
void set_scale_palette(Screen &screen);

// On SCREEN, as opened: sets the palette, draws both captions (and keeps
// them as the screen's captions) and puts the first frame's spectrum at the
// start of the view's spec_buf. The layout of SPAN of the view's sound,
// which the view then draws, as WHOLE asks (see plan_layout).
Layout set_up_screen(Screen &screen, SpectrumView &view, const char *file_name, Span span = Span(),
                     bool whole = false);
// The same for LAYOUT as plan_layout planned it, not planned again: the
// view's span is set to the layout's.
void set_up_screen(Screen &screen, SpectrumView &view, const char *file_name, const Layout &layout);
