// The display's arithmetic: the colour scale, the blend in time, the layout
// of the captions and the plot's geometry.
#include "shared/settings.h"
#include "display/layout.h"
#include "display/renderer.h"
#include "display/screen_setup.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "sound/voice_file.h"
#include "spectrum/fft.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(SelectClr, LevelsAndColoursAtThreeRanges)
{
    // Each value is tried at three ranges, and a higher range gives a darker or equal colour: 10
    // maps to 12 at range 0, to 4 at 50 and to 0 at 100.
    struct Case {
        int16_t v;
        int16_t colour[3]; // at DYNAMIC_RANGE 0, 50, 100
    } cases[] = {
        {0, {0, 0, 0}},    {1, {2, 0, 0}},     {2, {4, 0, 0}},     {5, {9, 1, 0}},
        {10, {12, 4, 0}},  {20, {15, 9, 2}},   {50, {15, 13, 10}}, {73, {15, 15, 12}},
        {100, {15, 15, 13}}, {131, {15, 15, 15}}, {255, {15, 15, 15}},
    };
    const int16_t ranges[3] = {0, 50, 100};
    for (int r = 0; r < 3; r++) {
        Settings settings;
        settings.DYNAMIC_RANGE = ranges[r];
        for (const Case &c : cases)
            EXPECT_EQ(select_clr(c.v, settings), c.colour[r]) << "v " << c.v << " range " << ranges[r];
    }
    // At the default range, the colour where each value band begins.
    const Settings settings;
    // The index is the colour and the entry is the lowest value that gets it. Colour 10 covers 23
    // to 27, colour 3 only the value 9, and colour 15 starts at 73.
    const int16_t band_start[16] = {0, 5, 7, 9, 10, 12, 13, 15, 17, 19, 23, 28, 35, 46, 60, 73};
    for (int colour = 0; colour < 16; colour++) {
        EXPECT_EQ(select_clr(band_start[colour], settings), colour);
        // The value just below a start must still give the colour before, which pins each boundary
        // from both sides: 17 gives 8, 16 gives 7. Colour 0 starts at 0 and has nothing below it.
        if (colour > 0) {
            EXPECT_EQ(select_clr(int16_t(band_start[colour] - 1), settings), colour - 1);
        }
    }
}

TEST(Midbar, BlendsWithWeightsAndAddsOne)
{
    uint8_t prev[2] = {10, 255}, cur[2] = {20, 255}, out[3] = {0, 0, 77};
    // Step i of 4 weighs cur by i and prev by 4 - i, drops the fraction, then adds one. For i = 1,
    // (10 * 3 + 20 * 1) / 4 = 12.5 becomes 12, then 13; for i = 4 the result is 20 + 1 = 21.
    const uint8_t expected[4] = {13, 16, 18, 21};
    for (int16_t i = 1; i <= 4; i++) {
        midbar(prev, cur, out, 2, i, 4);
        EXPECT_EQ(out[0], expected[i - 1]);
        EXPECT_EQ(out[1], 0); // 256 keeps its low 8 bits
        // The count passed is 2, so the third byte must keep its value.
        EXPECT_EQ(out[2], 77);
    }
    // With a single step, cur has the full weight: 20 + 1 = 21.
    midbar(prev, cur, out, 1, 1, 1);
    EXPECT_EQ(out[0], 21);
}

Sound sound_of(int64_t file_len, int32_t rate)
{
    // Only the length, the data offset and the rate are filled in, which is enough for the layout
    // arithmetic; there are no samples behind it. The length includes the 32 bytes before the
    // data.
    Sound sound;
    sound.file_len = file_len;
    sound.data_off = 32;
    sound.rate = rate;
    return sound;
}

TEST(Layout, MarginLengthAndRange)
{
    // The sample count is file_len - 32 - RESO, or 0 if that is negative: 11058 - 32 - 256 =
    // 10770. At 64 samples a column this makes 168 columns and a margin of (639 - 168) / 2 = 235;
    // ENH_TIME halves the step to 32, giving 336 columns and margin 151. Once the margin is 0, the
    // length is that of 639 columns, not of the sound: 639 * 64 / 10000 Hz = 4089 ms. The top
    // frequency is rate * 100 / 256, so 10000 gives 3906.
    struct Case {
        int64_t file_len;
        int32_t rate;
        int16_t enh_time, hi_res;
        int64_t sample_count;
        int16_t margin;
        uint32_t length_ms, top_hz;
    } cases[] = {
        {11058, 10000, 0, 0, 10770, 235, 1077, 3906},
        {11058, 10000, 1, 0, 10770, 151, 1077, 3906},
        {41056, 10000, 0, 0, 40768, 1, 4076, 3906},
        {41120, 10000, 0, 0, 40832, 0, 4089, 3906},
        {100000, 10000, 0, 0, 99712, 0, 4089, 3906},
        {100000, 10000, 1, 0, 99712, 0, 2044, 3906},
        {100000, 22050, 0, 0, 99712, 0, 1854, 8613},
        {100000, 11025, 0, 0, 99712, 0, 3709, 4306},
        {100000, 8000, 0, 0, 99712, 0, 5112, 3125},
        {40, 8000, 0, 0, 0, 319, 0, 3125}, // too short for one frame
    };
    for (const Case &c : cases) {
        Settings settings;
        settings.ENH_TIME = c.enh_time;
        settings.HI_RES = c.hi_res;
        if (c.hi_res)
            settings.RESO = 512;
        Layout layout = plan_layout(sound_of(c.file_len, c.rate), settings);
        EXPECT_EQ(layout.sample_count, c.sample_count) << c.file_len;
        EXPECT_EQ(layout.margin, c.margin) << c.file_len;
        EXPECT_EQ(layout.length_ms, c.length_ms) << c.file_len;
        EXPECT_EQ(layout.top_hz, c.top_hz) << c.file_len;
    }
    // With /H the frame is 512 samples: 20000 bytes leave 19456, margin 15.
    Settings hi_res;
    hi_res.HI_RES = 1;
    // The settings are not settled here, so RESO is set by hand to go with HI_RES. At 32 samples a
    // column, 19456 / 32 = 608 columns and (639 - 608) / 2 = 15.
    hi_res.RESO = 512;
    EXPECT_EQ(plan_layout(sound_of(20000, 10000), hi_res).margin, 15);
}

TEST(Layout, CaptionTexts)
{
    char text[CAPTION_BYTES];
    const Settings settings;
    Layout layout = plan_layout(sound_of(11058, 10000), settings);
    lower_caption(text, sizeof text, 10000, layout);
    EXPECT_STREQ(text, "Sampled @ 10000Hz | Display range 0 - 3906Hz | Length = 1077ms");
    Sound fast = sound_of(100000, 96024);
    lower_caption(text, sizeof text, fast.rate, plan_layout(fast, settings));
    EXPECT_STREQ(text, "Sampled @ 96024Hz | Display range 0 - 37509Hz | Length = 425ms");

    // A name holding printf conversions must come out as it is, never be taken as a format.
    upper_caption(text, "%s%n.voc");
    EXPECT_STREQ(text, "%s%n.voc");
    std::string name79(79, 'a'), name80 = "b" + name79;
    upper_caption(text, name79.c_str());
    EXPECT_EQ(std::string(text), name79);
    upper_caption(text, name80.c_str());
    // Of 80 characters the last 76 stay behind the three dots, which makes 79 again; the leading
    // "b" is among those cut.
    EXPECT_EQ(std::string(text), "..." + name79.substr(3));
    EXPECT_EQ(strlen(text), 79u);
}

// The upper caption of names in UTF-8: 79 characters shown whole however
// many bytes they take, a longer name cut to its last 76 characters, never
// inside one; a bad byte is one character. Guard bytes behind the room.
TEST(Layout, UpperCaptionCountsCharacters)
{
    auto times = [](int count, const std::string &text) {
        std::string out;
        for (int i = 0; i < count; i++)
            out += text;
        return out;
    };
    // One character each of two, three and four bytes in UTF-8, so that a count of bytes and a
    // count of characters give different results.
    const std::string e = "\xc3\xa9", yin = "\xe9\x9f\xb3", note = "\xf0\x9f\x8e\xb5";
    // In the mixed cases 82 characters are cut to 76. "ab" and 40 pairs leave exactly 38 pairs,
    // while "a", 40 pairs and "z" leave one e, 37 pairs and "z". In the last case the two bytes of
    // the broken sequence count singly, 3 + 2 + 75 = 80, so the cut falls between them.
    struct Case {
        const char *what;
        std::string name, caption;
    } cases[] = {
        {"79 two-byte letters", times(79, e), times(79, e)},
        {"80 two-byte letters", times(80, e), "..." + times(76, e)},
        {"79 emoji, the most bytes", times(79, note), times(79, note)},
        {"200 emoji", times(200, note), "..." + times(76, note)},
        {"mixed, cut before a three-byte one", "ab" + times(40, e + yin), "..." + times(38, e + yin)},
        {"mixed, cut before a two-byte one", "a" + times(40, yin + e) + "z", "..." + e + times(37, yin + e) + "z"},
        {"bad bytes counted one each", times(81, "\xff"), "..." + times(76, "\xff")},
        {"a sequence cut short, cut between its bytes", "abc\xe9\x9f" + times(75, "x"), "...\x9f" + times(75, "x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> text(CAPTION_BYTES + 8, '#');
        upper_caption(text.data(), c.name.c_str());
        for (size_t i = CAPTION_BYTES; i < text.size(); i++)
            ASSERT_EQ(text[i], '#') << "overrun";
        EXPECT_EQ(std::string(text.data()), c.caption);
    }
}

// Plots a sound of SAMPLES (after a type-1 header at 10000 Hz) on the
// memory screen with SETTINGS (settled here), and returns the plot's columns.
struct Drawn {
    // The starting values lie outside the screen, so the first lit pixel replaces them all. If
    // nothing is lit, last_x stays -1, which the tests take to mean an empty plot.
    int first_x = 10000, last_x = -1, top_y = 10000, bottom_y = -1;
};

Drawn plot_sound(const std::vector<uint8_t> &samples, Settings settings)
{
    std::vector<uint8_t> file = voc_type1(156, samples);
    std::string path = temp_dir() + "/plot.voc";
    write_file(path, file);
    // Settled before the load and the view, which both use the result. The settings came by value,
    // so the caller's copy does not change.
    settle_settings(settings);
    Sound sound;
    int error = 0;
    EXPECT_EQ(load_voice(path.c_str(), settings.RESO, sound, error), LOAD_OK);
    SpectrumView view;
    EXPECT_TRUE(open_view(view, sound, settings));
    std::unique_ptr<Screen> screen(new Screen());
    initgraph(*screen);
    Layout layout = set_up_screen(*screen, view, path.c_str());
    // Only the band of the plot, between the captions.
    int top = (SCREEN_Y - settings.VRES) / 2, bottom = SCREEN_Y - top;
    // Blanked after the screen is set up, so that every lit pixel found in the band later was put
    // there by plot.
    for (int y = top; y <= bottom; y++)
        for (int x = 0; x < 640; x++)
            putpixel(*screen, x, y, 0);
    plot(*screen, view, layout, KeepGoing{[] { return true; }, [] { return false; }});
    Drawn drawn;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (y >= top && y <= bottom && getpixel(*screen, x, y) != 0) {
                // Widens the bounding box to take in this pixel; both ends are inclusive.
                drawn.first_x = std::min(drawn.first_x, x), drawn.last_x = std::max(drawn.last_x, x);
                drawn.top_y = std::min(drawn.top_y, y), drawn.bottom_y = std::max(drawn.bottom_y, y);
            }
    close_view(view);
    release_sound(sound);
    return drawn;
}

TEST(Plot, GeometryOfA20000ByteFile)
{
    // In the default mode 20000 - 32 - 256 = 19712 samples make 308 columns and margin 165, and
    // the first lit column is 165 + 3 = 168. With /H the margin is 15 and the first column 18.
    struct Case {
        const char *mode;
        int16_t reso, enh_time, hi_res;
        Drawn expected;
    } cases[] = {
        {"default", 256, 0, 0, {168, 469, 140, 336}},
        {"/T", 256, 1, 0, {16, 619, 140, 336}},
        {"/H", 256, 0, 1, {18, 619, 40, 436}},
    };
    for (const Case &c : cases) {
        Settings settings;
        settings.RESO = c.reso;
        settings.ENH_TIME = c.enh_time;
        settings.HI_RES = c.hi_res;
        settings.DYNAMIC_RANGE = 0; // every value of 2 or more shows
        // The 32 bytes taken off are the header's, which brings the whole file to 20000 bytes.
        Drawn drawn = plot_sound(noise(20000 - 32), settings);
        EXPECT_EQ(drawn.first_x, c.expected.first_x) << c.mode;
        EXPECT_EQ(drawn.last_x, c.expected.last_x) << c.mode;
        EXPECT_EQ(drawn.top_y, c.expected.top_y) << c.mode;
        EXPECT_EQ(drawn.bottom_y, c.expected.bottom_y) << c.mode;
    }
}

TEST(Plot, FilesTooShortForAStepDrawNothing)
{
    // /M: data_off + 640 bytes is no step, one byte more is one step of the
    // two columns margin + 3 and margin + 4. Shorter files, down to a bare
    // header, draw nothing in any mode.
    Settings range_0;
    range_0.DYNAMIC_RANGE = 0;
    Drawn one = plot_sound(noise(641 - 32 + 32), range_0);
    Drawn none = plot_sound(noise(640), range_0);
    EXPECT_EQ(none.last_x, -1);
    // (641 - 256) / 64 = 6 columns, so the margin is (639 - 6) / 2 = 316 and the two lit columns
    // are 319 and 320.
    int margin = (639 - (641 - 256) / 64) / 2;
    EXPECT_EQ(one.first_x, margin + 3);
    EXPECT_EQ(one.last_x, margin + 4);

    const int16_t bands[3] = {128, 256, 512};
    for (int16_t band : bands)
        for (int mode = 0; mode < 3; mode++)
            for (size_t count : {size_t(0), size_t(1), size_t(band) - 1, size_t(band), size_t(2 * band - 1)}) {
                Settings settings;
                settings.RESO = band;
                // Mode 0 leaves both switches off, 1 sets ENH_TIME and 2 sets HI_RES; they are
                // never on together.
                settings.ENH_TIME = mode == 1;
                settings.HI_RES = mode == 2;
                settings.DYNAMIC_RANGE = 0;
                Drawn drawn = plot_sound(noise(count), settings);
                EXPECT_EQ(drawn.last_x, -1) << band << " mode " << mode << " samples " << count;
            }
}

} // namespace
