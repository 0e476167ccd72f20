// The screen as the bytes a terminal shows it from: sixel graphics, kitty
// graphics or half blocks, the scale each is shown at, and the captions as
// text where the screen is shown reduced; no I/O.
#pragma once
#include "platform/screen/display.h"

#include <string>

constexpr int MAX_ENLARGED = 8; // no terminal's claim of its pixels enlarges the screen more

// How the screen is shown in pixels: FACTOR times larger, or REDUCED
// FACTOR times (a shown pixel takes the highest palette index of its block).
struct PixelFit {
    int factor = 1;
    bool reduced = false;
};
// Cell rows that a reduced picture leaves for its captions: one above it,
// one below it; and the row left free below everything, so that the cursor
// behind a picture never scrolls it.
constexpr int CAPTION_CELL_ROWS = 2;

// The fit of IMAGE in COLUMNS x ROWS cells of CELL_WIDTH x CELL_HEIGHT
// pixels (0: untold, and the screen is shown as it is): the largest whole
// factor up to MAX_ENLARGED that fits with a row of cells free below, else
// the smallest reduction that fits with the caption rows as well.
PixelFit pixel_fit(const ScreenImage &image, int columns, int rows, int cell_width, int cell_height);
// IMAGE at FIT as sixel graphics from "ESC P" to "ESC \"; reduced, without
// the rows of CAPTIONS (SCREEN_CAPTIONS of them, or null).
std::string sixel_picture(const ScreenImage &image, PixelFit fit, const ScreenCaption *captions);
// The same as kitty graphics commands that first delete the picture shown
// before and do not move the cursor; empty when it cannot be encoded.
std::string kitty_picture(const ScreenImage &image, PixelFit fit, const ScreenCaption *captions);

// The smallest whole factor by which IMAGE, reduced, fits COLUMNS x ROWS
// cells in half blocks.
int block_factor(const ScreenImage &image, int columns, int rows);
// IMAGE reduced FACTOR times, as half blocks in 24-bit colours from the
// top of a cleared screen, centred in its COLUMNS: a shown pixel takes the
// highest palette index of its block. Reduced (FACTOR 2 or more), each of
// CAPTIONS (or null) is text in the cells its rows cover, centred on the
// picture's middle column and cut to its width.
std::string block_picture(const ScreenImage &image, int factor, const ScreenCaption *captions, int columns);

// TEXT in the colour FOREGROUND on BACKGROUND (null: the terminal's own)
// at cell row ROW (from 1), centred on column CENTRE (from 0) and cut to
// COLUMNS cells; control bytes shown as '?'. Nothing when TEXT is empty.
std::string caption_text(const std::string &text, const uint8_t *foreground, const uint8_t *background, int row,
                         int centre, int columns);
