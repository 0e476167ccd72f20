// The readable view in a window once drawn: the pointer's readout in the
// title, spans chosen by a drag or by keys, and the spans before, to go back to.
#pragma once
#include "control/view_options.h"
#include "display/screen_setup.h"
#include "display/whole_view.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "shared/settings.h"
#include "sound/sound.h"

// Browses LAYOUT's readable view of SOUND on SCREEN in DISPLAY until a key
// that chooses no span (any key at once where the display has no pointer);
// VALUES holds the levels of the span shown.
void browse_readable(Screen &screen, const Sound &sound, const Settings &settings, const Layout &layout,
                     const char *file_name, const OpenDisplay &display, Keyboard &keyboard, ViewValues &values,
                     const ViewOptions &options);

// The span that KEY asks for from SPAN of a sound of COUNT samples: the
// arrows move it by a quarter, + and = halve it and - doubles it about its
// middle, Home and End take it to the sound's start and end. False for any
// other key.
bool span_for_key(int key, const Span &span, int64_t count, Span &next);
// The span that a drag from screen column X1 to X2 over PLAN's columns
// asks for: false when it holds no sample.
bool span_for_drag(const ReadablePlan &plan, int x1, int x2, Span &next);
