// Saving the screen as an 8-bit indexed-colour PNG file with libpng.
// Written to a temporary file in the same folder, then renamed over PATH.
#include "platform/png_file.h"

#include <png.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// libpng reports its own failures through a longjmp; keep its text.
void png_failed(png_structp png, png_const_charp message)
{
    auto *text = static_cast<std::string *>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// Encodes the picture into FILE; returns false with ERROR set.
bool encode(FILE *file, const uint8_t *pixels, int width, int height, const uint8_t (*rgb)[3],
            int colours, std::string &error)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, png_failed, png_warned);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> palette(static_cast<size_t>(colours));
    std::vector<png_const_bytep> rows(static_cast<size_t>(height));
    bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // A 16-colour picture of long runs: no filter and fast compression
        // give a small file quickly.
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_RLE);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        for (int i = 0; i < colours; i++)
            palette[size_t(i)] = {rgb[i][0], rgb[i][1], rgb[i][2]};
        png_set_PLTE(png, info, palette.data(), colours);
        for (int y = 0; y < height; y++)
            rows[size_t(y)] = pixels + size_t(y) * size_t(width);
        png_set_rows(png, info, const_cast<png_bytepp>(rows.data()));
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

} // namespace

bool write_png(const char *path, const uint8_t *pixels, int width, int height,
               const uint8_t (*rgb)[3], int colours, std::string &error)
{
    std::string temp = std::string(path) + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = std::string(path) + ": " + strerror(errno);
        return false;
    }
    // mkstemp makes the file private; give it the usual mode of a new file.
    mode_t mask = umask(0);
    umask(mask);
    FILE *file = fdopen(fd, "wb");
    std::string why;
    bool ok = file && fchmod(fd, 0666 & ~mask) == 0 && encode(file, pixels, width, height, rgb, colours, why);
    int saved = errno;
    if (file) {
        if (fclose(file) != 0 && ok) {
            ok = false;
            saved = errno;
        }
    } else {
        close(fd);
    }
    if (ok && rename(name.data(), path) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(name.data());
        error = std::string(path) + ": " + (why.empty() ? strerror(saved) : why);
    }
    return ok;
}
