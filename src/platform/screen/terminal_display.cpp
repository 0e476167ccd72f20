// The terminal display: the screen shown in the terminal on standard output,
// as sixel or kitty graphics where the terminal answers that it has them, else half blocks.
// It only moves bytes: terminal_answers.h reads the answers, terminal_encoders.h makes the pictures.
#include "platform/system/console.h"
#include "platform/screen/display.h"
#include "platform/screen/terminal_answers.h"
#include "platform/screen/terminal_encoders.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum Mode { SIXEL, KITTY, BLOCKS };

// What QUENTAR_DISPLAY=terminal:MODE forces; "terminal" alone asks.
const struct {
    const char *name;
    Mode mode;
} FORCED[] = {
    {"sixel", SIXEL},
    {"kitty", KITTY},
    {"blocks", BLOCKS},
};

// The questions, in one write: does the terminal take kitty graphics (it
// answers OK), then its primary device attributes, which every terminal
// answers and which end the answers (parameter 4: sixel graphics).
const char KITTY_QUERY[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
const char ATTRIBUTES_QUERY[] = "\x1b[c";
const int ANSWER_MS = 1000; // how long the answers may take

// The alternate screen with the cursor hidden, and back.
const char ENTER[] = "\x1b[?1049h\x1b[?25l";
const char LEAVE[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

Mode MODE = BLOCKS;
bool PASSTHROUGH = false; // inside tmux: pixels go through to the terminal around it
bool PRESENTED = false;
ScreenImage IMAGE;
std::string TYPED; // keys that came with the answers, for the keyboard
std::string OUT; // one presentation, written at once

bool inside_tmux()
{
    const char *tmux = getenv("TMUX");
    return tmux && *tmux;
}

// TEXT as tmux passes it through to the terminal it runs in.
std::string through_tmux(const std::string &text)
{
    std::string wrapped = "\x1bPtmux;";
    for (char c : text) {
        if (c == '\x1b')
            wrapped += '\x1b';
        wrapped += c;
    }
    return wrapped + "\x1b\\";
}

// Asks the terminal what it can show. The answers are read here and never
// reach the keys; keys typed meanwhile are kept for the keyboard.
Mode ask_terminal()
{
    std::string query = std::string(KITTY_QUERY) + ATTRIBUTES_QUERY;
    if (PASSTHROUGH)
        query = through_tmux(KITTY_QUERY) + through_tmux(ATTRIBUTES_QUERY);
    console_raw_mode(); // an answer that came in line mode would be echoed
    if (!console_write(query.data(), query.size()))
        return BLOCKS;
    using clock = std::chrono::steady_clock;
    clock::time_point give_up = clock::now() + std::chrono::milliseconds(ANSWER_MS);
    bool kitty = false, sixel = false, ended = false;
    std::string tail; // an answer or a key cut short, for the next chunk
    while (!ended) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - clock::now()).count();
        if (left <= 0)
            break; // a terminal that does not answer: half blocks
        if (!console_wait_readable(int(left)))
            continue;
        unsigned char chunk[256];
        int got = console_read(chunk, int(sizeof chunk), false);
        if (got == 0)
            break; // the input ended
        if (got < 0)
            continue;
        TerminalAnswers heard = read_answers(tail + std::string(reinterpret_cast<char *>(chunk), size_t(got)), false);
        kitty |= heard.kitty_graphics;
        sixel = heard.sixel;
        ended = heard.attributes;
        TYPED += heard.keys;
        tail = heard.tail;
    }
    TYPED += read_answers(tail, true).keys;
    return kitty ? KITTY : sixel ? SIXEL : BLOCKS;
}

// A key that came with the answers, or -1.
int typed_key()
{
    if (TYPED.empty())
        return -1;
    int key = static_cast<unsigned char>(TYPED[0]);
    TYPED.erase(0, 1);
    return key;
}

// The terminal's size in cells and pixels; a file or a silent terminal
// counts as one that holds the whole screen in half blocks, at factor 1.
void terminal_size(int &columns, int &rows, int &x_pixels, int &y_pixels)
{
    if (!console_size(columns, rows, x_pixels, y_pixels)) {
        columns = IMAGE.width;
        rows = (IMAGE.height + 1) / 2;
        x_pixels = y_pixels = 0;
    }
}

void present()
{
    PRESENTED = true;
    OUT.clear();
    int columns, rows, x_pixels, y_pixels;
    terminal_size(columns, rows, x_pixels, y_pixels);
    if (MODE == BLOCKS) {
        OUT = block_picture(IMAGE, block_factor(IMAGE, columns, rows));
    } else {
        int factor = pixel_factor(IMAGE, rows, x_pixels, y_pixels);
        std::string pixels = MODE == SIXEL ? sixel_picture(IMAGE, factor) : kitty_picture(IMAGE, factor);
        OUT = "\x1b[2J\x1b[H" + (PASSTHROUGH ? through_tmux(pixels) : pixels);
    }
    console_write(OUT.data(), OUT.size());
}

bool terminal_open(const char *argument, const char *, const ScreenImage &image, std::string &reason)
{
    IMAGE = image;
    PRESENTED = false;
    TYPED.clear();
    PASSTHROUGH = inside_tmux();
    if (!console_enable_escapes()) { // the questions and the pictures are escape sequences
        reason = "the console does not read terminal escape sequences (Windows 10 version 1511 or later does)";
        return false;
    }
    bool forced = *argument != '\0';
    if (forced) {
        bool known = false;
        for (const auto &row : FORCED)
            if (strcmp(argument, row.name) == 0) {
                MODE = row.mode;
                known = true;
            }
        if (!known) {
            reason = std::string("unknown terminal mode \"") + argument + "\" (sixel, kitty or blocks)";
            return false;
        }
    } else if (!console_output_is_terminal()) {
        reason = "standard output is no terminal";
        return false;
    } else {
        // A terminal that cannot be asked (keys from a pipe) gets half blocks.
        MODE = console_is_terminal() ? ask_terminal() : BLOCKS;
    }
    console_on_end(LEAVE, ENTER);
    console_write(ENTER, strlen(ENTER));
    return true;
}

// The screen is shown when the plot has ended, and again after a resize.
int terminal_poll_key()
{
    if (console_resized() && PRESENTED)
        present();
    return typed_key();
}

int terminal_wait_key(int timeout_ms)
{
    if (console_resized() || !PRESENTED)
        present();
    int key = typed_key();
    if (key < 0)
        console_wait_readable(timeout_ms);
    return key; // past the typed ones, the keys are standard input's
}

bool terminal_close(std::string &)
{
    console_on_end(nullptr, nullptr);
    console_write(LEAVE, strlen(LEAVE));
    return true;
}

} // namespace

extern const Display TERMINAL_DISPLAY = {
    .name = "terminal",
    .argument = MAYBE_ARGUMENT,
    .has_keys = true,
    .terminal_keys = true,
    .pipe_keys = true,
    .open = terminal_open,
    .poll_key = terminal_poll_key,
    .wait_key = terminal_wait_key,
    .close = terminal_close,
    .wait_input = nullptr,
    .take_pointer = nullptr,
    .set_title = nullptr,
};
