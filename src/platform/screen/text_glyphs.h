// Text in UTF-8 as the 8 x 8 font draws it: one glyph for each character,
// the font's own where it has one (printable ASCII), else one "?".
#pragma once
#include <cstdint>

// What a character without a glyph shows as; so does every byte that
// begins no valid UTF-8 sequence.
constexpr char GLYPH_MISSING = '?';

// The character that begins TEXT (which ends at its NUL): its byte count,
// 1 to 4, and its code point in CODE. A byte that begins no valid sequence
// (a stray continuation byte, an overlong form, a surrogate, a code point
// past U+10FFFF, a sequence cut short) is one character of its own, CODE -1.
// At the NUL: 0 bytes.
int utf8_character(const char *text, int32_t &code);
// How many characters, and so glyphs, TEXT shows as.
int text_characters(const char *text);
// The row of FONT_8X8 that shows CODE (-1 included).
int glyph_of(int32_t code);
