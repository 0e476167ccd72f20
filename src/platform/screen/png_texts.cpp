// Reading a PNG file's tEXt chunks: the 8-byte signature, then chunks of a
// 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC (not
// checked: a damaged file gives another stamp, and so is drawn again).
// A tEXt chunk's data is the keyword, a NUL, and the text.
#include "platform/screen/png_texts.h"

#include <cstring>

namespace {

const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

bool png_texts(const uint8_t *bytes, size_t size, std::vector<PngText> &texts)
{
    texts.clear();
    if (size < sizeof SIGNATURE || memcmp(bytes, SIGNATURE, sizeof SIGNATURE) != 0)
        return false;
    size_t at = sizeof SIGNATURE;
    while (size - at >= 12) {
        size_t length = be32(bytes + at);
        const uint8_t *type = bytes + at + 4;
        const uint8_t *data = bytes + at + 8;
        if (length > size - at - 12)
            return false;
        if (memcmp(type, "IDAT", 4) == 0 || memcmp(type, "IEND", 4) == 0)
            return true;
        if (memcmp(type, "tEXt", 4) == 0) {
            const uint8_t *nul = static_cast<const uint8_t *>(memchr(data, 0, length));
            if (nul) {
                PngText text;
                text.key.assign(reinterpret_cast<const char *>(data), size_t(nul - data));
                text.text.assign(reinterpret_cast<const char *>(nul + 1), size_t(data + length - nul - 1));
                texts.push_back(text);
            }
        }
        at += 12 + length;
    }
    return false;
}
