// Shared test helpers that are the same on every system: reading a PNG
// with libpng, and voice files built byte by byte.
#include "support.h"

#include "picture_model.h"
#include "platform/system/file_map.h"
#include "sound/voice_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Moves test data between bytes and the forms the tests compare. Indexed PNGs are decoded into a
// Picture and checked against the model's pixels, voice and WAV images are assembled field by
// field in little-endian order, and voice images are parsed in this process from a file or from
// memory. The builders only return byte vectors, so a test can alter them before writing or
// loading them. The one result kept between calls is the reference PNG, made by running the
// program once.
const std::string BANNER =
    "\nPC QUENTAR : FFT Spectrogram display\n"
    "Sound Analysis Software for Sound Blaster and compatibles.\n";

// A libpng error jumps back to the setjmp, which then returns nonzero, so the decoding is skipped
// and the result stays false. PICTURE may be partly filled by then, so use it only after true.
bool read_png(const std::string &path, Picture &picture)
{
    FILE *file = open_file(path, "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        int depth = png_get_bit_depth(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && (depth == 4 || depth == 8)) {
            picture.bit_depth = depth;
            png_set_packing(png); // a byte per pixel whatever the depth
            picture.width = int(png_get_image_width(png, info));
            picture.height = int(png_get_image_height(png, info));
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &colours, &count);
            picture.palette.clear();
            for (int i = 0; i < count; i++)
                picture.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
            // Size the pixels before taking row pointers: a later resize could move the storage
            // and leave the pointers dangling.
            picture.pixels.assign(size_t(picture.width) * size_t(picture.height), 0);
            std::vector<png_bytep> rows(size_t(picture.height));
            for (int y = 0; y < picture.height; y++)
                rows[size_t(y)] = &picture.pixels[size_t(y) * size_t(picture.width)];
            png_read_image(png, rows.data());
            ok = true;
        }
    }
    // Both the finished read and the error jump come through here, so the libpng structures and
    // the file are released either way.
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return ok;
}

// Aborts when the file cannot be opened or is written short, so that no test goes on with wrong
// input. Empty BYTES still create or truncate the file.
void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *file = open_file(path, "wb");
    if (!file)
        abort();
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        abort();
    fclose(file);
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *file = open_file(path, "rb");
    if (!file)
        return bytes;
    // An int, not a char, so that the byte 0xff stays distinct from EOF.
    int c;
    while ((c = fgetc(file)) != EOF)
        bytes.push_back(uint8_t(c));
    fclose(file);
    return bytes;
}

std::vector<uint8_t> voc_file_header()
{
    const char signature[] = "Creative Voice File\x1a";
    // The array also holds a closing NUL, so exactly 20 bytes are copied.
    std::vector<uint8_t> header(signature, signature + 20);
    // header length 26, version 1.10, check word 0x1129 (~version + 0x1234)
    for (uint8_t b : {0x1a, 0x00, 0x0a, 0x01, 0x29, 0x11})
        header.push_back(b);
    return header;
}

std::vector<uint8_t> voc_type1(uint8_t tc, const std::vector<uint8_t> &samples)
{
    std::vector<uint8_t> file = voc_file_header();
    // The block length counts the time constant and codec bytes too: 10 samples give 12, stored as
    // 0c 00 00, in a file of 26 + 4 + 12 = 42 bytes. The field has 24 bits, so more than 16777213
    // samples would wrap it.
    size_t length = samples.size() + 2;
    for (uint8_t b : {uint8_t(1), uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), tc, uint8_t(0)})
        file.push_back(b);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

void put16(std::vector<uint8_t> &to, uint32_t v)
{
    to.push_back(uint8_t(v));
    to.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t> &to, uint32_t v)
{
    put16(to, v & 0xffff);
    put16(to, v >> 16);
}

std::vector<uint8_t> wav16(int64_t frames, int channels, uint32_t rate, int16_t (*value)(int64_t),
                           uint32_t data_claim)
{
    uint32_t data = uint32_t(frames * channels * 2);
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36. It follows the true data size even when DATA_CLAIM differs.
    put32(file, 36 + data);
    for (char c : std::string("WAVEfmt "))
        file.push_back(uint8_t(c));
    put32(file, 16);
    put16(file, 1); // PCM
    put16(file, uint32_t(channels));
    put32(file, rate);
    put32(file, rate * uint32_t(channels) * 2);
    put16(file, uint32_t(channels) * 2);
    put16(file, 16);
    for (char c : std::string("data"))
        file.push_back(uint8_t(c));
    put32(file, data_claim ? data_claim : data);
    // The index runs over interleaved samples, not frames: in stereo, frame 3 has samples 6 and 7.
    for (int64_t i = 0; i < frames * channels; i++)
        put16(file, uint16_t(value(i)));
    return file;
}

// The type-8 block takes 8 bytes and the type-1 header with its two codes 6, so samples start at
// 26 + 8 + 6 = 40. The type-1 time constant is fixed at 256 - 90 = 166, whatever TC16 is, so the
// two blocks can state different rates.
std::vector<uint8_t> voc_type8(uint16_t tc16, const std::vector<uint8_t> &samples)
{
    std::vector<uint8_t> file = voc_file_header();
    size_t length = samples.size() + 2;
    for (uint8_t b : {uint8_t(8), uint8_t(4), uint8_t(0), uint8_t(0), uint8_t(tc16), uint8_t(tc16 >> 8),
                      uint8_t(0), uint8_t(0), uint8_t(1), uint8_t(length), uint8_t(length >> 8),
                      uint8_t(length >> 16)})
        file.push_back(b);
    // the sound data block's own time constant and packing code
    file.push_back(uint8_t(256 - 1000000 / 11025));
    file.push_back(0);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

std::string sample_path(const std::string &name)
{
    return std::string(QUENTAR_SAMPLES) + "/" + name;
}

std::vector<uint8_t> noise(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t x = seed;
    for (uint8_t &b : bytes) {
        x = x * 1103515245 + 12345;
        // The top byte is taken because the low bits of such a generator repeat after very short
        // periods.
        b = uint8_t(x >> 24);
    }
    return bytes;
}

const std::vector<uint8_t> &reference_png()
{
    static std::vector<uint8_t> bytes;
    // Later calls return the stored bytes. If the run left no file, they stay empty and the next
    // call tries again.
    if (bytes.empty()) {
        std::string path = temp_dir() + "/reference.png";
        RunResult run = run_quentar({sample_path("hello.voc")}, "", "png:" + path);
        EXPECT_EQ(run.status, 0) << run.err;
        bytes = read_file(path);
        Picture picture;
        EXPECT_TRUE(read_png(path, picture));
        EXPECT_EQ(picture.width, 640);
        EXPECT_EQ(picture.height, 480);
        std::remove(path.c_str());
    }
    return bytes;
}

// The sizes are checked before the pixels because the comparison indexes both pictures without
// bounds checks.
testing::AssertionResult is_model_picture(const Picture &picture, const std::vector<uint8_t> &want)
{
    if (picture.bit_depth != 4)
        return testing::AssertionFailure() << "a PNG of " << picture.bit_depth << " bits a pixel, not 4";
    if (picture.width != MODEL_WIDTH || picture.height != MODEL_HEIGHT)
        return testing::AssertionFailure() << "size " << picture.width << " x " << picture.height;
    if (picture.palette.size() != 16)
        return testing::AssertionFailure() << "palette of " << picture.palette.size() << " colours";
    for (int i = 0; i < 16; i++)
        for (int c = 0; c < 3; c++)
            if (picture.palette[size_t(i)][size_t(c)] != MODEL_PALETTE[i][c])
                return testing::AssertionFailure() << "palette entry " << i << " channel " << c << " is "
                                                   << int(picture.palette[size_t(i)][size_t(c)]) << ", not "
                                                   << int(MODEL_PALETTE[i][c]);
    if (want.size() != size_t(MODEL_WIDTH) * MODEL_HEIGHT)
        return testing::AssertionFailure() << "the model drew no picture";
    // The count goes up only for a differing pixel, and its old value 0 marks the first one in row
    // order.
    int differ = 0, first_x = 0, first_y = 0;
    for (int y = 0; y < MODEL_HEIGHT; y++)
        for (int x = 0; x < MODEL_WIDTH; x++)
            if (picture.at(x, y) != want[size_t(y) * MODEL_WIDTH + size_t(x)] && differ++ == 0)
                first_x = x, first_y = y;
    if (differ == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differ << " pixels differ, the first at (" << first_x << ", " << first_y
                                       << "): got " << int(picture.at(first_x, first_y)) << ", expected "
                                       << int(want[size_t(first_y) * MODEL_WIDTH + size_t(first_x)]);
}

// ERROR stays 0 when memory runs out. The block is left in SOUND for the caller, even when placing
// the file fails.
LoadResult load_voice(const char *file_name, int reso, Sound &sound, int &error)
{
    OpenFile file;
    error = file_open(file_name, file);
    if (error != 0)
        return LOAD_CANNOT_OPEN;
    sound.file_len = file.length;
    sound.pad = reso;
    sound.sound_buf = map_block(buffer_size(file.length, 1, reso));
    if (!sound.sound_buf) {
        file_close(file);
        return LOAD_OUT_OF_MEMORY;
    }
    error = file_place(file, sound.sound_buf);
    // Closed before the error is looked at, so that both outcomes release the file.
    file_close(file);
    if (error != 0)
        return LOAD_CANNOT_READ;
    return load_voice_image(sound, reso);
}

LoadResult load_voice_bytes(const uint8_t *bytes, int64_t length, int reso, Sound &sound)
{
    sound.file_len = length;
    sound.pad = reso;
    sound.sound_buf = map_block(buffer_size(length, 1, reso));
    if (!sound.sound_buf)
        return LOAD_OUT_OF_MEMORY;
    // With length 0, BYTES may be null, which memcpy does not allow even for no bytes.
    if (length > 0)
        memcpy(sound.sound_buf, bytes, size_t(length));
    return load_voice_image(sound, reso);
}
