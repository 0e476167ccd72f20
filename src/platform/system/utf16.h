// File names, arguments and settings between UTF-8 and the UTF-16 of the
// wide-character calls of Windows, in both directions, so that any bytes survive.
#pragma once
#include <cstddef>
#include <string>

// TEXT in UTF-16. A byte that begins no valid UTF-8 sequence becomes the
// lone surrogate U+DC00 + byte (0x80 to 0xff), so that a name of any bytes
// comes back whole from utf8_from_utf16.
std::u16string utf16_from_utf8(const std::string &text);
// TEXT in UTF-8: a pair of surrogates as its character, a lone U+DC80 to
// U+DCFF as the byte it stands for, any other lone surrogate in the
// three bytes that its number would take.
std::string utf8_from_utf16(const std::u16string &text);
// The same for text written in pieces: CUT_SHORT + PIECE in UTF-16, but a
// UTF-8 sequence that PIECE ends in the middle of is left in CUT_SHORT, to
// go in front of the next piece. The pieces give what their whole gives.
std::u16string utf16_from_utf8_piece(std::string &cut_short, const char *piece, size_t size);
