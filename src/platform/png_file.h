// Saving the screen as an 8-bit indexed-colour PNG file with libpng.
// The file appears whole or not at all: it is written beside and renamed.
#pragma once
#include <cstdint>
#include <string>

// Writes WIDTH x HEIGHT palette indices with a palette of COLOURS entries.
// On failure returns false with "PATH: <system text>" in ERROR.
bool write_png(const char *path, const uint8_t *pixels, int width, int height,
               const uint8_t (*rgb)[3], int colours, std::string &error);
