// The displays that show a screen: each kind one row of the same few
// functions, opened by the caller's choice and handed the screen it shows.
#pragma once
#include "platform/screen/graphics.h"
#include "platform/screen/png_file.h"

#include <cstdint>
#include <string>
#include <vector>

// The screen's palette indices, row by row, and its palette as 8-bit red,
// green and blue: what the encoders of a display read.
struct ScreenImage {
    const uint8_t *pixels;
    const uint8_t (*rgb)[3];
    int width;
    int height;
    int colours; // entries of the palette
};
ScreenImage screen_image(const Screen &screen);

// What the pointer did since the last look, and where it is. Wheel
// notches and drag columns add up until they are taken.
struct PointerInput {
    int wheel_down = 0;    // notches turned towards the user; negative: away
    int screens_later = 0; // the same with Shift held, and notches of the horizontal wheel to the right
    int drag_left = 0;     // screen columns moved left with the left button held; negative: right
    int right_presses = 0; // presses of the right button
    int clicks = 0;        // left button presses let go where they were pressed, without a move between
    int click_x = 0;       // the screen column of the last click
    int drags = 0;         // left button presses let go after a move
    int drag_from_x = 0;   // the last of them: the screen columns where it was pressed
    int drag_to_x = 0;     // and let go
    bool inside = false;   // the pointer is over the screen
    int x = 0;             // where, in screen pixels
    int y = 0;
};

// Keys without a character, as a display with keys of its own gives them:
// codes above every byte.
constexpr int KEY_LEFT = 0x14b;
constexpr int KEY_RIGHT = 0x14d;
constexpr int KEY_HOME = 0x147;
constexpr int KEY_END = 0x14f;

// What wait_input returns when the pointer did something.
constexpr int POINTER_MOVED = -2;

enum Argument {
    NO_ARGUMENT,    // named as "name" alone
    ARGUMENT,       // named as "name:ARGUMENT", with an argument that is not empty
    MAYBE_ARGUMENT, // either
};

// What a display is opened with besides its screen.
struct DisplayOptions {
    std::string title;                    // the window's title
    std::vector<PngText> stamp;           // the PNG's tEXt chunks
    PngCompression compression;           // the PNG's zlib level and strategy
    bool png_to_standard_output = false;  // the PNG goes to the standard output kept aside
};

// One kind of display. Key codes: ASCII where the key has one, 27 for Esc
// and for a request to close, -1 for none. STATE is what the kind's open
// made, handed to every other call of the kind.
struct DisplayKind {
    const char *name;   // as QUENTAR_DISPLAY names it
    Argument argument;  // whether "name:ARGUMENT" passes one
    bool has_keys;      // a key is waited for through the display (it may show the screen then)
    bool terminal_keys; // a terminal on standard input gives keys
    bool pipe_keys;     // a pipe or a file on standard input gives keys
    // Opens the display for SCREEN, which it reads whenever it shows it
    // until it is closed; false with the reason.
    bool (*open)(const char *argument, const DisplayOptions &options, const Screen &screen, void *&state,
                 std::string &reason);
    // A key pressed since the last call, or -1; shows the screen when due.
    int (*poll_key)(void *state);
    // Shows the screen and waits up to TIMEOUT_MS (-1: no limit) for a key;
    // -1 when none came.
    int (*wait_key)(void *state, int timeout_ms);
    // Closes the display; false with the reason when what it shows is lost.
    bool (*close)(void *state, std::string &reason);
    // Only for a display with a pointer, else null. As wait_key, but also
    // ends with POINTER_MOVED when the pointer did something.
    int (*wait_input)(void *state, int timeout_ms);
    // Takes what the pointer did and where it is.
    void (*take_pointer)(void *state, PointerInput &input);
    // Gives the display a new title.
    void (*set_title)(void *state, const char *title);
};

// An open display: its kind and its state; no kind when none is open.
struct OpenDisplay {
    const DisplayKind *kind = nullptr;
    void *state = nullptr;
};

// Opens the display that SETTING (QUENTAR_DISPLAY's value; null or empty:
// the window, else the terminal) names on SCREEN. False with the reason
// and a hint for the user.
bool open_display(const char *setting, const DisplayOptions &options, const Screen &screen, OpenDisplay &display,
                  std::string &reason, std::string &hint);
// The screen kept in memory and shown nowhere (tests, the fuzz target, the batch).
OpenDisplay memory_display();
// Closes DISPLAY, the graphics screen's end (the PNG display writes its
// picture here); false with the reason. Nothing open: true.
bool closegraph(OpenDisplay &display, std::string &reason);

// Whether DISPLAY has a pointer; what the pointer did; a new title
// (nothing where there is no pointer).
bool display_has_pointer(const OpenDisplay &display);
void display_take_pointer(const OpenDisplay &display, PointerInput &input);
void display_set_title(const OpenDisplay &display, const char *title);

// Where keys come from once DISPLAY is open: its own keys (a kind with
// keys), and whether standard input's bytes count, TERMINAL_INPUT telling
// whether that is a terminal (a window takes a terminal's keys but not a
// pipe's, the PNG display a pipe's but not a terminal's, since nobody can
// see that a terminal is waited for). Before any display opens, a
// KeySource as made: standard input alone (the settings page).
struct KeySource {
    bool input_counts = true;                                 // the bytes of standard input are keys
    void *state = nullptr;                                    // the display's, for the calls below
    int (*poll_key)(void *state) = nullptr;                   // the display's keys; null: none
    int (*wait_key)(void *state, int timeout_ms) = nullptr;
    int (*wait_input)(void *state, int timeout_ms) = nullptr; // the same or the pointer; null: wait_key
};
KeySource key_source(const OpenDisplay &display, bool terminal_input);
