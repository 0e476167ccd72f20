// After the plot in a window: the mouse looks through the whole sound, and
// the title says what the view shows and what lies under the pointer.
#pragma once
#include "display/screen_setup.h"
#include "sound/voice_file.h"

// Waits for the key that ends the run, as getch does; meanwhile the wheel
// and dragging move the view, and the title follows the view and the
// pointer. On a display without a pointer it is getch alone.
void browse(const Sound &sound, const Layout &layout, const char *file_name);
