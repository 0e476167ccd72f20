// The command line: completing the file name, reading one switch, and the
// console texts around them (usage text, banner, settings page).
#pragma once
#include <cstddef>

// Writes the completed name of SOURCE into DEST, which has room for
// strlen(SOURCE) + 5 bytes.
void make_valid(char *dest, const char *source);
// Reads one switch argument into the settings; may print one message.
void parse(const char *argument);
// The usage text, shown when no file is named.
void help_screen();
void print_banner();
// The settings page; returns false when the user aborts it with Esc.
bool settings_page();
