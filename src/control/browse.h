// After the plot in a window: the mouse looks through the whole sound, and
// the title says what the view shows and what lies under the pointer.
#pragma once
#include "display/screen_setup.h"
#include "display/spectrum_rows.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"

// Waits for the key that ends the run, as getch does; meanwhile the wheel
// and dragging move the view drawn on SCREEN, and DISPLAY's title follows
// the view and the pointer. On a display without a pointer it is getch alone.
void browse(Screen &screen, SpectrumView &view, const Layout &layout, const char *file_name,
            const OpenDisplay &display, Keyboard &keyboard);
