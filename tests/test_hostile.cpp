// Hostile input through the real binary: sounds of at most one frame, odd
// names, overflowing switches. (Cut, foreign and missing files, devices and
// a FIFO are in test_voice_file, with the reader's own results.)
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string PROMPT = "\nPress any key to continue...   [Esc] to abort\n";

std::vector<uint8_t> flat(size_t count)
{
    return std::vector<uint8_t>(count, 128);
}

std::vector<uint8_t> cut(std::vector<uint8_t> file, size_t length)
{
    file.resize(length);
    return file;
}

// The caption rows of a plot band of 200 rows, and of 400 (/H).
int upper_row(int vres)
{
    return vres == 400 ? 21 : 121;
}

int lower_row(int vres)
{
    return vres == 400 ? 470 : 370;
}

// The whole screen of a run that plots nothing: both captions, centred on
// x = 319 and on their rows, and black everywhere else.
std::vector<uint8_t> captions_only(const std::string &upper, const std::string &lower, int vres)
{
    std::unique_ptr<Screen> screen(new Screen());
    initgraph(*screen);
    settextjustify(*screen, 1, 1);
    outtextxy(*screen, 319, upper_row(vres), upper.c_str());
    outtextxy(*screen, 319, lower_row(vres), lower.c_str());
    const uint8_t *drawn = &screen->pixels[0][0];
    return std::vector<uint8_t>(drawn, drawn + SCREEN_WIDTH * SCREEN_HEIGHT);
}

// Runs FILE with SWITCHES; the run must succeed with the banner alone and
// draw the two captions and nothing else.
void expect_captions_only(const std::string &file, const std::vector<std::string> &switches,
                          const std::string &upper, const std::string &lower, int vres)
{
    std::string png = temp_dir() + "/captions.png";
    remove_path(png);
    std::vector<std::string> args = {file};
    args.insert(args.end(), switches.begin(), switches.end());
    RunResult run = run_quentar(args, "", "png:" + png);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, BANNER);
    EXPECT_EQ(run.err, "");
    Picture picture;
    ASSERT_TRUE(read_png(png, picture));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    std::vector<uint8_t> expected = captions_only(upper, lower, vres);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            ASSERT_EQ(picture.at(x, y), expected[size_t(y) * 640 + size_t(x)]) << "pixel " << x << "," << y;
}

// Files without a whole frame of sound: the captions and no column.
TEST(Hostile, ShortFilesAndExtremeRatesDrawOnlyTheCaptions)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        std::string lower;
    } cases[] = {
        {"32 bytes of type 1", cut(voc_type1(165, flat(100)), 32),
         "Sampled @ 10989Hz | Display range 0 - 4292Hz | Length = 0ms"},
        {"40 bytes of type 8", cut(voc_type8(55536, flat(100)), 40),
         "Sampled @ 25600Hz | Display range 0 - 10000Hz | Length = 0ms"},
        {"TC 0", voc_type1(0, flat(300)), "Sampled @ 3906Hz | Display range 0 - 1525Hz | Length = 11ms"},
        {"TC 255", voc_type1(255, flat(300)), "Sampled @ 1000000Hz | Display range 0 - 390625Hz | Length = 0ms"},
        {"TC16 0", voc_type8(0, flat(300)), "Sampled @ 3906Hz | Display range 0 - 1525Hz | Length = 11ms"},
        {"TC16 65535", voc_type8(65535, flat(300)),
         "Sampled @ 256000000Hz | Display range 0 - 100000000Hz | Length = 0ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = temp_dir() + "/short.voc";
        write_file(path, c.file);
        expect_captions_only(path, {}, path, c.lower, 200);
    }
}

int16_t silence(int64_t)
{
    return 0;
}

// The same voice file header with a type-9 block: RATE, BITS, CHANNELS, CODEC.
std::vector<uint8_t> voc_type9(uint32_t rate, int bits, int channels, int codec, size_t samples)
{
    std::vector<uint8_t> file = voc_file_header();
    size_t length = 12 + samples * size_t(bits / 8);
    for (uint8_t b : {uint8_t(9), uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)})
        file.push_back(b);
    put32(file, rate);
    for (int b : {bits, channels, codec, 0, 0, 0, 0, 0})
        file.push_back(uint8_t(b));
    file.resize(file.size() + samples * size_t(bits / 8), 0);
    file.push_back(0);
    return file;
}

// Decoded sounds whose headers claim the extreme: no frames, a rate of
// 1 Hz, 65535 Hz and up; the captions alone, nothing divided by zero.
TEST(Hostile, DecodedSoundsOfExtremeRatesAndNoFramesDrawOnlyTheCaptions)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        std::string lower;
    } cases[] = {
        {"a WAV of no frames", wav16(0, 1, 8000, silence), "Sampled @ 8000Hz | Display range 0 - 3125Hz | Length = 0ms"},
        {"a WAV at 1 Hz", wav16(200, 2, 1, silence), "Sampled @ 1Hz | Display range 0 - 0Hz | Length = 0ms"},
        {"a WAV at 2 MHz", wav16(100, 1, 2000000, silence),
         "Sampled @ 2000000Hz | Display range 0 - 781250Hz | Length = 0ms"},
        {"a type-9 voice file at 1 Hz", voc_type9(1, 16, 1, 4, 100),
         "Sampled @ 1Hz | Display range 0 - 0Hz | Length = 0ms"},
        {"a type-9 voice file of no samples", voc_type9(44100, 8, 2, 0, 0),
         "Sampled @ 44100Hz | Display range 0 - 17226Hz | Length = 0ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = temp_dir() + "/extreme.snd";
        write_file(path, c.file);
        expect_captions_only(path, {}, path, c.lower, 200);
        expect_captions_only(path, {"/H"}, path, c.lower, 400);
    }
}

// A garbled MP3: the decoder behind libsndfile complains on standard error
// of its own; none of that reaches the user, and the run ends cleanly.
TEST(Hostile, GarbledMp3SaysNothingOfTheDecoders)
{
    std::vector<uint8_t> file = read_file(std::string(QUENTAR_TEST_SOUNDS) + "/mp3_vbr_stereo_44k.mp3");
    ASSERT_GT(file.size(), size_t(20000));
    uint32_t state = 3;
    for (int i = 0; i < 200; i++) { // bytes beyond the first frames overwritten
        state = state * 1103515245u + 12345u;
        file[1000 + state % (file.size() - 1000)] = uint8_t(state >> 24);
    }
    std::string path = temp_dir() + "/garbled.mp3";
    write_file(path, file);
    for (const char *mode : {"/M", "/N"}) {
        RunResult run = run_quentar({path, mode}, "", "png:" + temp_dir() + "/garbled.png");
        EXPECT_TRUE(run.status == 0 || run.status == 1) << mode << ": status " << run.status;
        EXPECT_EQ(run.err, "") << mode;
    }
}

TEST(Hostile, AtMostOneFrameDrawsNothingInEveryMode)
{
    struct Mode {
        std::vector<std::string> switches;
        int reso;
        int vres;
    } modes[] = {
        {{"/W"}, 128, 200}, {{"/M"}, 256, 200}, {{"/N"}, 512, 200},
        {{"/W", "/T"}, 128, 200}, {{"/M", "/T"}, 256, 200}, {{"/N", "/T"}, 512, 200},
        {{"/W", "/H"}, 256, 400}, {{"/M", "/H"}, 512, 400}, {{"/N", "/H"}, 1024, 400},
    };
    std::string path = temp_dir() + "/frame.voc";
    for (const Mode &mode : modes) {
        for (int count : {1, mode.reso - 1, mode.reso}) {
            SCOPED_TRACE(mode.switches[0] + " " + mode.switches.back() + " with " + std::to_string(count) + " samples");
            write_file(path, voc_type1(156, flat(size_t(count))));
            expect_captions_only(path, mode.switches, path,
                                 "Sampled @ 10000Hz | Display range 0 - 3906Hz | Length = 0ms", mode.vres);
        }
    }
}

// Names that look like formats, options or nothing printable are opened
// and shown as they are. They are given relative to their folder, so that
// the name itself is the first argument.
TEST(Hostile, OddNamesAreOpenedAndShownAsTheyAre)
{
    std::string long_name = std::string(120, 'n') + ".voc";
    const char *const CONTROL = "Windows file names take no control characters";
    const char *const NOT_UTF8 = "Windows file names are UTF-16, and bytes that are no UTF-8 make none that "
                                 "every Windows file system keeps";
    struct Case {
        std::string argument;
        std::string file;    // what the program opens
        std::string caption; // the upper caption
        const char *posix_only = nullptr; // why the name is no file name on other systems
    } cases[] = {
        {"%n%s%x", "%n%s%x.voc", "%n%s%x.voc"},
        {"%s%s%s%s%s%s%s%s%s%s.voc", "%s%s%s%s%s%s%s%s%s%s.voc", "%s%s%s%s%s%s%s%s%s%s.voc"},
        {" two  blanks\tand a tab .voc", " two  blanks\tand a tab .voc", " two  blanks\tand a tab .voc", CONTROL},
        {"new\nline.voc", "new\nline.voc", "new\nline.voc", CONTROL},
        {"./-h", "-h.voc", "./-h.voc"}, // -h alone asks for the help text
        {"./--help", "--help.voc", "./--help.voc"},
        {"--.voc", "--.voc", "--.voc"},
        {"\xff\xfe\x80\xc3(.voc", "\xff\xfe\x80\xc3(.voc", "\xff\xfe\x80\xc3(.voc", NOT_UTF8},
        {long_name, long_name, "..." + long_name.substr(long_name.size() - 76)},
    };
    std::string dir = temp_dir() + "/names";
    ASSERT_TRUE(fresh_dir(dir));
    std::string here = current_dir();
    ASSERT_NE(here, "");
    ASSERT_TRUE(change_dir(dir));
    std::string skipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        if (c.posix_only && !POSIX_SYSTEM) {
            skipped += (skipped.empty() ? "" : "; ") + c.file + ": " + c.posix_only;
            continue;
        }
        write_file(c.file, voc_type1(156, flat(300)));
        expect_captions_only(c.argument, {}, c.caption,
                             "Sampled @ 10000Hz | Display range 0 - 3906Hz | Length = 4ms", 200);
    }
    ASSERT_TRUE(change_dir(here));
    if (!skipped.empty())
        GTEST_SKIP() << "names left out: " << skipped;
}

// Values of any length are out of range, never wrapped into it: 65586 and
// 65836 would be 50 and 300 in 16 bits, 4294967346 and 4294967496 would be
// 50 and 200 in 32 bits. The settings page then shows the defaults; the
// keys end there, before the file is opened: a failed run.
TEST(Hostile, OverflowingSwitchValuesAreRejected)
{
    const std::string RANGE = "Invalid range set";
    const std::string RESOLUTION = "Invalid resolution set";
    const std::string PAGE =
        "\nMedium band mode selected\nDynamic range = 50\t\t\t\t\nVertical res. = 200\n" + PROMPT;
    struct Case {
        std::string value;
        std::string message;
    } cases[] = {
        {"/R99999999999999999999", RANGE},
        {"/R-99999999999999999999", RANGE},
        {"/R65586", RANGE},
        {"/R4294967346", RANGE},
        {"/V-99999999999999999999", RESOLUTION},
        {"/V99999999999999999999", RESOLUTION},
        {"/V65836", RESOLUTION},
        {"/V4294967496", RESOLUTION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        std::string png = temp_dir() + "/never.png";
        RunResult run = run_quentar({temp_dir() + "/unopened.voc", c.value}, "", "png:" + png);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, BANNER + c.message + PAGE);
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(file_exists(png));
    }
}

} // namespace
