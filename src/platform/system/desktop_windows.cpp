// The desktop on Windows: a program started by a user always has one, so a
// window is always tried, and SDL takes the system's own video driver.
#include "platform/system/desktop.h"

bool desktop_named(std::string &)
{
    return true;
}

const char *desktop_video_driver()
{
    return nullptr;
}

std::string desktop_name()
{
    return "the Windows desktop";
}

void desktop_before_video() {}
