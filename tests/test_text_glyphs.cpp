// Tests of the captions' UTF-8: the decoder on valid, overlong, surrogate,
// cut and stray sequences, against the picture model's own decoder on
// random bytes; the glyph of each code point; and text drawn by characters.
#include "picture_model.h"
#include "platform/screen/font.h"
#include "platform/screen/graphics.h"
#include "platform/screen/text_glyphs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <utility>
#include <vector>

namespace {

// The characters of TEXT as (code, bytes), with guard bytes behind the NUL
// that no step may reach.
std::vector<std::pair<int32_t, int>> decoded(const std::string &text)
{
    std::string buffer = text + std::string(1, '\0') + "\x80\x80\x80";
    std::vector<std::pair<int32_t, int>> out;
    int32_t code = 0;
    size_t at = 0;
    for (int length; (length = utf8_character(buffer.c_str() + at, code)) > 0; at += size_t(length))
        out.push_back({code, length});
    EXPECT_EQ(at, text.size()) << "the steps go past the NUL";
    return out;
}

const int32_t BAD = -1; // a byte that begins no character

struct DecodeCase {
    const char *what;
    std::string text;
    std::vector<std::pair<int32_t, int>> characters;
};

const DecodeCase DECODE_CASES[] = {
    {"nothing", "", {}},
    {"ASCII", "A~ ", {{'A', 1}, {'~', 1}, {' ', 1}}},
    {"a control character and DEL", "\t\x7f", {{'\t', 1}, {0x7f, 1}}},
    {"e acute between letters", "a\xc3\xa9z", {{'a', 1}, {0xe9, 2}, {'z', 1}}},
    {"the ends of two bytes", "\xc2\x80\xdf\xbf", {{0x80, 2}, {0x7ff, 2}}},
    {"the ends of three bytes", "\xe0\xa0\x80\xef\xbf\xbf", {{0x800, 3}, {0xffff, 3}}},
    {"a CJK character", "\xe9\x9f\xb3", {{0x97f3, 3}}},
    {"either side of the surrogates", "\xed\x9f\xbf\xee\x80\x80", {{0xd7ff, 3}, {0xe000, 3}}},
    {"an emoji", "\xf0\x9f\x8e\xb5", {{0x1f3b5, 4}}},
    {"the ends of four bytes", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", {{0x10000, 4}, {0x10ffff, 4}}},
    {"a stray continuation byte", "\x80" "a", {{BAD, 1}, {'a', 1}}},
    {"overlong slash in two bytes", "\xc0\xaf", {{BAD, 1}, {BAD, 1}}},
    {"overlong in three bytes", "\xe0\x80\xaf", {{BAD, 1}, {BAD, 1}, {BAD, 1}}},
    {"overlong in four bytes", "\xf0\x8f\xbf\xbf", {{BAD, 1}, {BAD, 1}, {BAD, 1}, {BAD, 1}}},
    {"a surrogate", "\xed\xa0\x80", {{BAD, 1}, {BAD, 1}, {BAD, 1}}},
    {"past U+10FFFF", "\xf4\x90\x80\x80", {{BAD, 1}, {BAD, 1}, {BAD, 1}, {BAD, 1}}},
    {"lead bytes of no sequence", "\xf5\xf8\xfe\xff", {{BAD, 1}, {BAD, 1}, {BAD, 1}, {BAD, 1}}},
    {"a Latin-1 byte", "caf\xe9", {{'c', 1}, {'a', 1}, {'f', 1}, {BAD, 1}}},
    {"cut short by a letter", "\xe9\x9f" "a", {{BAD, 1}, {BAD, 1}, {'a', 1}}},
    {"cut short by the end", "\xf0\x9f\x8e", {{BAD, 1}, {BAD, 1}, {BAD, 1}}},
    {"a lead byte at the end", "a\xc3", {{'a', 1}, {BAD, 1}}},
};

TEST(TextGlyphs, DecodesEachCharacterAndEachBadByteAlone)
{
    for (const DecodeCase &c : DECODE_CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decoded(c.text), c.characters);
        EXPECT_EQ(text_characters(c.text.c_str()), int(c.characters.size()));
    }
}

// Random bytes, most of them the ones that make or break sequences: the
// program's decoder and the model's, written apart, agree on every one.
TEST(TextGlyphs, AgreesWithTheModelOnRandomBytes)
{
    const uint8_t BYTES[] = {'a', 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf,
                             0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff};
    uint32_t state = 2024;
    for (int n = 0; n < 20000; n++) {
        std::string text;
        for (int k = 0, length = n % 9; k < length; k++) {
            state = state * 1103515245u + 12345u;
            text += char(BYTES[(state >> 16) % sizeof BYTES]);
        }
        std::vector<int32_t> codes;
        for (const auto &character : decoded(text))
            codes.push_back(character.first);
        ASSERT_EQ(codes, model_characters(text)) << testing::PrintToString(text);
    }
}

TEST(TextGlyphs, TheFontsGlyphOrTheQuestionMark)
{
    const int QUESTION = '?' - FONT_FIRST;
    struct Case {
        int32_t code;
        int glyph;
    } cases[] = {
        {' ', 0}, {'A', 'A' - FONT_FIRST}, {'?', QUESTION}, {'~', '~' - FONT_FIRST},
        {'\t', QUESTION}, {31, QUESTION}, {0x7f, QUESTION}, {0xe9, QUESTION},
        {0x97f3, QUESTION}, {0x10ffff, QUESTION}, {-1, QUESTION},
    };
    for (const Case &c : cases)
        EXPECT_EQ(glyph_of(c.code), c.glyph) << "for " << c.code;
}

// Centred text is as wide as its characters: "é" and "?" draw the same
// pixels, and "caf\xe9" (a bad byte) the same as "caf?".
TEST(TextGlyphs, TextIsDrawnAndCentredByCharacters)
{
    struct Case {
        std::string text, same_as;
    } cases[] = {
        {"caf\xc3\xa9.voc", "caf?.voc"},
        {"caf\xe9.voc", "caf?.voc"},
        {"\xf0\x9f\x8e\xb5\xe9\x9f\xb3", "??"},
        {"tab\there", "tab?here"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.same_as);
        std::vector<uint8_t> drawn[2];
        for (int i = 0; i < 2; i++) {
            std::unique_ptr<Screen> screen(new Screen());
            initgraph(*screen);
            settextjustify(*screen, 1, 1);
            outtextxy(*screen, 319, 121, (i == 0 ? c.text : c.same_as).c_str());
            drawn[i].assign(&screen->pixels[0][0], &screen->pixels[0][0] + SCREEN_WIDTH * SCREEN_HEIGHT);
        }
        EXPECT_EQ(drawn[0], drawn[1]);
    }
}

} // namespace
