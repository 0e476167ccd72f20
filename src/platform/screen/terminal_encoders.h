// The screen as the bytes a terminal shows it from: sixel graphics, kitty
// graphics or half blocks, and the factor each is shown at; no I/O.
#pragma once
#include "platform/screen/display.h"

#include <string>

// The largest whole factor by which IMAGE fits a terminal of X_PIXELS x
// Y_PIXELS in ROWS rows of cells (1 when it does not tell its pixels); a
// row of cells is left free below, so that the cursor behind the picture
// never scrolls it.
int pixel_factor(const ScreenImage &image, int rows, int x_pixels, int y_pixels);
// IMAGE enlarged FACTOR times, as sixel graphics from "ESC P" to "ESC \".
std::string sixel_picture(const ScreenImage &image, int factor);
// IMAGE enlarged FACTOR times, as kitty graphics commands that first delete
// the picture shown before; empty when it cannot be encoded.
std::string kitty_picture(const ScreenImage &image, int factor);

// The smallest whole factor by which IMAGE, reduced, fits COLUMNS x ROWS
// cells in half blocks.
int block_factor(const ScreenImage &image, int columns, int rows);
// IMAGE reduced FACTOR times, as half blocks in 24-bit colours from the
// top left of a cleared screen: a shown pixel takes the highest palette
// index of its block.
std::string block_picture(const ScreenImage &image, int factor);
