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

// A caption of the screen as text, for a display that shows the screen too
// small for its pixels to be read: the pixel rows it takes (nothing else is
// drawn on them), centred on the screen's middle column, in palette COLOUR.
constexpr int CAPTION_TEXT_ROOM = 400; // a caption of 79 characters in UTF-8, and more
struct ScreenCaption {
    char text[CAPTION_TEXT_ROOM] = {}; // empty: none (an array: a thread's screen has no destructor)
    int top = 0;
    int rows = 0;
    int colour = 0;
};
constexpr int SCREEN_CAPTIONS = 2; // 0 the upper caption (the file name), 1 the lower

// The screen's captions as its set-up draws them; empty until then.
void display_set_caption(int which, const char *text, int top, int rows, int colour);
const ScreenCaption *display_captions(); // SCREEN_CAPTIONS of them

// What the pointer did since the last look, and where it is. Wheel
// notches and drag columns add up until they are taken.
struct PointerInput {
    int wheel_down = 0;    // notches turned towards the user; negative: away
    int screens_later = 0; // the same with Shift held, and notches of the horizontal wheel to the right
    int drag_left = 0;     // screen columns moved left with the left button held; negative: right
    bool inside = false;   // the pointer is over the screen
    int x = 0;             // where, in screen pixels
    int y = 0;
};

// What wait_input returns when the pointer did something.
constexpr int POINTER_MOVED = -2;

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
    // Only for a display with a pointer, else null. As wait_key, but also
    // ends with POINTER_MOVED when the pointer did something.
    int (*wait_input)(int timeout_ms);
    // Takes what the pointer did and where it is.
    void (*take_pointer)(PointerInput &input);
    // Gives the display a new title.
    void (*set_title)(const char *title);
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
// Whether the open display has a pointer; its wait for a key or the
// pointer (wait_key where it has none); what the pointer did; a new title
// (nothing where there is no pointer).
bool display_has_pointer();
int display_wait_input(int timeout_ms);
void display_take_pointer(PointerInput &input);
void display_set_title(const char *title);
// Closes the open display; false with the reason. Nothing open: true.
bool display_close(std::string &reason);

// ON: the screen stays in memory, whatever QUENTAR_DISPLAY says (tests and
// the fuzz target); OFF: QUENTAR_DISPLAY decides again.
void use_memory_display(bool on = true);
