// Which reader a file goes to, the rounding of every sound to the 8-bit
// stream, and a decoded sound's cursor: only what is read decoded, any
// later stretch decoded when asked for, as a straight read has it.
#include "sound/sound_file.h"
#include "sound/sound_source.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The same sound as 32-bit floats, each sample S as S / 32768 (as sox
// writes a 16-bit sound into floats).
std::vector<uint8_t> wav_float(int64_t frames, int16_t (*value)(int64_t))
{
    uint32_t data = uint32_t(frames * 4);
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    put32(file, 36 + data);
    for (char c : std::string("WAVEfmt "))
        file.push_back(uint8_t(c));
    put32(file, 16);
    put16(file, 3); // IEEE float
    put16(file, 1);
    put32(file, 8000);
    put32(file, 8000 * 4);
    put16(file, 4);
    put16(file, 32);
    for (char c : std::string("data"))
        file.push_back(uint8_t(c));
    put32(file, data);
    for (int64_t i = 0; i < frames; i++) {
        float x = float(value(i)) / 32768.0f;
        uint32_t bits;
        memcpy(&bits, &x, 4);
        put32(file, bits);
    }
    return file;
}

int16_t ramp(int64_t i)
{
    return int16_t(i * 37 % 65536 - 32768);
}

struct Loaded {
    LoadResult result;
    Sound sound;
};

Loaded load(const std::vector<uint8_t> &file, int reso = 256)
{
    Loaded loaded;
    std::string reason;
    loaded.result = load_sound_bytes(file.data(), int64_t(file.size()), reso, loaded.sound, reason);
    return loaded;
}

// COUNT samples of SOUND from FROM on, as the picture reads them through
// CURSOR.
std::vector<uint8_t> samples_of(const Sound &sound, SoundCursor &cursor, int64_t from, int64_t count)
{
    std::vector<uint8_t> out(static_cast<size_t>(count));
    read_samples(sound, cursor, from, count, out.data());
    return out;
}

// The same through a cursor of its own.
std::vector<uint8_t> samples_of(const Sound &sound, int64_t from, int64_t count)
{
    SoundCursor cursor;
    EXPECT_TRUE(open_cursor(sound, cursor));
    std::vector<uint8_t> out = samples_of(sound, cursor, from, count);
    close_cursor(cursor);
    return out;
}

// The stream as a straight read from the start gives it.
std::vector<uint8_t> straight(const std::vector<uint8_t> &wav, int64_t frames)
{
    std::vector<uint8_t> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; i++) {
        int16_t s = int16_t(wav[size_t(44 + 2 * i)] | wav[size_t(45 + 2 * i)] << 8);
        out[size_t(i)] = classic_sample(s, 1);
    }
    return out;
}

TEST(SoundFile, EachFileGoesToItsReader)
{
    std::vector<uint8_t> classic = voc_type1(165, std::vector<uint8_t>(3000, 100));
    classic.push_back(0); // the terminator
    std::vector<uint8_t> continued = voc_type1(165, std::vector<uint8_t>(3000, 100));
    for (uint8_t b : {2, 4, 0, 0, 7, 7, 7, 7, 0})
        continued.push_back(b); // a continuation of four samples, the terminator
    std::vector<uint8_t> bare = classic;
    memcpy(bare.data(), "Not a voice file at ", 20); // byte 26 is still 1
    std::vector<uint8_t> wav = wav16(3000, 2, 44100, ramp);
    std::vector<uint8_t> junk(3000, 0x55);
    struct Case {
        const char *what;
        const std::vector<uint8_t> &file;
        LoadResult result;
        int16_t data_off;
        int32_t rate;
        int64_t samples;
        bool decoded;
    } cases[] = {
        {"a classic voice file", classic, LOAD_OK, 32, 10989, 3001, false},
        {"a voice file with a continuation", continued, LOAD_OK, 0, 10989, 3004, true},
        {"byte 26 of 1 without the signature", bare, LOAD_OK, 32, 10989, 3001, false},
        {"a stereo WAV at 44100 Hz", wav, LOAD_OK, 0, 44100, 3000, true},
        {"neither", junk, LOAD_BAD_FORMAT, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        Loaded loaded = load(c.file);
        EXPECT_EQ(loaded.result, c.result) << c.what;
        if (c.result == LOAD_OK) {
            EXPECT_EQ(loaded.sound.data_off, c.data_off) << c.what;
            EXPECT_EQ(loaded.sound.rate, c.rate) << c.what;
            EXPECT_EQ(sample_count(loaded.sound), c.samples) << c.what;
            EXPECT_EQ(loaded.sound.source != nullptr, c.decoded) << c.what;
        }
        release_sound(loaded.sound);
    }
}

TEST(SoundFile, ChannelsAveragedAndRoundedHalfUp)
{
    struct Case {
        int64_t sum;
        int channels;
        uint8_t sample;
    } cases[] = {
        {0, 1, 128},       {-32768, 1, 0},    {32767, 1, 255},   {127, 1, 128},  {128, 1, 129},
        {-128, 1, 128},    {-129, 1, 127},    {-32768 * 2, 2, 0}, {32767 * 2, 2, 255},
        {-1, 2, 128},      {253, 2, 128},     {255, 2, 129},     {-257, 2, 128}, {-259, 2, 127},
        {382, 3, 128},     {383, 3, 129},     {-385, 3, 128},    {-386, 3, 127}, {32767 * 6, 6, 255},
    };
    for (const Case &c : cases)
        EXPECT_EQ(classic_sample(c.sum, c.channels), c.sample) << c.sum << " over " << c.channels;
}

// A long sound: a cursor decodes only what is read (the first screen
// here); a stretch far away is decoded when asked for, equal to the
// straight read; the pad repeats the last sample.
TEST(SoundFile, DecodedWhenFirstNeeded)
{
    const int64_t frames = 400000;
    std::vector<uint8_t> wav = wav16(frames, 1, 22050, ramp);
    std::vector<uint8_t> expected = straight(wav, frames);
    Loaded loaded = load(wav);
    ASSERT_EQ(loaded.result, LOAD_OK);
    const Sound &sound = loaded.sound;
    SoundCursor cursor;
    ASSERT_TRUE(open_cursor(sound, cursor));
    EXPECT_EQ(samples_of(sound, cursor, 0, 40000), std::vector<uint8_t>(expected.begin(), expected.begin() + 40000));
    const std::vector<int64_t> &held = cursor.slot_chunk;
    size_t decoded = size_t(std::count_if(held.begin(), held.end(), [](int64_t c) { return c >= 0; }));
    EXPECT_LT(decoded * 8192, size_t(64 * 1024)) << "more than the first screen decoded";
    struct Stretch {
        int64_t from, to;
    } stretches[] = {{300000, 300512}, {8191, 8193}, {frames - 100, frames + 256}, {123457, 180000}};
    for (const Stretch &s : stretches) {
        std::vector<uint8_t> got = samples_of(sound, cursor, s.from, s.to - s.from);
        for (int64_t i = s.from; i < s.to; i++)
            ASSERT_EQ(got[size_t(i - s.from)], expected[size_t(std::min(i, frames - 1))]) << i;
    }
    close_cursor(cursor);
    release_sound(loaded.sound);
}

// A header that claims more frames than the file holds: within the first
// screen the sound ends where its frames end, pad and all.
TEST(SoundFile, ClaimsBeyondTheFileAreCut)
{
    std::vector<uint8_t> wav = wav16(5000, 1, 8000, ramp, 4000000);
    Loaded loaded = load(wav);
    ASSERT_EQ(loaded.result, LOAD_OK);
    EXPECT_EQ(loaded.sound.file_len, 5000);
    std::vector<uint8_t> expected = straight(wav, 5000);
    std::vector<uint8_t> got = samples_of(loaded.sound, 0, 5000 + 256);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(got[size_t(5000 + i)], expected.back()) << i;
    release_sound(loaded.sound);
}

// Floats are read at full scale: a float file made from a 16-bit one shows
// the 16-bit one's samples (libsndfile's own 16-bit read would take 0.5 as 0).
TEST(SoundFile, FloatsAtFullScale)
{
    std::vector<uint8_t> floats = wav_float(3000, ramp);
    std::vector<uint8_t> shorts = wav16(3000, 1, 8000, ramp);
    Loaded a = load(floats), b = load(shorts);
    ASSERT_EQ(a.result, LOAD_OK);
    ASSERT_EQ(b.result, LOAD_OK);
    EXPECT_EQ(samples_of(a.sound, 0, 3000 + 256), samples_of(b.sound, 0, 3000 + 256));
    release_sound(a.sound);
    release_sound(b.sound);
}

} // namespace
