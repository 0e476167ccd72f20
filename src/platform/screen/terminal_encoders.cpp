// The screen as the bytes a terminal shows it from: sixel graphics, kitty
// graphics (a PNG from png_file.h) or half blocks, and the captions as text.
#include "platform/screen/terminal_encoders.h"
#include "platform/screen/png_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

const size_t KITTY_CHUNK = 4096; // base64 bytes per graphics command

uint8_t pixel(const ScreenImage &image, int x, int y)
{
    return image.pixels[size_t(y) * size_t(image.width) + size_t(x)] % image.colours;
}

// Whether row Y of the screen belongs to one of CAPTIONS (null: none).
bool caption_row(const ScreenCaption *captions, int y)
{
    for (int i = 0; captions && i < SCREEN_CAPTIONS; i++)
        if (captions[i].text[0] != '\0' && y >= captions[i].top && y < captions[i].top + captions[i].rows)
            return true;
    return false;
}

// The pixels as shown, row by row.
struct Shown {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// IMAGE reduced FACTOR times, each pixel the highest index of its block,
// the rows of CAPTIONS left out (colour 0), and a row of 0 below to spare.
Shown reduced(const ScreenImage &image, int factor, const ScreenCaption *captions)
{
    Shown shown;
    shown.width = (image.width + factor - 1) / factor;
    shown.height = (image.height + factor - 1) / factor;
    shown.pixels.assign(size_t(shown.width) * size_t(shown.height + 1), 0);
    for (int y = 0; y < image.height; y++) {
        if (caption_row(captions, y))
            continue;
        uint8_t *to = &shown.pixels[size_t(y / factor) * size_t(shown.width)];
        for (int x = 0; x < image.width; x++)
            to[x / factor] = std::max(to[x / factor], pixel(image, x, y));
    }
    return shown;
}

// IMAGE at FIT: enlarged as it is, or reduced without its captions' rows.
Shown fitted(const ScreenImage &image, PixelFit fit, const ScreenCaption *captions)
{
    if (fit.reduced)
        return reduced(image, fit.factor, captions);
    Shown shown;
    int factor = fit.factor;
    shown.width = image.width * factor;
    shown.height = image.height * factor;
    shown.pixels.resize(size_t(shown.width) * size_t(shown.height));
    for (int y = 0; y < shown.height; y++)
        for (int x = 0; x < shown.width; x++)
            shown.pixels[size_t(y) * size_t(shown.width) + size_t(x)] = pixel(image, x / factor, y / factor);
    return shown;
}

// One run of sixel characters, run-length coded.
void append_run(std::string &out, char c, int count)
{
    if (count > 3)
        out += '!' + std::to_string(count) + c;
    else
        out.append(size_t(count), c);
}

std::string base64(const std::vector<uint8_t> &bytes)
{
    static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= bytes[i + 2];
        text += DIGITS[group >> 18 & 63];
        text += DIGITS[group >> 12 & 63];
        text += i + 1 < bytes.size() ? DIGITS[group >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? DIGITS[group & 63] : '=';
    }
    return text;
}

// The 24-bit colours that change: 38 for the foreground, 48 for the
// background, in one sequence.
void append_colours(std::string &out, const ScreenImage &image, int fg, int bg)
{
    out += "\x1b[";
    for (int which = 0; which < 2; which++) {
        int colour = which == 0 ? fg : bg;
        if (colour < 0)
            continue;
        if (out.back() != '[')
            out += ';';
        out += which == 0 ? "38;2" : "48;2";
        for (int channel = 0; channel < 3; channel++)
            out += ';' + std::to_string(image.rgb[colour][channel]);
    }
    out += 'm';
}

// TEXT as caption_text places it in the COLUMNS cells from column FIRST
// (from 0), centred on their column CENTRE.
std::string placed_text(const std::string &text, const uint8_t *foreground, const uint8_t *background, int row,
                        int first, int centre, int columns)
{
    std::string shown;
    int count = 0; // characters: the bytes that start one in UTF-8
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool starts = (byte & 0xc0) != 0x80;
        if (starts && count == columns)
            break;
        count += starts;
        shown += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    if (count == 0)
        return "";
    int left = std::max(0, std::min(centre - count / 2, columns - count));
    std::string out = "\x1b[" + std::to_string(row) + ';' + std::to_string(first + left + 1) + "H\x1b[0;38;2";
    for (int channel = 0; channel < 3; channel++)
        out += ';' + std::to_string(foreground[channel]);
    if (background) {
        out += ";48;2";
        for (int channel = 0; channel < 3; channel++)
            out += ';' + std::to_string(background[channel]);
    }
    return out + 'm' + shown + "\x1b[0m";
}

} // namespace

PixelFit pixel_fit(const ScreenImage &image, int columns, int rows, int cell_width, int cell_height)
{
    PixelFit fit;
    if (columns <= 0 || rows <= 0 || cell_width <= 0 || cell_height <= 0)
        return fit;
    // What the cell grid shows, a row of cells left free below.
    int64_t width = int64_t(columns) * cell_width;
    int64_t height = int64_t(std::max(rows - 1, 1)) * cell_height;
    int64_t enlarged = std::min({width / image.width, height / image.height, int64_t(MAX_ENLARGED)});
    if (enlarged >= 1) {
        fit.factor = int(enlarged);
        return fit;
    }
    // Reduced: a row for each caption as well.
    int64_t room = int64_t(std::max(rows - 1 - CAPTION_CELL_ROWS, 1)) * cell_height;
    fit.reduced = true;
    fit.factor = 2;
    auto shown = [&](int size) { return (size + fit.factor - 1) / fit.factor; };
    while ((shown(image.width) > width || shown(image.height) > room) && fit.factor < std::max(image.width, image.height))
        fit.factor++;
    return fit;
}

// The palette as colour registers (sixel colours are percentages, rounded
// to the nearest), then bands of six rows, one line of sixels per colour
// that the band holds.
std::string sixel_picture(const ScreenImage &image, PixelFit fit, const ScreenCaption *captions)
{
    Shown shown = fitted(image, fit, captions);
    int width = shown.width, height = shown.height;
    std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ';' + std::to_string(height);
    for (int i = 0; i < image.colours; i++) {
        out += '#' + std::to_string(i) + ";2";
        for (int channel = 0; channel < 3; channel++)
            out += ';' + std::to_string((image.rgb[i][channel] * 100 + 127) / 255);
    }
    std::vector<uint8_t> bits(size_t(image.colours) * size_t(width));
    for (int top = 0; top < height; top += 6) {
        std::fill(bits.begin(), bits.end(), 0);
        bool used[256] = {};
        for (int row = 0; row < 6 && top + row < height; row++)
            for (int x = 0; x < width; x++) {
                uint8_t colour = shown.pixels[size_t(top + row) * size_t(width) + size_t(x)];
                bits[size_t(colour) * size_t(width) + size_t(x)] |= uint8_t(1 << row);
                used[colour] = true;
            }
        bool first = true;
        for (int colour = 0; colour < image.colours; colour++) {
            if (!used[colour])
                continue;
            if (!first)
                out += '$'; // back to the band's start for the next colour
            first = false;
            out += '#' + std::to_string(colour);
            const uint8_t *line = &bits[size_t(colour) * size_t(width)];
            int end = width;
            while (end > 0 && line[end - 1] == 0)
                end--;
            for (int x = 0; x < end;) {
                int run = 1;
                while (x + run < end && line[x + run] == line[x])
                    run++;
                append_run(out, char(63 + line[x]), run);
                x += run;
            }
        }
        out += '-';
    }
    return out + "\x1b\\";
}

// The pixels as a PNG in base64 chunks; the terminal neither scales it nor
// moves the cursor, and answers nothing.
std::string kitty_picture(const ScreenImage &image, PixelFit fit, const ScreenCaption *captions)
{
    Shown shown = fitted(image, fit, captions);
    std::vector<uint8_t> png;
    std::string error;
    if (!encode_png(shown.pixels.data(), shown.width, shown.height, image.rgb, image.colours, PngCompression(), png,
                    error))
        return "";
    std::string text = base64(png);
    std::string out = "\x1b_Ga=d,q=2\x1b\\"; // the picture shown before, if any, goes
    for (size_t at = 0; at < text.size(); at += KITTY_CHUNK) {
        bool last = at + KITTY_CHUNK >= text.size();
        out += at == 0 ? "\x1b_Ga=T,f=100,q=2,C=1,m=" : "\x1b_Gm=";
        out += last ? '0' : '1';
        out += ';';
        out.append(text, at, KITTY_CHUNK);
        out += "\x1b\\";
    }
    return out;
}

int block_factor(const ScreenImage &image, int columns, int rows)
{
    int factor = 1;
    auto shown = [&](int size) { return (size + factor - 1) / factor; };
    while (shown(image.width) > columns || (shown(image.height) + 1) / 2 > rows)
        factor++;
    return factor;
}

// Two pixels a cell, the upper one as "▀" in the foreground colour over the
// lower one in the background colour; the captions written over their cells.
std::string block_picture(const ScreenImage &image, int factor, const ScreenCaption *captions, int columns)
{
    if (factor < 2)
        captions = nullptr; // every pixel shows: the captions' own
    Shown shown = reduced(image, factor, captions);
    int width = shown.width;
    int left = std::max(0, (columns - width) / 2); // the columns left free, as many each side
    std::string out = "\x1b[0m\x1b[2J";
    for (int row = 0; row < (shown.height + 1) / 2; row++) {
        out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(left + 1) + 'H';
        int fg = -1, bg = -1;
        for (int x = 0; x < width; x++) {
            uint8_t top = shown.pixels[size_t(2 * row) * size_t(width) + size_t(x)];
            uint8_t bottom = shown.pixels[size_t(2 * row + 1) * size_t(width) + size_t(x)];
            if (top != fg || bottom != bg)
                append_colours(out, image, top != fg ? top : -1, bottom != bg ? bottom : -1);
            fg = top;
            bg = bottom;
            out += "\xe2\x96\x80"; // U+2580 UPPER HALF BLOCK
        }
        out += "\x1b[0m";
    }
    // Each caption on the row of cells that its middle row falls in.
    for (int i = 0; captions && i < SCREEN_CAPTIONS; i++) {
        const ScreenCaption &caption = captions[i];
        int row = (caption.top + caption.rows / 2) / factor / 2;
        if (caption.rows > 0 && row < (shown.height + 1) / 2)
            out += placed_text(caption.text, image.rgb[caption.colour % image.colours], image.rgb[0], row + 1, left,
                               width / 2, width);
    }
    return out;
}

std::string caption_text(const std::string &text, const uint8_t *foreground, const uint8_t *background, int row,
                         int centre, int columns)
{
    return placed_text(text, foreground, background, row, 0, centre, columns);
}
