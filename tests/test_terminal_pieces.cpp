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
// the tail that the last look kept; QUIET: nothing comes for a while after them.
struct Heard {
    bool kitty = false, attributes = false, sixel = false;
    int cell_width = 0, cell_height = 0, text_width = 0, text_height = 0;
    std::string keys, tail;
};

// Each pass reads the tail kept from the last pass together with the next chunk, as a program does
// that reads a terminal piecemeal. Flags are or-ed and keys appended, so what one chunk brought
// survives a later chunk that brings nothing.
Heard hear(const std::vector<std::string> &chunks, bool quiet)
{
    Heard heard;
    for (size_t i = 0; i < chunks.size(); i++) {
        // Silence is claimed for the last chunk alone. Were it claimed earlier, an ESC that ends a
        // chunk would count as the Esc key, and the rest of its sequence in the next chunk would
        // no longer complete it.
        TerminalAnswers answers = read_answers(heard.tail + chunks[i], quiet && i + 1 == chunks.size());
        heard.kitty |= answers.kitty_graphics;
        heard.attributes |= answers.attributes;
        heard.sixel |= answers.sixel;
        // A width of 0 stands for no size in this look, so a size from an earlier chunk is kept.
        // Width and height are taken together, never one from each of two answers.
        if (answers.cell_width) {
            heard.cell_width = answers.cell_width;
            heard.cell_height = answers.cell_height;
        }
        if (answers.text_width) {
            heard.text_width = answers.text_width;
            heard.text_height = answers.text_height;
        }
        heard.keys += answers.keys;
        // The tail is replaced, not appended: the old one was already part of the text just read,
        // and keeping it would feed the same bytes twice.
        heard.tail = answers.tail;
    }
    return heard;
}

const std::string KITTY_OK = "\x1b_Gi=31;OK\x1b\\";
// The 4 among these attributes is what makes the sixel flag true. In the cases below, 14, 24 and
// 42 must not count as it.
const std::string VT340 = "\x1b[?63;1;2;4;6;9;15;22c";

TEST(TerminalAnswers, AnswersAndKeysToldApart)
{
    const struct Case {
        const char *name;
        std::vector<std::string> chunks;
        bool quiet; // nothing comes for a while after the chunks
        bool kitty, attributes, sixel;
        // The keys expected are those of all chunks in a row; the tail is what still waits after
        // the last one.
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
        {"split a byte at a time", {"\x1b", "[", "?", "6", "2", ";", "4", "c", "q"}, false, false, true, true, "q", ""},
        {"cut answer kept", {"x\x1b_Gi=31;O"}, false, false, false, false, "x", "\x1b_Gi=31;O"},
        {"cut start kept", {"x\x1b["}, false, false, false, false, "x", "\x1b["},
        {"cut answer kept when quiet", {"x\x1b[?62;4"}, true, false, false, false, "x", "\x1b[?62;4"},
        {"cut kitty answer kept when quiet", {"\x1b_Gi=31;OK"}, true, false, false, false, "", "\x1b_Gi=31;OK"},
        {"cut escape kept", {"q\x1b"}, false, false, false, false, "q", "\x1b"},
        {"Esc alone when quiet", {"q\x1b"}, true, false, false, false, "q\x1b", ""},
        {"Esc then a key", {"\x1bq\x1b\x1b"}, true, false, false, false, "\x1bq\x1b\x1b", ""},
        {"garbage is keys", {"zz\x01\xff", "\x1b[A"}, true, false, false, false, "zz\x01\xff" "A", ""},
        {"keys: arrows, F keys, with Ctrl", {"\x1b[A\x1b[15~\x1bOP\x1b[1;5C\x1b[R"}, false, false, false, false,
         "A~PCR", ""},
        {"keys before, between, after", {"a" + KITTY_OK + "b\x1b[?62;cq"}, false, true, true, false, "abq", ""},
        {"keys between pieces", {"a\x1b", "\x1b[A\x1b_Gi=31;OK\x1b", "\\b\x1b[?6", "2;4cEsc\x1b"}, false, true,
         true, true, "a\x1b" "AbEsc", "\x1b"},
        // answers that come late, twice, or unasked: never keys
        {"answers again after the attributes", {VT340 + KITTY_OK + VT340}, false, true, true, true, "", ""},
        {"late answers among keys", {"x", VT340, "y", "\x1b[?62;", "4c", "z"}, false, false, true, true, "xyz", ""},
        {"cursor report before the attributes", {"\x1b[24;80R" + VT340}, false, false, true, true, "", ""},
        {"cursor report split", {"\x1b[2", "4;8", "0R", "k"}, false, false, false, false, "k", ""},
        {"secondary attributes", {"\x1b[>41;380;0c", "\x1b[>1;10;0c"}, false, false, false, false, "", ""},
        {"window reports", {"\x1b[4;480;640t\x1b[6;20;10t\x1b[8;24;80t"}, false, false, false, false, "", ""},
        {"colour reports, BEL and ST", {"\x1b]11;rgb:0000/0000/0000\x07q\x1b]10;rgb:ffff/ffff/ffff\x1b\\"}, false,
         false, false, false, "q", ""},
        {"control strings", {"\x1bP1$r0m\x1b\\\x1b^x\x1b\\\x1bXy\x1b\\"}, false, false, false, false, "", ""},
        {"mode reports", {"\x1b[?2026;2$y\x1b[0n\x1b[?1u"}, false, false, false, false, "", ""},
        {"a broken sequence dropped", {"\x1b[?6\x01x"}, false, false, false, false, "\x01x", ""},
    };
    for (const Case &c : CASES) {
        Heard heard = hear(c.chunks, c.quiet);
        EXPECT_EQ(heard.kitty, c.kitty) << c.name;
        EXPECT_EQ(heard.attributes, c.attributes) << c.name;
        EXPECT_EQ(heard.sixel, c.sixel) << c.name;
        EXPECT_EQ(heard.keys, c.keys) << c.name;
        // The tail is compared too, since a cut answer has to be held back there: left out of both
        // the keys and the tail, its first half would be lost before the second came.
        EXPECT_EQ(heard.tail, c.tail) << c.name;
    }
}

TEST(TerminalAnswers, SizesInPixels)
{
    const struct Case {
        const char *name;
        std::vector<std::string> chunks;
        // Expected as width then height, though the terminal's reports give the height first: "ESC
        // [ 6 ; 20 ; 10 t" is a cell 10 wide and 20 high, and "ESC [ 4 ; 480 ; 640 t" a text area
        // of 640 x 480.
        int cell_width, cell_height, text_width, text_height;
    } CASES[] = {
        {"both", {"\x1b[4;480;640t\x1b[6;20;10t\x1b[8;24;80t"}, 10, 20, 640, 480},
        {"split", {"\x1b[6;1", "7;9t\x1b[4;", "408;720", "t"}, 9, 17, 720, 408},
        {"huge claims taken as they are", {"\x1b[4;65535;65535t"}, 0, 0, 65535, 65535},
        {"a number too long is not wrapped round", {"\x1b[6;99999999999;8t"}, 8, 1000000, 0, 0},
        {"empty fields tell nothing", {"\x1b[6;;t\x1b[4;0;0t"}, 0, 0, 0, 0},
        {"marked: no size", {"\x1b[?6;20;10t"}, 0, 0, 0, 0},
    };
    for (const Case &c : CASES) {
        Heard heard = hear(c.chunks, false);
        // No part of a size report may turn up as a typed key, not even of one that is split,
        // marked or without numbers.
        EXPECT_EQ(heard.keys, "") << c.name;
        EXPECT_EQ(heard.cell_width, c.cell_width) << c.name;
        EXPECT_EQ(heard.cell_height, c.cell_height) << c.name;
        EXPECT_EQ(heard.text_width, c.text_width) << c.name;
        EXPECT_EQ(heard.text_height, c.text_height) << c.name;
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
// Neither size is even handed to the encoders: 7 rows make one full sixel band and a second of a
// single row, and leave half blocks with an odd last row.
const int F_WIDTH = 8, F_HEIGHT = 7;
// The order of the colours matters: a reduced picture keeps the highest index of each block, so
// red and green win over the background, index 0, and thin strokes survive.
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
    // The image borrows the pixels, so the screen has to outlive it and its vector must not grow
    // meanwhile. The 4 is the number of colours in F_PALETTE.
    ScreenImage image() const { return {pixels.data(), F_PALETTE, width, height, 4}; }
};

const Screen &f_screen()
{
    // Filled at the first call and kept for the whole run, so images that point into its pixels
    // stay valid from one case to the next.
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
    // The remainder by 4 in the loop keeps each noise byte within the palette's four entries.
    static Screen screen{128, 96, {}};
    if (screen.pixels.empty())
        for (uint8_t byte : noise(128 * 96))
            screen.pixels.push_back(byte % 4);
    return screen;
}

using RGB = std::array<int, 3>;
// No channel of a real colour is negative, so a pixel that the encoder left unpainted cannot match
// any colour the test wants.
const RGB UNSET = {-1, -1, -1};

// A picture decoded from an encoder's bytes; FAULT says what was wrong with them.
struct Shown {
    int width = 0, height = 0;
    int left = 0; // half blocks: the columns free on the left of the picture
    std::vector<RGB> pixels;
    std::string fault;
    std::map<std::pair<int, int>, std::pair<char, RGB>> text; // half blocks: (row, x) -> a character and its colour
};

// Sixel graphics: the raster size, the colour registers (percentages), then
// bands of six rows: "#N" selects a register, "!COUNT" repeats the next
// sixel, "$" goes back to the band's start, "-" to the next band.
Shown decode_sixel(const std::string &bytes)
{
    // Undoes the encoder's work in two steps: the sixels first note a register number for each
    // pixel, then the registers are turned into colours. A fault ends the reading, and its text
    // tells the test what was wrong.
    Shown shown;
    const std::string start = "\x1bP0;1;0q\"1;1;";
    size_t end = bytes.find("\x1b\\");
    // The terminator must be the last two bytes. When it is missing, npos + 2 wraps round to 1,
    // which cannot be the length of a text that begins with the longer start.
    if (bytes.compare(0, start.size(), start) != 0 || end + 2 != bytes.size()) {
        shown.fault = "no sixel picture alone";
        return shown;
    }
    size_t at = start.size();
    // Reads digits up to the terminator at most and leaves AT behind them. Where no digit stands
    // it gives 0 and does not move.
    auto number = [&] {
        int value = 0;
        while (at < end && isdigit(static_cast<unsigned char>(bytes[at])))
            value = value * 10 + (bytes[at++] - '0');
        return value;
    };
    // Steps over a semicolon only if one is there, so the answer also tells a bare "#N" from a
    // register's definition.
    auto separator = [&] {
        bool found = at < end && bytes[at] == ';';
        at += found;
        return found;
    };
    shown.width = number();
    separator();
    shown.height = number();
    // Register numbers, not colours, are kept for each pixel; -1 means that no sixel has touched
    // it.
    std::vector<int> registers(size_t(shown.width) * size_t(shown.height), -1);
    std::map<int, RGB> colours;
    int colour = 0, x = 0, top = 0;
    while (at < end && shown.fault.empty()) {
        char c = bytes[at++];
        if (c == '#') {
            colour = number();
            // "#3" alone selects register 3. "#3;2;100;0;0" selects it as well and first defines
            // it as full red, the 2 meaning RGB in percentages.
            if (separator()) {
                RGB rgb = UNSET;
                if (number() != 2 || !separator())
                    shown.fault = "a colour register not in RGB";
                // The semicolon before the first channel was already taken by the check above, so
                // it is asked for only before the second and third. A channel that is missing
                // stays -1 and fails the comparison later.
                for (int channel = 0; channel < 3; channel++)
                    if (channel == 0 || separator())
                        rgb[channel] = number();
                colours[colour] = rgb;
            }
        } else if (c == '$') {
            // The band stays the same: the next colour is painted over the columns already passed,
            // which is how one band gets several colours.
            x = 0;
        } else if (c == '-') {
            x = 0;
            top += 6;
        } else {
            int count = 1;
            if (c == '!') {
                count = number();
                // When the data ends right after a count, the NUL put here falls outside the
                // sixels' range and is reported as a fault just below.
                c = at < end ? bytes[at++] : '\0';
            }
            // A sixel is its byte less '?', with the lowest bit the top row: '?' paints nothing,
            // '@' the top pixel alone, '~' all six.
            if (c < '?' || c > '~')
                shown.fault = std::string("a byte ") + c + " in the sixels";
            for (int n = 0; n < count; n++, x++)
                for (int bit = 0; bit < 6; bit++)
                    if ((c - '?') >> bit & 1) {
                        // Only painted pixels count as being outside. In the last band of the F,
                        // top is 6 and the height 7, so bit 0 may be set, while a set bit 1 would
                        // be row 7 and a fault.
                        if (x >= shown.width || top + bit >= shown.height)
                            shown.fault = "a sixel beyond the raster";
                        else
                            registers[size_t(top + bit) * size_t(shown.width) + size_t(x)] = colour;
                    }
        }
    }
    // Pixels that were not painted, and those painted with a register that was not defined, both
    // come out as UNSET.
    for (int r : registers)
        shown.pixels.push_back(colours.count(r) ? colours[r] : UNSET);
    return shown;
}

// Base64 in groups of four digits, '=' only at the end; nothing when it is not that.
std::vector<uint8_t> from_base64(const std::string &text)
{
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t end = text.find('=');
    // The length has to be a multiple of four, and nothing but '=' may follow the first '='. An
    // empty result is what the caller sees for bad text.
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
        // Each digit adds six bits, and a byte is taken as soon as eight are waiting. For "TW", 19
        // and 22 give 1238 in 12 bits; shifted right by 4 that is 77, the letter M, with 4 bits
        // left for the next byte. Older bits leave at the top of the unsigned word without harm.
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
    // Splits the bytes into commands, checks the keys of each one, and joins the payloads before
    // decoding, because a chunk is merely a piece of one long base64 text.
    Shown shown;
    std::vector<std::string> keys;
    std::string payload;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\x1b\\", at);
        // Each command has to begin right where the one before ended, so any stray byte between or
        // after them is a fault.
        if (bytes.compare(at, 3, "\x1b_G") != 0 || end == std::string::npos) {
            shown.fault = "not kitty graphics commands alone";
            return shown;
        }
        std::string command = bytes.substr(at + 3, end - at - 3);
        size_t semicolon = command.find(';');
        // A command without a semicolon, as the deletion is, has no payload: the length is then
        // npos and the whole command counts as keys.
        keys.push_back(command.substr(0, semicolon));
        if (semicolon != std::string::npos)
            payload += command.substr(semicolon + 1);
        at = end + 2;
    }
    for (size_t i = 0; i < keys.size(); i++) {
        // For three commands the keys wanted are "a=d,q=2", then the picture's own with "m=1",
        // then "m=0" alone. With only two, the picture's command itself ends in "m=0".
        std::string more = i + 1 < keys.size() ? "m=1" : "m=0";
        std::string want = i == 0 ? "a=d,q=2" : i == 1 ? "a=T,f=100,q=2,C=1," + more : more;
        if (keys[i] != want)
            shown.fault = "command " + std::to_string(i) + " has " + keys[i] + ", not " + want;
    }
    std::vector<uint8_t> png = from_base64(payload);
    const std::string iend = std::string("IEND\xae\x42\x60\x82", 8); // the PNG's last chunk, its CRC
    // The size is tested first because the comparison steps back eight bytes from the end. Base64
    // that could not be decoded is empty and ends up here as well.
    if (png.size() < iend.size() || std::string(png.end() - 8, png.end()) != iend)
        shown.fault += " bytes past the PNG's end";
    std::string path = temp_dir() + "/kitty.png";
    write_file(path, png);
    Picture picture;
    // Fewer than two commands means that no picture followed the deletion, whatever the file
    // holds.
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

// Half blocks: "ESC [ ROW ; COLUMN H" at each row of cells, then "▀" cells in
// the foreground (38;2;R;G;B) over the background colour (48;2;R;G;B),
// set by "ESC [ ... m" where they change; 0 resets both. The picture and
// its text are given from its leftmost cell.
Shown decode_blocks(const std::string &bytes)
{
    // Plays a small terminal: a position and two current colours, which sequences change and each
    // cell drawn takes over. Cells are collected first, since the picture's left edge and size are
    // known only after the last one.
    Shown shown;
    // This is the upper half block in UTF-8. Its foreground fills the upper pixel and its
    // background the lower, so one cell carries two rows of the picture.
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
            // Until the whole text is read, this is the right edge counted from the terminal's
            // first column; the free columns on the left come off at the end.
            shown.width = std::max(shown.width, x);
            rows = std::max(rows, row + 1);
            at += block.size();
            continue;
        }
        // Text moves the position on as a cell does but adds no cell, so the pixels beneath it
        // stay UNSET and the test has to pass over them.
        if (bytes[at] >= ' ' && bytes[at] <= '~') { // text written over the cells
            shown.text[{row, x++}] = {bytes[at++], fg};
            continue;
        }
        size_t final = bytes.find_first_of("HJm", at);
        if (bytes.compare(at, 2, "\x1b[") != 0 || final == std::string::npos) {
            shown.fault = "a byte other than a cell or a sequence";
            break;
        }
        std::vector<int> values;
        for (size_t from = at + 2; from < final;) {
            // The last number has no semicolon behind it, or the next one belongs to a later
            // sequence; the minimum ends it at the final letter in both cases.
            size_t stop = std::min(bytes.find(';', from), final);
            values.push_back(std::stoi(bytes.substr(from, stop - from)));
            from = stop + 1;
        }
        // The terminal counts rows and columns from 1, the decoder from 0.
        if (bytes[final] == 'H') {
            row = values.at(0) - 1;
            x = values.at(1) - 1;
        }
        // One sequence may set several things: for "0;38;2;255;0;0;48;2;0;0;0" the index goes 0,
        // 1, 6, 11. Sequences ending in another letter skip this loop.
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
    // For a picture 8 wide centred in 49 columns, the cells start at 20 and the right edge is 28.
    // The shift makes the width 28 - 20 = 8 and the first column 0, so pictures compare alike
    // wherever they stand.
    shown.left = cells.empty() ? 0 : cells[0].x;
    for (const Cell &cell : cells)
        shown.left = std::min(shown.left, cell.x);
    for (Cell &cell : cells)
        cell.x -= shown.left;
    shown.width -= shown.left;
    // The text is moved by the same shift into a new map, as the keys of a map cannot be changed
    // in place.
    std::map<std::pair<int, int>, std::pair<char, RGB>> text;
    for (const auto &at : shown.text)
        text[{at.first.first, at.first.second - shown.left}] = at.second;
    shown.text = text;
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
    // Rounds to the nearest percentage in whole numbers: 170 gives 17127 / 255 = 67, and 85 gives
    // 8627 / 255 = 33.
    return (value * 100 + 127) / 255;
}

// The F screen's captions: "FF" over row 1, nothing for the lower one.
const ScreenCaption F_CAPTIONS[SCREEN_CAPTIONS] = {{"FF", 1, 1, 2}, {"", 5, 1, 2}};

// Each case encodes a screen, decodes the bytes with a decoder written apart from the encoder, and
// works out every pixel wanted from the screen itself.
TEST(TerminalEncoders, PicturesDecodeBackToTheScreen)
{
    const struct Case {
        const char *name;
        const Screen &(*screen)();
        bool blocks; // half blocks, else FIT's pixels
        Shown (*decode)(const std::string &bytes);
        PixelFit fit;
        bool captions; // given F_CAPTIONS
        bool percent;  // colours as percentages
        int spare;     // half blocks: the terminal's columns beyond the picture's
    } CASES[] = {
        {"sixel", f_screen, false, decode_sixel, {1, false}, false, true, 0},
        {"sixel twice", f_screen, false, decode_sixel, {2, false}, false, true, 0},
        {"sixel three times", f_screen, false, decode_sixel, {3, false}, false, true, 0},
        {"sixel enlarged, captions as pixels", f_screen, false, decode_sixel, {2, false}, true, true, 0},
        {"sixel halved", f_screen, false, decode_sixel, {2, true}, false, true, 0},
        {"sixel a third, without the captions", f_screen, false, decode_sixel, {3, true}, true, true, 0},
        {"kitty", f_screen, false, decode_kitty, {1, false}, false, false, 0},
        {"kitty three times", f_screen, false, decode_kitty, {3, false}, false, false, 0},
        {"kitty in chunks", noise_screen, false, decode_kitty, {1, false}, false, false, 0},
        {"kitty halved, without the captions", f_screen, false, decode_kitty, {2, true}, true, false, 0},
        {"kitty noise a fifth", noise_screen, false, decode_kitty, {5, true}, false, false, 0},
        {"half blocks", f_screen, true, decode_blocks, {1, true}, false, false, 0},
        {"half blocks, captions as pixels, 41 columns more", f_screen, true, decode_blocks, {1, true}, true, false, 41},
        {"half blocks halved, a column more", f_screen, true, decode_blocks, {2, true}, false, false, 1},
        {"half blocks a third, 6 columns more", f_screen, true, decode_blocks, {3, true}, false, false, 6},
        {"half blocks halved, captions as text, 40 columns more", f_screen, true, decode_blocks, {2, true}, true, false, 40},
    };
    for (const Case &c : CASES) {
        ScreenImage image = c.screen().image();
        auto index_at = [&](int x, int y) { return int(image.pixels[size_t(y) * size_t(image.width) + size_t(x)]); };
        int f = c.fit.factor;
        bool reduced = c.fit.reduced;
        const ScreenCaption *captions = c.captions ? F_CAPTIONS : nullptr;
        // Captions leave the pixels just when the picture is truly reduced. Enlarged, or in half
        // blocks at factor 1, they stay part of the picture and nothing is left out.
        bool as_text = captions && reduced && f > 1; // caption rows left out of the picture
        // Rounded up, so that a partial block at the edge still gets a pixel: 8 x 7 at a third is
        // 3 x 3, not 2 x 2.
        int width = reduced ? (image.width + f - 1) / f : image.width * f;
        int height = reduced ? (image.height + f - 1) / f : image.height * f;
        // This has to come after the reduction: at a third the 7 rows become 3 and then 4, while
        // at a half they become 4 and need no further row.
        height += c.blocks ? height % 2 : 0; // rows in pairs, an odd last one over colour 0
        std::string bytes = c.blocks ? block_picture(image, f, captions, width + c.spare)
                            : c.decode == decode_sixel ? sixel_picture(image, c.fit, captions)
                                                       : kitty_picture(image, c.fit, captions);
        Shown shown = c.decode(bytes);
        EXPECT_EQ(shown.fault, "") << c.name;
        EXPECT_EQ(shown.left, c.spare / 2) << c.name; // as many columns free on each side
        // The sizes end the test when wrong, because the loop below indexes the decoded pixels by
        // the size wanted.
        ASSERT_EQ(shown.width, width) << c.name;
        ASSERT_EQ(shown.height, height) << c.name;
        // The caption's text: centred on the middle column, on the row of cells of its middle row.
        std::map<std::pair<int, int>, std::pair<char, RGB>> text;
        if (as_text && c.blocks) {
            // Dividing by the factor gives the row in the reduced picture, and by 2 the row of
            // cells. Halved, the caption on row 1 lands in cell row 0, and in a picture 4 wide its
            // two letters take columns 1 and 2.
            int row = (F_CAPTIONS[0].top + F_CAPTIONS[0].rows / 2) / f / 2;
            for (int i = 0; i < 2; i++)
                text[{row, width / 2 - 1 + i}] = {'F', {image.rgb[2][0], image.rgb[2][1], image.rgb[2][2]}};
        }
        // The map wanted is empty where no caption is due as text, so letters that appear unasked
        // fail here.
        EXPECT_EQ(shown.text, text) << c.name;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                // A letter takes a whole cell, so both pixel rows of that cell are passed over.
                if (text.count({y / 2, x}))
                    continue;
                // enlarged: the pixel it comes from; reduced: the highest index of its block
                int index = reduced ? 0 : index_at(x / f, y / f);
                // The minimums cut blocks that reach past the screen's edge. For the row added to
                // make the height even, the loop does not run at all and the index stays 0, the
                // background. With captions as text, the caption's row does not count towards its
                // block.
                for (int from_y = y * f; reduced && from_y < std::min(image.height, (y + 1) * f); from_y++)
                    for (int from_x = x * f; from_x < std::min(image.width, (x + 1) * f); from_x++)
                        if (!as_text || from_y != F_CAPTIONS[0].top)
                            index = std::max(index, index_at(from_x, from_y));
                // Sixel registers hold percentages, so the wanted colour is converted the same
                // way; kitty and half blocks carry the full 0 to 255.
                RGB want;
                for (int channel = 0; channel < 3; channel++)
                    want[channel] = c.percent ? percent(image.rgb[index][channel]) : image.rgb[index][channel];
                ASSERT_EQ(shown.pixels[size_t(y) * size_t(width) + size_t(x)], want)
                    << c.name << ": pixel (" << x << ", " << y << ")";
            }
    }
}

TEST(TerminalEncoders, CaptionText)
{
    const uint8_t RED[3] = {255, 0, 0}, BLACK[3] = {0, 0, 0};
    const struct Case {
        const char *name;
        std::string text;
        // With no background, the expected bytes leave out the "48;2;" part altogether instead of
        // naming a colour.
        const uint8_t *background;
        // The row counts from 1 and the centre from 0. Four characters centred on 10 start at 10 -
        // 2 = 8, the terminal's column 9. Six centred on 9 would run from column 7 to 12, so in 10
        // columns they are moved back to start at 5.
        int row, centre, columns;
        std::string bytes;
    } CASES[] = {
        {"centred", "abcd", nullptr, 3, 10, 80, "\x1b[3;9H\x1b[0;38;2;255;0;0mabcd\x1b[0m"},
        {"odd length", "abc", BLACK, 1, 10, 80, "\x1b[1;10H\x1b[0;38;2;255;0;0;48;2;0;0;0mabc\x1b[0m"},
        {"kept within the right edge", "abcdef", nullptr, 2, 9, 10, "\x1b[2;5H\x1b[0;38;2;255;0;0mabcdef\x1b[0m"},
        {"cut to the columns", "abcdef", nullptr, 2, 1, 4, "\x1b[2;1H\x1b[0;38;2;255;0;0mabcd\x1b[0m"},
        {"UTF-8 counted by characters", "\xc3\xa9t\xc3\xa9", nullptr, 1, 3, 80,
         "\x1b[1;3H\x1b[0;38;2;255;0;0m\xc3\xa9t\xc3\xa9\x1b[0m"},
        {"control bytes shown as ?", "a\x1b[2Jb\n", nullptr, 1, 0, 80, "\x1b[1;1H\x1b[0;38;2;255;0;0ma?[2Jb?\x1b[0m"},
        {"nothing", "", nullptr, 1, 40, 80, ""},
    };
    for (const Case &c : CASES)
        EXPECT_EQ(caption_text(c.text, RED, c.background, c.row, c.centre, c.columns), c.bytes) << c.name;
}

TEST(TerminalEncoders, FactorsFitTheTerminal)
{
    // The 640 x 480 screen in a terminal of COLUMNS x ROWS cells of CELL pixels.
    static const uint8_t BLANK[480][640] = {};
    // The picture's content plays no part here, since the fit depends on sizes alone. The
    // two-dimensional array is one unbroken run of rows, as the image expects.
    const ScreenImage screen = {&BLANK[0][0], F_PALETTE, 640, 480, 4};
    const struct Case {
        const char *name;
        int columns, rows, cell_width, cell_height;
        // An unreduced picture needs one row of cells free, whereas the reduced cases reckon with
        // three: 24 rows leave 21, and 12 leave 9. In the small kitty case a third is 160 rows of
        // pixels against 144, so the factor goes on to 4.
        PixelFit fit;
    } CASES[] = {
        {"pixels untold", 80, 24, 0, 0, {1, false}},
        {"exactly, a row free", 64, 25, 10, 20, {1, false}},
        {"twice", 214, 75, 6, 13, {2, false}},     // 1284 x 962: 2 x 480 = 960
        {"a row free: not twice", 214, 74, 6, 13, {1, false}}, // 73 x 13 = 949 < 960
        {"a row free decides", 64, 24, 10, 20, {2, true}},   // 480 rows of pixels, but 460 with one free
        {"width decides", 80, 100, 16, 20, {2, false}},
        {"eight at most", 80, 24, 819, 2730, {MAX_ENLARGED, false}}, // 65535 x 65535 told by 80 x 24 cells
        {"eight at most, a single cell", 1, 1, 65535, 65535, {MAX_ENLARGED, false}},
        {"80 x 24 xterm: reduced", 80, 24, 6, 13, {2, true}},   // 480 x 312; 21 rows for the picture: 273
        {"80 x 24 of 10 x 20: reduced", 80, 24, 10, 20, {2, true}}, // 800 x 480; 21 x 20 = 420 < 480
        {"small kitty", 40, 12, 8, 16, {4, true}},             // 320 x 192; 9 x 16 = 144 < 160 at 3
        {"narrow", 20, 60, 8, 16, {4, true}},                  // 160 pixels across
        {"one cell", 1, 1, 8, 16, {80, true}},                 // 8 pixels across
    };
    for (const Case &c : CASES) {
        PixelFit fit = pixel_fit(screen, c.columns, c.rows, c.cell_width, c.cell_height);
        EXPECT_EQ(fit.factor, c.fit.factor) << c.name;
        // Compared apart from the factor because 2 can mean doubled or halved.
        EXPECT_EQ(fit.reduced, c.fit.reduced) << c.name;
    }
    // Half blocks may fill the terminal to its last row. The F takes 8 columns and, with 7 rows in
    // pairs, 4 rows of cells; a column or a row less halves it to 4 x 2 cells. A single cell needs
    // factor 8, as at 7 the picture would still be two columns wide.
    const struct BlockCase {
        const char *name;
        int columns, rows;
        int factor;
    } BLOCK_CASES[] = {
        {"blocks whole", 8, 4, 1},
        {"blocks a column short", 7, 4, 2},
        {"blocks a row short", 8, 3, 2},
        {"blocks a third", 3, 2, 3},
        {"blocks one cell", 1, 1, 8},
    };
    ScreenImage image = f_screen().image();
    for (const BlockCase &c : BLOCK_CASES)
        EXPECT_EQ(block_factor(image, c.columns, c.rows), c.factor) << c.name;
}

} // namespace
