// The whole picture, pixel by pixel: the real program's PNG against the
// separately written model of picture_model.cpp, in every mode and at the edges.
#include "picture_model.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char *const SAMPLES[] = {"hello.voc", "sweep.voc", "words22k.voc", "extended.voc"};

// The nine modes: band, then plain, enhanced time or hi-res.
const std::vector<std::string> MODES[] = {
    {"/W"}, {"/M"}, {"/N"},
    {"/W", "/T"}, {"/M", "/T"}, {"/N", "/T"},
    {"/W", "/H"}, {"/M", "/H"}, {"/N", "/H"},
};

constexpr uint8_t TC_10989 = 165; // time constant of a 10989 Hz type-1 file

// What the switches (all of them valid) leave the run with.
ModelSettings settings_for(const std::vector<std::string> &switches)
{
    ModelSettings settings;
    if (!model_settings(switches, settings))
        ADD_FAILURE() << "a switch the model does not know among: " << testing::PrintToString(switches);
    return settings;
}

std::string joined(const std::vector<std::string> &switches)
{
    std::string text;
    for (const std::string &s : switches)
        text += " " + s;
    return text;
}

// Runs the program on PATH (whose only dot starts ".voc", so that it is shown
// as it is) with SWITCHES and KEYS, and compares its PNG with the model's
// picture, MAX_STEPS being the steps drawn before Esc. PICTURE gets the PNG.
testing::AssertionResult picture_matches(const std::string &path, const std::vector<std::string> &switches,
                                         Picture &picture, const std::string &keys = "", int max_steps = -1)
{
    if (path.find('.') != path.size() - 4)
        return testing::AssertionFailure() << "a name that the program would complete otherwise: " << path;
    static int runs = 0;
    std::string png = temp_dir() + "/picture" + std::to_string(runs++) + ".png";
    std::vector<std::string> args = {path};
    args.insert(args.end(), switches.begin(), switches.end());
    RunResult run = run_quentar(args, keys, "png:" + png);
    if (run.status != 0)
        return testing::AssertionFailure() << "exit status " << run.status << ", " << run.out << run.err;
    if (!read_png(png, picture))
        return testing::AssertionFailure() << "no indexed PNG at " << png;
    ModelSettings settings = settings_for(switches);
    settings.max_steps = max_steps;
    return is_model_picture(picture, model_picture(read_file(path), path, settings));
}

// The bottom and top screen rows of the plot for VRES rows.
int plot_bottom(int vres) { return (479 + vres) / 2 - 3; }
int plot_top(int vres) { return (479 + vres) / 2 - (vres - 1); }

// The columns with anything but colour 0 between the plot's top and bottom
// rows, as first, last and count.
struct Span { int first = -1, last = -1, count = 0; };
Span plotted_columns(const Picture &picture, int vres)
{
    Span span;
    for (int x = 0; x < picture.width; x++) {
        bool lit = false;
        for (int y = plot_top(vres); y <= plot_bottom(vres); y++)
            lit = lit || picture.at(x, y) != 0;
        if (lit) {
            if (span.count++ == 0)
                span.first = x;
            span.last = x;
        }
    }
    return span;
}

// A deterministic sound with something in every band: a sawtooth rising in
// pitch and swelling and fading in steps, over a little noise.
std::vector<uint8_t> varied_samples(size_t count)
{
    std::vector<uint8_t> samples(count);
    uint32_t noise = 1;
    for (size_t n = 0; n < count; n++) {
        noise = noise * 1103515245u + 12345u;
        int saw = int((n * n / 8192 + 3 * n) & 255) - 128;
        int value = 128 + saw * int(n / 1500 % 5) / 5 + int(noise >> 28) - 8;
        samples[n] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
    }
    return samples;
}

std::string write_voc(const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::string path = temp_dir() + "/" + name;
    write_file(path, bytes);
    return path;
}

TEST(Picture, EverySampleInEveryMode)
{
    for (const char *sample : SAMPLES)
        for (const std::vector<std::string> &mode : MODES) {
            SCOPED_TRACE(sample + joined(mode));
            Picture picture;
            EXPECT_TRUE(picture_matches(sample_path(sample), mode, picture));
        }
}

TEST(Picture, RangesAndRowCounts)
{
    struct Case { const char *sample; std::vector<std::string> switches; };
    const Case cases[] = {
        {"hello.voc", {"/R0"}},
        {"hello.voc", {"/R100"}},
        {"hello.voc", {"/R13"}},
        {"words22k.voc", {"/N", "/H", "/R13"}},
        {"words22k.voc", {"/W", "/T", "/R100"}},
        {"hello.voc", {"/V100"}},
        {"hello.voc", {"/V400"}},
        {"hello.voc", {"/V137"}},
        {"words22k.voc", {"/N", "/H", "/V137"}},
        {"words22k.voc", {"/W", "/T", "/V100", "/R0"}},
        {"extended.voc", {"/W", "/H", "/V100"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample + joined(c.switches));
        Picture picture;
        EXPECT_TRUE(picture_matches(sample_path(c.sample), c.switches, picture));
    }
}

TEST(Picture, SilenceColoursByRange)
{
    // 5000 samples: sample_count 4744, margin 282, 35 steps of 2 columns.
    std::string path = write_voc("silence.voc", voc_type1(TC_10989, std::vector<uint8_t>(5000, 128)));
    const int first = 285, last = 354;
    struct Case { int range; int colour; };
    const Case cases[] = {{50, 0}, {31, 0}, {30, 1}, {20, 1}, {19, 2}, {9, 2}, {8, 3}, {3, 3}, {2, 4}, {0, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE("/R" + std::to_string(c.range));
        Picture picture;
        ASSERT_TRUE(picture_matches(path, {"/R" + std::to_string(c.range)}, picture));
        int wrong = 0;
        for (int y = plot_top(200); y <= plot_bottom(200); y++)
            for (int x = first - 1; x <= last + 1; x++)
                wrong += picture.at(x, y) != (x < first || x > last ? 0 : c.colour);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Picture, EscStopsThePlotBetweenSteps)
{
    struct Case { std::vector<std::string> switches; const char *keys; int steps; int cols; };
    const Case cases[] = {
        {{"/R0"}, "\x1b", 0, 2},
        {{"/N", "/H", "/R0"}, "\x1b", 0, 4},
        {{"/R0"}, "x\x1b", 1, 2},
        {{"/W", "/R0"}, "x\x1b", 1, 1},
        {{"/N", "/T", "/R0"}, "x\x1b", 1, 8},
        {{"/M", "/H", "/R0"}, "x\x1b", 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.switches) + (c.steps ? " key then Esc" : " Esc"));
        Picture picture;
        EXPECT_TRUE(picture_matches(sample_path("hello.voc"), c.switches, picture, c.keys, c.steps));
        int vres = settings_for(c.switches).hi_res ? 400 : 200;
        // At /R0 every drawn pixel has a colour: one step is COLS columns in a row.
        Span span = plotted_columns(picture, vres);
        EXPECT_EQ(span.count, c.steps * c.cols);
        if (c.steps) {
            EXPECT_EQ(span.last - span.first + 1, c.cols);
        }
    }
}

TEST(Picture, FileTooShortForOneStep)
{
    for (const std::vector<std::string> &mode : MODES) {
        ModelSettings settings = settings_for(mode);
        int reso = settings.hi_res ? 2 * settings.band_reso : settings.band_reso;
        // The loop runs while RESO/2 < sample_count - RESO, in hi-res mode
        // while RESO/2 < 4 * sample_count - RESO.
        int longest = settings.hi_res ? reso + reso * 3 / 8 : reso * 5 / 2;
        int cols = std::max(1, settings.hi_res ? reso / 256 : settings.enh_time ? reso / 64 : reso / 128);
        struct Case { int samples; int steps; };
        const Case cases[] = {{0, 0}, {100, 0}, {longest, 0}, {longest + 1, 1}};
        for (const Case &c : cases) {
            std::vector<std::string> switches = mode;
            switches.push_back("/R0");
            SCOPED_TRACE(std::to_string(c.samples) + " samples" + joined(switches));
            std::string path = write_voc("short.voc", voc_type1(TC_10989, varied_samples(size_t(c.samples))));
            Picture picture;
            EXPECT_TRUE(picture_matches(path, switches, picture));
            EXPECT_EQ(plotted_columns(picture, settings.hi_res ? 400 : 200).count, c.steps * cols);
        }
    }
}

TEST(Picture, LongFile)
{
    std::string path = write_voc("long.voc", voc_type1(TC_10989, varied_samples(300000)));
    const std::vector<std::string> modes[] = {{}, {"/T"}, {"/H"}};
    for (const std::vector<std::string> &mode : modes) {
        SCOPED_TRACE(joined(mode));
        Picture picture;
        EXPECT_TRUE(picture_matches(path, mode, picture));
    }
}

TEST(Picture, Captions)
{
    std::string dir = temp_dir() + "/";
    std::vector<uint8_t> sound = voc_type1(TC_10989, varied_samples(12000));
    struct Case { std::string path; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        // names of 79 characters (shown whole), 80 and 130 (shown by their end)
        {dir + std::string(79 - dir.size() - 4, 'a') + ".voc", sound},
        {dir + std::string(80 - dir.size() - 4, 'b') + ".voc", sound},
        {dir + std::string(130 - dir.size() - 4, 'c') + ".voc", sound},
        // characters without a glyph (an accented letter, DEL) show as "?"
        {dir + "caf\xc3\xa9\x7f.voc", sound},
        // 1000000 Hz, and 256000000 Hz whose top frequency passes 32 bits times 100
        {dir + "fast.voc", voc_type1(255, varied_samples(12000))},
        {dir + "fastest.voc", voc_type8(65535, varied_samples(12000))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        write_file(c.path, c.bytes);
        Picture picture;
        EXPECT_TRUE(picture_matches(c.path, {}, picture));
    }
}

// Names in UTF-8 in the upper caption: one glyph a character, "?" where the
// font has none and for each byte that begins no character, counted and cut
// in characters. The program's picture against the model's for the name,
// and against the model's for the plain ASCII caption the name should show.
TEST(Picture, NamesInUtf8ShowOneGlyphACharacter)
{
    const std::string e_acute = "\xc3\xa9", u_umlaut = "\xc3\xbc", yin = "\xe9\x9f\xb3"; // é, ü, 音
    std::string whole_79, cut_85 = "a";
    for (int i = 0; i < 75; i++)
        whole_79 += e_acute; // 75 characters in 150 bytes
    for (int i = 0; i < 40; i++)
        cut_85 += u_umlaut + yin; // 81 characters in 201 bytes
    const char *const NOT_UTF8 = "Windows file names are UTF-16: bytes that are no UTF-8 make none";
    struct Case {
        const char *what;
        std::string name;
        std::string shown;                // the caption, with "?" for each glyph of "?"
        const char *posix_only = nullptr; // why the name is no file name on other systems
    } cases[] = {
        {"plain ASCII", "plain-name_1.voc", "plain-name_1.voc"},
        {"an accented letter in two bytes", "caf" + e_acute + ".voc", "caf?.voc"},
        {"a CJK character without a glyph", yin + "-" + yin + ".voc", "?-?.voc"},
        {"an emoji in four bytes", "\xf0\x9f\x8e\xb5.voc", "?.voc"},
        {"an invalid byte", "bad\xe9name.voc", "bad?name.voc", NOT_UTF8},
        {"a sequence cut short and a stray continuation byte", "x\xe9\x9f-\x80.voc", "x?" "?-?.voc", NOT_UTF8},
        {"79 characters in 154 bytes, shown whole", whole_79 + ".voc", std::string(75, '?') + ".voc"},
        {"85 characters in 205 bytes, the first 9 cut", cut_85 + ".voc", "..." + std::string(72, '?') + ".voc"},
    };
    std::string dir = temp_dir() + "/utf8";
    ASSERT_TRUE(fresh_dir(dir));
    std::string here = current_dir();
    ASSERT_NE(here, "");
    ASSERT_TRUE(change_dir(dir));
    const std::vector<uint8_t> sound = read_file(sample_path("hello.voc"));
    std::string skipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.posix_only && !POSIX_SYSTEM) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.what + ": " + c.posix_only;
            continue;
        }
        write_file(c.name, sound);
        Picture picture;
        ASSERT_TRUE(picture_matches(c.name, {}, picture));
        std::vector<uint8_t> want = model_picture(sound, c.shown, ModelSettings());
        int differ = 0;
        for (int y = 0; y < MODEL_HEIGHT; y++)
            for (int x = 0; x < MODEL_WIDTH; x++)
                differ += picture.at(x, y) != want[size_t(y) * MODEL_WIDTH + size_t(x)];
        EXPECT_EQ(differ, 0) << "pixels unlike the caption " << c.shown;
    }
    ASSERT_TRUE(change_dir(here));
    if (!skipped.empty())
        GTEST_SKIP() << "names left out: " << skipped;
}

} // namespace
