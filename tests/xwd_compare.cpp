// Test helper for window_test.sh: compares an xwd dump of the window with the
// PNG file the PNG display wrote, pixel for pixel, the window's scale undone.
#include "support.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The xwd file: a header of 32-bit big-endian words (these are the ones
// read), the window's name, COLOURS colour entries, then the pixel rows.
enum XwdWord {
    XWD_HEADER_SIZE = 0, // bytes, the name included
    XWD_VERSION = 1,     // 7
    XWD_FORMAT = 2,      // 2: a Z pixmap, each pixel one value
    XWD_WIDTH = 4,
    XWD_HEIGHT = 5,
    XWD_BYTE_ORDER = 7,  // of the pixel values: 0 least significant first
    XWD_BITS_PER_PIXEL = 11,
    XWD_BYTES_PER_LINE = 12,
    XWD_RED_MASK = 14,
    XWD_GREEN_MASK = 15,
    XWD_BLUE_MASK = 16,
    XWD_COLOURS = 19,
    XWD_WORDS = 25,
};
const size_t XWD_COLOUR_SIZE = 12; // pixel, red, green, blue, flags, padding

struct Grab {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, row by row
};

uint32_t word_at(const std::vector<uint8_t> &bytes, size_t at, bool big_endian)
{
    uint32_t b0 = bytes[at], b1 = bytes[at + 1], b2 = bytes[at + 2], b3 = bytes[at + 3];
    return big_endian ? b0 << 24 | b1 << 16 | b2 << 8 | b3 : b3 << 24 | b2 << 16 | b1 << 8 | b0;
}

// The 8-bit channel that MASK selects in PIXEL.
uint32_t channel(uint32_t pixel, uint32_t mask)
{
    int shift = 0;
    while (shift < 32 && !(mask >> shift & 1))
        shift++;
    return (pixel & mask) >> shift & 0xff;
}

// Reads a true-colour dump of 32 bits a pixel, the only kind a 24-bit
// Xvfb screen gives; false with the reason for anything else.
bool read_xwd(const std::string &path, Grab &grab, std::string &reason)
{
    std::vector<uint8_t> bytes = read_file(path);
    if (bytes.size() < XWD_WORDS * 4) {
        reason = "missing or too short";
        return false;
    }
    uint32_t word[XWD_WORDS];
    for (int i = 0; i < XWD_WORDS; i++)
        word[i] = word_at(bytes, size_t(i) * 4, true);
    if (word[XWD_VERSION] != 7 || word[XWD_FORMAT] != 2 || word[XWD_BITS_PER_PIXEL] != 32) {
        reason = "not a 32-bit Z pixmap dump";
        return false;
    }
    grab.width = int(word[XWD_WIDTH]);
    grab.height = int(word[XWD_HEIGHT]);
    size_t start = word[XWD_HEADER_SIZE] + size_t(word[XWD_COLOURS]) * XWD_COLOUR_SIZE;
    size_t line = word[XWD_BYTES_PER_LINE];
    if (line < size_t(grab.width) * 4 || bytes.size() < start + line * size_t(grab.height)) {
        reason = "pixel rows cut short";
        return false;
    }
    bool big_endian = word[XWD_BYTE_ORDER] != 0;
    grab.rgb.clear();
    for (int y = 0; y < grab.height; y++)
        for (int x = 0; x < grab.width; x++) {
            uint32_t pixel = word_at(bytes, start + size_t(y) * line + size_t(x) * 4, big_endian);
            grab.rgb.push_back(channel(pixel, word[XWD_RED_MASK]) << 16 |
                               channel(pixel, word[XWD_GREEN_MASK]) << 8 |
                               channel(pixel, word[XWD_BLUE_MASK]));
        }
    return true;
}

// Every window pixel must show the picture's pixel under it; the window is
// the picture enlarged by a whole factor. Returns that factor, or 0 with
// the first difference in REASON.
int compare(const Grab &grab, const Picture &picture, std::string &reason)
{
    int scale = grab.width / picture.width;
    if (scale < 1 || grab.width != picture.width * scale || grab.height != picture.height * scale) {
        reason = "window of " + std::to_string(grab.width) + " x " + std::to_string(grab.height) +
                 " is no whole multiple of the picture's " + std::to_string(picture.width) + " x " +
                 std::to_string(picture.height);
        return 0;
    }
    for (int y = 0; y < grab.height; y++)
        for (int x = 0; x < grab.width; x++) {
            const std::array<uint8_t, 3> &colour = picture.palette.at(picture.at(x / scale, y / scale));
            uint32_t want = uint32_t(colour[0]) << 16 | uint32_t(colour[1]) << 8 | colour[2];
            uint32_t got = grab.rgb[size_t(y) * size_t(grab.width) + size_t(x)];
            if (got != want) {
                char text[160];
                snprintf(text, sizeof text, "window pixel (%d, %d) is #%06x, picture pixel (%d, %d) is #%06x", x,
                         y, got, x / scale, y / scale, want);
                reason = text;
                return 0;
            }
        }
    return scale;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: xwd_compare WINDOW.xwd PICTURE.png\n");
        return 2;
    }
    Grab grab;
    Picture picture;
    std::string reason;
    if (!read_xwd(argv[1], grab, reason)) {
        fprintf(stderr, "%s: %s\n", argv[1], reason.c_str());
        return 2;
    }
    if (!read_png(argv[2], picture) || picture.width < 1 || picture.height < 1) {
        fprintf(stderr, "%s: not an 8-bit indexed PNG file\n", argv[2]);
        return 2;
    }
    int scale = compare(grab, picture, reason);
    if (scale == 0) {
        fprintf(stderr, "%s\n", reason.c_str());
        return 1;
    }
    printf("%d\n", scale);
    return 0;
}
