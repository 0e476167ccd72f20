// Opening the display that the caller chose from QUENTAR_DISPLAY, and the
// calls on an open one. A new display is one file and one row of DISPLAYS.
#include "platform/screen/display.h"

#include "platform/system/console.h"

#include <cstring>

extern const DisplayKind WINDOW_DISPLAY;   // window.cpp: an SDL2 window on the desktop
extern const DisplayKind PNG_DISPLAY;      // png_display.cpp: the screen saved as a PNG file
extern const DisplayKind TERMINAL_DISPLAY; // terminal_display.cpp: the screen in the terminal

namespace {

// The displays QUENTAR_DISPLAY can name. Without it, the window where a
// desktop can be reached, else the terminal when both standard input and
// output are one.
const DisplayKind *const DISPLAYS[] = {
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
bool memory_open(const char *, const DisplayOptions &, const Screen &, void *&, std::string &)
{
    return true;
}

int memory_no_key(void *)
{
    return -1;
}

int memory_wait_key(void *, int)
{
    return -1;
}

bool memory_close(void *, std::string &)
{
    return true;
}

const DisplayKind MEMORY_DISPLAY = {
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

// The display that SETTING names, with its argument; null when none does.
const DisplayKind *find_display(const char *setting, const char *&argument)
{
    for (const DisplayKind *kind : DISPLAYS) {
        size_t length = strlen(kind->name);
        if (strncmp(setting, kind->name, length) != 0)
            continue;
        if (kind->argument != ARGUMENT && setting[length] == '\0')
            return kind;
        if (kind->argument != NO_ARGUMENT && setting[length] == ':' && setting[length + 1] != '\0') {
            argument = setting + length + 1;
            return kind;
        }
    }
    return nullptr;
}

// The default: the window, or failing that the terminal where there is one.
bool open_default(const DisplayOptions &options, const Screen &screen, OpenDisplay &display, std::string &reason,
                  std::string &hint)
{
    if (WINDOW_DISPLAY.open("", options, screen, display.state, reason)) {
        display.kind = &WINDOW_DISPLAY;
        return true;
    }
    hint = WINDOW_HINT;
    if (!console_is_terminal() || !console_output_is_terminal())
        return false;
    std::string refused;
    if (TERMINAL_DISPLAY.open("", options, screen, display.state, refused)) {
        display.kind = &TERMINAL_DISPLAY;
        return true;
    }
    reason += ", and " + refused; // a terminal that takes no escape sequence
    hint = TERMINAL_HINT;
    return false;
}

} // namespace

ScreenImage screen_image(const Screen &screen)
{
    return {&screen.pixels[0][0], screen.rgb, SCREEN_WIDTH, SCREEN_HEIGHT, PALETTE_SIZE};
}

bool open_display(const char *setting, const DisplayOptions &options, const Screen &screen, OpenDisplay &display,
                  std::string &reason, std::string &hint)
{
    display = OpenDisplay();
    reason.clear();
    hint.clear();
    if (!setting || !*setting)
        return open_default(options, screen, display, reason, hint);
    const char *argument = "";
    const DisplayKind *kind = find_display(setting, argument);
    if (!kind) {
        reason = std::string("unknown display \"") + setting + "\" in QUENTAR_DISPLAY";
        hint = DISPLAY_HINT;
        return false;
    }
    if (!kind->open(argument, options, screen, display.state, reason)) {
        if (kind == &WINDOW_DISPLAY)
            hint = WINDOW_HINT;
        if (kind == &TERMINAL_DISPLAY && *argument == '\0') // "terminal" alone cannot fail but for the terminal
            hint = TERMINAL_HINT;
        return false;
    }
    display.kind = kind;
    return true;
}

OpenDisplay memory_display()
{
    OpenDisplay display;
    display.kind = &MEMORY_DISPLAY;
    return display;
}

bool closegraph(OpenDisplay &display, std::string &reason)
{
    OpenDisplay closing = display;
    display = OpenDisplay();
    return !closing.kind || closing.kind->close(closing.state, reason);
}

KeySource key_source(const OpenDisplay &display, bool terminal_input)
{
    KeySource source;
    if (!display.kind)
        return source; // the settings page: any key
    source.input_counts = terminal_input ? display.kind->terminal_keys : display.kind->pipe_keys;
    if (!display.kind->has_keys)
        return source;
    source.state = display.state;
    source.poll_key = display.kind->poll_key;
    source.wait_key = display.kind->wait_key;
    source.wait_input = display.kind->wait_input;
    return source;
}

bool display_has_pointer(const OpenDisplay &display)
{
    return display.kind && display.kind->take_pointer;
}

void display_take_pointer(const OpenDisplay &display, PointerInput &input)
{
    input = PointerInput();
    if (display.kind && display.kind->take_pointer)
        display.kind->take_pointer(display.state, input);
}

void display_set_title(const OpenDisplay &display, const char *title)
{
    if (display.kind && display.kind->set_title)
        display.kind->set_title(display.state, title);
}
