// The browsing stage: the right button switches between the whole view and
// the detail view; in the detail view wheel notches (a whole screen with
// Shift or sideways) and drags move the view's first column within its
// limits, and a click in the whole view opens the detail view there. Every
// change is drawn and titled at once.
#include "control/browse.h"

#include "display/view.h"
#include "display/view_title.h"

#include <string>

namespace {

// What the window shows and what it knows of both views.
struct Browsing {
    Layout detail;          // the scrolling view's layout
    Layout whole;           // the whole view's (the classic one when the span fits the screen)
    ViewValues *values;     // the whole view's values, once worked out
    bool whole_shown;
    int threads;            // that work out the whole view
    int64_t first_column;   // of the detail view
    int64_t last_start;     // its largest first column
};

// Draws on SCREEN the view that B says is shown, with its lower caption.
void show(Screen &screen, SpectrumView &view, Browsing &b)
{
    const Settings &settings = *view.settings;
    const int32_t rate = view.sound->rate;
    if (!b.whole_shown) {
        draw_lower_caption(screen, settings, rate, b.detail);
        draw_view(screen, view, b.detail, b.first_column);
        return;
    }
    draw_lower_caption(screen, settings, rate, b.whole);
    if (!b.whole.whole) { // the span fits: the whole view is the classic picture
        draw_view(screen, view, b.detail, 0);
        return;
    }
    finish_view_values(*view.sound, view.cursor, settings, b.whole, *b.values, b.threads); // worked out when first asked for
    draw_whole_values(screen, settings, b.whole, *b.values);
}

// The detail view's first column for a click at screen column X of the
// whole view: the one that puts the first unbounded column X covers at
// the detail view's column 320, held within the view's limits.
int64_t clicked_start(const Settings &settings, const Browsing &b, int x)
{
    const ViewColumns view = view_columns(b.whole, settings);
    int64_t t = x - view.x_first;
    t = t < 0 ? 0 : t >= view.count ? view.count - 1 : t;
    int64_t start = view.count > 0 ? block_first(view, t) - SCREEN_COLUMNS / 2 : 0;
    return start < 0 ? 0 : start > b.last_start ? b.last_start : start;
}

// What POINTER asks of B; true when the view changed.
bool follow(const Settings &settings, const PointerInput &pointer, Browsing &b)
{
    bool changed = false;
    if (pointer.right_presses % 2 != 0) {
        b.whole_shown = !b.whole_shown;
        changed = true;
    }
    if (b.whole_shown) {
        if (pointer.clicks > 0 && pointer.right_presses == 0) {
            b.first_column = clicked_start(settings, b, pointer.click_x);
            b.whole_shown = false;
            changed = true;
        }
        return changed;
    }
    int64_t wanted = b.first_column + int64_t(pointer.wheel_down) * WHEEL_COLUMNS +
                     int64_t(pointer.screens_later) * SCREEN_COLUMNS + pointer.drag_left;
    wanted = wanted < 0 ? 0 : wanted > b.last_start ? b.last_start : wanted;
    if (wanted != b.first_column) {
        b.first_column = wanted;
        changed = true;
    }
    return changed;
}

} // namespace

void browse(Screen &screen, SpectrumView &view, const Layout &layout, const char *file_name,
            const OpenDisplay &display, Keyboard &keyboard, ViewValues &values, const ViewOptions &options)
{
    if (!display_has_pointer(display)) {
        getch(keyboard);
        return;
    }
    const Settings &settings = *view.settings;
    const Sound &sound = *view.sound;
    Browsing b;
    b.detail = plan_layout(sound, settings, layout.span, false);
    b.whole = plan_layout(sound, settings, layout.span, true);
    b.values = &values;
    b.whole_shown = options.whole;
    b.threads = options.threads;
    b.first_column = 0;
    b.last_start = last_view_start(b.detail, settings);
    std::string title; // none yet: the first look titles the first screen, its length said
    PointerInput pointer;
    display_take_pointer(display, pointer); // what the mouse did during the plot moves nothing
    pointer.wheel_down = pointer.screens_later = pointer.drag_left = pointer.right_presses = pointer.clicks = 0;
    for (;;) {
        if (follow(settings, pointer, b))
            show(screen, view, b);
        std::string now = b.whole_shown ? whole_title(file_name, sound, settings, b.whole, b.detail, pointer.inside,
                                                      pointer.x, pointer.y)
                                        : view_title(file_name, sound, settings, b.detail, b.first_column,
                                                     pointer.inside, pointer.x, pointer.y);
        if (now != title) {
            title = now;
            display_set_title(display, title.c_str());
        }
        if (getch_or_pointer(keyboard) != POINTER_MOVED)
            return; // a key or a close request, as getch would have returned
        display_take_pointer(display, pointer);
    }
}
