// The 640 x 480, 16-colour graphics screen, by the names of the BGI library.
// An in-memory screen of palette indices that a display shows or saves.
#pragma once
#include <cstdint>

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int PALETTE_SIZE = 16;

constexpr int VGA = 9;   // driver number of the VGA screen
constexpr int VGAHI = 2; // its 640 x 480 mode

// The palette record: a count, then one EGA colour code per index.
struct palettetype {
    uint8_t size;
    int8_t colors[PALETTE_SIZE];
};

// Opens the screen on the display that QUENTAR_DISPLAY names. Returns false,
// with the reason in graph_error(), when that display cannot be had.
bool initgraph(int driver, int mode, const char *path);
int getmaxx();
int getmaxy();
void getpalette(palettetype *palette);
void setallpalette(const palettetype *palette);
void settextjustify(int horizontal, int vertical);
// Draws TEXT, in UTF-8, at (X, Y) as justified: one 8 x 8 glyph a character.
void outtextxy(int x, int y, const char *text);
// Sets one pixel to a colour index; a pixel outside the screen is not
// drawn. The screen is the calling thread's own (each thread of a batch
// draws its file on its own screen).
void putpixel(int x, int y, int colour);

// What COUNT putpixel calls do for the pixels (x, y), (x, y - 1), ... with
// COLOURS[0], COLOURS[1], ...: a column drawn upwards from y.
void put_column(int x, int y, const uint8_t *colours, int count);
int getpixel(int x, int y);
// Closes the screen; with the PNG display this writes the picture. Returns
// false, with the reason in graph_error(), when the picture cannot be written.
bool closegraph();
void restorecrtmode();

// Why the last initgraph or closegraph failed, and a hint for the user.
const char *graph_error();
const char *graph_hint();

// The window's title: set before initgraph, and again while the screen is
// open for a display that has a title.
void set_graph_title(const char *title);

// What the tests read: the screen's pixels, row by row, and the palette
// turned into 8-bit red, green and blue.
const uint8_t *screen_pixels();
void palette_rgb(uint8_t rgb[PALETTE_SIZE][3]);
