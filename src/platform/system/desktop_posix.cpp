// The desktop on POSIX systems: an X display named by DISPLAY or a Wayland
// one by WAYLAND_DISPLAY; without either there is none to try.
#include "platform/system/desktop.h"
#include "platform/system/library.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <cstdlib>

namespace {

XErrorHandler EARLIER_X_HANDLER = nullptr;  // Xlib's own, which ends the program

// SDL wakes its waiting event loop with a message to its own window, sent
// on a second connection to the X server. When the window closes just then
// (the key that ends the run), the server may take the close first and
// answer the message with BadWindow, read when SDL closes that connection.
// A message that finds its window gone loses nothing: that error alone is
// let pass, every other goes on to Xlib's handler.
int x_error(Display *display, XErrorEvent *error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return EARLIER_X_HANDLER ? EARLIER_X_HANDLER(display, error) : 0;
}

const char *setting(const char *name)
{
    const char *value = getenv(name);
    return value && *value ? value : nullptr;
}

} // namespace

bool desktop_named(std::string &reason)
{
    if (setting("DISPLAY"))
        return true;
    const char *wayland = setting("WAYLAND_DISPLAY");
    if (!wayland) {
        reason = "no desktop to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    // A Wayland display that is no path lies in XDG_RUNTIME_DIR; without it
    // the Wayland library would only print its own complaint.
    if (wayland[0] != '/' && !setting("XDG_RUNTIME_DIR")) {
        reason = "cannot reach " + desktop_name() + " (XDG_RUNTIME_DIR is not set)";
        return false;
    }
    return true;
}

const char *desktop_video_driver()
{
    bool x11 = setting("DISPLAY") != nullptr;
    bool wayland = setting("WAYLAND_DISPLAY") != nullptr;
    if (x11 != wayland)
        return x11 ? "x11" : "wayland";
    return nullptr;
}

std::string desktop_name()
{
    std::string name;
    if (const char *x11 = setting("DISPLAY"))
        name = std::string("the X display \"") + x11 + "\"";
    if (const char *wayland = setting("WAYLAND_DISPLAY"))
        name += (name.empty() ? "" : " or ") + std::string("the Wayland display \"") + wayland + "\"";
    return name;
}

// SDL puts back the handler it found when it closes its connections, so
// ours goes in before SDL starts, into the Xlib that SDL loads (once loaded,
// a library is the same for every user in the process).
void desktop_before_video()
{
    if (!setting("DISPLAY") || EARLIER_X_HANDLER)
        return;
    std::string reason; // without Xlib SDL cannot start either, and says why
    void *xlib = library_load("libX11.so.6", reason);
    void *function = xlib ? library_function(xlib, "XSetErrorHandler", reason) : nullptr;
    if (function)
        EARLIER_X_HANDLER = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(function)(x_error);
}
