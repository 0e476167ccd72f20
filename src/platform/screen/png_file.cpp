// The screen as a 4-bit indexed-colour PNG file, encoded by libpng into memory:
// two pixels a byte, no filter, zlib's fastest level.
#include "platform/screen/png_file.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstddef>

namespace {

// Turns palette indices into a complete PNG held in a byte vector. encode_png checks the colour
// count and builds each buffer that libpng will read, then write_image makes the libpng calls
// under one setjmp, and png_append collects the output. The caller's error string is libpng's
// error pointer, so png_failed puts its message straight there before it jumps back.
static_assert(PngCompression().strategy == Z_DEFAULT_STRATEGY, "the default strategy is zlib's");
// png_file.h gives the strategies as the bare numbers 0 and 3 and does not include zlib.h; the
// build stops here if they differ from zlib's names.
static_assert(READABLE_PNG_COMPRESSION.strategy == Z_RLE, "the readable view's is zlib's run lengths");

// libpng reports its own failures through a longjmp; keep its text.
void png_failed(png_structp png, png_const_charp message)
{
    auto *text = static_cast<std::string *>(png_get_error_ptr(png));
    *text = message;
    // An error handler must not return to libpng; during write_image this lands at its setjmp.
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

void png_append(png_structp png, png_bytep data, png_size_t length)
{
    auto *bytes = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void png_no_flush(png_structp) {}

// Two pixels of IN a byte of OUT, the left one in the high half.
void pack_row(const uint8_t *__restrict in, int width, uint8_t *__restrict out)
{
    // Pixels 3 and 10 become 0x3A; the mask keeps a larger index from spilling into its
    // neighbour's half.
    for (int i = 0; i < width / 2; i++)
        out[i] = uint8_t((in[2 * i] & 15) << 4 | (in[2 * i + 1] & 15));
    // With width 5 the loop fills two bytes, and the fifth pixel goes in the high half of out[2],
    // the low half zero.
    if (width % 2)
        out[width / 2] = uint8_t((in[width - 1] & 15) << 4);
}

// Writes the image row by row, each row packed into ROW first; ROW and
// PALETTE are made beforehand, since a longjmp skips no destructor here.
// False when libpng gave up.
bool write_image(png_structp png, png_infop info, std::vector<uint8_t> &png_bytes, const uint8_t *pixels,
                 int width, int height, const PngCompression &compression, std::vector<uint8_t> &row,
                 std::vector<png_color> &palette, std::vector<png_text> &texts)
{
    // Must come before the calls below, since a failure in one of them returns here a second time
    // with a nonzero value.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, &png_bytes, png_append, png_no_flush);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, compression.level);
    png_set_compression_strategy(png, compression.strategy);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    // Set before png_write_info, so that the text chunks precede the pixels.
    if (!texts.empty())
        png_set_text(png, info, texts.data(), int(texts.size()));
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        pack_row(pixels + size_t(y) * size_t(width), width, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

} // namespace

bool encode_png(const uint8_t *pixels, int width, int height, const uint8_t (*rgb)[3], int colours,
                const PngCompression &compression, std::vector<uint8_t> &png_bytes, std::string &error)
{
    return encode_png(pixels, width, height, rgb, colours, {}, compression, png_bytes, error);
}

bool encode_png(const uint8_t *pixels, int width, int height, const uint8_t (*rgb)[3], int colours,
                const std::vector<PngText> &given_texts, const PngCompression &compression,
                std::vector<uint8_t> &png_bytes, std::string &error)
{
    png_bytes.clear();
    // A 4-bit index can reach only 16 palette entries.
    if (colours > 16) {
        error = "more than 16 colours";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, png_failed, png_warned);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    std::vector<png_color> palette(static_cast<size_t>(colours));
    for (int i = 0; i < colours; i++)
        palette[size_t(i)] = {rgb[i][0], rgb[i][1], rgb[i][2]};
    // Rounded up for an odd width: 5 pixels need 3 bytes.
    std::vector<uint8_t> row((size_t(width) + 1) / 2);
    std::vector<png_text> texts(given_texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        // This choice makes libpng write an iTXt chunk for UTF-8 and a tEXt chunk otherwise.
        texts[i].compression = given_texts[i].utf8 ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
        // Only pointers are stored, so given_texts must outlive their use in write_image.
        texts[i].key = const_cast<char *>(given_texts[i].key.c_str());
        texts[i].text = const_cast<char *>(given_texts[i].text.c_str());
        texts[i].text_length = given_texts[i].text.size();
    }
    bool ok = write_image(png, info, png_bytes, pixels, width, height, compression, row, palette, texts);
    // Reached on success and failure alike; after a failure png_bytes may hold part of a file.
    png_destroy_write_struct(&png, &info);
    return ok;
}
