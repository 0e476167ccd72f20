// The 8 x 8 bitmap font for the captions: printable ASCII, 32 to 126.
// Each glyph is 8 rows, the top row first; bit 7 of a row is its left pixel.
#pragma once
#include <cstdint>

constexpr int FONT_FIRST = 32;
constexpr int FONT_LAST = 126;

extern const uint8_t FONT_8X8[FONT_LAST - FONT_FIRST + 1][8];
