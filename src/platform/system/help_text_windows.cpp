// The --help lines of Windows: a desktop is always there, a batch stops on
// Ctrl-C (130) or Ctrl-Break and the console's close (143), and the README
// and the manual as text that the zip puts beside the program tell the
// rest (Windows has no man).
#include "platform/system/help_text.h"

const char *const HELP_DEFAULT_DISPLAY =
    "  unset or empty   the window, else the terminal when standard input and\n"
    "                   output are both the console, else a message on how to\n"
    "                   choose one\n";
const char *const HELP_BATCH_STOPS = "Status 0: all ok or skipped; 1: any failed; 2: refused; 130, 143: stopped.\n";
const char *const HELP_MORE = "More in README.txt and MANUAL.txt (the manual), beside quentar.exe.\n";
