// The terminal display's pure pieces: the answer parser on byte strings,
// whole, split and garbled, and each encoder's bytes decoded back to pixels.
#include "platform/screen/terminal_answers.h"
#include "platform/screen/terminal_encoders.h"
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

// What the terminal said over CHUNKS read one after the other, each after
// the tail that the last look kept; ENDED: the input ends after them.
struct Heard {
    bool kitty = false, attributes = false, sixel = false;
    std::string keys, tail;
};

Heard hear(const std::vector<std::string> &chunks, bool ended)
{
    Heard heard;
    for (const std::string &chunk : chunks) {
        TerminalAnswers answers = read_answers(heard.tail + chunk, false);
        heard.kitty |= answers.kitty_graphics;
        heard.attributes = answers.attributes;
        heard.sixel = answers.sixel;
        heard.keys += answers.keys;
        heard.tail = answers.tail;
    }
    if (ended) {
        TerminalAnswers answers = read_answers(heard.tail, true);
        heard.keys += answers.keys;
        heard.tail = answers.tail;
    }
    return heard;
}

const std::string KITTY_OK = "\x1b_Gi=31;OK\x1b\\";
const std::string VT340 = "\x1b[?63;1;2;4;6;9;15;22c";

TEST(TerminalAnswers, AnswersAndKeysToldApart)
{
    const struct Case {
        const char *name;
        std::vector<std::string> chunks;
        bool ended; // nothing comes after the chunks
        bool kitty, attributes, sixel;
        std::string keys, tail;
    } CASES[] = {
        {"xterm", {"\x1b[?62;4;22c"}, false, false, true, true, "", ""},
        {"vt340", {VT340}, false, false, true, true, "", ""},
        {"4 the last attribute", {"\x1b[?63;1;2;4c"}, false, false, true, true, "", ""},
        {"kitty then attributes", {KITTY_OK + "\x1b[?62;c"}, false, true, true, false, "", ""},
        {"no sixel, 4 inside other numbers", {"\x1b[?64;14;24;42c"}, false, false, true, false, "", ""},
        {"plain xterm", {"\x1b[?64;1;2;6;9;15;18;21;22c"}, false, false, true, false, "", ""},
        {"kitty's error answer", {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c"}, false, false, true, false, "", ""},
        {"split in two", {"\x1b[?63;1;2", ";4;6c"}, false, false, true, true, "", ""},
        {"split in three", {"\x1b_Gi=31;", "OK\x1b", "\\\x1b[?62;c"}, false, true, true, false, "", ""},
        {"split after escape", {"\x1b", "[?62;4c"}, false, false, true, true, "", ""},
        {"cut answer kept", {"x\x1b_Gi=31;O"}, false, false, false, false, "x", "\x1b_Gi=31;O"},
        {"cut start kept", {"x\x1b["}, false, false, false, false, "x", "\x1b["},
        {"cut answer at the end dropped", {"x\x1b[?62;4"}, true, false, false, false, "x", ""},
        {"cut kitty answer at the end dropped", {"\x1b_Gi=31;OK"}, true, false, false, false, "", ""},
        {"cut key at the end kept", {"q\x1b["}, true, false, false, false, "q\x1b[", ""},
        {"garbage is keys", {"zz\x01\xff", "\x1b[A"}, true, false, false, false, "zz\x01\xff\x1b[A", ""},
        {"keys before, between, after", {"a" + KITTY_OK + "b\x1b[?62;cq"}, false, true, true, false, "abq", ""},
        {"keys between pieces", {"a\x1b", "\x1b[A\x1b_Gi=31;OK\x1b", "\\b\x1b[?6", "2;4cEsc\x1b"}, false, true,
         true, true, "a\x1b\x1b[Ab" "Esc\x1b", ""},
        {"past the attributes: keys", {VT340 + KITTY_OK + VT340}, false, false, true, true, KITTY_OK + VT340, ""},
    };
    for (const Case &c : CASES) {
        Heard heard = hear(c.chunks, c.ended);
        EXPECT_EQ(heard.kitty, c.kitty) << c.name;
        EXPECT_EQ(heard.attributes, c.attributes) << c.name;
        EXPECT_EQ(heard.sixel, c.sixel) << c.name;
        EXPECT_EQ(heard.keys, c.keys) << c.name;
        EXPECT_EQ(heard.tail, c.tail) << c.name;
    }
}

// An "F" in red and green on blue, 8 x 7: flips, swaps and a cut last band show.
const char *const F_ROWS[] = {
    ".RGGGGG.",
    ".R......",
    ".RGGG...",
    ".R......",
    ".R......",
    ".R......",
    "........",
};
const int F_WIDTH = 8, F_HEIGHT = 7;
const uint8_t F_PALETTE[][3] = {
    {0, 0, 170},     // '.': blue, the background
    {255, 0, 0},     // 'R': red
    {85, 255, 85},   // 'G': light green
    {255, 255, 255}, // white, unused
};

// Palette indices into F_PALETTE, row by row.
struct Screen {
    int width, height;
    std::vector<uint8_t> pixels;
    ScreenImage image() const { return {pixels.data(), F_PALETTE, width, height, 4}; }
};

const Screen &f_screen()
{
    static Screen screen{F_WIDTH, F_HEIGHT, {}};
    if (screen.pixels.empty())
        for (const char *row : F_ROWS)
            for (int x = 0; x < F_WIDTH; x++)
                screen.pixels.push_back(row[x] == 'R' ? 1 : row[x] == 'G' ? 2 : 0);
    return screen;
}

// 128 x 96 pixels of noise in the same palette: a PNG of several kitty chunks.
const Screen &noise_screen()
{
    static Screen screen{128, 96, {}};
    if (screen.pixels.empty())
        for (uint8_t byte : noise(128 * 96))
            screen.pixels.push_back(byte % 4);
    return screen;
}

using RGB = std::array<int, 3>;
const RGB UNSET = {-1, -1, -1};

// A picture decoded from an encoder's bytes; FAULT says what was wrong with them.
struct Shown {
    int width = 0, height = 0;
    std::vector<RGB> pixels;
    std::string fault;
};

// Sixel graphics: the raster size, the colour registers (percentages), then
// bands of six rows: "#N" selects a register, "!COUNT" repeats the next
// sixel, "$" goes back to the band's start, "-" to the next band.
Shown decode_sixel(const std::string &bytes)
{
    Shown shown;
    const std::string start = "\x1bP0;1;0q\"1;1;";
    size_t end = bytes.find("\x1b\\");
    if (bytes.compare(0, start.size(), start) != 0 || end + 2 != bytes.size()) {
        shown.fault = "no sixel picture alone";
        return shown;
    }
    size_t at = start.size();
    auto number = [&] {
        int value = 0;
        while (at < end && isdigit(static_cast<unsigned char>(bytes[at])))
            value = value * 10 + (bytes[at++] - '0');
        return value;
    };
    auto separator = [&] {
        bool found = at < end && bytes[at] == ';';
        at += found;
        return found;
    };
    shown.width = number();
    separator();
    shown.height = number();
    std::vector<int> registers(size_t(shown.width) * size_t(shown.height), -1);
    std::map<int, RGB> colours;
    int colour = 0, x = 0, top = 0;
    while (at < end && shown.fault.empty()) {
        char c = bytes[at++];
        if (c == '#') {
            colour = number();
            if (separator()) {
                RGB rgb = UNSET;
                if (number() != 2 || !separator())
                    shown.fault = "a colour register not in RGB";
                for (int channel = 0; channel < 3; channel++)
                    if (channel == 0 || separator())
                        rgb[channel] = number();
                colours[colour] = rgb;
            }
        } else if (c == '$') {
            x = 0;
        } else if (c == '-') {
            x = 0;
            top += 6;
        } else {
            int count = 1;
            if (c == '!') {
                count = number();
                c = at < end ? bytes[at++] : '\0';
            }
            if (c < '?' || c > '~')
                shown.fault = std::string("a byte ") + c + " in the sixels";
            for (int n = 0; n < count; n++, x++)
                for (int bit = 0; bit < 6; bit++)
                    if ((c - '?') >> bit & 1) {
                        if (x >= shown.width || top + bit >= shown.height)
                            shown.fault = "a sixel beyond the raster";
                        else
                            registers[size_t(top + bit) * size_t(shown.width) + size_t(x)] = colour;
                    }
        }
    }
    for (int r : registers)
        shown.pixels.push_back(colours.count(r) ? colours[r] : UNSET);
    return shown;
}

// Base64 in groups of four digits, '=' only at the end; nothing when it is not that.
std::vector<uint8_t> from_base64(const std::string &text)
{
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t end = text.find('=');
    if (text.size() % 4 != 0 || (end != std::string::npos && text.find_first_not_of('=', end) != std::string::npos))
        return {};
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text.substr(0, end)) {
        size_t digit = digits.find(c);
        if (digit == std::string::npos)
            return {};
        bits = bits << 6 | uint32_t(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    return bytes;
}

// Kitty graphics: the picture before deleted, then a PNG in base64 chunks,
// m=1 on every one but the last.
Shown decode_kitty(const std::string &bytes)
{
    Shown shown;
    std::vector<std::string> keys;
    std::string payload;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\x1b\\", at);
        if (bytes.compare(at, 3, "\x1b_G") != 0 || end == std::string::npos) {
            shown.fault = "not kitty graphics commands alone";
            return shown;
        }
        std::string command = bytes.substr(at + 3, end - at - 3);
        size_t semicolon = command.find(';');
        keys.push_back(command.substr(0, semicolon));
        if (semicolon != std::string::npos)
            payload += command.substr(semicolon + 1);
        at = end + 2;
    }
    for (size_t i = 0; i < keys.size(); i++) {
        std::string more = i + 1 < keys.size() ? "m=1" : "m=0";
        std::string want = i == 0 ? "a=d,q=2" : i == 1 ? "a=T,f=100,q=2,C=1," + more : more;
        if (keys[i] != want)
            shown.fault = "command " + std::to_string(i) + " has " + keys[i] + ", not " + want;
    }
    std::vector<uint8_t> png = from_base64(payload);
    const std::string iend = std::string("IEND\xae\x42\x60\x82", 8); // the PNG's last chunk, its CRC
    if (png.size() < iend.size() || std::string(png.end() - 8, png.end()) != iend)
        shown.fault += " bytes past the PNG's end";
    std::string path = temp_dir() + "/kitty.png";
    write_file(path, png);
    Picture picture;
    if (keys.size() < 2 || !read_png(path, picture)) {
        shown.fault += " no PNG";
        return shown;
    }
    shown.width = picture.width;
    shown.height = picture.height;
    for (uint8_t index : picture.pixels) {
        const auto &rgb = picture.palette.at(index);
        shown.pixels.push_back({rgb[0], rgb[1], rgb[2]});
    }
    return shown;
}

// Half blocks: "ESC [ ROW ; 1 H" at each row of cells, then "▀" cells in
// the foreground (38;2;R;G;B) over the background colour (48;2;R;G;B),
// set by "ESC [ ... m" where they change; 0 resets both.
Shown decode_blocks(const std::string &bytes)
{
    Shown shown;
    const std::string block = "\xe2\x96\x80";
    struct Cell {
        int x, row;
        RGB fg, bg;
    };
    std::vector<Cell> cells;
    int row = 0, x = 0, rows = 0;
    RGB fg = UNSET, bg = UNSET;
    for (size_t at = 0; at < bytes.size() && shown.fault.empty();) {
        if (bytes.compare(at, block.size(), block) == 0) {
            cells.push_back({x++, row, fg, bg});
            shown.width = std::max(shown.width, x);
            rows = std::max(rows, row + 1);
            at += block.size();
            continue;
        }
        size_t final = bytes.find_first_of("HJm", at);
        if (bytes.compare(at, 2, "\x1b[") != 0 || final == std::string::npos) {
            shown.fault = "a byte other than a cell or a sequence";
            break;
        }
        std::vector<int> values;
        for (size_t from = at + 2; from < final;) {
            size_t stop = std::min(bytes.find(';', from), final);
            values.push_back(std::stoi(bytes.substr(from, stop - from)));
            from = stop + 1;
        }
        if (bytes[final] == 'H') {
            row = values.at(0) - 1;
            x = values.at(1) - 1;
        }
        for (size_t i = 0; bytes[final] == 'm' && i < values.size();) {
            if (values[i] == 0) {
                fg = bg = UNSET;
                i++;
            } else if ((values[i] == 38 || values[i] == 48) && i + 4 < values.size() && values[i + 1] == 2) {
                (values[i] == 38 ? fg : bg) = {values[i + 2], values[i + 3], values[i + 4]};
                i += 5;
            } else {
                shown.fault = "a colour other than 24-bit";
                break;
            }
        }
        at = final + 1;
    }
    shown.height = 2 * rows;
    shown.pixels.assign(size_t(shown.width) * size_t(shown.height), UNSET);
    for (const Cell &cell : cells) {
        shown.pixels[size_t(2 * cell.row) * size_t(shown.width) + size_t(cell.x)] = cell.fg;
        shown.pixels[size_t(2 * cell.row + 1) * size_t(shown.width) + size_t(cell.x)] = cell.bg;
    }
    return shown;
}

int percent(int value)
{
    return (value * 100 + 127) / 255;
}

TEST(TerminalEncoders, PicturesDecodeBackToTheScreen)
{
    const struct Case {
        const char *name;
        const Screen &(*screen)();
        std::string (*encode)(const ScreenImage &image, int factor);
        Shown (*decode)(const std::string &bytes);
        int factor;
        bool half_blocks; // reduced FACTOR times, rows in pairs (an odd last one over colour 0); else enlarged
        bool percent;     // colours as percentages
    } CASES[] = {
        {"sixel", f_screen, sixel_picture, decode_sixel, 1, false, true},
        {"sixel twice", f_screen, sixel_picture, decode_sixel, 2, false, true},
        {"sixel three times", f_screen, sixel_picture, decode_sixel, 3, false, true},
        {"kitty", f_screen, kitty_picture, decode_kitty, 1, false, false},
        {"kitty three times", f_screen, kitty_picture, decode_kitty, 3, false, false},
        {"kitty in chunks", noise_screen, kitty_picture, decode_kitty, 1, false, false},
        {"half blocks", f_screen, block_picture, decode_blocks, 1, true, false},
        {"half blocks halved", f_screen, block_picture, decode_blocks, 2, true, false},
        {"half blocks a third", f_screen, block_picture, decode_blocks, 3, true, false},
    };
    for (const Case &c : CASES) {
        ScreenImage image = c.screen().image();
        auto index_at = [&](int x, int y) { return int(image.pixels[size_t(y) * size_t(image.width) + size_t(x)]); };
        int f = c.factor;
        int width = c.half_blocks ? (image.width + f - 1) / f : image.width * f;
        int height = c.half_blocks ? (image.height + f - 1) / f : image.height * f;
        height += c.half_blocks ? height % 2 : 0;
        Shown shown = c.decode(c.encode(image, f));
        EXPECT_EQ(shown.fault, "") << c.name;
        ASSERT_EQ(shown.width, width) << c.name;
        ASSERT_EQ(shown.height, height) << c.name;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                // enlarged: the pixel it comes from; reduced: the highest index of its block
                int index = c.half_blocks ? 0 : index_at(x / f, y / f);
                for (int from_y = y * f; c.half_blocks && from_y < std::min(image.height, (y + 1) * f); from_y++)
                    for (int from_x = x * f; from_x < std::min(image.width, (x + 1) * f); from_x++)
                        index = std::max(index, index_at(from_x, from_y));
                RGB want;
                for (int channel = 0; channel < 3; channel++)
                    want[channel] = c.percent ? percent(image.rgb[index][channel]) : image.rgb[index][channel];
                ASSERT_EQ(shown.pixels[size_t(y) * size_t(width) + size_t(x)], want)
                    << c.name << ": pixel (" << x << ", " << y << ")";
            }
    }
}

TEST(TerminalEncoders, FactorsFitTheTerminal)
{
    const struct Case {
        const char *name;
        bool half_blocks; // block_factor, else pixel_factor
        int columns, rows, x_pixels, y_pixels;
        int factor;
    } CASES[] = {
        {"pixels untold", false, 80, 24, 0, 0, 1},
        {"pixels of one", false, 80, 24, 8, 100, 1},
        {"too small", false, 1, 1, 4, 4, 1},
        {"width decides", false, 80, 10, 80, 1000, 10},
        {"height decides", false, 80, 10, 800, 100, 12},    // 100 - 10 free: 90 / 7
        {"a row left free", false, 80, 10, 800, 70, 9},     // 70 - 7 free: 63 / 7, not 70 / 7
        {"one row only", false, 80, 1, 800, 77, 1},
        {"blocks whole", true, 8, 4, 0, 0, 1},
        {"blocks a column short", true, 7, 4, 0, 0, 2},
        {"blocks a row short", true, 8, 3, 0, 0, 2},
        {"blocks a third", true, 3, 2, 0, 0, 3},
        {"blocks one cell", true, 1, 1, 0, 0, 8},
    };
    ScreenImage image = f_screen().image();
    for (const Case &c : CASES) {
        int factor = c.half_blocks ? block_factor(image, c.columns, c.rows)
                                   : pixel_factor(image, c.rows, c.x_pixels, c.y_pixels);
        EXPECT_EQ(factor, c.factor) << c.name;
    }
}

} // namespace
