// The --help lines of POSIX systems: a desktop is named by DISPLAY or
// WAYLAND_DISPLAY, and the manual page tells the rest.
#include "platform/system/help_text.h"

const char *const HELP_DEFAULT_DISPLAY =
    "  unset or empty   the window when a desktop can be reached (DISPLAY or\n"
    "                   WAYLAND_DISPLAY), else the terminal when standard input\n"
    "                   and output are both one, else a message on how to choose one\n";
const char *const HELP_BATCH_STOPS =
    "Status 0: all ok or skipped; 1: any failed; 2: refused; 130, 143, 129, 131:\n"
    "stopped (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT).\n";
const char *const HELP_MORE = "More in the manual: man quentar\n";
