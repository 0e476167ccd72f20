// Where things go on the 640 x 480 screen, and the numbers of the layout
// that the screen set-up and the column renderer share.
#pragma once
#include "platform/screen/graphics.h" // SCREEN_X, SCREEN_Y

#include <cstdint>

const int UPPER_CAPTION_ABOVE = 18;   // rows from the plot band's top up to the upper caption
const int LOWER_CAPTION_BELOW = 30;   // rows from the band's bottom down to the lower caption
const int CAPTION_COLOUR = 15;        // the colour that opening the screen leaves
const int CAPTION_CHARS = 79;         // a longer file name shows only its end
const int CAPTION_BYTES = 4 * CAPTION_CHARS + 1; // those characters in UTF-8, and a NUL
const int CAPTION_ROWS = 8;           // the font's height: the rows a caption takes
const int FIRST_PLOTTED_ROW = 3;      // rows 0 to 2 of a column are never drawn
const int COLUMN_SAMPLES_SHIFT = 6;   // a column is 64 samples ...
const int DENSE_COLUMN_SAMPLES_SHIFT = 5; // ... or 32 with /T or /H
