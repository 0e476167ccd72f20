// The displays that show the screen: each one a row of the same few
// functions, and the one place that knows which display is open.
#pragma once
#include <cstdint>
#include <string>

// What a display is handed when it opens: the screen's palette indices, row
// by row, and its palette as 8-bit red, green and blue. Both stay valid and
// are read again whenever the display shows the screen.
struct ScreenImage {
    const uint8_t *pixels;
    const uint8_t (*rgb)[3];
    int width;
    int height;
    int colours; // entries of the palette
};

enum Argument {
    NO_ARGUMENT,    // named as "name" alone
    ARGUMENT,       // named as "name:ARGUMENT", with an argument that is not empty
    MAYBE_ARGUMENT, // either
};

// One display. Key codes: ASCII where the key has one, 27 for Esc and for
// a request to close, -1 for none.
struct Display {
    const char *name;   // as QUENTAR_DISPLAY names it
    Argument argument;  // whether "name:ARGUMENT" passes one
    bool has_keys;      // a key is waited for through the display (it may show the screen then)
    bool terminal_keys; // a terminal on standard input gives keys
    bool pipe_keys;     // a pipe or a file on standard input gives keys
    // Opens the display for IMAGE under TITLE; false with the reason.
    bool (*open)(const char *argument, const char *title, const ScreenImage &image, std::string &reason);
    // A key pressed since the last call, or -1; shows the screen when due.
    int (*poll_key)();
    // Shows the screen and waits up to TIMEOUT_MS (-1: no limit) for a key;
    // -1 when none came.
    int (*wait_key)(int timeout_ms);
    // Closes the display; false with the reason when what it shows is lost.
    bool (*close)(std::string &reason);
};

// Opens the display that QUENTAR_DISPLAY names (the window when it is unset
// or empty). False with the reason and a hint for the user.
bool display_open(const char *title, const ScreenImage &image, std::string &reason, std::string &hint);
// Whether a display is open; whether a key is waited for through it; and
// whether standard input gives keys, when it is a terminal or is not.
bool display_is_open();
bool display_has_keys();
bool display_takes_input(bool terminal);
int display_poll_key();
int display_wait_key(int timeout_ms);
// Closes the open display; false with the reason. Nothing open: true.
bool display_close(std::string &reason);

// ON: the screen stays in memory, whatever QUENTAR_DISPLAY says (tests and
// the fuzz target); OFF: QUENTAR_DISPLAY decides again.
void use_memory_display(bool on = true);
