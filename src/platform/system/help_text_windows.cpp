// The --help lines of Windows: a desktop is always there, and the README
// that the zip puts beside the program tells the rest (Windows has no man).
#include "platform/system/help_text.h"

const char *const HELP_DEFAULT_DISPLAY =
    "  unset or empty   the window, else the terminal when standard input and\n"
    "                   output are both the console, else a message on how to\n"
    "                   choose one\n";
const char *const HELP_MORE = "More in README.txt, beside quentar.exe.\n";
