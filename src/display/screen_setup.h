// Screen set-up: the palette, where the plot lies, the two captions, and
// the spectrum of the first frame.
#pragma once
#include <cstdint>

#include "display/spectrum_rows.h"
#include "platform/screen/graphics.h"
#include "shared/settings.h"
#include "sound/sound.h"

struct Layout {
    int64_t sample_count = 0; // the file's samples less one frame; never negative
    int16_t margin = 0;       // left margin of the plot, 0 to SCREEN_X / 2
    uint32_t top_hz = 0;      // top of the displayed frequency range
    uint32_t length_ms = 0;   // the length that the lower caption states
};

// Works out the layout for SOUND at SETTINGS (no drawing).
Layout plan_layout(const Sound &sound, const Settings &settings);

// The upper caption for FILE_NAME: itself up to 79 characters, else "..."
// and its last 76 characters, counted as they are drawn (text_glyphs.h).
// TEXT has room for CAPTION_BYTES bytes.
void upper_caption(char *text, const char *file_name);
// The lower caption: rate, range and length.
void lower_caption(char *text, size_t room, int32_t rate, const Layout &layout);

// On SCREEN, as opened: sets the palette, draws both captions (and keeps
// them as the screen's captions) and puts the first frame's spectrum at the
// start of the view's spec_buf. The layout of the view's sound.
Layout set_up_screen(Screen &screen, SpectrumView &view, const char *file_name);
