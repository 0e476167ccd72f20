// Tests of the command line: file name completion, every switch with its
// messages, and the usage text, banner and settings page byte for byte.
#include "control/command_line.h"
#include "control/view_options.h"
#include "platform/screen/keyboard.h"
#include "shared/settings.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// make_valid into a buffer of exactly the promised room, with guard bytes
// behind it that must survive.
std::string completed(const std::string &source)
{
    // The longest result adds ".voc" and the closing zero to the name, hence 5: "BELL" gets 9
    // bytes, 8 for "BELL.voc" and one for the zero.
    const size_t room = source.size() + 5;
    // Eight more bytes lie behind the promised room, so a small overrun lands in memory this
    // buffer owns and shows up as a changed '#'.
    std::vector<char> buffer(room + 8, '#');
    make_valid(buffer.data(), source.c_str());
    for (size_t i = room; i < buffer.size(); i++)
        EXPECT_EQ(buffer[i], '#') << "overrun for " << source;
    // strnlen stops at the room's end, so a result without its closing zero comes back with '#' in
    // it or at full length and fails the comparison, instead of being read past the buffer.
    return std::string(buffer.data(), strnlen(buffer.data(), room));
}

struct NameCase {
    const char *source;
    const char *expected;
};

// Only a dot after the last '/' counts as the start of an extension, so "dir.1/bell" still gets
// one. A lone dot at the end is filled in ("BELL."), but "a.b." stays, having an earlier dot. A
// backslash does not separate folders here: the dot of "SND.1" counts for the whole of
// "C:\SND.1\BELL", which is left alone.
const NameCase NAME_CASES[] = {
    {"BELL", "BELL.voc"},
    {"BELL.VOC", "BELL.VOC"},
    {"BELL.", "BELL.voc"},
    {"BELL.WAVE", "BELL.WAVE"},
    {"my.song.voc", "my.song.voc"},
    {"A.B.C", "A.B.C"},
    {"a.b.", "a.b."},
    {".hidden", ".hidden"},
    {"../sounds/bell", "../sounds/bell.voc"},
    {"dir.1/bell", "dir.1/bell.voc"},
    {"dir.1/bell.", "dir.1/bell.voc"},
    {"C:\\SND.1\\BELL", "C:\\SND.1\\BELL"},
    {"", ".voc"},
};

TEST(MakeValid, CompletesTheLastComponent)
{
    // Run in an empty folder, so that no ".VOC" file next to the names counts.
    std::string empty = temp_dir() + "/empty";
    ASSERT_TRUE(fresh_dir(empty, 0700));
    // The working folder belongs to the whole process, so it is noted before it is changed. With
    // an empty answer there would be no way back, and the test stops while it is still in the old
    // folder.
    std::string here = current_dir();
    ASSERT_NE(here, "");
    ASSERT_TRUE(change_dir(empty));
    // EXPECT and not ASSERT: a wrong name must not leave the test before the line that changes the
    // folder back, or later tests would run in the empty one.
    for (const NameCase &c : NAME_CASES)
        EXPECT_EQ(completed(c.source), c.expected) << "for " << c.source;
    ASSERT_TRUE(change_dir(here));
}

// Which of NAME.voc and NAME.VOC are on disk, and the extension make_valid must then choose for
// the bare NAME.
struct FallbackCase {
    const char *name;
    bool lower_exists;
    bool upper_exists;
    const char *expected_extension;
};

// The upper-case extension wins in one of the four combinations. With neither file, or with both,
// the lower-case one is expected.
const FallbackCase FALLBACK_CASES[] = {
    {"NONE", false, false, ".voc"},
    {"LOWER", true, false, ".voc"},
    {"UPPER", false, true, ".VOC"},
    {"BOTH", true, true, ".voc"},
};

TEST(MakeValid, TakesTheUpperCaseExtensionOnlyWhenThatFileAloneExists)
{
    std::string dir = temp_dir() + "/fallback";
    ASSERT_TRUE(fresh_dir(dir, 0700));
    for (const FallbackCase &c : FALLBACK_CASES) {
        // A name of its own for each case keeps the files written for one from being found by the
        // next. The full path makes a change of working folder needless.
        std::string base = dir + "/" + c.name;
        if (c.lower_exists)
            write_file(base + ".voc", {});
        if (c.upper_exists)
            write_file(base + ".VOC", {});
        EXPECT_EQ(completed(base), base + c.expected_extension);
    }
}

// Arguments parsed in order into one Settings, then the fields and the printed text expected after
// the last of them.
struct ParseCase {
    std::vector<const char *> arguments;
    // Untouched settings read 256, 50, 0, 0, 0, 0. A vres of 0 means that no row count has been
    // given; settle_settings puts the default there later. The rows that print a message also
    // expect pause to be 1.
    int reso, range, vres, pause, hi_res, enh_time;
    const char *output;
};

// Neither this message nor the next ends in a newline, so two in a row run together, while
// "Invalid switch" brings two newlines of its own.
const char RANGE[] = "Invalid range set";
const char ROWS[] = "Invalid resolution set";

// Of two bands, or of /H and /T, the later wins. A bad number puts the default back, even after a
// good one: /R30 then /R101 gives 50. Without digits the old value stays and is checked again, so
// /V alone fails on 0 but passes after /V300. The large numbers catch a value cut to 16 bits
// before its check: 65636 would become 100, 65836 would become 300, and -65536 would become 0,
// each within its range.
const ParseCase PARSE_CASES[] = {
    // band, page and mode switches, upper and lower case
    {{"/W"}, 128, 50, 0, 0, 0, 0, ""},
    {{"/w"}, 128, 50, 0, 0, 0, 0, ""},
    {{"/W", "/M"}, 256, 50, 0, 0, 0, 0, ""},
    {{"/w", "/m"}, 256, 50, 0, 0, 0, 0, ""},
    {{"/N"}, 512, 50, 0, 0, 0, 0, ""},
    {{"/n"}, 512, 50, 0, 0, 0, 0, ""},
    {{"/W", "/N"}, 512, 50, 0, 0, 0, 0, ""},
    {{"/P"}, 256, 50, 0, 1, 0, 0, ""},
    {{"/p"}, 256, 50, 0, 1, 0, 0, ""},
    {{"/H"}, 256, 50, 0, 0, 1, 0, ""},
    {{"/h"}, 256, 50, 0, 0, 1, 0, ""},
    {{"/T"}, 256, 50, 0, 0, 0, 1, ""},
    {{"/t"}, 256, 50, 0, 0, 0, 1, ""},
    {{"/H", "/T"}, 256, 50, 0, 0, 0, 1, ""},
    {{"/T", "/H"}, 256, 50, 0, 0, 1, 0, ""},
    // whatever is not exactly a switch
    {{"/W2"}, 256, 50, 0, 1, 0, 0, "Invalid switch - /W2\n\n"},
    {{"/wide"}, 256, 50, 0, 1, 0, 0, "Invalid switch - /wide\n\n"},
    {{"-W"}, 256, 50, 0, 1, 0, 0, "Invalid switch - -W\n\n"},
    {{""}, 256, 50, 0, 1, 0, 0, "Invalid switch - \n\n"},
    {{"/"}, 256, 50, 0, 1, 0, 0, "Invalid switch - /\n\n"},
    {{"bell.voc", "/W"}, 128, 50, 0, 1, 0, 0, "Invalid switch - bell.voc\n\n"},
    // dynamic range
    {{"/R0"}, 256, 0, 0, 0, 0, 0, ""},
    {{"/R100"}, 256, 100, 0, 0, 0, 0, ""},
    {{"/r30"}, 256, 30, 0, 0, 0, 0, ""},
    {{"/R -1"}, 256, 50, 0, 1, 0, 0, RANGE},
    {{"/R30", "/R-1"}, 256, 50, 0, 1, 0, 0, RANGE},
    {{"/R30", "/R101"}, 256, 50, 0, 1, 0, 0, RANGE},
    {{"/R30", "/R"}, 256, 30, 0, 0, 0, 0, ""},
    {{"/R30", "/R-"}, 256, 30, 0, 0, 0, 0, ""},
    {{"/R40x"}, 256, 40, 0, 0, 0, 0, ""},
    {{"/R30", "/Rx40"}, 256, 30, 0, 0, 0, 0, ""},
    {{"/R  +25"}, 256, 25, 0, 0, 0, 0, ""},
    {{"/R30", "/R70000"}, 256, 50, 0, 1, 0, 0, RANGE},
    {{"/R65636"}, 256, 50, 0, 1, 0, 0, RANGE},
    {{"/R-65536"}, 256, 50, 0, 1, 0, 0, RANGE},
    {{"/R99999999999999999999"}, 256, 50, 0, 1, 0, 0, RANGE},
    // rows
    {{"/V100"}, 256, 50, 100, 0, 0, 0, ""},
    {{"/V400"}, 256, 50, 400, 0, 0, 0, ""},
    {{"/v250"}, 256, 50, 250, 0, 0, 0, ""},
    {{"/V99"}, 256, 50, 0, 1, 0, 0, ROWS},
    {{"/V401"}, 256, 50, 0, 1, 0, 0, ROWS},
    {{"/V-5"}, 256, 50, 0, 1, 0, 0, ROWS},
    {{"/V"}, 256, 50, 0, 1, 0, 0, ROWS},
    {{"/V300", "/V"}, 256, 50, 300, 0, 0, 0, ""},
    {{"/V300", "/V99"}, 256, 50, 0, 1, 0, 0, ROWS},
    {{"/V300", "/V65836"}, 256, 50, 0, 1, 0, 0, ROWS},
    {{"/V300", "/V99999999999999999999"}, 256, 50, 0, 1, 0, 0, ROWS},
    {{"/V-99999999999999999999"}, 256, 50, 0, 1, 0, 0, ROWS},
    // messages follow one another in the order of the arguments
    {{"/R101", "/V99"}, 256, 50, 0, 1, 0, 0, "Invalid range setInvalid resolution set"},
    {{"/X", "/R101", "/y"}, 256, 50, 0, 1, 0, 0,
     "Invalid switch - /X\n\nInvalid range setInvalid switch - /y\n\n"},
};

TEST(Parse, SetsTheSettingsAndPrintsTheMessages)
{
    for (const ParseCase &c : PARSE_CASES) {
        // The quotes make an empty argument visible in the trace of a failure.
        std::string sequence;
        for (const char *a : c.arguments)
            sequence += std::string(" \"") + a + "\"";
        SCOPED_TRACE("arguments" + sequence);
        Settings settings;
        testing::internal::CaptureStdout();
        for (const char *a : c.arguments)
            parse(a, settings);
        fflush(stdout);
        // Reading the text back also ends the capture, so the messages of this and the following
        // checks go to the real output.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(settings.RESO, c.reso);
        EXPECT_EQ(settings.DYNAMIC_RANGE, c.range);
        EXPECT_EQ(settings.VRES, c.vres);
        EXPECT_EQ(settings.PAUSE, c.pause);
        EXPECT_EQ(settings.HI_RES, c.hi_res);
        EXPECT_EQ(settings.ENH_TIME, c.enh_time);
    }
}

// Settling is done once: the hi-res frame is the band doubled however often
// settle_settings is called, and the row count's default stays.
TEST(Settle, OnceHoweverOftenCalled)
{
    // The band is what band_reso must still report after settling, reso the frame size left in
    // RESO. They differ with /H, where 256 becomes 512; /T leaves RESO as it is.
    struct Case {
        // The first switch must be present, as the failure messages print it; the second may be
        // null and is then skipped.
        const char *switches[2];
        int16_t band, reso;
        int32_t vres;
    } cases[] = {
        {{"/M", nullptr}, 256, 256, 200},
        {{"/H", nullptr}, 256, 512, 400},
        {{"/N", "/H"}, 512, 1024, 400},
        {{"/W", "/T"}, 128, 128, 200},
    };
    for (const Case &c : cases) {
        Settings settings;
        for (const char *a : c.switches)
            if (a)
                parse(a, settings);
        // The same settings are settled again without a reset in between. With /N /H a second
        // doubling would turn 1024 into 2048.
        for (int times = 1; times <= 3; times++) {
            settle_settings(settings);
            EXPECT_EQ(settings.RESO, c.reso) << c.switches[0] << " settled " << times << " times";
            EXPECT_EQ(band_reso(settings), c.band) << c.switches[0];
            EXPECT_EQ(settings.VRES, c.vres) << c.switches[0];
        }
    }
}

// Stdout has room for one capture at a time, so PRINT must not start one itself.
std::string captured(void (*print)())
{
    testing::internal::CaptureStdout();
    print();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(ConsoleTexts, UsageTextAndBanner)
{
    // Compared as one string, so tabs, the blank before the newline of the syntax line and the
    // line order all count.
    EXPECT_EQ(captured(help_screen),
              "\n"
              "PC QUENTAR : FFT Spectrogram display\n"
              "Sound Analysis Software for Sound Blaster and compatibles.\n"
              "\n"
              "Syntax:\n"
              "\t quentar [D:][path]filename[.ext] [switches] \n"
              "Where:\n"
              "\t D:          drive letter\n"
              "\t path        location of file\n"
              "\t filename    name of an existing sound file\n"
              "\t ext         file extension (.VOC assumed if not supplied)\n"
              "\t switches    any of the following controls:\n"
              "\n"
              "one of [/W /M /N]\n"
              "  /W          wide band format\n"
              "  /M          medium band format\n"
              "  /N          narrow band format\n"
              "plus any of [/Rrange /Vreso /P /T /H]\n"
              "  range       dynamic range (0-100, default=50)\n"
              "  reso        vertical resolution (100-400, default=200 [400 for /H])\n"
              "  /P          pause before plotting (to display stats)\n"
              "  /T          enhanced time resolution (x-axis doubled)\n"
              "  /H          hi-res mode (scan is slower but info is quadrupled!)\n");
    EXPECT_EQ(captured(print_banner),
              "\n"
              "PC QUENTAR : FFT Spectrogram display\n"
              "Sound Analysis Software for Sound Blaster and compatibles.\n");
}

// Runs the settings page of SETTINGS with KEYS as the keys, taken as a
// pipe's bytes (keyboard_use_keys): each call starts the keys afresh, so no
// case sees the end of an earlier one's input.
void page_with_keys(const Settings &settings, const std::string &keys, PageEnd &end, std::string &output)
{
    Keyboard keyboard;
    // The length goes along with the bytes, so an empty string is a valid input that ends at once.
    // The string made from a case's keys lives until this function returns, and so outlasts the
    // keyboard.
    keyboard_use_keys(keyboard, keys.data(), int(keys.size()));
    testing::internal::CaptureStdout();
    end = settings_page(settings, keyboard);
    fflush(stdout);
    output = testing::internal::GetCapturedStdout();
}

struct PageCase {
    std::vector<const char *> arguments;
    const char *keys;
    PageEnd end;
    const char *output;
};

// The first case has /H after /N: the page must still say narrow band although RESO is 1024 by
// then, and show the 400 rows that /H brings. /V150 is shown as given, and the last case shows the
// plain default of 200.
const PageCase PAGE_CASES[] = {
    {{"/N", "/R80", "/H"}, "x", PAGE_GO_ON,
     "\nNarrow band mode selected\n"
     "Dynamic range = 80\t\t\t\t\nVertical res. = 400\n"
     "High resolution\n"
     "\nPress any key to continue...   [Esc] to abort\n"},
    {{"/W", "/T", "/V150"}, "\x1b", PAGE_ESC,
     "\nWide band mode selected\n"
     "Dynamic range = 50\t\t\t\t\nVertical res. = 150\n"
     "Enhanced time resolution\n"
     "\nPress any key to continue...   [Esc] to abort\n"},
    // the end of the keys: Esc, but nobody pressed it
    {{"/R0"}, "", PAGE_NOBODY,
     "\nMedium band mode selected\n"
     "Dynamic range = 0\t\t\t\t\nVertical res. = 200\n"
     "\nPress any key to continue...   [Esc] to abort\n"},
};

TEST(SettingsPage, ShowsTheSettingsAndWaitsForAKey)
{
    for (const PageCase &c : PAGE_CASES) {
        SCOPED_TRACE(c.output);
        Settings settings;
        for (const char *a : c.arguments)
            parse(a, settings);
        // Has to come before the page: without a /V, parse leaves VRES at 0, and the 400 and 200
        // expected above are filled in here.
        settle_settings(settings);
        PageEnd end = PAGE_GO_ON;
        std::string output;
        page_with_keys(settings, c.keys, end, output);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(output, c.output);
    }
}

} // namespace

// QUENTAR_THREADS asks for threads; more than the processors start no more
// than the processors, which would only wait for each other.
TEST(ThreadCount, AtMostOneAProcessor)
{
    // A number asked for is capped by the processors but not divided among the jobs: "12" on 16
    // processors with 4 jobs stays 12. Unset (null), the processors are shared out: 16 / 4 = 4.
    struct Case {
        const char *value;
        int processors, jobs, threads;
    } cases[] = {
        {"8", 15, 1, 8},       {"15", 15, 1, 15},  {"16", 15, 1, 15}, {"1024", 15, 1, 15},
        {"1024", 2, 1, 2},     {"1", 64, 1, 1},    {"12", 16, 4, 12}, {nullptr, 16, 4, 4},
        {nullptr, 15, 1, 15},  {"1024", 1, 1, 1},
    };
    for (const Case &c : cases) {
        std::string why;
        EXPECT_EQ(whole_threads(c.value, c.processors, c.jobs, why), c.threads)
            << (c.value ? c.value : "unset") << " on " << c.processors << " processors, " << c.jobs << " jobs";
        // Capping is no error, so no reason may be given for it.
        EXPECT_EQ(why, "");
    }
}

// QUENTAR_THREADS in plain digits, as --shard takes its numbers, from 1 to
// 1024; empty, as unset; anything else refused with why.
TEST(ThreadCount, PlainDigitsFromOneTo1024)
{
    // With 2000 processors the cap stays out of the way, and 1024 comes back whole. Leading zeros
    // are allowed, but the value must still be at least 1, so "0004" is 4 and "00" is refused. The
    // empty string gives 2000 / 2 = 1000.
    struct Case {
        const char *value;
        int threads; // on 2000 processors; 0: refused
    } cases[] = {
        {"1", 1},
        {"4", 4},
        {"0004", 4},
        {"1024", 1024},
        {"", 1000},   // as unset: the processors shared by two jobs
        {"1025", 0},
        {"4096", 0},
        {"99999999999999999999", 0},
        {"0", 0},
        {"00", 0},
        {" 4", 0},
        {"4 ", 0},
        {"+8", 0},
        {"-1", 0},
        {"4.0", 0},
        {"0x10", 0},
        {"1e3", 0},
        {"four", 0},
    };
    for (const Case &c : cases) {
        std::string why;
        EXPECT_EQ(whole_threads(c.value, 2000, 2, why), c.threads) << '"' << c.value << '"';
        // A refusal quotes the value as it was written, blanks included; an accepted value must
        // leave the reason empty. The values of this table must not be null, since they are joined
        // into a string here.
        std::string wanted =
            c.threads ? "" : std::string("QUENTAR_THREADS is \"") + c.value + "\", not a number from 1 to 1024";
        EXPECT_EQ(why, wanted);
    }
}
