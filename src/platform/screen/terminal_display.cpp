// The terminal display: the screen shown in the terminal on standard output,
// as sixel or kitty graphics where the terminal answers that it has them, else half blocks.
// It only moves bytes: terminal_answers.h reads the answers, terminal_encoders.h makes the pictures.
#include "platform/system/command.h"
#include "platform/system/console.h"
#include "platform/system/error_text.h"
#include "platform/system/start.h"
#include "platform/system/streams.h"
#include "platform/screen/display.h"
#include "platform/screen/terminal_answers.h"
#include "platform/screen/terminal_encoders.h"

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

// The terminal types that take no escape sequence at all.
const char *const PLAIN_TERMINALS[] = {
    "dumb",    // Emacs's shell, editors' consoles, TERM=dumb
    "unknown", // what a login without a type sets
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
const int TMUX_MS = 1000;   // how long tmux may take to tell its options

// The alternate screen with the cursor hidden, and back.
const char ENTER[] = "\x1b[?1049h\x1b[?25l";
const char LEAVE[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

using Clock = std::chrono::steady_clock;

Mode MODE = BLOCKS;
bool PASSTHROUGH = false; // inside tmux: pixels go through to the terminal around it
bool PRESENTED = false;
bool READS_INPUT = false; // standard input is the terminal: its bytes are read here
bool ASKED = false;       // questions were asked and their answers have not all come
ScreenImage IMAGE;
const ScreenCaption *CAPTIONS = nullptr;
int CELL_WIDTH = 0, CELL_HEIGHT = 0; // a cell in pixels, as the terminal answered; 0: untold
std::string TYPED;   // keys read, not yet taken
std::string PENDING; // an answer or a key cut short, for the next read
Clock::time_point LAST_BYTE; // when the last byte came
std::string OUT;     // one presentation, written at once
std::string FAILURE; // why the terminal failed: told when the display closes
std::string NOTE;    // a word for standard error once the terminal is given back

int ms_since(Clock::time_point then)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then).count());
}

bool inside_tmux()
{
    const char *tmux = environment("TMUX");
    return tmux && *tmux;
}

// Whether tmux passes escape sequences through to the terminal around it:
// its option allow-passthrough (off: "0", or "off" as some versions say);
// a tmux older than the option (it tells nothing) passes them, as one that
// cannot be asked is taken to.
bool tmux_passes_through()
{
    const char *pane = environment("TMUX_PANE");
    std::string target = pane && *pane ? pane : "";
    const char *with_pane[] = {"tmux", "display-message", "-p", "-t", target.c_str(), "#{allow-passthrough}", nullptr};
    const char *without[] = {"tmux", "display-message", "-p", "#{allow-passthrough}", nullptr};
    std::string said;
    if (!run_command(target.empty() ? without : with_pane, TMUX_MS, said))
        return true;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    return said != "0" && said != "off";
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

// Writes BYTES to the terminal; the first failure is kept for the end.
bool write_out(const std::string &bytes)
{
    int error = 0;
    if (console_write(bytes.data(), bytes.size(), &error))
        return true;
    if (FAILURE.empty())
        FAILURE = "to the terminal: " + error_text(error); // told after "Cannot write "
    return false;
}

// What the answers in BYTES (after those cut short before) said; the keys
// among them kept for the keyboard. QUIET: nothing came for a while.
TerminalAnswers hear(const std::string &bytes, bool quiet)
{
    TerminalAnswers heard = read_answers(PENDING + bytes, quiet);
    TYPED += heard.keys;
    PENDING = heard.tail;
    if (heard.attributes)
        ASKED = false;
    if (heard.cell_width > 0) {
        CELL_WIDTH = heard.cell_width;
        CELL_HEIGHT = heard.cell_height;
    }
    int columns, rows, x_pixels, y_pixels;
    if (heard.text_width > 0 && CELL_WIDTH == 0 && console_size(columns, rows, x_pixels, y_pixels)) {
        CELL_WIDTH = heard.text_width / columns;
        CELL_HEIGHT = heard.text_height / rows;
    }
    return heard;
}

// Reads what standard input holds, waiting up to WAIT_MS for it; false at
// its end. An Esc that nothing follows within ESC_MS is the Esc key; an
// answer cut short for STALE_MS is given up.
bool read_input(int wait_ms, TerminalAnswers *heard = nullptr)
{
    if (!PENDING.empty()) {
        int quiet_ms = ms_since(LAST_BYTE);
        if (quiet_ms >= STALE_MS)
            PENDING.clear();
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
        LAST_BYTE = Clock::now();
        TerminalAnswers answers = hear(std::string(reinterpret_cast<char *>(chunk), size_t(got)), false);
        if (heard) {
            heard->kitty_graphics |= answers.kitty_graphics;
            heard->attributes |= answers.attributes;
            heard->sixel |= answers.sixel;
        }
        if (PENDING != "\x1b")
            return true;
        if (!console_wait_readable(ESC_MS)) {
            hear("", true); // Esc alone
            return true;
        }
    }
}

// Asks the terminal what it can show. The answers are read here and never
// reach the keys; keys typed meanwhile are kept for the keyboard.
Mode ask_terminal()
{
    std::string query = std::string(KITTY_QUERY) + SIZE_QUERY + ATTRIBUTES_QUERY;
    if (PASSTHROUGH) // tmux tells its own pane's size
        query = through_tmux(KITTY_QUERY) + SIZE_QUERY + through_tmux(ATTRIBUTES_QUERY);
    console_raw_mode(); // an answer that came in line mode would be echoed
    if (!write_out(query))
        return BLOCKS;
    ASKED = true;
    Clock::time_point asked = Clock::now();
    TerminalAnswers heard;
    while (!heard.attributes) {
        int left = ANSWER_MS - ms_since(asked);
        if (left <= 0 || !read_input(left, &heard))
            break; // a terminal that does not answer, or the input ended: half blocks
    }
    return heard.kitty_graphics ? KITTY : heard.sixel ? SIXEL : BLOCKS;
}

// A key read, or -1.
int typed_key()
{
    if (TYPED.empty())
        return -1;
    int key = static_cast<unsigned char>(TYPED[0]);
    TYPED.erase(0, 1);
    return key;
}

// Every byte left of an answer is read and dropped before the terminal is
// given back, waiting a moment for the rest of one cut short or not yet
// come, so that none reaches the shell.
void drain_answers()
{
    if (!READS_INPUT)
        return;
    Clock::time_point start = Clock::now();
    for (;;) {
        int left = DRAIN_MS - ms_since(start);
        bool waiting = ASKED || (!PENDING.empty() && PENDING != "\x1b");
        if (!read_input(waiting && left > 0 ? left : 0))
            break;
        if (!console_readable() && (!waiting || left <= 0))
            break;
    }
    PENDING.clear();
}

// The screen at the size of the terminal, with its captions as text where
// it is shown reduced.
void compose()
{
    const ScreenCaption *captions = CAPTIONS;
    int columns, rows, x_pixels, y_pixels;
    if (!console_size(columns, rows, x_pixels, y_pixels)) {
        // A file or a silent terminal: the whole screen in half blocks, at factor 1.
        columns = IMAGE.width;
        rows = (IMAGE.height + 1) / 2;
        x_pixels = y_pixels = 0;
    }
    if (MODE == BLOCKS) {
        OUT = block_picture(IMAGE, block_factor(IMAGE, columns, rows), captions);
        return;
    }
    int cell_width = x_pixels > 0 && y_pixels > 0 ? x_pixels / columns : CELL_WIDTH;
    int cell_height = x_pixels > 0 && y_pixels > 0 ? y_pixels / rows : CELL_HEIGHT;
    PixelFit fit = pixel_fit(IMAGE, columns, rows, cell_width, cell_height);
    std::string pixels = MODE == SIXEL ? sixel_picture(IMAGE, fit, fit.reduced ? captions : nullptr)
                                       : kitty_picture(IMAGE, fit, fit.reduced ? captions : nullptr);
    OUT = "\x1b[0m\x1b[2J\x1b[H";
    if (!fit.reduced) {
        OUT += PASSTHROUGH ? through_tmux(pixels) : pixels;
        return;
    }
    // The upper caption on the first row, the picture below it, the lower
    // caption on the row after the picture's last.
    int width = (IMAGE.width + fit.factor - 1) / fit.factor, height = (IMAGE.height + fit.factor - 1) / fit.factor;
    int centre = (width + cell_width - 1) / cell_width / 2;
    int picture_rows = (height + cell_height - 1) / cell_height;
    const uint8_t *colour[SCREEN_CAPTIONS];
    for (int i = 0; i < SCREEN_CAPTIONS; i++)
        colour[i] = IMAGE.rgb[captions[i].colour % IMAGE.colours];
    OUT += caption_text(captions[0].text, colour[0], nullptr, 1, centre, columns);
    OUT += "\x1b[2;1H" + (PASSTHROUGH ? through_tmux(pixels) : pixels);
    OUT += caption_text(captions[1].text, colour[1], nullptr, 2 + picture_rows, centre, columns);
}

void present()
{
    PRESENTED = true;
    if (!FAILURE.empty())
        return; // the terminal takes nothing more
    compose(); // out of memory: std::bad_alloc, which main reports
    write_out(OUT);
}

// Why the terminal cannot show the screen at all: empty when it can.
std::string plain_terminal()
{
    const char *type = console_terminal_type();
    if (!type || !*type)
        return "the terminal does not say what it is (TERM is not set)";
    for (const char *plain : PLAIN_TERMINALS)
        if (strcmp(type, plain) == 0)
            return std::string("the terminal takes no graphics nor colours (TERM=") + type + ")";
    return "";
}

bool terminal_open(const char *argument, const DisplayOptions &, const Screen &screen, void *&, std::string &reason)
{
    IMAGE = screen_image(screen);
    CAPTIONS = screen.captions;
    PRESENTED = ASKED = false;
    TYPED.clear();
    PENDING.clear();
    FAILURE.clear();
    NOTE.clear();
    CELL_WIDTH = CELL_HEIGHT = 0;
    READS_INPUT = console_is_terminal();
    PASSTHROUGH = inside_tmux() && tmux_passes_through();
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
        if (MODE != BLOCKS && inside_tmux() && !PASSTHROUGH) {
            NOTE = std::string("quentar: terminal:") + argument +
                   " shown in half blocks: tmux passes no graphics through (set its allow-passthrough on)";
            MODE = BLOCKS;
        }
    } else if (!console_output_is_terminal()) {
        reason = "standard output is no terminal";
        return false;
    } else if (!(reason = plain_terminal()).empty()) {
        return false;
    } else {
        // A terminal that cannot be asked (keys from a pipe) gets half blocks.
        MODE = READS_INPUT ? ask_terminal() : BLOCKS;
    }
    console_on_end(LEAVE, ENTER);
    write_out(ENTER);
    return true;
}

// The screen is shown when the plot has ended, and again after a resize.
// A terminal that takes no more output ends the run as Esc does.
int terminal_poll_key(void *)
{
    if (console_resized() && PRESENTED)
        present();
    if (!FAILURE.empty())
        return 27;
    if (READS_INPUT && TYPED.empty() && !read_input(0))
        return 27; // the terminal is gone: nobody is left to press a key
    return typed_key();
}

int terminal_wait_key(void *, int timeout_ms)
{
    if (console_resized() || !PRESENTED)
        present();
    if (!FAILURE.empty())
        return 27;
    int key = typed_key();
    if (key >= 0)
        return key;
    if (!READS_INPUT) {
        console_wait_readable(timeout_ms);
        return -1; // the keys are standard input's
    }
    if (!read_input(timeout_ms < 0 ? WAIT_SLICE_MS : timeout_ms))
        return 27;
    return typed_key();
}

bool terminal_close(void *, std::string &reason)
{
    drain_answers();
    console_on_end(nullptr, nullptr);
    write_out(LEAVE);
    console_restore();
    if (!NOTE.empty())
        fprintf(message_stream(), "%s\n", NOTE.c_str()); // once the terminal is given back, where it stays
    reason = FAILURE;
    return FAILURE.empty();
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
