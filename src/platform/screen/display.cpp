// Choosing the display from QUENTAR_DISPLAY and handing every call to the
// open one. A new display is one file and one row of DISPLAYS.
#include "platform/screen/display.h"

#include "platform/system/console.h"
#include "platform/system/start.h"

#include <cstdio>
#include <cstring>

extern const Display WINDOW_DISPLAY;   // window.cpp: an SDL2 window on the desktop
extern const Display PNG_DISPLAY;      // png_display.cpp: the screen saved as a PNG file
extern const Display TERMINAL_DISPLAY; // terminal_display.cpp: the screen in the terminal

namespace {

// The displays QUENTAR_DISPLAY can name. Without it, the window where a
// desktop can be reached, else the terminal when both standard input and
// output are one.
const Display *const DISPLAYS[] = {
    &WINDOW_DISPLAY,
    &PNG_DISPLAY,
    &TERMINAL_DISPLAY,
};

const char DISPLAY_HINT[] = "QUENTAR_DISPLAY takes window, png:FILE, terminal or terminal:sixel, :kitty or :blocks.";
const char WINDOW_HINT[] =
    "Set QUENTAR_DISPLAY=png:FILE to save the picture as a PNG file, or QUENTAR_DISPLAY=terminal to show it here.";
const char TERMINAL_HINT[] =
    "Set QUENTAR_DISPLAY=png:FILE to save the picture as a PNG file, or set TERM to the terminal's type.";

// The screen kept in memory and shown nowhere.
bool memory_open(const char *, const char *, const ScreenImage &, std::string &)
{
    return true;
}

int memory_no_key()
{
    return -1;
}

int memory_wait_key(int)
{
    return -1;
}

bool memory_close(std::string &)
{
    return true;
}

const Display MEMORY_DISPLAY = {
    .name = "memory",
    .argument = NO_ARGUMENT,
    .has_keys = false,
    .terminal_keys = false,
    .pipe_keys = true,
    .open = memory_open,
    .poll_key = memory_no_key,
    .wait_key = memory_wait_key,
    .close = memory_close,
    .wait_input = nullptr,
    .take_pointer = nullptr,
    .set_title = nullptr,
};

thread_local bool MEMORY_ONLY = false;
thread_local const Display *OPEN = nullptr;
thread_local ScreenCaption CAPTIONS[SCREEN_CAPTIONS];

// The display that SETTING names, with its argument; null when none does.
const Display *find_display(const char *setting, const char *&argument)
{
    for (const Display *display : DISPLAYS) {
        size_t length = strlen(display->name);
        if (strncmp(setting, display->name, length) != 0)
            continue;
        if (display->argument != ARGUMENT && setting[length] == '\0')
            return display;
        if (display->argument != NO_ARGUMENT && setting[length] == ':' && setting[length + 1] != '\0') {
            argument = setting + length + 1;
            return display;
        }
    }
    return nullptr;
}

// The default: the window, or failing that the terminal where there is one.
bool open_default(const char *title, const ScreenImage &image, std::string &reason, std::string &hint)
{
    if (WINDOW_DISPLAY.open("", title, image, reason)) {
        OPEN = &WINDOW_DISPLAY;
        return true;
    }
    hint = WINDOW_HINT;
    if (!console_is_terminal() || !console_output_is_terminal())
        return false;
    std::string refused;
    if (TERMINAL_DISPLAY.open("", title, image, refused)) {
        OPEN = &TERMINAL_DISPLAY;
        return true;
    }
    reason += ", and " + refused; // a terminal that takes no escape sequence
    hint = TERMINAL_HINT;
    return false;
}

} // namespace

bool display_open(const char *title, const ScreenImage &image, std::string &reason, std::string &hint)
{
    reason.clear();
    hint.clear();
    if (MEMORY_ONLY) {
        OPEN = &MEMORY_DISPLAY;
        return true;
    }
    const char *setting = environment("QUENTAR_DISPLAY");
    if (!setting || !*setting)
        return open_default(title, image, reason, hint);
    const char *argument = "";
    const Display *display = find_display(setting, argument);
    if (!display) {
        reason = std::string("unknown display \"") + setting + "\" in QUENTAR_DISPLAY";
        hint = DISPLAY_HINT;
        return false;
    }
    if (!display->open(argument, title, image, reason)) {
        if (display == &WINDOW_DISPLAY)
            hint = WINDOW_HINT;
        if (display == &TERMINAL_DISPLAY && *argument == '\0') // "terminal" alone cannot fail but for the terminal
            hint = TERMINAL_HINT;
        return false;
    }
    OPEN = display;
    return true;
}

bool display_is_open()
{
    return OPEN != nullptr;
}

bool display_has_keys()
{
    return OPEN && OPEN->has_keys;
}

bool display_takes_input(bool terminal)
{
    if (!OPEN)
        return true; // the settings page: any key
    return terminal ? OPEN->terminal_keys : OPEN->pipe_keys;
}

int display_poll_key()
{
    return OPEN ? OPEN->poll_key() : -1;
}

int display_wait_key(int timeout_ms)
{
    return OPEN ? OPEN->wait_key(timeout_ms) : -1;
}

bool display_has_pointer()
{
    return OPEN && OPEN->take_pointer;
}

int display_wait_input(int timeout_ms)
{
    if (!OPEN)
        return -1;
    return OPEN->wait_input ? OPEN->wait_input(timeout_ms) : OPEN->wait_key(timeout_ms);
}

void display_take_pointer(PointerInput &input)
{
    input = PointerInput();
    if (OPEN && OPEN->take_pointer)
        OPEN->take_pointer(input);
}

void display_set_title(const char *title)
{
    if (OPEN && OPEN->set_title)
        OPEN->set_title(title);
}

bool display_close(std::string &reason)
{
    const Display *display = OPEN;
    OPEN = nullptr;
    return !display || display->close(reason);
}

void use_memory_display(bool on)
{
    MEMORY_ONLY = on;
}

void display_set_caption(int which, const char *text, int top, int rows, int colour)
{
    if (which < 0 || which >= SCREEN_CAPTIONS)
        return;
    snprintf(CAPTIONS[which].text, sizeof CAPTIONS[which].text, "%s", text);
    CAPTIONS[which].top = top;
    CAPTIONS[which].rows = rows;
    CAPTIONS[which].colour = colour;
}

const ScreenCaption *display_captions()
{
    return CAPTIONS;
}
