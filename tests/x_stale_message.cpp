// Test helper for window_test.sh: an X request to a window that is gone (as
// SDL's wake-up message to its just closed window) does not end the program,
// while the window display is open and after it closed; other errors still do.
#include "platform/screen/display.h"

// Xlib's Display and Screen are named XDisplay and XScreen here: the
// program's screen has the name already.
#define Display XDisplay
#define Screen XScreen
#include <X11/Xlib.h>
#undef Display
#undef Screen
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// On a connection of its own, as SDL sends its wake-up: a message to a window
// destroyed a moment before, its error read when the connection closes.
static void message_to_a_gone_window()
{
    XDisplay *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "x_stale_message: cannot open display %s\n", XDisplayName(nullptr));
        std::exit(2);
    }
    Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 8;
    XSendEvent(display, gone, False, NoEventMask, &event);
    XCloseDisplay(display);
}

int main(int argc, char **argv)
{
    bool other = argc == 2 && std::strcmp(argv[1], "other") == 0;
    if (argc != 2 || (!other && std::strcmp(argv[1], "gone") != 0)) {
        fprintf(stderr, "usage: x_stale_message gone|other\n");
        return 2;
    }
    std::unique_ptr<Screen> screen(new Screen());
    initgraph(*screen);
    DisplayOptions options;
    options.title = "x_stale_message";
    OpenDisplay window;
    std::string reason, hint;
    if (!open_display(std::getenv("QUENTAR_DISPLAY"), options, *screen, window, reason, hint)) {
        fprintf(stderr, "x_stale_message: %s\n", reason.c_str());
        return 2;
    }
    message_to_a_gone_window();
    closegraph(window, reason);
    message_to_a_gone_window();
    if (other) {
        // An atom that does not exist: BadAtom, which Xlib's handler reports
        // by ending the program with status 1.
        XDisplay *display = XOpenDisplay(nullptr);
        XGetAtomName(display, Atom(0x1fffffff));
        XCloseDisplay(display);
    }
    return 0;
}
