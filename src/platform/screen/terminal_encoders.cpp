// The screen as the bytes a terminal shows it from: sixel graphics, kitty
// graphics (a PNG from png_file.h) or half blocks.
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

} // namespace

int pixel_factor(const ScreenImage &image, int rows, int x_pixels, int y_pixels)
{
    if (x_pixels <= 0 || y_pixels <= 0)
        return 1;
    int free_rows = y_pixels - y_pixels / std::max(rows, 1);
    return std::max(1, std::min(x_pixels / image.width, free_rows / image.height));
}

// The palette as colour registers (sixel colours are percentages, rounded
// to the nearest), then bands of six rows, one line of sixels per colour
// that the band holds.
std::string sixel_picture(const ScreenImage &image, int factor)
{
    int width = image.width * factor, height = image.height * factor;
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
                uint8_t colour = pixel(image, x / factor, (top + row) / factor);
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
std::string kitty_picture(const ScreenImage &image, int factor)
{
    int width = image.width * factor, height = image.height * factor;
    std::vector<uint8_t> scaled(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            scaled[size_t(y) * size_t(width) + size_t(x)] = pixel(image, x / factor, y / factor);
    std::vector<uint8_t> png;
    std::string error;
    if (!encode_png(scaled.data(), width, height, image.rgb, image.colours, png, error))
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
// lower one in the background colour.
std::string block_picture(const ScreenImage &image, int factor)
{
    int width = (image.width + factor - 1) / factor, height = (image.height + factor - 1) / factor;
    std::vector<uint8_t> reduced(size_t(width) * size_t(height + 1), 0);
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            uint8_t &to = reduced[size_t(y / factor) * size_t(width) + size_t(x / factor)];
            to = std::max(to, pixel(image, x, y));
        }
    std::string out = "\x1b[0m\x1b[2J";
    for (int row = 0; row < (height + 1) / 2; row++) {
        out += "\x1b[" + std::to_string(row + 1) + ";1H";
        int fg = -1, bg = -1;
        for (int x = 0; x < width; x++) {
            uint8_t top = reduced[size_t(2 * row) * size_t(width) + size_t(x)];
            uint8_t bottom = reduced[size_t(2 * row + 1) * size_t(width) + size_t(x)];
            if (top != fg || bottom != bg)
                append_colours(out, image, top != fg ? top : -1, bottom != bg ? bottom : -1);
            fg = top;
            bg = bottom;
            out += "\xe2\x96\x80"; // U+2580 UPPER HALF BLOCK
        }
        out += "\x1b[0m";
    }
    return out;
}
