// The desktop on POSIX systems: an X display named by DISPLAY or a Wayland
// one by WAYLAND_DISPLAY; without either there is none to try.
#include "platform/desktop.h"

#include <cstdlib>

namespace {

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
