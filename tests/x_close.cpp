// Test helper for window_test.sh: asks an X window to close the way a window
// manager's close button does, with a WM_DELETE_WINDOW message.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

// Whether WINDOW says, in its WM_PROTOCOLS, that it takes close requests;
// a window manager would kill the client of a window that does not.
static bool takes_close_requests(Display *display, Window window, Atom delete_window)
{
    Atom *protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(display, window, &protocols, &count))
        return false;
    bool found = false;
    for (int i = 0; i < count; i++)
        found = found || protocols[i] == delete_window;
    XFree(protocols);
    return found;
}

int main(int argc, char **argv)
{
    char *end = nullptr;
    Window window = argc == 2 ? strtoul(argv[1], &end, 0) : 0;
    if (window == 0 || *end != '\0') {
        fprintf(stderr, "usage: x_close WINDOW-ID\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "x_close: cannot open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!takes_close_requests(display, window, delete_window)) {
        fprintf(stderr, "x_close: window 0x%lx does not take WM_DELETE_WINDOW\n", window);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False); // a bad window id ends the program here, reported by Xlib
    XCloseDisplay(display);
    if (!sent) {
        fprintf(stderr, "x_close: could not send to window 0x%lx\n", window);
        return 1;
    }
    return 0;
}
