// The screen as an indexed-colour PNG file, encoded by libpng in
// memory; writing it to its path is replace_file's work.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// zlib's level and strategy: 1 and the default, the fastest that compresses and
// smaller than run lengths alone on these pictures (bench/png_levels.cpp measures them all).
extern int PNG_LEVEL;
extern int PNG_STRATEGY;

// Encodes WIDTH x HEIGHT palette indices with a palette of COLOURS entries
// into PNG, 4 bits a pixel for up to 16 colours, else 8; false with libpng's reason.
bool encode_png(const uint8_t *pixels, int width, int height, const uint8_t (*rgb)[3], int colours,
                std::vector<uint8_t> &png, std::string &error);
