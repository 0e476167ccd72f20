// The command line: completing the file name, reading one switch, and the
// console texts around them (usage text, banner, settings page).
#pragma once
#include "platform/screen/keyboard.h"
#include "shared/settings.h"

#include <cstddef>

// Writes the completed name of SOURCE into DEST, which has room for
// strlen(SOURCE) + 5 bytes.
void make_valid(char *dest, const char *source);
// Reads one switch argument into SETTINGS; may print one message.
// False when the switch or its value is rejected.
bool parse(const char *argument, Settings &settings);
// Whether the readable view takes the switch ARGUMENT: false for /H, /T,
// /V and /R (with or without their values), which have no meaning there.
bool readable_takes(const char *argument);
// The usage text, shown when no file is named.
void help_screen();
// The --help text: usage, switches, files, displays, keys and mouse, exit
// statuses, and where more is told (the manual, or the README on Windows).
void more_help();
// "quentar VERSION".
void print_version();
void print_banner();

// How the settings page ended: a key to go on, Esc, or the end of the
// input with nobody left to press a key.
enum PageEnd { PAGE_GO_ON, PAGE_ESC, PAGE_NOBODY };
// The settings page (after settle_settings) and its key, read from KEYBOARD.
PageEnd settings_page(const Settings &settings, Keyboard &keyboard);
