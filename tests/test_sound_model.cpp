// The model's reading of sounds, against values worked out by hand: the
// mixing of a frame into one 8-bit sample, G.711, and voice files built
// block by block (which reading they get, their rate and 8-bit stream).
#include "picture_model.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

// Each channel sum first becomes a rounded mean, floor((2 * sum + channels) / (2 * channels)), and
// then a byte, (mean + 32896) / 256 with 255 as the ceiling. For 255 over two channels the mean is
// floor(512 / 4) = 128, and 33024 / 256 gives 129. Negative sums need a real floor, since C++
// division rounds towards zero.
TEST(SoundModel, FramesMixIntoOneSampleWithFloorAndClamp)
{
    struct Case {
        // The channels of a frame added up and not yet divided: six channels at -32768 give
        // -196608, which no 16-bit type holds.
        int64_t sum;
        int channels;
        int sample;
    } cases[] = {
        {0, 1, 128},
        {-1, 1, 128},        // mean -1: (32895) / 256 = 128.5
        {-128, 1, 128},      // (32768) / 256 exactly
        {-129, 1, 127},      // the floor of 127.996
        {127, 1, 128},
        {128, 1, 129},
        {-32768, 1, 0},
        {32639, 1, 255},     // 65535 / 256 = 255.996
        {32640, 1, 255},     // 256: clamped
        {32767, 1, 255},     // 256.5: clamped
        {-1, 2, 128},        // mean floor(0 / 4) = 0
        {-2, 2, 128},        // mean floor(-2 / 4) = -1
        {-257, 2, 128},      // mean floor(-512 / 4) = -128
        {-258, 2, 127},      // mean floor(-514 / 4) = -129 (truncation would give -128: 128)
        {-385, 3, 128},      // mean floor(-767 / 6) = -128
        {-386, 3, 127},      // mean floor(-769 / 6) = -129
        {65534, 2, 255},     // two loudest samples: mean 32767
        {-65536, 2, 0},      // two quietest
        {-196608, 6, 0},     // six quietest: mean floor(-32767.5) = -32768
        {255, 2, 129},       // mean floor(512 / 4) = 128
    };
    for (const Case &c : cases)
        EXPECT_EQ(int(model_mix(c.sum, c.channels)), c.sample) << "sum " << c.sum << " of " << c.channels;
}

// Codes that differ only in the top bit decode to opposite values, so the pairs check the sign as
// well as the size. In both laws the set bit is the positive side: 0x2a and 0xaa give -32256 and
// 32256 in A-law. Only u-law has codes for exact zero, 0x7f and 0xff; the quietest A-law values
// here are -8 and 8.
TEST(SoundModel, G711SpotValues)
{
    struct Case {
        uint8_t code;
        int alaw, ulaw;
    } cases[] = {
        {0x00, -5504, -32124}, {0x80, 5504, 32124}, {0x55, -8, -716}, {0xd5, 8, 716},
        {0x7f, -848, 0},       {0xff, 848, 0},      {0x2a, -32256, -5372}, {0xaa, 32256, 5372},
    };
    for (const Case &c : cases) {
        // The code is cast because a uint8_t sent to a stream is written as a character, not as a
        // number.
        EXPECT_EQ(model_alaw(c.code), c.alaw) << "A-law " << int(c.code);
        EXPECT_EQ(model_ulaw(c.code), c.ulaw) << "u-law " << int(c.code);
    }
}

// Voice files built block by block.
using Bytes = std::vector<uint8_t>;

// The left side is taken by value, so the callers' shared pieces such as the file header stay
// unchanged while a file is chained together.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The length is three bytes, low byte first, and counts the body without the four bytes of type
// and length. A body of 60012 bytes, 0xEA6C, is written as 6c ea 00. Cases that need a false
// length spell out their bytes instead of calling this.
Bytes block(uint8_t type, const Bytes &body)
{
    size_t n = body.size();
    return Bytes{type, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)} + body;
}

// Takes an int so that both unsigned fields up to 65535 and negative samples fit: -129 becomes the
// bytes 7f ff.
Bytes le16(int v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The rate is 1000000 / (256 - tc): 156 gives 10000 and 206 gives 20000.
Bytes type1(uint8_t tc, uint8_t codec, const Bytes &samples) { return block(1, Bytes{tc, codec} + samples); }
// The rate is 256000000 / (65536 - tc16), shared between the channels: 55536 in mono gives 25600,
// and 65280 with mode 1 (stereo) gives 500000. Its rate, codec and mode replace those of a type-1
// block directly after it.
Bytes type8(int tc16, uint8_t codec, uint8_t mode) { return block(8, le16(tc16) + Bytes{codec, mode}); }
// Twelve bytes stand before the samples, the last four of the codec's neighbours being zero
// filler. The rate is written in hertz, so it needs no divisor.
Bytes type9(uint32_t rate, uint8_t bits, uint8_t channels, int codec, const Bytes &samples)
{
    return block(9, le32(rate) + Bytes{bits, channels} + le16(codec) + Bytes{0, 0, 0, 0} + samples);
}

TEST(SoundModel, VoiceFilesBlockByBlock)
{
    const Bytes head = voc_file_header();
    Bytes long_head = head; // a header of 30 bytes
    // Byte 20 is the low byte of the offset of the first block. With 30 there, the walk must start
    // after the four added bytes; byte 26 is then a 9 that must not be taken for a block type.
    long_head[20] = 30;
    long_head.insert(long_head.end(), {9, 9, 9, 9});
    const Bytes end = {0};
    using R = ModelReader;
    // The first sound block fixes the rate and the channels for the whole stream. After a stereo
    // type 9, the mono bytes 200 and 100 are therefore one frame, 150. Silence is stored as its
    // length less one: le16(2) gives three samples of 128.
    struct Case {
        const char *what;
        Bytes file;
        ModelReader reader;
        // Wide enough for the rate of 4000000000, which a signed 32-bit field could not hold.
        int64_t rate;
        // Left empty for the other readers, where it is not compared.
        Bytes stream; // for BLOCKS
    } cases[] = {
        {"one type-1 block, then the end mark", head + type1(156, 0, {1, 2, 3}) + end, R::CLASSIC, 10000, {}},
        {"one type-1 block, then a byte that is no block type", head + type1(156, 0, {1, 2, 3}) + Bytes{10, 0, 0, 0},
         R::CLASSIC, 10000, {}},
        {"one type-1 block, then a block longer than the file", head + type1(156, 0, {1}) + Bytes{2, 0xff, 0, 0, 5, 6},
         R::CLASSIC, 10000, {}},
        {"a type-1 block longer than the file", head + Bytes{1, 0xff, 0xff, 0xff, 156, 0, 1, 2, 3}, R::CLASSIC, 10000,
         {}},
        {"a type-1 block of length 0", head + Bytes{1, 0, 0, 0, 156, 0, 7, 8} + type1(156, 0, {}), R::CLASSIC, 10000,
         {}},
        {"types 8 and 1, then the end mark", head + type8(55536, 0, 0) + type1(0, 0, {9}) + end, R::CLASSIC, 25600, {}},
        {"types 8 and 1, then a continuation", head + type8(55536, 0, 0) + type1(0, 0, {9}) + block(2, {10}),
         R::BLOCKS, 25600, {9, 10}},
        {"no signature, byte 26 is 1", Bytes(26, 'x') + type1(156, 0, {1, 2}), R::CLASSIC, 10000, {}},
        {"two type-1 blocks: the second's rate does not count", head + type1(156, 0, {0, 255}) + type1(0, 0, {128}),
         R::BLOCKS, 10000, {0, 255, 128}},
        {"type 1 and a continuation", head + type1(206, 0, {10}) + block(2, {20, 30}), R::BLOCKS, 20000, {10, 20, 30}},
        {"a header of 30 bytes", long_head + type1(156, 0, {40, 50}), R::BLOCKS, 10000, {40, 50}},
        {"a text block skipped", head + block(5, {'h', 'i', 0}) + type1(156, 0, {60}), R::BLOCKS, 10000, {60}},
        {"markers and repeats skipped", head + block(4, {1, 0}) + block(6, {1, 0}) + type1(156, 0, {61}) +
         block(7, {}) + block(2, {62}), R::BLOCKS, 10000, {61, 62}},
        {"types 8 and 1 in stereo", head + type8(65536 - 256, 0, 1) + type1(0, 0, {0, 255, 100, 101}), R::BLOCKS,
         500000, {128, 101}},
        {"type 8 not just before type 1 counts for nothing", head + type8(65536 - 256, 0, 1) + block(5, {0}) +
         type1(156, 0, {1, 2}), R::BLOCKS, 10000, {1, 2}},
        {"type 9, 16 bits: an odd last byte dropped",
         head + type9(44100, 16, 1, 4, le16(-129) + le16(32767) + le16(-32768) + Bytes{0x12}) + end, R::BLOCKS, 44100,
         {127, 255, 0}},
        {"type 9, 8 bits, three channels: the partial last frame dropped",
         head + type9(8000, 8, 3, 0, {0, 0, 0, 255, 255, 255, 7}), R::BLOCKS, 8000, {0, 255}},
        {"type 9 A-law", head + type9(8000, 8, 1, 6, {0xd5, 0xaa, 0x2a}), R::BLOCKS, 8000, {128, 254, 2}},
        {"type 9 u-law", head + type9(8000, 8, 1, 7, {0x80, 0x00, 0xff}), R::BLOCKS, 8000, {253, 3, 128}},
        {"type 9 of a rate past 16 bits", head + type9(4000000000u, 8, 1, 0, {9}), R::BLOCKS, 4000000000, {9}},
        {"type 9 stereo, then a type-1 block in mono",
         head + type9(48000, 16, 2, 4, le16(-258) + le16(0)) + type1(156, 0, {200, 100}), R::BLOCKS, 48000, {127, 150}},
        {"silence first: 8-bit mono at its own rate", head + block(3, le16(2) + Bytes{156}) + block(2, {0}), R::BLOCKS,
         10000, {128, 128, 128, 0}},
        {"silence in stereo frames", head + type9(16000, 8, 2, 0, {0, 0}) + block(3, le16(1) + Bytes{0}), R::BLOCKS,
         16000, {0, 128, 128}},
        {"a body running past the end is cut there",
         head + Bytes{9, 0xff, 0xff, 0xff} + le32(10000) + Bytes{8, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3}, R::BLOCKS, 10000,
         {1, 2, 3}},
        {"a later block of a packed codec ends the walk",
         head + type9(8000, 8, 1, 0, {1}) + type1(156, 4, {2}) + type9(8000, 8, 1, 0, {3}), R::BLOCKS, 8000, {1}},
        {"a later type 9 of a refused pairing ends the walk",
         head + type9(8000, 8, 1, 0, {1}) + type9(8000, 16, 1, 0, {2, 2}) + type9(8000, 8, 1, 0, {3}), R::BLOCKS,
         8000, {1}},
        {"an unknown block type ends the walk", head + type9(8000, 8, 1, 0, {1}) + block(10, {}) + block(2, {3}),
         R::BLOCKS, 8000, {1}},
        {"a type-1 block without its codec ends the walk", head + type9(8000, 8, 1, 0, {1}) + block(1, {156}) +
         block(2, {3}), R::BLOCKS, 8000, {1}},
        {"a sound block of no samples", head + type9(8000, 8, 1, 0, {}) + end, R::BLOCKS, 8000, {}},
        {"no block at all", head + end, R::UNRECOGNISED, 0, {}},
        {"a continuation before any sound", head + block(2, {1, 2}) + type1(156, 0, {3}), R::UNRECOGNISED, 0, {}},
        {"a packed first block", head + type1(156, 1, {1, 2}) + end, R::UNRECOGNISED, 0, {}},
        {"a packed first block behind type 8", head + type8(55536, 2, 0) + type1(156, 0, {1}) + end, R::UNRECOGNISED,
         0, {}},
        {"type 9 of no channels", head + type9(8000, 8, 0, 0, {1}), R::UNRECOGNISED, 0, {}},
        {"type 9 of rate 0", head + type9(0, 8, 1, 0, {1}), R::UNRECOGNISED, 0, {}},
        {"type 9, 16 bits said to be 8", head + type9(8000, 8, 1, 4, {1, 2}), R::UNRECOGNISED, 0, {}},
        {"type 8 cut short", head + block(8, {0, 0, 0}) + type1(156, 0, {1}), R::UNRECOGNISED, 0, {}},
        {"the signature alone", Bytes(head.begin(), head.begin() + 20), R::UNRECOGNISED, 0, {}},
        {"no signature, byte 26 is 2", Bytes(26, 'x') + Bytes(20, 2), R::UNRECOGNISED, 0, {}},
    };
    // The voice file of no signature is told only after libsndfile's refusal.
    bool sndfile = model_sound(Bytes(40, 1)).reader != ModelReader::NO_SNDFILE;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ModelSound sound = model_sound(c.file);
        // The signature starts with C, so this picks out the files without one. Where libsndfile
        // is absent they can't be told apart, and that answer is itself the expected one.
        if (!sndfile && c.file[0] != 'C') {
            EXPECT_EQ(sound.reader, ModelReader::NO_SNDFILE);
            continue;
        }
        // A wrong reader ends the test here, as the checks below depend on which reader it was.
        ASSERT_EQ(int(sound.reader), int(c.reader));
        if (c.reader == R::UNRECOGNISED)
            continue;
        EXPECT_EQ(sound.rate, c.rate);
        if (c.reader == R::CLASSIC) {
            EXPECT_EQ(sound.bytes, c.file);
            // The samples follow 26 bytes of file header, 4 of block header and 2 of type-1
            // fields: 32. A leading type-8 block adds 4 + 4, making 40.
            EXPECT_EQ(sound.data_off, c.file[26] == 8 ? 40 : 32);
            // The classic reading keeps the file whole, so an end mark counts as the last sample
            // and the pad is then 0.
            EXPECT_EQ(sound.pad, c.file.back());
        } else {
            EXPECT_EQ(sound.bytes, c.stream);
            EXPECT_EQ(sound.data_off, 0);
            // With no samples there is no last one to repeat, so the pad is the midpoint, 128.
            EXPECT_EQ(sound.pad, c.stream.empty() ? 128 : c.stream.back());
        }
        EXPECT_EQ(sound.length, int64_t(sound.bytes.size()));
    }
}

} // namespace

namespace {

// The picture of an 8-bit stream is laid out as that of a classic voice
// file of the same samples at the same rate: same margin, length, steps and
// pad. (test_picture checks the classic one against the program.)
TEST(SoundModel, StreamDrawnAsTheClassicFileOfItsSamples)
{
    const std::vector<std::string> modes[] = {{}, {"/N", "/H"}, {"/W", "/T"}, {"/R30", "/V300"}};
    for (size_t count : {0, 100, 700, 5000, 60000}) {
        Bytes samples = noise(count, uint32_t(count));
        // The division brings these samples into 112 to 143, around the midpoint 128.
        for (size_t i = 0; i < count / 2; i++) // a quiet first half: the pad shows at the loud end
            samples[i] = uint8_t(128 + (samples[i] - 128) / 8);
        // A type-9 block keeps this file from the classic reader, which would take a lone type-1
        // block. Its rate of 10000 equals the divisor 156 used for the classic file below.
        Bytes blocks = voc_file_header() + type9(10000, 8, 1, 0, samples) + Bytes{0};
        ModelSound sound = model_sound(blocks);
        ASSERT_EQ(int(sound.reader), int(ModelReader::BLOCKS));
        // The stream must leave out the end mark and keep each 8-bit mono sample unchanged, or the
        // comparisons below would be between different sounds.
        ASSERT_EQ(sound.bytes, samples);
        for (const std::vector<std::string> &mode : modes) {
            SCOPED_TRACE(std::to_string(count) + " samples," + testing::PrintToString(mode));
            // Made anew for each mode, so that no option carries over to the next.
            ModelSettings settings;
            ASSERT_TRUE(model_settings(mode, settings));
            // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole pictures.
            // Both sides get the same file name, which leaves the way the sound was read as the
            // only difference.
            EXPECT_TRUE(model_picture(sound, "x.voc", settings) ==
                        model_picture(voc_type1(156, samples), "x.voc", settings));
            EXPECT_EQ(model_last_first(sound, settings), model_last_first(voc_type1(156, samples), settings));
            EXPECT_EQ(model_title(sound, "x.voc", settings, 9, true, 320, 200),
                      model_title(voc_type1(156, samples), "x.voc", settings, 9, true, 320, 200));
        }
    }
}

} // namespace
