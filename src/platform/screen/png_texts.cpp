// Reading a PNG file's text chunks: the 8-byte signature, then chunks of a
// 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC of the
// type and the data (zlib's crc32). A picture cut short, damaged, with a
// chunk missing or bytes behind its end is no whole file, and so is drawn
// again: every CRC is checked, and the image data is inflated (not kept)
// to see that it is one zlib stream of exactly the rows that IHDR tells.
//   IHDR data: width and height (4 bytes each), bit depth, colour type,
//              compression, filter and interlace method (a byte each)
//   tEXt data: the keyword, a NUL, the text
//   iTXt data: the keyword, a NUL, the compression flag and method, the
//              language, a NUL, the translated keyword, a NUL, the text
#include "platform/screen/png_texts.h"

#include <zlib.h>

#include <cstring>
#include <utility>

namespace {

const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const uint32_t LONGEST_CHUNK = 0x7fffffff; // a chunk's length is at most 2^31 - 1
const uint32_t HEADER_LENGTH = 13;         // IHDR's data

// The samples a pixel has, by colour type (0 grey, 2 RGB, 3 palette, 4 grey
// and alpha, 6 RGBA); 0 for a type that does not exist.
int samples_per_pixel(uint8_t colour_type)
{
    switch (colour_type) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

uint32_t be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The text of the tEXt or iTXt chunk of LENGTH bytes at DATA into TEXTS,
// when it is one that can be compared as it is.
void add_text(bool itxt, const uint8_t *data, size_t length, std::vector<PngText> &texts)
{
    const uint8_t *end = data + length;
    const uint8_t *nul = static_cast<const uint8_t *>(memchr(data, 0, length));
    if (!nul)
        return;
    PngText text;
    text.key.assign(reinterpret_cast<const char *>(data), size_t(nul - data));
    const uint8_t *at = nul + 1;
    if (itxt) {
        // Uncompressed, and no language nor translated keyword: two flag bytes, two NULs.
        if (end - at < 4 || at[0] != 0 || at[1] != 0 || at[2] != 0 || at[3] != 0)
            return;
        at += 4;
        text.utf8 = true;
    }
    text.text.assign(reinterpret_cast<const char *>(at), size_t(end - at));
    texts.push_back(text);
}

// Whether the image data, the IDAT chunks' data in PIECES, inflates to
// exactly the filtered rows of the non-interlaced image that IHDR tells.
bool image_data_whole(const uint8_t *ihdr, const std::vector<std::pair<const uint8_t *, uint32_t>> &pieces)
{
    uint64_t width = be32(ihdr), height = be32(ihdr + 4);
    uint64_t bits = uint64_t(ihdr[8]) * uint64_t(samples_per_pixel(ihdr[9]));
    if (bits == 0 || ihdr[12] != 0)
        return false; // no such colour type, or interlaced: not one of ours
    uint64_t wanted = height * (1 + (width * bits + 7) / 8), got = 0;
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return false;
    uint8_t out[1 << 15];
    int result = Z_OK;
    size_t i = 0;
    for (; i < pieces.size(); i++) {
        z.next_in = const_cast<uint8_t *>(pieces[i].first);
        z.avail_in = pieces[i].second;
        // Until this piece is taken and all its output out; no further than the rows.
        while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0) && got <= wanted) {
            z.next_out = out;
            z.avail_out = sizeof out;
            result = inflate(&z, Z_NO_FLUSH);
            got += sizeof out - z.avail_out;
            if (result == Z_BUF_ERROR && z.avail_out > 0)
                result = Z_OK; // this piece is all taken: the next one
        }
        if (result != Z_OK || got > wanted)
            break;
    }
    // The stream ends with the last piece's last byte, the rows all there.
    bool whole = result == Z_STREAM_END && i + 1 == pieces.size() && z.avail_in == 0 && got == wanted;
    inflateEnd(&z);
    return whole;
}

} // namespace

bool png_texts(const uint8_t *bytes, size_t size, std::vector<PngText> &texts)
{
    texts.clear();
    if (size < sizeof SIGNATURE || memcmp(bytes, SIGNATURE, sizeof SIGNATURE) != 0)
        return false;
    bool idat_ended = false;
    std::vector<std::pair<const uint8_t *, uint32_t>> image_data; // the IDAT chunks' data
    for (size_t at = sizeof SIGNATURE; size - at >= 12;) {
        uint32_t length = be32(bytes + at);
        const uint8_t *type = bytes + at + 4;
        const uint8_t *data = bytes + at + 8;
        if (length > LONGEST_CHUNK || length > size - at - 12 ||
            crc32(crc32(0, nullptr, 0), type, uInt(length) + 4) != be32(data + length))
            break;
        bool first = at == sizeof SIGNATURE, idat = memcmp(type, "IDAT", 4) == 0;
        if (first != (memcmp(type, "IHDR", 4) == 0) || (first && length != HEADER_LENGTH) ||
            (idat && idat_ended))
            break;
        idat_ended = idat_ended || (!image_data.empty() && !idat);
        if (idat)
            image_data.push_back({data, length});
        at += 12 + size_t(length);
        if (memcmp(type, "IEND", 4) == 0) {
            if (!image_data.empty() && length == 0 && at == size &&
                image_data_whole(bytes + sizeof SIGNATURE + 8, image_data))
                return true;
            break;
        }
        if (memcmp(type, "tEXt", 4) == 0 || memcmp(type, "iTXt", 4) == 0)
            add_text(type[0] == 'i', data, length, texts);
    }
    texts.clear();
    return false;
}
