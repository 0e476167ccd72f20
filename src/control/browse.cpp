// The browsing stage: wheel notches (a whole screen with Shift or sideways)
// and drags move the view's first column within its limits, and every
// change is drawn and titled at once.
#include "control/browse.h"

#include "display/view.h"
#include "display/view_title.h"

#include <string>

void browse(Screen &screen, SpectrumView &view, const Layout &layout, const char *file_name,
            const OpenDisplay &display, Keyboard &keyboard)
{
    if (!display_has_pointer(display)) {
        getch(keyboard);
        return;
    }
    const Settings &settings = *view.settings;
    const int64_t last_start = last_view_start(layout, settings);
    int64_t first_column = 0;
    std::string title; // none yet: the first look titles the first screen, its length said
    PointerInput pointer;
    display_take_pointer(display, pointer); // what the mouse did during the plot moves nothing
    pointer.wheel_down = pointer.screens_later = pointer.drag_left = 0;
    for (;;) {
        int64_t wanted = first_column + int64_t(pointer.wheel_down) * WHEEL_COLUMNS +
                         int64_t(pointer.screens_later) * SCREEN_COLUMNS + pointer.drag_left;
        wanted = wanted < 0 ? 0 : wanted > last_start ? last_start : wanted;
        if (wanted != first_column) {
            first_column = wanted;
            draw_view(screen, view, layout, first_column);
        }
        std::string now = view_title(file_name, *view.sound, settings, layout, first_column, pointer.inside,
                                     pointer.x, pointer.y);
        if (now != title) {
            title = now;
            display_set_title(display, title.c_str());
        }
        if (getch_or_pointer(keyboard) != POINTER_MOVED)
            return; // a key or a close request, as getch would have returned
        display_take_pointer(display, pointer);
    }
}
