// Browsing the readable view: every change of span drawn as --from and --to
// would draw it, the span before kept; the title follows the pointer.
#include "control/readable_browse.h"

#include "control/picture_stage.h"
#include "display/readable_screen.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// SPAN moved to start at FIRST, held within the sound's COUNT samples.
Span held(int64_t first, int64_t size, int64_t count)
{
    Span span;
    span.count = std::min(size, count);
    // The upper bound is applied first, then zero, so a span pushed past either end keeps its size
    // and stops at the edge: 400 samples asked for at 800 of 1000 start at 600.
    span.first = std::max<int64_t>(0, std::min(first, count - span.count));
    return span;
}

} // namespace

// Works out NEXT alone and leaves SPAN as it is; true means only that the key is a span key, since
// at an edge NEXT may equal SPAN, which the caller has to compare.
bool span_for_key(int key, const Span &span, int64_t count, Span &next)
{
    const int64_t a = span.first, s = span.count, m = a + s / 2;
    switch (key) {
    case KEY_LEFT:
        next = held(a - s / 4, s, count);
        return true;
    case KEY_RIGHT:
        next = held(a + s / 4, s, count);
        return true;
    case '+':
    case '=': {
        // Never below one sample, so halving a span of 1 gives the same span again.
        int64_t half = std::max<int64_t>(1, s / 2);
        next = held(m - half / 2, half, count);
        return true;
    }
    case '-': {
        // Capped at the sound's length before centring; 200 samples from 50 of 1000 become 400
        // about 150, which would start at -50 and is held to 0.
        int64_t twice = std::min(count, 2 * s);
        next = held(m - twice / 2, twice, count);
        return true;
    }
    case KEY_HOME:
        next = held(0, s, count);
        return true;
    case KEY_END:
        next = held(count - s, s, count);
        return true;
    }
    return false;
}

bool span_for_drag(const ReadablePlan &plan, int x1, int x2, Span &next)
{
    // Ends outside the plot count as its first or last column, so a drag may run over the border.
    int c1 = std::max(0, std::min(READABLE_COLUMNS - 1, x1 - READABLE_PLOT_LEFT));
    int c2 = std::max(0, std::min(READABLE_COLUMNS - 1, x2 - READABLE_PLOT_LEFT));
    int64_t from = readable_column_start(plan, std::min(c1, c2));
    // One column further, so that the last column dragged over is included: columns 30 to 10 give
    // the start of 10 up to the start of 31.
    int64_t to = readable_column_start(plan, std::max(c1, c2) + 1);
    if (to <= from)
        return false;
    next.first = from;
    next.count = to - from;
    return true;
}

void browse_readable(Screen &screen, const Sound &sound, const Settings &settings, const Layout &layout,
                     const char *file_name, const OpenDisplay &display, Keyboard &keyboard, ViewValues &values,
                     const ViewOptions &options)
{
    if (!display_has_pointer(display)) {
        getch(keyboard);
        return;
    }
    const int64_t count = layout.readable_frames;
    // Only the span of this copy changes; each plan is made anew from it.
    Layout shown = layout;
    std::vector<Span> before;
    std::string title;
    PointerInput pointer;
    display_take_pointer(display, pointer); // what the mouse did during the plot chooses nothing
    pointer.drags = pointer.right_presses = 0;
    for (;;) {
        ReadablePlan plan = plan_of(sound, settings, shown);
        Span next;
        bool changed = false, back = false;
        if (pointer.drags > 0 && span_for_drag(plan, pointer.drag_from_x, pointer.drag_to_x, next))
            changed = true;
        back = pointer.right_presses > 0;
        // Cleared once read, so that a drag or press acts a single time; several right presses
        // together go back one span.
        pointer.drags = pointer.right_presses = 0;
        std::string now = readable_title(file_name, plan, count, values.readable, pointer.inside, pointer.x, pointer.y);
        if (now != title) {
            title = now;
            display_set_title(display, title.c_str());
        }
        if (!changed && !back) {
            int key = getch_or_pointer(keyboard);
            if (key == POINTER_MOVED) {
                display_take_pointer(display, pointer);
                continue;
            }
            if (key == KEY_BACKSPACE)
                back = true;
            else if (span_for_key(key, shown.span, count, next))
                changed = next.first != shown.span.first || next.count != shown.span.count;
            else
                return; // a key or a close request, as getch would have returned
        }
        // This also drops a drag that came with the press, as going back takes precedence.
        if (back && before.empty())
            continue;
        if (back) {
            shown.span = before.back();
            before.pop_back();
        } else if (changed) {
            before.push_back(shown.span);
            shown.span = next;
        } else {
            continue;
        }
        memset(screen.pixels, 0, sizeof screen.pixels);
        // The old span's levels must go, or they would be taken for those of the new one.
        values.readable = ReadableLevels();
        // Forgetting the title makes the next pass set it again, with the new levels and the
        // pointer.
        title.clear();
        display_set_title(display, readable_title(file_name, plan_of(sound, settings, shown), count,
                                                  values.readable, false, 0, 0).c_str());
        draw_readable(screen, sound, plan_of(sound, settings, shown), file_name, options, keyboard, values);
    }
}
