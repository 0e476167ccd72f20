// Tests of the frame spectrum: known frames, bit reversal, sound-like frames
// against a plain double-precision DFT, and every size against a plain FFT.
#include "spectrum/fft.h"

#include "picture_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int GUARD = 16;
constexpr uint8_t GUARD_BYTE = 0xa5;
const double TWO_PI = 6.283185307179586;

// Runs fft on FRAME placed between guard bytes; checks that the guards and
// the frame's upper half are untouched, and returns the lower half.
std::vector<uint8_t> run_guarded(const std::vector<uint8_t> &frame)
{
    size_t n = frame.size();
    std::vector<uint8_t> buf(n + 2 * GUARD, GUARD_BYTE);
    std::copy(frame.begin(), frame.end(), buf.begin() + GUARD);
    FftTables tables;
    make_fft_tables(tables, int16_t(n));
    fft(buf.data() + GUARD, int16_t(n), tables);
    for (int i = 0; i < GUARD; i++) {
        EXPECT_EQ(buf[size_t(i)], GUARD_BYTE) << "guard before, byte " << i;
        EXPECT_EQ(buf[GUARD + n + size_t(i)], GUARD_BYTE) << "guard after, byte " << i;
    }
    for (size_t i = n / 2; i < n; i++)
        EXPECT_EQ(buf[GUARD + i], frame[i]) << "upper half, byte " << i;
    return std::vector<uint8_t>(buf.begin() + GUARD, buf.begin() + GUARD + long(n / 2));
}

// min(255, floor(8 * sqrt(|X[k]|))) with X the DFT of the frame in doubles.
int dft_byte(const std::vector<uint8_t> &frame, size_t k)
{
    size_t n = frame.size();
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; i++) {
        double x = (frame[i] - 128.0) / 128.0;
        double angle = TWO_PI * double(k * i % n) / double(n);
        re += x * std::cos(angle);
        im -= x * std::sin(angle);
    }
    double m = 8.0 * std::sqrt(std::sqrt(re * re + im * im));
    return m >= 255.0 ? 255 : int(m);
}

// A fixed pseudo-random byte sequence (a linear congruential generator).
struct Noise {
    uint32_t seed;
    uint8_t next()
    {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 24);
    }
};

} // namespace

TEST(BitReverse, Examples)
{
    struct Case {
        uint16_t value, bits, expected;
    };
    const Case CASES[] = {
        {1, 3, 4},     {6, 3, 3},          {11, 4, 13},     {255, 3, 7},
        {0, 1, 0},     {0xffff, 1, 1},     {2, 1, 0},       {1, 11, 1024},
        {1, 16, 0x8000}, {0x8000, 16, 1}, {0x1234, 16, 0x2c48}, {0x0abc, 8, 0x3d},
    };
    for (const Case &c : CASES)
        EXPECT_EQ(bit_reverse(c.value, c.bits), c.expected) << c.value << " over " << c.bits << " bits";
}

// Frames of one repeated sample, optionally with a different first sample.
TEST(Fft, KnownFrames)
{
    struct Case {
        int16_t size;
        uint8_t first, rest; // sample 0, samples 1 to N - 1
        uint8_t byte0, other; // intensity of bin 0, of every other bin
    };
    const Case CASES[] = {
        {2, 128, 128, 0, 0},     {128, 128, 128, 0, 0},   {1024, 128, 128, 0, 0},
        {2048, 128, 128, 0, 0},
        {128, 0, 0, 90, 0},      {256, 0, 0, 128, 0},     {512, 0, 0, 181, 0},
        {1024, 0, 0, 255, 0},    {2048, 0, 0, 255, 0}, // clamped from 256 and 362
        {128, 255, 255, 90, 0},  {256, 255, 255, 127, 0}, {512, 255, 255, 180, 0},
        {1024, 255, 255, 254, 0}, // 254.998, truncated
        {8, 255, 128, 7, 7},     // 7.9687 in every bin
        {8, 0, 128, 8, 8},
        {2, 255, 255, 11, 0},    // only byte 0 is written
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(testing::Message() << "N " << c.size << ", samples " << int(c.first) << ", "
                                        << int(c.rest) << "...");
        std::vector<uint8_t> frame(size_t(c.size), c.rest);
        frame[0] = c.first;
        std::vector<uint8_t> row = run_guarded(frame);
        EXPECT_EQ(row[0], c.byte0);
        for (size_t i = 1; i < row.size(); i++)
            EXPECT_EQ(row[i], c.other) << "bin " << i;
    }
}

TEST(Fft, OtherSizesLeaveTheBufferAlone)
{
    const int16_t SIZES[] = {0, 1, 3, 6, 100, 2047, 2049, 4096, 16384, -2, -2048, -32768};
    std::vector<uint8_t> before(16384);
    Noise noise{7};
    for (uint8_t &b : before)
        b = noise.next();
    for (int16_t size : SIZES) {
        std::vector<uint8_t> buf = before;
        FftTables tables;
        make_fft_tables(tables, size);
        fft(buf.data(), size, tables);
        EXPECT_EQ(buf, before) << "size " << size;
    }    // A size of its own, with the tables of another.
    for (int16_t size : {int16_t(128), int16_t(256), int16_t(2048)}) {
        std::vector<uint8_t> buf = before;
        FftTables tables;
        make_fft_tables(tables, int16_t(size / 2));
        fft(buf.data(), size, tables);
        EXPECT_EQ(buf, before) << "size " << size << " with the tables of " << size / 2;
    }
}

// Random bytes (N = 128) whose rows sit on a rounding edge, checked against
// the DFT in doubles: with seed 153011, bin 3 is 22.99999906 before m is
// rounded to a float and 23 after (the DFT gives 22.9999988, so 22); with
// seed 91454, bin 2 is 18 (DFT 18.9999991) but 19 if tr and ti are formed
// in floats. Every other pinned byte agrees with the DFT exactly.
TEST(Fft, PinnedRows)
{
    struct Case {
        uint32_t seed;
        uint8_t expected[16];
    };
    const Case CASES[] = {
        {153011, {14, 28, 16, 23, 18, 11, 9, 13, 20, 20, 23, 14, 22, 14, 19, 24}},
        {91454, {23, 19, 18, 12, 27, 12, 15, 21, 26, 7, 18, 21, 21, 21, 14, 22}},
    };
    for (const Case &c : CASES) {
        std::vector<uint8_t> frame(128);
        Noise noise{c.seed};
        for (uint8_t &b : frame)
            b = noise.next();
        std::vector<uint8_t> row = run_guarded(frame);
        for (size_t i = 0; i < 16; i++)
            EXPECT_EQ(row[i], c.expected[i]) << "seed " << c.seed << ", bin " << i;
    }
}

// Two sines in whole bins plus noise of +-10, quantised to 8 bits.
TEST(Fft, SoundAgainstDft)
{
    struct Case {
        int16_t size;
        int bin1, amp1, bin2, amp2;
    };
    const Case CASES[] = {
        {256, 10, 60, 60, 40},
        {1024, 40, 60, 300, 40},
        {2048, 100, 50, 700, 40},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(testing::Message() << "N " << c.size);
        size_t n = size_t(c.size);
        std::vector<uint8_t> frame(n);
        Noise noise{1};
        for (size_t i = 0; i < n; i++) {
            double v = 128.0 + c.amp1 * std::sin(TWO_PI * c.bin1 * double(i) / double(n)) +
                       c.amp2 * std::sin(TWO_PI * c.bin2 * double(i) / double(n) + 0.3) +
                       noise.next() % 21 - 10;
            frame[i] = uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
        }
        std::vector<uint8_t> row = run_guarded(frame);

        size_t exact = 0;
        for (size_t k = 0; k < row.size(); k++) {
            int expected = dft_byte(frame, k);
            EXPECT_LE(std::abs(row[k] - expected), 1) << "bin " << k;
            exact += row[k] == expected;
        }
        EXPECT_GE(exact * 100, row.size() * 98) << exact << " of " << row.size() << " exact";

        for (size_t k = 0; k < row.size(); k++) {
            if (int(k) == c.bin1 || int(k) == c.bin2)
                continue;
            EXPECT_LT(row[k], row[size_t(c.bin1)]) << "bin " << k;
            EXPECT_LT(row[k], row[size_t(c.bin2)]) << "bin " << k;
        }
    }
}

// Every size with extreme and random frames, byte for byte against the
// picture model's plain FFT, which rounds every store the same way.
TEST(Fft, EverySizeAgainstPlainFft)
{
    struct Case {
        const char *name;
        uint8_t (*sample)(size_t i, Noise &noise);
    };
    const Case CASES[] = {
        {"all 0", [](size_t, Noise &) { return uint8_t(0); }},
        {"all 255", [](size_t, Noise &) { return uint8_t(255); }},
        {"0 and 255 in turn", [](size_t i, Noise &) { return uint8_t(i % 2 ? 255 : 0); }},
        {"one click", [](size_t i, Noise &) { return uint8_t(i == 1 ? 255 : 128); }},
        {"a ramp", [](size_t i, Noise &) { return uint8_t(i * 7); }},
        {"noise", [](size_t, Noise &noise) { return noise.next(); }},
        {"quiet noise", [](size_t, Noise &noise) { return uint8_t(126 + noise.next() % 5); }},
    };
    for (int16_t size = 2; size <= 2048; size = int16_t(2 * size)) {
        for (const Case &c : CASES) {
            std::vector<uint8_t> frame(static_cast<size_t>(size));
            Noise noise{uint32_t(size)};
            for (size_t i = 0; i < frame.size(); i++)
                frame[i] = c.sample(i, noise);
            EXPECT_EQ(run_guarded(frame), model_spectrum(frame.data(), size)) << c.name << ", N " << size;
        }
    }
}
