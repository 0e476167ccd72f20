// The graphics screen: 640 x 480 palette indices in memory, the palette of
// EGA codes, pixels and centred text; a display shows it or saves it.
#include "platform/screen/graphics.h"

#include "platform/screen/display.h"
#include "platform/screen/font.h"
#include "platform/screen/text_glyphs.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The screen's palette indices, row by row: one a thread.
thread_local uint8_t SCREEN[SCREEN_HEIGHT][SCREEN_WIDTH];

// The palette that opening the screen leaves: the 16 standard EGA colours.
const int8_t DEFAULT_PALETTE[PALETTE_SIZE] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

const int CHAR_SIZE = 8; // the bitmap font's cell, in pixels

thread_local int8_t PALETTE[PALETTE_SIZE];
thread_local uint8_t PALETTE_RGB[PALETTE_SIZE][3]; // PALETTE as the displays show it
thread_local int JUSTIFY_X = 0; // 0 left, 1 centre, 2 right
thread_local int JUSTIFY_Y = 2; // 0 bottom, 1 centre, 2 top
thread_local int DRAW_COLOUR = 15;
// Texts of each thread's screen, kept in arrays: a thread's objects with
// destructors may outlive its storage where the C++ runtime emulates
// thread-local storage (MinGW), and a batch's threads end one by one.
const size_t TEXT_ROOM = 8192;
thread_local char TITLE[TEXT_ROOM] = "quentar";
thread_local char ERROR_TEXT[TEXT_ROOM];
thread_local char HINT_TEXT[TEXT_ROOM];

// TEXT into TO, cut to what TEXT_ROOM holds.
void keep_text(char (&to)[TEXT_ROOM], const std::string &text)
{
    snprintf(to, TEXT_ROOM, "%s", text.c_str());
}

// Bits 0, 1, 2 of a code are blue, green, red at 2/3; bits 3, 4, 5 at 1/3.
void update_rgb()
{
    for (int i = 0; i < PALETTE_SIZE; i++) {
        int code = PALETTE[i];
        for (int channel = 0; channel < 3; channel++) {
            int bit = 2 - channel; // red is bit 2, green bit 1, blue bit 0
            PALETTE_RGB[i][channel] = uint8_t(((code >> bit) & 1) * 170 + ((code >> (bit + 3)) & 1) * 85);
        }
    }
}

} // namespace

void set_graph_title(const char *title)
{
    keep_text(TITLE, title);
    display_set_title(title);
}

bool initgraph(int, int, const char *)
{
    memset(SCREEN, 0, sizeof SCREEN);
    memcpy(PALETTE, DEFAULT_PALETTE, sizeof PALETTE);
    update_rgb();
    DRAW_COLOUR = 15;
    JUSTIFY_X = 0;
    JUSTIFY_Y = 2;
    if (display_is_open()) // opened again: the same display, the screen afresh
        return true;
    std::string reason, hint;
    ScreenImage image = {&SCREEN[0][0], PALETTE_RGB, SCREEN_WIDTH, SCREEN_HEIGHT, PALETTE_SIZE};
    bool opened = display_open(TITLE, image, reason, hint);
    keep_text(ERROR_TEXT, reason);
    keep_text(HINT_TEXT, hint);
    return opened;
}

int getmaxx()
{
    return SCREEN_WIDTH - 1;
}

int getmaxy()
{
    return SCREEN_HEIGHT - 1;
}

void getpalette(palettetype *palette)
{
    palette->size = PALETTE_SIZE;
    memcpy(palette->colors, PALETTE, sizeof PALETTE);
}

void setallpalette(const palettetype *palette)
{
    for (int i = 0; i < PALETTE_SIZE; i++)
        if (palette->colors[i] >= 0)
            PALETTE[i] = int8_t(palette->colors[i] & 63);
    update_rgb();
}

void settextjustify(int horizontal, int vertical)
{
    JUSTIFY_X = horizontal;
    JUSTIFY_Y = vertical;
}

// TEXT is UTF-8: one glyph a character (text_glyphs.h), and its width in
// characters places it.
void outtextxy(int x, int y, const char *text)
{
    int width = text_characters(text) * CHAR_SIZE;
    int left = x - (JUSTIFY_X == 1 ? width / 2 : JUSTIFY_X == 2 ? width : 0);
    int top = y - (JUSTIFY_Y == 1 ? CHAR_SIZE / 2 : JUSTIFY_Y == 0 ? CHAR_SIZE : 0);
    int32_t code;
    for (int length; (length = utf8_character(text, code)) > 0; text += length, left += CHAR_SIZE) {
        const uint8_t *rows = FONT_8X8[glyph_of(code)];
        for (int row = 0; row < CHAR_SIZE; row++)
            for (int column = 0; column < CHAR_SIZE; column++)
                if (rows[row] & (0x80 >> column))
                    putpixel(left + column, top + row, DRAW_COLOUR);
    }
}

void putpixel(int x, int y, int colour)
{
    if (unsigned(x) < unsigned(SCREEN_WIDTH) && unsigned(y) < unsigned(SCREEN_HEIGHT))
        SCREEN[y][x] = uint8_t(colour & (PALETTE_SIZE - 1));
}

void put_column(int x, int y, const uint8_t *colours, int count)
{
    if (unsigned(x) >= unsigned(SCREEN_WIDTH))
        return;
    // Only the pixels from row SCREEN_HEIGHT - 1 up to row 0 are drawn.
    int first = y >= SCREEN_HEIGHT ? y - (SCREEN_HEIGHT - 1) : 0;
    int end = count < y + 1 ? count : y + 1;
    for (int k = first; k < end; k++)
        SCREEN[y - k][x] = uint8_t(colours[k] & (PALETTE_SIZE - 1));
}

int getpixel(int x, int y)
{
    if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT)
        return SCREEN[y][x];
    return 0;
}

bool closegraph()
{
    std::string reason;
    bool closed = display_close(reason);
    keep_text(ERROR_TEXT, reason);
    return closed;
}

void restorecrtmode() {}

const char *graph_error()
{
    return ERROR_TEXT;
}

const char *graph_hint()
{
    return HINT_TEXT;
}

const uint8_t *screen_pixels()
{
    return &SCREEN[0][0];
}

void palette_rgb(uint8_t rgb[PALETTE_SIZE][3])
{
    memcpy(rgb, PALETTE_RGB, sizeof PALETTE_RGB);
}
