// The 640 x 480, 16-colour graphics screen, by the names of the BGI library.
// A screen of palette indices in memory that its owner draws on and hands to a display.
#pragma once
#include <cstdint>

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int16_t SCREEN_X = SCREEN_WIDTH - 1;  // largest x coordinate: 639
constexpr int16_t SCREEN_Y = SCREEN_HEIGHT - 1; // largest y coordinate: 479
constexpr int PALETTE_SIZE = 16;

// The palette record: a count, then one EGA colour code per index.
struct palettetype {
    uint8_t size;
    int8_t colors[PALETTE_SIZE];
};

// A caption of the screen as text, for a display that shows the screen too
// small for its pixels to be read: the pixel rows it takes (nothing else is
// drawn on them), centred on the screen's middle column, in palette COLOUR.
constexpr int CAPTION_TEXT_ROOM = 400; // a caption of 79 characters in UTF-8, and more
struct ScreenCaption {
    char text[CAPTION_TEXT_ROOM] = {}; // empty: none
    int top = 0;
    int rows = 0;
    int colour = 0;
};
constexpr int SCREEN_CAPTIONS = 2; // 0 the upper caption (the file name), 1 the lower

// One screen: its pixels, its palette (and that palette as 8-bit red, green
// and blue, as the displays show it), the drawing colour, the text
// justification and its captions. initgraph makes it the screen that
// opening leaves; its owner draws on it and hands it to a display.
struct Screen {
    uint8_t pixels[SCREEN_HEIGHT][SCREEN_WIDTH]; // palette indices, row by row
    int8_t palette[PALETTE_SIZE];               // EGA colour codes
    uint8_t rgb[PALETTE_SIZE][3];
    int justify_x = 0; // 0 left, 1 centre, 2 right
    int justify_y = 2; // 0 bottom, 1 centre, 2 top
    int draw_colour = 15;
    ScreenCaption captions[SCREEN_CAPTIONS];
};

// Makes SCREEN the screen that opening leaves: black, the default palette,
// colour 15, text from its top left, no captions.
void initgraph(Screen &screen);
int getmaxx(const Screen &screen);
int getmaxy(const Screen &screen);
void getpalette(const Screen &screen, palettetype *palette);
void setallpalette(Screen &screen, const palettetype *palette);
void settextjustify(Screen &screen, int horizontal, int vertical);
// Draws TEXT, in UTF-8, at (X, Y) as justified: one 8 x 8 glyph a character.
void outtextxy(Screen &screen, int x, int y, const char *text);
// Sets one pixel to a colour index; a pixel outside the screen is not drawn.
void putpixel(Screen &screen, int x, int y, int colour);

// What COUNT putpixel calls do for the pixels (x, y), (x, y - 1), ... with
// COLOURS[0], COLOURS[1], ...: a column drawn upwards from y.
void put_column(Screen &screen, int x, int y, const uint8_t *colours, int count);
int getpixel(const Screen &screen, int x, int y);

// Caption WHICH of the screen as its set-up draws it.
void set_caption(Screen &screen, int which, const char *text, int top, int rows, int colour);
