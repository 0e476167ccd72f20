// The terminal display: the screen shown in the terminal on standard output,
// as sixel or kitty graphics where the terminal answers that it has them, else half blocks.
// It only moves bytes: terminal_answers.h reads the answers, terminal_encoders.h makes the pictures.
#include "platform/system/console.h"
#include "platform/system/error_text.h"
#include "platform/system/streams.h"
#include "platform/screen/display.h"
#include "platform/screen/terminal_answers.h"
#include "platform/screen/terminal_encoders.h"
#include "platform/screen/terminal_environment.h"

#include <chrono>
#include <cstdio>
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
// answers OK), its text area and its cell in pixels, then its primary
// device attributes, which every terminal answers and which end the
// answers (parameter 4: sixel graphics).
const char KITTY_QUERY[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
const char SIZE_QUERY[] = "\x1b[14t\x1b[16t";
const char ATTRIBUTES_QUERY[] = "\x1b[c";
const int ANSWER_MS = 1000; // how long the answers may take
const int ESC_MS = 50;      // an Esc with nothing after it for this long is the Esc key
const int STALE_MS = 1000;  // an answer cut short for this long is given up
const int DRAIN_MS = 100;   // at the end, how long the rest of an answer is waited for
const int WAIT_SLICE_MS = 100; // a wait for a key without a limit looks up this often

// The alternate screen with the cursor hidden, and back.
const char ENTER[] = "\x1b[?1049h\x1b[?25l";
const char LEAVE[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

using Clock = std::chrono::steady_clock;

// An open terminal display.
struct Terminal {
    const Screen *screen = nullptr;
    Mode mode = BLOCKS;
    bool passthrough = false; // inside tmux: pixels go through to the terminal around it
    bool presented = false;
    bool reads_input = false; // standard input is the terminal: its bytes are read here
    bool asked = false;       // questions were asked and their answers have not all come
    int cell_width = 0, cell_height = 0; // a cell in pixels, as the terminal answered; 0: untold
    std::string typed;        // keys read, not yet taken
    std::string pending;      // an answer or a key cut short, for the next read
    Clock::time_point last_byte; // when the last byte came
    std::string failure;      // why the terminal failed: told when the display closes
    std::string note;         // a word for standard error once the terminal is given back
};

int ms_since(Clock::time_point then)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then).count());
}

// Writes BYTES to the terminal; the first failure is kept for the end.
bool write_out(Terminal &t, const std::string &bytes)
{
    int error = 0;
    if (console_write(bytes.data(), bytes.size(), &error))
        return true;
    if (t.failure.empty())
        t.failure = "to the terminal: " + error_text(error); // told after "Cannot write "
    return false;
}

// What the answers in BYTES (after those cut short before) said; the keys
// among them kept for the keyboard. QUIET: nothing came for a while.
TerminalAnswers hear(Terminal &t, const std::string &bytes, bool quiet)
{
    TerminalAnswers heard = read_answers(t.pending + bytes, quiet);
    t.typed += heard.keys;
    t.pending = heard.tail;
    if (heard.attributes)
        t.asked = false;
    if (heard.cell_width > 0) {
        t.cell_width = heard.cell_width;
        t.cell_height = heard.cell_height;
    }
    int columns, rows, x_pixels, y_pixels;
    if (heard.text_width > 0 && t.cell_width == 0 && console_size(columns, rows, x_pixels, y_pixels)) {
        t.cell_width = heard.text_width / columns;
        t.cell_height = heard.text_height / rows;
    }
    return heard;
}

// Reads what standard input holds, waiting up to WAIT_MS for it; false at
// its end. An Esc that nothing follows within ESC_MS is the Esc key; an
// answer cut short for STALE_MS is given up.
bool read_input(Terminal &t, int wait_ms, TerminalAnswers *heard = nullptr)
{
    if (!t.pending.empty()) {
        int quiet_ms = ms_since(t.last_byte);
        if (quiet_ms >= STALE_MS)
            t.pending.clear();
        else if (wait_ms < 0 || wait_ms > STALE_MS - quiet_ms)
            wait_ms = STALE_MS - quiet_ms;
    }
    if (wait_ms != 0 && !console_wait_readable(wait_ms))
        return true;
    for (;;) {
        unsigned char chunk[512];
        int got = console_read(chunk, int(sizeof chunk), false);
        if (got == 0)
            return false;
        if (got < 0)
            return true;
        t.last_byte = Clock::now();
        TerminalAnswers answers = hear(t, std::string(reinterpret_cast<char *>(chunk), size_t(got)), false);
        if (heard) {
            heard->kitty_graphics |= answers.kitty_graphics;
            heard->attributes |= answers.attributes;
            heard->sixel |= answers.sixel;
        }
        if (t.pending != "\x1b")
            return true;
        if (!console_wait_readable(ESC_MS)) {
            hear(t, "", true); // Esc alone
            return true;
        }
    }
}

// Asks the terminal what it can show. The answers are read here and never
// reach the keys; keys typed meanwhile are kept for the keyboard.
Mode ask_terminal(Terminal &t)
{
    std::string query = std::string(KITTY_QUERY) + SIZE_QUERY + ATTRIBUTES_QUERY;
    if (t.passthrough) // tmux tells its own pane's size
        query = through_tmux(KITTY_QUERY) + SIZE_QUERY + through_tmux(ATTRIBUTES_QUERY);
    console_raw_mode(); // an answer that came in line mode would be echoed
    if (!write_out(t, query))
        return BLOCKS;
    t.asked = true;
    Clock::time_point asked = Clock::now();
    TerminalAnswers heard;
    while (!heard.attributes) {
        int left = ANSWER_MS - ms_since(asked);
        if (left <= 0 || !read_input(t, left, &heard))
            break; // a terminal that does not answer, or the input ended: half blocks
    }
    return heard.kitty_graphics ? KITTY : heard.sixel ? SIXEL : BLOCKS;
}

// A key read, or -1.
int typed_key(Terminal &t)
{
    if (t.typed.empty())
        return -1;
    int key = static_cast<unsigned char>(t.typed[0]);
    t.typed.erase(0, 1);
    return key;
}

// Every byte left of an answer is read and dropped before the terminal is
// given back, waiting a moment for the rest of one cut short or not yet
// come, so that none reaches the shell.
void drain_answers(Terminal &t)
{
    if (!t.reads_input)
        return;
    Clock::time_point start = Clock::now();
    for (;;) {
        int left = DRAIN_MS - ms_since(start);
        bool waiting = t.asked || (!t.pending.empty() && t.pending != "\x1b");
        if (!read_input(t, waiting && left > 0 ? left : 0))
            break;
        if (!console_readable() && (!waiting || left <= 0))
            break;
    }
    t.pending.clear();
}

// The screen at the size of the terminal, with its captions as text where
// it is shown reduced.
std::string compose(const Terminal &t)
{
    const ScreenImage image = screen_image(*t.screen);
    const ScreenCaption *captions = t.screen->captions;
    int columns, rows, x_pixels, y_pixels;
    if (!console_size(columns, rows, x_pixels, y_pixels)) {
        // A file or a silent terminal: the whole screen in half blocks, at factor 1.
        columns = image.width;
        rows = (image.height + 1) / 2;
        x_pixels = y_pixels = 0;
    }
    if (t.mode == BLOCKS) {
        return block_picture(image, block_factor(image, columns, rows), captions, columns);
    }
    int cell_width = x_pixels > 0 && y_pixels > 0 ? x_pixels / columns : t.cell_width;
    int cell_height = x_pixels > 0 && y_pixels > 0 ? y_pixels / rows : t.cell_height;
    PixelFit fit = pixel_fit(image, columns, rows, cell_width, cell_height);
    std::string pixels = t.mode == SIXEL ? sixel_picture(image, fit, fit.reduced ? captions : nullptr)
                                         : kitty_picture(image, fit, fit.reduced ? captions : nullptr);
    std::string out = "\x1b[0m\x1b[2J\x1b[H";
    if (!fit.reduced)
        return out + (t.passthrough ? through_tmux(pixels) : pixels);
    // The upper caption on the first row, the picture below it, the lower
    // caption on the row after the picture's last.
    int width = (image.width + fit.factor - 1) / fit.factor, height = (image.height + fit.factor - 1) / fit.factor;
    int centre = (width + cell_width - 1) / cell_width / 2;
    int picture_rows = (height + cell_height - 1) / cell_height;
    const uint8_t *colour[SCREEN_CAPTIONS];
    for (int i = 0; i < SCREEN_CAPTIONS; i++)
        colour[i] = image.rgb[captions[i].colour % image.colours];
    out += caption_text(captions[0].text, colour[0], nullptr, 1, centre, columns);
    out += "\x1b[2;1H" + (t.passthrough ? through_tmux(pixels) : pixels);
    out += caption_text(captions[1].text, colour[1], nullptr, 2 + picture_rows, centre, columns);
    return out;
}

void present(Terminal &t)
{
    t.presented = true;
    if (!t.failure.empty())
        return; // the terminal takes nothing more
    write_out(t, compose(t)); // out of memory: std::bad_alloc, which main reports
}

// Makes T the terminal display that ARGUMENT asks for; false with the reason.
bool start_terminal(Terminal &t, const char *argument, std::string &reason)
{
    t.reads_input = console_is_terminal();
    t.passthrough = inside_tmux() && tmux_passes_through();
    if (!console_enable_escapes()) { // the questions and the pictures are escape sequences
        reason = "the console does not read terminal escape sequences (Windows 10 version 1511 or later does)";
        return false;
    }
    if (*argument != '\0') { // the mode is forced
        bool known = false;
        for (const auto &row : FORCED)
            if (strcmp(argument, row.name) == 0) {
                t.mode = row.mode;
                known = true;
            }
        if (!known) {
            reason = std::string("unknown terminal mode \"") + argument + "\" (sixel, kitty or blocks)";
            return false;
        }
        if (t.mode != BLOCKS && inside_tmux() && !t.passthrough) {
            t.note = std::string("quentar: terminal:") + argument +
                     " shown in half blocks: tmux passes no graphics through (set its allow-passthrough on)";
            t.mode = BLOCKS;
        }
    } else if (!console_output_is_terminal()) {
        reason = "standard output is no terminal";
        return false;
    } else if (!(reason = plain_terminal()).empty()) {
        return false;
    } else {
        // A terminal that cannot be asked (keys from a pipe) gets half blocks.
        t.mode = t.reads_input ? ask_terminal(t) : BLOCKS;
    }
    console_on_end(LEAVE, ENTER);
    write_out(t, ENTER);
    return true;
}

bool terminal_open(const char *argument, const DisplayOptions &, const Screen &screen, void *&state,
                   std::string &reason)
{
    Terminal *t = new Terminal();
    t->screen = &screen;
    if (!start_terminal(*t, argument, reason)) {
        delete t;
        return false;
    }
    state = t;
    return true;
}

// The screen is shown when the plot has ended, and again after a resize.
// A terminal that takes no more output ends the run as Esc does.
int terminal_poll_key(void *state)
{
    Terminal &t = *static_cast<Terminal *>(state);
    if (console_resized() && t.presented)
        present(t);
    if (!t.failure.empty())
        return 27;
    if (t.reads_input && t.typed.empty() && !read_input(t, 0))
        return 27; // the terminal is gone: nobody is left to press a key
    return typed_key(t);
}

int terminal_wait_key(void *state, int timeout_ms)
{
    Terminal &t = *static_cast<Terminal *>(state);
    if (console_resized() || !t.presented)
        present(t);
    if (!t.failure.empty())
        return 27;
    int key = typed_key(t);
    if (key >= 0)
        return key;
    if (!t.reads_input) {
        console_wait_readable(timeout_ms);
        return -1; // the keys are standard input's
    }
    if (!read_input(t, timeout_ms < 0 ? WAIT_SLICE_MS : timeout_ms))
        return 27;
    return typed_key(t);
}

bool terminal_close(void *state, std::string &reason)
{
    Terminal &t = *static_cast<Terminal *>(state);
    drain_answers(t);
    console_on_end(nullptr, nullptr);
    write_out(t, LEAVE);
    console_restore();
    if (!t.note.empty())
        fprintf(message_stream(), "%s\n", t.note.c_str()); // once the terminal is given back, where it stays
    reason = t.failure;
    delete &t;
    return reason.empty(); // what it showed is lost when the terminal failed
}

} // namespace

extern const DisplayKind TERMINAL_DISPLAY = {
    .name = "terminal",
    .argument = MAYBE_ARGUMENT,
    .has_keys = true,
    .terminal_keys = false, // the display reads the terminal itself, answers apart from keys
    .pipe_keys = true,
    .open = terminal_open,
    .poll_key = terminal_poll_key,
    .wait_key = terminal_wait_key,
    .close = terminal_close,
    .wait_input = nullptr,
    .take_pointer = nullptr,
    .set_title = nullptr,
};
