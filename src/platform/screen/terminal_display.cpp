// The terminal display: the screen shown in the terminal on standard output,
// as sixel or kitty graphics where the terminal answers that it has them, else half blocks.
#include "platform/system/console.h"
#include "platform/screen/display.h"
#include "platform/screen/png_file.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

const int KITTY_CHUNK = 4096; // base64 bytes per graphics command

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

// Whether ANSWERS hold the device attributes, "ESC [ ? 1 ; 2 ... c".
bool attributes_came(const std::string &answers)
{
    size_t at = answers.find("\x1b[?");
    return at != std::string::npos && answers.find('c', at) != std::string::npos;
}

// Whether the device attributes in ANSWERS name sixel graphics (4).
bool attributes_say_sixel(const std::string &answers)
{
    if (!attributes_came(answers))
        return false;
    size_t at = answers.find("\x1b[?");
    size_t end = answers.find('c', at);
    std::string list = ";" + answers.substr(at + 3, end - at - 3) + ";";
    return list.find(";4;") != std::string::npos;
}

// ANSWERS without the answer that starts with START and ends with END:
// what is left was typed.
void drop_answer(std::string &answers, const char *start, const char *end)
{
    size_t at = answers.find(start);
    if (at == std::string::npos)
        return;
    size_t stop = answers.find(end, at + strlen(start));
    answers.erase(at, stop == std::string::npos ? std::string::npos : stop + strlen(end) - at);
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
    std::string answers;
    while (!attributes_came(answers)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - clock::now()).count();
        if (left <= 0)
            break; // a terminal that does not answer: half blocks
        if (!console_wait_readable(int(left)))
            continue;
        unsigned char chunk[256];
        int got = console_read(chunk, int(sizeof chunk), false);
        if (got == 0)
            break; // the input ended
        if (got > 0)
            answers.append(reinterpret_cast<char *>(chunk), size_t(got));
    }
    Mode mode = answers.find("\x1b_Gi=31;OK") != std::string::npos ? KITTY
                : attributes_say_sixel(answers)                    ? SIXEL
                                                                   : BLOCKS;
    drop_answer(answers, "\x1b_G", "\x1b\\");
    drop_answer(answers, "\x1b[?", "c");
    TYPED = answers;
    return mode;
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

// The largest whole factor by which the screen fits the terminal's pixels
// (1 when the terminal does not tell them); a row of cells is left free
// below, so that the cursor behind the picture never scrolls it.
int pixel_factor()
{
    int columns, rows, x_pixels, y_pixels;
    terminal_size(columns, rows, x_pixels, y_pixels);
    if (x_pixels <= 0 || y_pixels <= 0)
        return 1;
    int free_rows = y_pixels - y_pixels / std::max(rows, 1);
    return std::max(1, std::min(x_pixels / IMAGE.width, free_rows / IMAGE.height));
}

uint8_t pixel(int x, int y)
{
    return IMAGE.pixels[size_t(y) * size_t(IMAGE.width) + size_t(x)] % IMAGE.colours;
}

void append_number(std::string &out, int value)
{
    char text[16];
    int length = 0;
    do
        text[length++] = char('0' + value % 10);
    while ((value /= 10) > 0);
    while (length > 0)
        out += text[--length];
}

// One run of sixel characters, run-length coded.
void append_run(std::string &out, char c, int count)
{
    if (count > 3) {
        out += '!';
        append_number(out, count);
        out += c;
    } else {
        out.append(size_t(count), c);
    }
}

// Sixel graphics: the palette as colour registers (sixel colours are
// percentages, rounded to the nearest), then bands of six rows, one line of
// sixels per colour that the band holds.
void sixel_picture(std::string &out, int factor)
{
    int width = IMAGE.width * factor, height = IMAGE.height * factor;
    out += "\x1bP0;1;0q\"1;1;";
    append_number(out, width);
    out += ';';
    append_number(out, height);
    for (int i = 0; i < IMAGE.colours; i++) {
        out += '#';
        append_number(out, i);
        out += ";2";
        for (int channel = 0; channel < 3; channel++) {
            out += ';';
            append_number(out, (IMAGE.rgb[i][channel] * 100 + 127) / 255);
        }
    }
    std::vector<uint8_t> bits(size_t(IMAGE.colours) * size_t(width));
    for (int top = 0; top < height; top += 6) {
        std::fill(bits.begin(), bits.end(), 0);
        bool used[256] = {};
        for (int row = 0; row < 6 && top + row < height; row++)
            for (int x = 0; x < width; x++) {
                uint8_t colour = pixel(x / factor, (top + row) / factor);
                bits[size_t(colour) * size_t(width) + size_t(x)] |= uint8_t(1 << row);
                used[colour] = true;
            }
        bool first = true;
        for (int colour = 0; colour < IMAGE.colours; colour++) {
            if (!used[colour])
                continue;
            if (!first)
                out += '$'; // back to the band's start for the next colour
            first = false;
            out += '#';
            append_number(out, colour);
            const uint8_t *line = &bits[size_t(colour) * size_t(width)];
            int end = width;
            while (end > 0 && line[end - 1] == 0)
                end--;
            for (int x = 0; x < end;) {
                int run = 1;
                while (x + run < end && line[x + run] == line[x])
                    run++;
                append_run(out, char(63 + line[x]), run);
                x += run;
            }
        }
        out += '-';
    }
    out += "\x1b\\";
}

// Kitty graphics: the pixels as a PNG, at the factor, in base64 chunks; the
// terminal neither scales it nor moves the cursor, and answers nothing.
void kitty_picture(std::string &out, int factor)
{
    int width = IMAGE.width * factor, height = IMAGE.height * factor;
    std::vector<uint8_t> scaled(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            scaled[size_t(y) * size_t(width) + size_t(x)] = pixel(x / factor, y / factor);
    std::vector<uint8_t> png;
    std::string error;
    if (!encode_png(scaled.data(), width, height, IMAGE.rgb, IMAGE.colours, png, error))
        return;
    static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (size_t i = 0; i < png.size(); i += 3) {
        uint32_t group = uint32_t(png[i]) << 16;
        if (i + 1 < png.size())
            group |= uint32_t(png[i + 1]) << 8;
        if (i + 2 < png.size())
            group |= png[i + 2];
        base64 += DIGITS[group >> 18 & 63];
        base64 += DIGITS[group >> 12 & 63];
        base64 += i + 1 < png.size() ? DIGITS[group >> 6 & 63] : '=';
        base64 += i + 2 < png.size() ? DIGITS[group & 63] : '=';
    }
    out += "\x1b_Ga=d,q=2\x1b\\"; // the picture shown before, if any, goes
    for (size_t at = 0; at < base64.size(); at += KITTY_CHUNK) {
        bool last = at + KITTY_CHUNK >= base64.size();
        out += at == 0 ? "\x1b_Ga=T,f=100,q=2,C=1,m=" : "\x1b_Gm=";
        out += last ? '0' : '1';
        out += ';';
        out.append(base64, at, KITTY_CHUNK);
        out += "\x1b\\";
    }
}

// The 24-bit colours that change: 38 for the foreground, 48 for the
// background, in one sequence.
void append_colours(std::string &out, int fg, int bg)
{
    out += "\x1b[";
    for (int which = 0; which < 2; which++) {
        int colour = which == 0 ? fg : bg;
        if (colour < 0)
            continue;
        if (out.back() != '[')
            out += ';';
        out += which == 0 ? "38;2" : "48;2";
        for (int channel = 0; channel < 3; channel++) {
            out += ';';
            append_number(out, IMAGE.rgb[colour][channel]);
        }
    }
    out += 'm';
}

// Half blocks: two pixels a cell, the upper one as "▀" in the foreground
// colour over the lower one in the background colour, at the smallest whole
// reduction that fits; a shown pixel takes the highest colour of its block.
void block_picture(std::string &out)
{
    int columns, rows, x_pixels, y_pixels;
    terminal_size(columns, rows, x_pixels, y_pixels);
    int factor = 1;
    auto shown = [&](int size) { return (size + factor - 1) / factor; };
    while (shown(IMAGE.width) > columns || (shown(IMAGE.height) + 1) / 2 > rows)
        factor++;
    int width = shown(IMAGE.width), height = shown(IMAGE.height);
    std::vector<uint8_t> reduced(size_t(width) * size_t(height + 1), 0);
    for (int y = 0; y < IMAGE.height; y++)
        for (int x = 0; x < IMAGE.width; x++) {
            uint8_t &to = reduced[size_t(y / factor) * size_t(width) + size_t(x / factor)];
            to = std::max(to, pixel(x, y));
        }
    out += "\x1b[0m\x1b[2J";
    for (int row = 0; row < (height + 1) / 2; row++) {
        out += "\x1b[";
        append_number(out, row + 1);
        out += ";1H";
        int fg = -1, bg = -1;
        for (int x = 0; x < width; x++) {
            uint8_t top = reduced[size_t(2 * row) * size_t(width) + size_t(x)];
            uint8_t bottom = reduced[size_t(2 * row + 1) * size_t(width) + size_t(x)];
            if (top != fg || bottom != bg)
                append_colours(out, top != fg ? top : -1, bottom != bg ? bottom : -1);
            fg = top;
            bg = bottom;
            out += "\xe2\x96\x80"; // U+2580 UPPER HALF BLOCK
        }
        out += "\x1b[0m";
    }
}

void present()
{
    PRESENTED = true;
    OUT.clear();
    if (MODE == BLOCKS) {
        block_picture(OUT);
    } else {
        std::string pixels;
        if (MODE == SIXEL)
            sixel_picture(pixels, pixel_factor());
        else
            kitty_picture(pixels, pixel_factor());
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
    "terminal", MAYBE_ARGUMENT, true, true, true, terminal_open, terminal_poll_key, terminal_wait_key, terminal_close,
    nullptr, nullptr, nullptr,
};
