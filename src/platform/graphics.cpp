// The graphics screen: 640 x 480 palette indices in memory, the palette of
// EGA codes, pixels and centred text; shown in a window or saved as a PNG.
#include "platform/graphics.h"

#include "platform/font.h"
#include "platform/png_file.h"
#include "platform/window.h"

#include <cstdlib>
#include <cstring>
#include <string>

// The screen's palette indices, row by row.
uint8_t SCREEN[SCREEN_HEIGHT][SCREEN_WIDTH];

namespace {

enum Display { DISPLAY_CLOSED, DISPLAY_WINDOW, DISPLAY_PNG, DISPLAY_MEMORY };

// The palette that opening the screen leaves: the 16 standard EGA colours.
const int8_t DEFAULT_PALETTE[PALETTE_SIZE] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

const int CHAR_SIZE = 8; // the bitmap font's cell, in pixels

int8_t PALETTE[PALETTE_SIZE];
int JUSTIFY_X = 0; // 0 left, 1 centre, 2 right
int JUSTIFY_Y = 2; // 0 bottom, 1 centre, 2 top
int DRAW_COLOUR = 15;
Display DISPLAY = DISPLAY_CLOSED;
bool MEMORY_ONLY = false;
std::string PNG_PATH;
std::string TITLE = "quentar";
std::string ERROR_TEXT;
std::string HINT_TEXT;

const uint8_t *glyph(unsigned char c)
{
    if (c < FONT_FIRST || c > FONT_LAST)
        return FONT_BOX;
    return FONT_8X8[c - FONT_FIRST];
}

// Chooses the display from QUENTAR_DISPLAY; false when the value is unknown.
bool choose_display()
{
    if (MEMORY_ONLY) {
        DISPLAY = DISPLAY_MEMORY;
        return true;
    }
    const char *setting = getenv("QUENTAR_DISPLAY");
    if (!setting || strcmp(setting, "window") == 0) {
        DISPLAY = DISPLAY_WINDOW;
        return true;
    }
    if (strncmp(setting, "png:", 4) == 0 && setting[4] != '\0') {
        PNG_PATH = setting + 4;
        DISPLAY = DISPLAY_PNG;
        return true;
    }
    ERROR_TEXT = std::string("unknown display \"") + setting + "\" in QUENTAR_DISPLAY";
    HINT_TEXT = "QUENTAR_DISPLAY takes window (the default) or png:FILE.";
    return false;
}

} // namespace

void use_memory_display(bool on)
{
    MEMORY_ONLY = on;
}

void set_graph_title(const char *title)
{
    TITLE = title;
}

bool initgraph(int, int, const char *)
{
    ERROR_TEXT.clear();
    HINT_TEXT.clear();
    if (!choose_display())
        return false;
    memset(SCREEN, 0, sizeof SCREEN);
    memcpy(PALETTE, DEFAULT_PALETTE, sizeof PALETTE);
    DRAW_COLOUR = 15;
    JUSTIFY_X = 0;
    JUSTIFY_Y = 2;
    if (DISPLAY == DISPLAY_WINDOW && !window_open(TITLE.c_str(), ERROR_TEXT)) {
        DISPLAY = DISPLAY_CLOSED;
        HINT_TEXT = "Set QUENTAR_DISPLAY=png:FILE to save the picture as a PNG file instead.";
        return false;
    }
    return true;
}

bool graph_in_window()
{
    return DISPLAY == DISPLAY_WINDOW;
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
}

void settextjustify(int horizontal, int vertical)
{
    JUSTIFY_X = horizontal;
    JUSTIFY_Y = vertical;
}

void outtextxy(int x, int y, const char *text)
{
    int width = int(strlen(text)) * CHAR_SIZE;
    int left = x - (JUSTIFY_X == 1 ? width / 2 : JUSTIFY_X == 2 ? width : 0);
    int top = y - (JUSTIFY_Y == 1 ? CHAR_SIZE / 2 : JUSTIFY_Y == 0 ? CHAR_SIZE : 0);
    for (int n = 0; text[n] != '\0'; n++) {
        const uint8_t *rows = glyph(static_cast<unsigned char>(text[n]));
        for (int row = 0; row < CHAR_SIZE; row++)
            for (int column = 0; column < CHAR_SIZE; column++)
                if (rows[row] & (0x80 >> column))
                    putpixel(left + n * CHAR_SIZE + column, top + row, DRAW_COLOUR);
    }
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
    Display was = DISPLAY;
    DISPLAY = DISPLAY_CLOSED;
    if (was == DISPLAY_WINDOW)
        window_close();
    if (was != DISPLAY_PNG)
        return true;
    uint8_t rgb[PALETTE_SIZE][3];
    palette_rgb(rgb);
    return write_png(PNG_PATH.c_str(), &SCREEN[0][0], SCREEN_WIDTH, SCREEN_HEIGHT, rgb, PALETTE_SIZE,
                     ERROR_TEXT);
}

void restorecrtmode() {}

const char *graph_error()
{
    return ERROR_TEXT.c_str();
}

const char *graph_hint()
{
    return HINT_TEXT.c_str();
}

const uint8_t *screen_pixels()
{
    return &SCREEN[0][0];
}

void palette_rgb(uint8_t rgb[PALETTE_SIZE][3])
{
    // Bits 0, 1, 2 of a code are blue, green, red at 2/3; bits 3, 4, 5 at 1/3.
    for (int i = 0; i < PALETTE_SIZE; i++) {
        int code = PALETTE[i];
        for (int channel = 0; channel < 3; channel++) {
            int bit = 2 - channel; // red is bit 2, green bit 1, blue bit 0
            rgb[i][channel] = uint8_t(((code >> bit) & 1) * 170 + ((code >> (bit + 3)) & 1) * 85);
        }
    }
}
