// After the plot in a window: the mouse looks through the whole sound, and
// the title says what the view shows and what lies under the pointer.
#pragma once
#include "control/view_options.h"
#include "display/screen_setup.h"
#include "display/spectrum_rows.h"
#include "display/whole_view.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"

// Waits for the key that ends the run, as getch does; meanwhile on SCREEN
// the right button switches between the whole view and the detail view, a
// click in the whole view opens the detail view there, the wheel and
// dragging move the detail view, and DISPLAY's title follows the view and
// the pointer. LAYOUT is the drawn picture's, VALUES the whole view's as
// far as they are worked out, WHOLE_FIRST whether the whole view is shown.
// On a display without a pointer it is getch alone.
void browse(Screen &screen, SpectrumView &view, const Layout &layout, const char *file_name,
            const OpenDisplay &display, Keyboard &keyboard, ViewValues &values, const ViewOptions &options);
