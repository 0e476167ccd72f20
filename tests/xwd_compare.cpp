// Test helper for window_test.sh and terminal_xterm_test.sh: compares an xwd dump
// of a window with the PNG file the PNG display wrote, or with another dump.
//
//   xwd_compare WINDOW.xwd PICTURE.png
//       the whole window is the picture at a whole scale, which is printed
//   xwd_compare --at X,Y --scale N [--tolerance T] WINDOW.xwd PICTURE.png
//       the picture at scale N starts at (X, Y) in the window; each channel
//       may be off by up to T (the percentages of sixel colours)
//   xwd_compare --at X,Y --reduce N [--tolerance T] WINDOW.xwd PICTURE.png
//       the same with the picture reduced N times, each pixel the highest
//       palette index of its block, the captions' rows left out (a
//       terminal writes them as text)
//   xwd_compare --same FIRST.xwd SECOND.xwd
//       both dumps show the same pixels
#include "support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Where the picture is looked for in the window.
struct Placement {
    int x = 0;
    int y = 0;
    int scale = 0;     // 0: the whole window, at the scale its size gives
    int tolerance = 0; // how far each channel may be off
};

bool near(uint32_t got, uint32_t want, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (abs(int(got >> shift & 0xff) - int(want >> shift & 0xff)) > tolerance)
            return false;
    return true;
}

// Every pixel of the picture's place must show the picture's pixel under
// it, the picture enlarged by a whole factor. Returns that factor, or 0
// with the first difference in REASON.
int compare(const Grab &grab, const Picture &picture, Placement at, std::string &reason)
{
    int scale = at.scale;
    if (scale == 0) {
        scale = grab.width / picture.width;
        if (scale < 1 || grab.width != picture.width * scale || grab.height != picture.height * scale) {
            reason = "window of " + std::to_string(grab.width) + " x " + std::to_string(grab.height) +
                     " is no whole multiple of the picture's " + std::to_string(picture.width) + " x " +
                     std::to_string(picture.height);
            return 0;
        }
    }
    if (at.x + picture.width * scale > grab.width || at.y + picture.height * scale > grab.height) {
        reason = "window of " + std::to_string(grab.width) + " x " + std::to_string(grab.height) +
                 " cannot hold the picture at scale " + std::to_string(scale) + " from (" + std::to_string(at.x) +
                 ", " + std::to_string(at.y) + ")";
        return 0;
    }
    for (int y = 0; y < picture.height * scale; y++)
        for (int x = 0; x < picture.width * scale; x++) {
            const std::array<uint8_t, 3> &colour = picture.palette.at(picture.at(x / scale, y / scale));
            uint32_t want = uint32_t(colour[0]) << 16 | uint32_t(colour[1]) << 8 | colour[2];
            uint32_t got = grab.rgb[size_t(at.y + y) * size_t(grab.width) + size_t(at.x + x)];
            if (!near(got, want, at.tolerance)) {
                char text[160];
                snprintf(text, sizeof text, "window pixel (%d, %d) is #%06x, picture pixel (%d, %d) is #%06x",
                         at.x + x, at.y + y, got, x / scale, y / scale, want);
                reason = text;
                return 0;
            }
        }
    return scale;
}

const int CAPTION_COLOUR = 15; // the palette index the captions are drawn in
const int CAPTION_ROWS = 8;    // the font's height

// Whether row Y holds a caption's pixels alone: colour 0 and the caption's.
bool caption_only(const Picture &picture, int y)
{
    bool any = false;
    for (int x = 0; x < picture.width; x++) {
        int index = picture.at(x, y);
        if (index != 0 && index != CAPTION_COLOUR)
            return false;
        any |= index == CAPTION_COLOUR;
    }
    return any;
}

// PICTURE reduced FACTOR times, each pixel the highest index of its block,
// without the rows of its captions (runs of CAPTION_ROWS caption rows).
Picture reduced(const Picture &picture, int factor)
{
    std::vector<bool> left_out(size_t(picture.height), false);
    for (int y = 0; y + CAPTION_ROWS <= picture.height; y++) {
        bool run = y == 0 || !caption_only(picture, y - 1);
        for (int n = 0; n < CAPTION_ROWS && run; n++)
            run = caption_only(picture, y + n);
        for (int n = 0; n < CAPTION_ROWS && run; n++)
            left_out[size_t(y + n)] = true;
    }
    Picture shown = picture;
    shown.width = (picture.width + factor - 1) / factor;
    shown.height = (picture.height + factor - 1) / factor;
    shown.pixels.assign(size_t(shown.width) * size_t(shown.height), 0);
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width && !left_out[size_t(y)]; x++) {
            uint8_t &to = shown.pixels[size_t(y / factor) * size_t(shown.width) + size_t(x / factor)];
            to = std::max(to, picture.at(x, y));
        }
    return shown;
}

// Whether two dumps show the same pixels; false with the first difference.
bool same(const Grab &first, const Grab &second, std::string &reason)
{
    if (first.width != second.width || first.height != second.height) {
        reason = "windows of " + std::to_string(first.width) + " x " + std::to_string(first.height) + " and " +
                 std::to_string(second.width) + " x " + std::to_string(second.height);
        return false;
    }
    for (size_t i = 0; i < first.rgb.size(); i++)
        if (first.rgb[i] != second.rgb[i]) {
            char text[120];
            snprintf(text, sizeof text, "pixel (%d, %d) is #%06x and #%06x", int(i % size_t(first.width)),
                     int(i / size_t(first.width)), first.rgb[i], second.rgb[i]);
            reason = text;
            return false;
        }
    return true;
}

int usage()
{
    fprintf(stderr, "usage: xwd_compare [--at X,Y --scale N|--reduce N] [--tolerance T] WINDOW.xwd PICTURE.png\n"
                    "       xwd_compare --same FIRST.xwd SECOND.xwd\n");
    return 2;
}

bool read_grab(const char *path, Grab &grab)
{
    std::string reason;
    if (read_xwd(path, grab, reason))
        return true;
    fprintf(stderr, "%s: %s\n", path, reason.c_str());
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    Placement at;
    bool placed = false, compare_dumps = false;
    int reduce = 0;
    int n = 1;
    for (; n + 1 < argc && strncmp(argv[n], "--", 2) == 0; n++) {
        if (strcmp(argv[n], "--same") == 0) {
            compare_dumps = true;
            continue;
        }
        const char *value = argv[++n];
        if (strcmp(argv[n - 1], "--at") == 0 && sscanf(value, "%d,%d", &at.x, &at.y) == 2 && at.x >= 0 && at.y >= 0)
            placed = true;
        else if (strcmp(argv[n - 1], "--scale") == 0 && (at.scale = atoi(value)) > 0)
            continue;
        else if (strcmp(argv[n - 1], "--reduce") == 0 && (reduce = atoi(value)) > 0 && at.scale == 0 && (at.scale = 1))
            continue;
        else if (strcmp(argv[n - 1], "--tolerance") == 0 && (at.tolerance = atoi(value)) >= 0)
            continue;
        else
            return usage();
    }
    if (argc - n != 2 || placed != (at.scale > 0) || (compare_dumps && (placed || at.tolerance > 0)))
        return usage();
    Grab grab;
    std::string reason;
    if (!read_grab(argv[n], grab))
        return 2;
    if (compare_dumps) {
        Grab other;
        if (!read_grab(argv[n + 1], other))
            return 2;
        if (!same(grab, other, reason)) {
            fprintf(stderr, "%s\n", reason.c_str());
            return 1;
        }
        return 0;
    }
    Picture picture;
    if (!read_png(argv[n + 1], picture) || picture.width < 1 || picture.height < 1) {
        fprintf(stderr, "%s: not an 8-bit indexed PNG file\n", argv[n + 1]);
        return 2;
    }
    if (reduce > 0)
        picture = reduced(picture, reduce);
    int scale = compare(grab, picture, at, reason);
    if (scale == 0) {
        fprintf(stderr, "%s\n", reason.c_str());
        return 1;
    }
    printf("%d\n", reduce > 0 ? -reduce : scale);
    return 0;
}
