// Text in UTF-8 as the font's glyphs: the decoder, by the lead byte's table,
// and the code point's glyph. Bytes in, glyph rows out; no drawing here.
// Written here; the table states UTF-8's well-formed sequences as RFC 3629
// defines them (its section 4), in quentar's own words and layout.
#include "platform/screen/text_glyphs.h"

#include "platform/screen/font.h"

namespace {

// The lead bytes of valid sequences: their range, the sequence's length and
// the bounds of its second byte, which rule out overlong forms, surrogates
// and code points past U+10FFFF. Every later byte is 0x80 to 0xBF.
struct Lead {
    uint8_t first, last; // lead bytes
    int length;          // bytes in the sequence
    uint8_t low, high;   // the second byte
};

const Lead LEADS[] = {
    {0xc2, 0xdf, 2, 0x80, 0xbf}, // U+0080 to U+07FF (0xc0, 0xc1: overlong)
    {0xe0, 0xe0, 3, 0xa0, 0xbf}, // U+0800 to U+0FFF, no overlong form
    {0xe1, 0xec, 3, 0x80, 0xbf}, // U+1000 to U+CFFF
    {0xed, 0xed, 3, 0x80, 0x9f}, // U+D000 to U+D7FF, no surrogate
    {0xee, 0xef, 3, 0x80, 0xbf}, // U+E000 to U+FFFF
    {0xf0, 0xf0, 4, 0x90, 0xbf}, // U+10000 to U+3FFFF, no overlong form
    {0xf1, 0xf3, 4, 0x80, 0xbf}, // U+40000 to U+FFFFF
    {0xf4, 0xf4, 4, 0x80, 0x8f}, // U+100000 to U+10FFFF, the last code point
};

// The bits that a lead byte of a sequence of LENGTH bytes gives.
const uint8_t LEAD_BITS[5] = {0, 0, 0x1f, 0x0f, 0x07};

} // namespace

int utf8_character(const char *text, int32_t &code)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    code = bytes[0];
    if (bytes[0] == 0)
        return 0;
    if (bytes[0] < 0x80)
        return 1;
    code = -1;
    for (const Lead &lead : LEADS) {
        if (bytes[0] < lead.first || bytes[0] > lead.last)
            continue;
        if (bytes[1] < lead.low || bytes[1] > lead.high)
            return 1;
        int32_t value = bytes[0] & LEAD_BITS[lead.length];
        // A NUL is no continuation byte: the text's end cuts a sequence short.
        for (int i = 1; i < lead.length; i++) {
            if ((bytes[i] & 0xc0) != 0x80)
                return 1;
            value = (value << 6) | (bytes[i] & 0x3f);
        }
        code = value;
        return lead.length;
    }
    return 1;
}

int text_characters(const char *text)
{
    int count = 0;
    int32_t code;
    for (int length; (length = utf8_character(text, code)) > 0; text += length)
        count++;
    return count;
}

int glyph_of(int32_t code)
{
    if (code < FONT_FIRST || code > FONT_LAST)
        code = GLYPH_MISSING;
    return int(code) - FONT_FIRST;
}
