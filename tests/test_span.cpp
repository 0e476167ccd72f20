// Spans: the picture of just the samples asked for, classic and whole, the
// values that are refused, seconds read exactly, the end where frames end.
#include "whole_support.h"
#include "control/view_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Spans, classic and whole, in the decimal and the colon forms: the picture
// of a sound that holds just those samples, the file's name above it.
TEST(Span, PictureOfJustThoseSamples)
{
    std::vector<uint8_t> file = voc_type1(TC_10000, bursts(60000, 10000, {16000, 30000, 52000}, 2000));
    std::string path = sound_file("span.voc", file);
    const ModelSound sound = model_sound(file);
    struct Case {
        std::vector<std::string> options;
        int64_t a, b;
    } cases[] = {
        {{"--from", "1.5", "--to", "0:04.25"}, 15000, 42500},
        {{"--from=0:00:02", "--to=5.00019"}, 20000, 50001},
        {{"--to", "1"}, 0, 10000},
        {{"--from", "4"}, 40000, 60000},
        {{"--from", "0.00005", "--to", "99"}, 0, 60000},
        {{"--from", "5.9999", "--to", "7"}, 59999, 60000},
        {{"--whole", "--from", ".5", "--to", "0:05.5"}, 5000, 55000},
        {{"/N", "/H", "--whole", "--from", "1:00:00.5"}, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.options));
        if (c.a < 0) { // beyond the end
            RunResult run = run_quentar(with(path, c.options), "", "png:" + temp_dir() + "/n.png");
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "UhOh! : The span starts at or after the end: the sound is 6.000 s long\n");
            continue;
        }
        bool whole = std::find(c.options.begin(), c.options.end(), "--whole") != c.options.end();
        std::vector<std::string> mode;
        for (const std::string &o : c.options)
            if (o[0] == '/')
                mode.push_back(o);
        Output output;
        ASSERT_TRUE(run_picture(path, c.options, true, output));
        ModelSound part = model_span(sound, c.a, c.b);
        const ModelSettings settings = settings_for(mode);
        EXPECT_TRUE(is_model_picture(output.picture, whole ? model_whole(part, path, settings)
                                                           : model_picture(part, path, settings)));
        EXPECT_TRUE(same_values(output.values, whole ? model_whole_values(part, settings)
                                                     : model_classic_values(part, settings)));
    }
}

// Values that are no time, and an empty span: the usage line and status 2,
// no picture; a span past the end: status 1 with the sound's length.
TEST(Span, RefusedValues)
{
    std::string path = sound_file("short.voc", voc_type1(TC_10000, noise(12345, 3)));
    struct Case {
        std::vector<std::string> options;
        int status;
        const char *said;
    } cases[] = {
        {{"--from", "x"}, 2, "quentar: --from takes seconds (12.25, 1:02.5 or 1:00:02.5), not \"x\"\n"},
        {{"--to", "1:5"}, 2, "quentar: --to takes seconds (12.25, 1:02.5 or 1:00:02.5), not \"1:5\"\n"},
        {{"--to", "1:60"}, 2, "not \"1:60\""},
        {{"--to", "-1"}, 2, "not \"-1\""},
        {{"--to"}, 2, "not \"\""},
        {{"--from", "2", "--to", "2.000"}, 2, "quentar: --from must come before --to\n"},
        {{"--from", "0:03", "--to", "2.5"}, 2, "--from must come before --to"},
        {{"--npy"}, 2, "quentar: --npy needs a file\n"},
        {{"--from", "1.2345"}, 1, "UhOh! : The span starts at or after the end: the sound is 1.234 s long\n"},
        {{"--to", "0"}, 2, "quentar: --to must come after the start (0 without --from)\n"},
        {{"--to", "0:00.000"}, 2, "--to must come after the start"},
        {{"--from", "1000000000001"}, 1, "UhOh! : The span starts at or after the end: the sound is 1.234 s long\n"},
        {{"--from", "99999999999999999999999999999"}, 1, "at or after the end: the sound is 1.234 s long\n"},
        {{"--from", "99999999999999999999999", "--to", "99999999999999999999999.5"}, 1, "at or after the end"},
        {{"--from", "99999999999999999999999.5", "--to", "99999999999999999999999"}, 2, "--from must come before --to"},
        {{"--to", "99999999999999999999999999999"}, 0, ""},
        {{"--from", "1.2344", "--to", "1.2345"}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.options));
        std::string png = temp_dir() + "/refused.png";
        remove_path(png);
        RunResult run = run_quentar(with(path, c.options), "", "png:" + png);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("usage: quentar FILE [switches] [--whole] [--from S] [--to T] [--npy FILE]\n"),
                      std::string::npos);
        }
        EXPECT_EQ(file_exists(png), c.status == 0);
    }
    // A --to beyond the end is the end: the picture without --to.
    std::string whole = temp_dir() + "/to-the-end.png", beyond = temp_dir() + "/beyond.png";
    ASSERT_EQ(run_quentar({path}, "", "png:" + whole).status, 0);
    ASSERT_EQ(run_quentar(with(path, {"--to", "1:00:00:00"}), "", "png:" + beyond).status, 2); // no such time
    ASSERT_EQ(run_quentar(with(path, {"--to", "99999999999999999999999999999"}), "", "png:" + beyond).status, 0);
    Picture a, b;
    ASSERT_TRUE(read_png(whole, a) && read_png(beyond, b));
    EXPECT_EQ(a.pixels, b.pixels);
}

// Seconds read exactly from their digits: floor(S * rate) with no rounding
// of a binary fraction.
TEST(Span, SecondsToSamplesExactly)
{
    struct Case {
        const char *text;
        int32_t rate;
        int64_t sample; // -1: not a time
    } cases[] = {
        {"12", 8000, 96000},
        {"12.25", 44100, 540225},
        {"1:02.5", 44100, 2756250},
        {"1:00:02.5", 8000, 28820000},
        {"0:00", 8000, 0},
        {".5", 3, 1},
        {"5.", 3, 15},
        {"0.1", 30, 3},                                // 0.1 in binary is below it
        {"0.3333333333333333333334", 3, 1},
        {"0.3333333333333333333333", 3, 0},
        {"2.9999999999999999999", 1, 2},
        {"4.35", 100, 435},                            // 4.35 * 100 in binary is 434.99...
        {"1000000000000", 192000, 192000000000000000},
        {"", 8000, -1}, {".", 8000, -1}, {"1:", 8000, -1}, {":10", 8000, -1}, {"1:5", 8000, -1},
        {"1:60", 8000, -1}, {"1:02:03:04", 8000, -1}, {"1.5:00", 8000, -1}, {"-1", 8000, -1},
        {"+1", 8000, -1}, {"1e3", 8000, -1}, {"1,5", 8000, -1}, {" 1", 8000, -1}, {"1 ", 8000, -1},
        {"0x10", 8000, -1},
        // Every value that is written right is a time, however large: as
        // many samples as 63 bits hold at most, past the end of any sound.
        {"10000000000001", 8000, 80000000000008000},
        {"1152921504606846975", 8, 9223372036854775800},           // 2^60 - 1 seconds: 2^63 - 8
        {"1152921504606846976", 8, INT64_MAX},                     // 2^60: 2^63, beyond
        {"99999999999999999999999999999", 8000, INT64_MAX},
        {"99999999999999999999:59:59.5", 1, INT64_MAX},
    };
    for (const Case &c : cases) {
        Seconds seconds;
        bool read = parse_seconds(c.text, seconds);
        EXPECT_EQ(read, c.sample >= 0) << '"' << c.text << '"';
        if (read && c.sample >= 0) {
            EXPECT_EQ(sample_at(seconds, c.rate), c.sample) << c.text;
        }
    }
}

// A sound ends where its frames end: a span that starts between that end
// and the length the header claims (a guess from an MP3's bit rate, the
// whole stream's count in a FLAC cut short) is past the end, and the
// message tells the length the model decodes.
TEST(Span, PastTheFramesThereNotTheHeadersCount)
{
    struct Case {
        const char *name;
        const char *from; // past the frames, within the header's count
        const char *length;
    } cases[] = {
        {"mp3_noinfo_mono_8k.mp3", "13.98", "13.968"}, // 111744 frames, the header 111904
        {"bad_flac_cut_long.flac", "9", "8.192"},     // 65536 frames, the header 110488
        {"bad_mp3_cut_long.mp3", "8.4", "8.352"},     // 66816 frames, the header 67136
        {"bad_mp3_xing_cut_long.mp3", "1.5", "0.993"}, // 43823 frames, the Xing frame's 87010
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(QUENTAR_TEST_SOUNDS) + "/" + c.name;
        const ModelSound sound = model_sound(read_file(path));
        if (sound.reader == ModelReader::NO_SNDFILE)
            GTEST_SKIP() << "this model is built without libsndfile";
        const long long ms = (long long)(sound.length * 1000 / sound.rate); // the seconds cut to 3 decimals
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%lld.%03lld", ms / 1000, ms % 1000);
        EXPECT_STREQ(seconds, c.length);
        std::string png = temp_dir() + "/past.png";
        remove_path(png);
        RunResult run = run_quentar({path, "--from", c.from}, "", "png:" + png);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("UhOh! : The span starts at or after the end: the sound is ") + c.length +
                               " s long\n");
        EXPECT_FALSE(file_exists(png));
    }
}

} // namespace
