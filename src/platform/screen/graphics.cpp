// The graphics screen: 640 x 480 palette indices in memory, the palette of
// EGA codes, pixels and centred text, all on the screen the caller hands in.
#include "platform/screen/graphics.h"

#include "platform/screen/font.h"
#include "platform/screen/text_glyphs.h"

#include <cstdio>
#include <cstring>

namespace {

// The palette that opening the screen leaves: the 16 standard EGA colours.
const int8_t DEFAULT_PALETTE[PALETTE_SIZE] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

const int CHAR_SIZE = 8; // the bitmap font's cell, in pixels

// Bits 0, 1, 2 of a code are blue, green, red at 2/3; bits 3, 4, 5 at 1/3.
void update_rgb(Screen &screen)
{
    for (int i = 0; i < PALETTE_SIZE; i++) {
        int code = screen.palette[i];
        for (int channel = 0; channel < 3; channel++) {
            int bit = 2 - channel; // red is bit 2, green bit 1, blue bit 0
            screen.rgb[i][channel] = uint8_t(((code >> bit) & 1) * 170 + ((code >> (bit + 3)) & 1) * 85);
        }
    }
}

} // namespace

void initgraph(Screen &screen)
{
    memset(screen.pixels, 0, sizeof screen.pixels);
    memcpy(screen.palette, DEFAULT_PALETTE, sizeof screen.palette);
    update_rgb(screen);
    screen.draw_colour = 15;
    screen.justify_x = 0;
    screen.justify_y = 2;
    for (ScreenCaption &caption : screen.captions)
        caption = ScreenCaption();
}

int getmaxx(const Screen &)
{
    return SCREEN_X;
}

int getmaxy(const Screen &)
{
    return SCREEN_Y;
}

void getpalette(const Screen &screen, palettetype *palette)
{
    palette->size = PALETTE_SIZE;
    memcpy(palette->colors, screen.palette, sizeof screen.palette);
}

void setallpalette(Screen &screen, const palettetype *palette)
{
    for (int i = 0; i < PALETTE_SIZE; i++)
        if (palette->colors[i] >= 0)
            screen.palette[i] = int8_t(palette->colors[i] & 63);
    update_rgb(screen);
}

void settextjustify(Screen &screen, int horizontal, int vertical)
{
    screen.justify_x = horizontal;
    screen.justify_y = vertical;
}

// TEXT is UTF-8: one glyph a character (text_glyphs.h), and its width in
// characters places it.
void outtextxy(Screen &screen, int x, int y, const char *text)
{
    int width = text_characters(text) * CHAR_SIZE;
    int left = x - (screen.justify_x == 1 ? width / 2 : screen.justify_x == 2 ? width : 0);
    int top = y - (screen.justify_y == 1 ? CHAR_SIZE / 2 : screen.justify_y == 0 ? CHAR_SIZE : 0);
    int32_t code;
    for (int length; (length = utf8_character(text, code)) > 0; text += length, left += CHAR_SIZE) {
        const uint8_t *rows = FONT_8X8[glyph_of(code)];
        for (int row = 0; row < CHAR_SIZE; row++)
            for (int column = 0; column < CHAR_SIZE; column++)
                if (rows[row] & (0x80 >> column))
                    putpixel(screen, left + column, top + row, screen.draw_colour);
    }
}

void putpixel(Screen &screen, int x, int y, int colour)
{
    if (unsigned(x) < unsigned(SCREEN_WIDTH) && unsigned(y) < unsigned(SCREEN_HEIGHT))
        screen.pixels[y][x] = uint8_t(colour & (PALETTE_SIZE - 1));
}

void put_column(Screen &screen, int x, int y, const uint8_t *colours, int count)
{
    if (unsigned(x) >= unsigned(SCREEN_WIDTH))
        return;
    // Only the pixels from row SCREEN_HEIGHT - 1 up to row 0 are drawn.
    int first = y >= SCREEN_HEIGHT ? y - (SCREEN_HEIGHT - 1) : 0;
    int end = count < y + 1 ? count : y + 1;
    for (int k = first; k < end; k++)
        screen.pixels[y - k][x] = uint8_t(colours[k] & (PALETTE_SIZE - 1));
}

int getpixel(const Screen &screen, int x, int y)
{
    if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT)
        return screen.pixels[y][x];
    return 0;
}

void set_caption(Screen &screen, int which, const char *text, int top, int rows, int colour)
{
    if (which < 0 || which >= SCREEN_CAPTIONS)
        return;
    ScreenCaption &caption = screen.captions[which];
    snprintf(caption.text, sizeof caption.text, "%s", text);
    caption.top = top;
    caption.rows = rows;
    caption.colour = colour;
}
