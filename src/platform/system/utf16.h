// File names, arguments and settings between UTF-8 and the UTF-16 of the
// wide-character calls of Windows, in both directions, so that any bytes survive.
#pragma once
#include <string>

// TEXT in UTF-16. A byte that begins no valid UTF-8 sequence becomes the
// lone surrogate U+DC00 + byte (0x80 to 0xff), so that a name of any bytes
// comes back whole from utf8_from_utf16.
std::u16string utf16_from_utf8(const std::string &text);
// TEXT in UTF-8: a pair of surrogates as its character, a lone U+DC80 to
// U+DCFF as the byte it stands for, any other lone surrogate in the
// three bytes that its number would take.
std::string utf8_from_utf16(const std::u16string &text);
