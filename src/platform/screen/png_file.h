// The screen as a 4-bit indexed-colour PNG file, encoded by libpng in
// memory; writing it to its path is replace_file's work.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// zlib's level and strategy: 1 and the default (Z_DEFAULT_STRATEGY), the fastest
// that compresses and smaller than run lengths alone on these pictures
// (bench/png_levels.cpp measures them all).
struct PngCompression {
    int level = 1;
    int strategy = 0;
};
// The readable view's picture: level 1 in run lengths alone (Z_RLE). Its
// cells change colour often, so that the default's search for repeats took
// twice as long (0.9 ms a picture) for 5 % fewer bytes.
constexpr PngCompression READABLE_PNG_COMPRESSION = {1, 3};

// A text chunk: its keyword and its text (no NUL), in a tEXt chunk as
// Latin-1 bytes or, with UTF8, in an uncompressed iTXt chunk as UTF-8.
struct PngText {
    std::string key;
    std::string text;
    bool utf8 = false;
};

// Encodes WIDTH x HEIGHT palette indices (0 to 15) with a palette of COLOURS
// entries, at most 16, into PNG of 4 bits a pixel; false with the reason.
// COMPRESSION is zlib's level and strategy.
bool encode_png(const uint8_t *pixels, int width, int height, const uint8_t (*rgb)[3], int colours,
                const PngCompression &compression, std::vector<uint8_t> &png, std::string &error);
// The same with TEXTS as text chunks, in their order, before the pixels.
bool encode_png(const uint8_t *pixels, int width, int height, const uint8_t (*rgb)[3], int colours,
                const std::vector<PngText> &texts, const PngCompression &compression, std::vector<uint8_t> &png,
                std::string &error);
