// The whole view: the real program's PNG and NPY against the picture
// model's block maxima in every mode, decoded formats, a pipe and Esc.
#include "whole_support.h"
#include "control/view_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The whole view and its values, and the classic picture's values, in every
// mode, of a sound some screens wide with bursts in it.
TEST(WholeView, EveryModeAgainstTheModel)
{
    std::vector<uint8_t> file = voc_type1(TC_10000, bursts(150001, 10000, {9000, 47000, 47500, 120000}, 900));
    std::string path = sound_file("bursts.voc", file);
    const ModelSound sound = model_sound(file);
    for (const std::vector<std::string> &mode : MODES) {
        SCOPED_TRACE(joined(mode));
        const ModelSettings settings = settings_for(mode);
        std::vector<std::string> options = mode;
        options.push_back("--whole");
        Output whole;
        ASSERT_TRUE(run_picture(path, options, true, whole));
        EXPECT_TRUE(is_model_picture(whole.picture, model_whole(sound, path, settings)));
        EXPECT_TRUE(same_values(whole.values, model_whole_values(sound, settings)));
        Output classic;
        ASSERT_TRUE(run_picture(path, mode, true, classic));
        EXPECT_TRUE(is_model_picture(classic.picture, model_picture(sound, path, settings)));
        EXPECT_TRUE(same_values(classic.values, model_classic_values(sound, settings)));
    }
}

// A sound whose drawn columns fit the screen: the whole view is the classic
// picture; one sample more and the last column is off the screen, and the
// view becomes blocks (two columns in the first, one in each other).
TEST(WholeView, ASoundThatFitsIsTheClassicPicture)
{
    struct Case {
        std::vector<std::string> mode;
        size_t samples;
        bool fits;
    } cases[] = {
        {{}, 20000, true},    {{}, 41344, true},         {{}, 41345, false},
        {{"/W", "/T"}, 20600, true}, {{"/W", "/T"}, 20700, false}, {{"/N", "/H"}, 20000, true},
        {{"/N", "/H"}, 41000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.mode) + " " + std::to_string(c.samples) + " samples");
        std::vector<uint8_t> file = voc_type1(TC_10000, noise(c.samples, 5));
        std::string path = sound_file("fit.voc", file);
        std::vector<std::string> options = c.mode;
        options.push_back("--whole");
        Output whole, classic;
        ASSERT_TRUE(run_picture(path, options, true, whole));
        ASSERT_TRUE(run_picture(path, c.mode, true, classic));
        const ModelSettings settings = settings_for(c.mode);
        EXPECT_TRUE(is_model_picture(whole.picture, model_whole(model_sound(file), path, settings)));
        EXPECT_EQ(whole.picture.pixels == classic.picture.pixels, c.fits);
        EXPECT_EQ(same_values(whole.values, classic.values) == testing::AssertionSuccess(), c.fits);
    }
}

// Ten minutes of quiet noise with twelve bursts of 0.2 s: every burst is
// in the block maximum of its column, far above the noise beside it, and
// the picture is the model's.
TEST(WholeView, TwelveShortBurstsInTenMinutesAllShow)
{
    const size_t RATE = 8000, COUNT = 600 * RATE;
    std::vector<size_t> starts;
    for (size_t b = 0; b < 12; b++)
        starts.push_back((25 + 48 * b) * RATE + 777 * b);
    std::vector<uint8_t> file = voc_type1(TC_8000, bursts(COUNT, RATE, starts, RATE / 5));
    std::string path = sound_file("bursts.voc", file);
    Output whole;
    ASSERT_TRUE(run_picture(path, {"--whole"}, true, whole));
    EXPECT_TRUE(is_model_picture(whole.picture, model_whole(model_sound(file), path, ModelSettings())));
    // 1000 Hz is plotted row 1000 * 2 * 256 / 8000 = 64; the view has 637
    // columns of 74992 unbounded ones, from column 3 on.
    const std::vector<uint8_t> &tone = whole.values.at(64 - 3);
    ASSERT_EQ(tone.size(), 637u);
    const int64_t unbounded = int64_t((COUNT - 256 - 256 - 1) / 128) * 2;
    for (size_t start : starts) {
        int64_t t = (int64_t(start / 64) + RATE / 5 / 128) * 637 / unbounded;
        uint8_t quiet = std::max(tone.at(size_t(t - 5)), tone.at(size_t(t + 5)));
        EXPECT_GE(int(tone.at(size_t(t))), 3 * int(quiet)) << "the burst at sample " << start << ", column " << t;
        EXPECT_GE(int(whole.picture.at(int(3 + t), 339 - 64)), 12) << "the burst at sample " << start;
    }
}

// The sound through a pipe: the file's whole view and values.
TEST(WholeView, ThroughAPipe)
{
    // Below the 64 KiB that a pipe takes before the program reads it.
    std::vector<uint8_t> file = voc_type1(TC_10000, bursts(60000, 10000, {30000}, 3000));
    std::string path = sound_file("piped.voc", file);
    Output from_file, from_pipe;
    ASSERT_TRUE(run_picture(path, {"--whole"}, true, from_file));
    ASSERT_TRUE(run_picture("-", {"--whole"}, true, from_pipe, std::string(file.begin(), file.end())));
    EXPECT_TRUE(is_model_picture(from_pipe.picture, model_whole(model_sound(file), "-", ModelSettings())));
    EXPECT_TRUE(same_values(from_pipe.values, from_file.values));
}

// Esc stops the whole view as it stops the plot: waiting at the start, it
// leaves the plot black and the captions drawn; any other key draws it all.
TEST(WholeView, EscStopsTheDrawing)
{
    std::vector<uint8_t> file = voc_type1(TC_10000, noise(100000, 21));
    std::string path = sound_file("esc.voc", file);
    std::vector<uint8_t> want = model_whole(model_sound(file), path, ModelSettings());
    for (const std::string keys : {"\x1b", "x"}) {
        SCOPED_TRACE(keys == "x" ? "x" : "Esc");
        std::string png = temp_dir() + "/esc.png";
        RunResult run = run_quentar({path, "--whole"}, keys, "png:" + png);
        ASSERT_EQ(run.status, 0) << run.err;
        Picture picture;
        ASSERT_TRUE(read_png(png, picture));
        std::vector<uint8_t> stopped = want;
        if (keys != "x")
            std::fill(stopped.begin() + 140 * MODEL_WIDTH, stopped.begin() + 337 * MODEL_WIDTH, 0);
        EXPECT_TRUE(is_model_picture(picture, stopped));
    }
}

// The whole view of sounds that libsndfile and the block reader decode
// (stereo, 24-bit, MP3, Opus, Vorbis, 96 kHz; an MP3 whose length its
// header only guesses, a FLAC and an MP3 cut short), in two modes, as the
// model decodes and draws them.
TEST(WholeView, DecodedFormatsAsTheModelHasThem)
{
    const char *const NAMES[] = {"wav_s16_stereo_44k.wav", "flac_s24_stereo_44k.flac", "mp3_vbr_stereo_44k.mp3",
                                 "opus_mono_48k.opus",     "ogg_vorbis_mono_22k.ogg",  "wav_s16_mono_96k.wav",
                                 "voc_blocks_mono.voc",
                                 // as long as their frames decode, not as their headers say
                                 "mp3_noinfo_mono_8k.mp3", "bad_flac_cut_long.flac", "bad_mp3_cut_long.mp3",
                                 "bad_mp3_xing_cut_long.mp3"};
    for (const char *name : NAMES) {
        const std::string path = std::string(QUENTAR_TEST_SOUNDS) + "/" + name;
        const ModelSound sound = model_sound(read_file(path));
        if (sound.reader == ModelReader::NO_SNDFILE)
            GTEST_SKIP() << name << ": this model is built without libsndfile";
        const std::vector<std::string> modes[] = {{}, {"/N", "/H"}};
        for (const std::vector<std::string> &mode : modes) {
            SCOPED_TRACE(name + joined(mode));
            std::vector<std::string> options = mode;
            options.push_back("--whole");
            Output whole;
            ASSERT_TRUE(run_picture(path, options, true, whole));
            EXPECT_TRUE(is_model_picture(whole.picture, model_whole(sound, path, settings_for(mode))));
            EXPECT_TRUE(same_values(whole.values, model_whole_values(sound, settings_for(mode))));
        }
    }
}

} // namespace
