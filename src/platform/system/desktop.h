// Whether a desktop is there for a window, asked before SDL is started so
// that a machine without one gets our message and nothing else.
#pragma once
#include <string>

// False, with the reason, when no desktop can be named here.
bool desktop_named(std::string &reason);
// The SDL video driver that the named desktop needs ("x11", "wayland"), or
// null to let SDL choose; SDL_VIDEODRIVER in the environment still wins.
const char *desktop_video_driver();
// What the desktop is called, for a message that it could not be reached.
std::string desktop_name();
// Readies the desktop for SDL, just before SDL's video starts on it.
void desktop_before_video();
