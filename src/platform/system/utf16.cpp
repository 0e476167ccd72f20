// Converting between UTF-8 and UTF-16 by hand: the same on every system,
// strict about UTF-8 and lossless for the bytes that are no UTF-8.
#include "platform/system/utf16.h"

#include <cstdint>

namespace {

const char32_t ESCAPE_BASE = 0xdc00; // U+DC80 to U+DCFF stand for the bytes 0x80 to 0xff

// The code point of the valid UTF-8 sequence at TEXT[AT], and its length
// in LENGTH; false when none begins there (a stray or cut byte, an overlong
// form, a surrogate or a number above U+10FFFF).
bool decode(const std::string &text, size_t at, char32_t &code, size_t &length)
{
    const unsigned char first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
        code = first;
        length = 1;
        return true;
    }
    char32_t lowest;
    if (first >= 0xc2 && first <= 0xdf) {
        length = 2, code = first & 0x1f, lowest = 0x80;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3, code = first & 0x0f, lowest = 0x800;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4, code = first & 0x07, lowest = 0x10000;
    } else {
        return false;
    }
    if (at + length > text.size())
        return false;
    for (size_t k = 1; k < length; k++) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80)
            return false;
        code = code << 6 | (next & 0x3f);
    }
    return code >= lowest && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
}

void append_utf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | code >> 6);
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3f));
        out += char(0x80 | (code >> 6 & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

} // namespace

std::u16string utf16_from_utf8(const std::string &text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        char32_t code;
        size_t length;
        if (!decode(text, at, code, length)) {
            out += char16_t(ESCAPE_BASE + static_cast<unsigned char>(text[at]));
            at++;
            continue;
        }
        if (code < 0x10000) {
            out += char16_t(code);
        } else {
            out += char16_t(0xd800 + ((code - 0x10000) >> 10));
            out += char16_t(0xdc00 + ((code - 0x10000) & 0x3ff));
        }
        at += length;
    }
    return out;
}

std::u16string utf16_from_utf8_piece(std::string &cut_short, const char *piece, size_t size)
{
    std::string text = cut_short + std::string(piece, size);
    // The last lead byte, with up to 3 continuation bytes after it.
    size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xc0) == 0x80)
        lead--;
    size_t keep = 0;
    if (lead > 0) {
        const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
        size_t length = first >= 0xc2 && first <= 0xdf ? 2 : first >= 0xe0 && first <= 0xef ? 3
                        : first >= 0xf0 && first <= 0xf4 ? 4 : 0;
        if (text.size() - (lead - 1) < length)
            keep = text.size() - (lead - 1);
    }
    cut_short = text.substr(text.size() - keep);
    text.resize(text.size() - keep);
    return utf16_from_utf8(text);
}

std::string utf8_from_utf16(const std::u16string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); at++) {
        char32_t unit = text[at];
        bool high = unit >= 0xd800 && unit <= 0xdbff;
        if (high && at + 1 < text.size() && text[at + 1] >= 0xdc00 && text[at + 1] <= 0xdfff) {
            append_utf8(out, 0x10000 + ((unit - 0xd800) << 10) + (char32_t(text[at + 1]) - 0xdc00));
            at++;
        } else if (unit >= ESCAPE_BASE + 0x80 && unit <= ESCAPE_BASE + 0xff) {
            out += char(unit - ESCAPE_BASE);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}
