// The whole view, spans and the plotted values: the real program's PNG and
// NPY against the picture model's block maxima and spans, in every mode.
#include "control/view_options.h"
#include "picture_model.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The nine modes, and two of them with another range and row count.
const std::vector<std::string> MODES[] = {
    {"/W"}, {"/M"}, {"/N"},
    {"/W", "/T"}, {"/M", "/T"}, {"/N", "/T"},
    {"/W", "/H"}, {"/M", "/H"}, {"/N", "/H"},
    {"/R20", "/V300"}, {"/N", "/H", "/R90", "/V150"},
};

constexpr uint8_t TC_10000 = 156; // time constant of a 10000 Hz type-1 file
constexpr uint8_t TC_8000 = 131;  // of an 8000 Hz one

ModelSettings settings_for(const std::vector<std::string> &switches)
{
    ModelSettings settings;
    if (!model_settings(switches, settings))
        ADD_FAILURE() << "a switch the model does not know among: " << testing::PrintToString(switches);
    return settings;
}

std::string joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &w : words)
        text += " " + w;
    return text;
}

// COUNT samples of quiet noise at RATE with a burst of a 1000 Hz tone of
// BURST samples at every start in STARTS.
std::vector<uint8_t> bursts(size_t count, double rate, const std::vector<size_t> &starts, size_t burst)
{
    std::vector<uint8_t> samples = noise(count, 99);
    for (uint8_t &s : samples)
        s = uint8_t(126 + s % 5);
    for (size_t start : starts)
        for (size_t i = start; i < start + burst && i < count; i++)
            samples[i] = uint8_t(128 + std::lround(100 * std::sin(2 * 3.14159265358979 * 1000 * double(i) / rate)));
    return samples;
}

// An NPY file of unsigned bytes read here from its header on: its rows of
// values; false when it is not one.
testing::AssertionResult read_npy(const std::vector<uint8_t> &bytes, std::vector<std::vector<uint8_t>> &rows)
{
    if (bytes.size() < 10 || memcmp(bytes.data(), "\x93NUMPY\x01\x00", 8) != 0)
        return testing::AssertionFailure() << "no NPY 1.0 magic";
    size_t length = bytes[8] + 256u * bytes[9];
    if ((10 + length) % 64 != 0 || bytes.size() < 10 + length || bytes[10 + length - 1] != '\n')
        return testing::AssertionFailure() << "a header of " << length << " bytes";
    std::string header(bytes.begin() + 10, bytes.begin() + 10 + long(length));
    unsigned long r = 0, c = 0;
    if (sscanf(header.c_str(), "{'descr': '|u1', 'fortran_order': False, 'shape': (%lu, %lu), }", &r, &c) != 2)
        return testing::AssertionFailure() << "header " << header;
    if (bytes.size() != 10 + length + r * c)
        return testing::AssertionFailure() << bytes.size() << " bytes for shape " << r << " x " << c;
    rows.assign(r, std::vector<uint8_t>());
    for (size_t i = 0; i < r; i++)
        rows[i].assign(bytes.begin() + long(10 + length + i * c), bytes.begin() + long(10 + length + (i + 1) * c));
    return testing::AssertionSuccess();
}

testing::AssertionResult same_values(const std::vector<std::vector<uint8_t>> &got,
                                     const std::vector<std::vector<uint8_t>> &want)
{
    if (got.size() != want.size())
        return testing::AssertionFailure() << got.size() << " rows, not " << want.size();
    for (size_t i = 0; i < got.size(); i++) {
        if (got[i].size() != want[i].size())
            return testing::AssertionFailure() << got[i].size() << " columns, not " << want[i].size();
        for (size_t t = 0; t < got[i].size(); t++)
            if (got[i][t] != want[i][t])
                return testing::AssertionFailure() << "row " << i << " column " << t << ": " << int(got[i][t])
                                                   << ", not " << int(want[i][t]);
    }
    return testing::AssertionSuccess();
}

// What a run into a PNG (and an NPY with WITH_NPY) gave.
struct Output {
    RunResult run;
    Picture picture;
    std::vector<std::vector<uint8_t>> values;
};

testing::AssertionResult run_picture(const std::string &path, const std::vector<std::string> &options,
                                     bool with_npy, Output &output, const std::string &input = "")
{
    static int runs = 0;
    std::string png = temp_dir() + "/whole" + std::to_string(runs) + ".png";
    std::string npy = temp_dir() + "/whole" + std::to_string(runs++) + ".npy";
    std::vector<std::string> args = {path};
    args.insert(args.end(), options.begin(), options.end());
    if (with_npy)
        args.insert(args.end(), {"--npy", npy});
    output.run = run_quentar(args, input, "png:" + png);
    if (output.run.status != 0)
        return testing::AssertionFailure() << "exit status " << output.run.status << ", " << output.run.err;
    if (!read_png(png, output.picture))
        return testing::AssertionFailure() << "no PNG";
    if (with_npy)
        return read_npy(read_file(npy), output.values);
    return testing::AssertionSuccess();
}

std::vector<std::string> with(const std::string &path, const std::vector<std::string> &options)
{
    std::vector<std::string> args = {path};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

std::string sound_file(const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::string path = temp_dir() + "/" + name;
    write_file(path, bytes);
    return path;
}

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

// The NPY header byte for byte: the magic string, version 1.0, the length,
// the dict, blanks and a newline up to a multiple of 64 bytes.
TEST(Npy, HeaderOfFormatOne)
{
    std::string path = sound_file("npy.voc", voc_type1(TC_10000, noise(30000, 8)));
    std::string npy = temp_dir() + "/header.npy";
    RunResult run = run_quentar({path, "/V100", "--npy", npy}, "", "png:" + temp_dir() + "/header.png");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<uint8_t> bytes = read_file(npy);
    std::string dict = "{'descr': '|u1', 'fortran_order': False, 'shape': (97, 460), }";
    std::string header =
        std::string("\x93NUMPY\x01\x00\x76\x00", 10) + dict + std::string(117 - dict.size(), ' ') + "\n";
    ASSERT_EQ(header.size(), 128u);
    ASSERT_GE(bytes.size(), 128u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 128), header);
    EXPECT_EQ(bytes.size(), 128u + 97 * 460);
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

} // namespace

namespace {

int occurrences(const std::string &text, const std::string &word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        n++;
    return n;
}

// A batch with the whole view, a span and the values: each PNG and NPY the
// single run's bytes, the report naming the NPY; run again with
// --skip-existing every file is skipped, and with another span those whose
// samples it changes are drawn again.
TEST(WholeBatch, TheSingleRunsBytes)
{
    std::string dir = temp_dir() + "/batch";
    ASSERT_TRUE(fresh_dir(dir));
    const std::vector<std::string> names = {"a.voc", "b.voc", "c.voc"};
    write_file(dir + "/a.voc", voc_type1(TC_10000, bursts(150000, 10000, {70000}, 500)));
    write_file(dir + "/b.voc", voc_type1(TC_8000, noise(30000, 4)));
    write_file(dir + "/c.voc", voc_type1(TC_10000, noise(4000, 5))); // 0.4 s: the span begins after it
    const std::vector<std::string> view = {"/N", "--whole", "--from", "0:00.5", "--to", "12.5"};
    std::vector<std::string> args = {"--batch", "-j", "3", "--out", "{dir}/{stem}.png", "--npy", "{dir}/{stem}.npy"};
    args.insert(args.end(), view.begin(), view.end());
    for (const std::string &n : names)
        args.push_back(dir + "/" + n);
    RunResult batch = run_quentar(args, "", "");
    EXPECT_EQ(batch.status, 1) << batch.err; // c.voc failed
    for (const std::string n : {"a", "b"}) {
        SCOPED_TRACE(n);
        std::string single_png = dir + "/" + n + "-single.png", single_npy = dir + "/" + n + "-single.npy";
        std::vector<std::string> single = {dir + "/" + n + ".voc", "--npy", single_npy};
        single.insert(single.end(), view.begin(), view.end());
        RunResult run = run_quentar(single, "", "png:" + single_png);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir + "/" + n + ".png"), read_file(single_png));
        EXPECT_EQ(read_file(dir + "/" + n + ".npy"), read_file(single_npy));
        // (the folder as JSON writes it: on Windows its backslashes doubled)
        EXPECT_NE(batch.out.find("/" + n + ".png\", \"npy\": \""), std::string::npos) << batch.out;
        EXPECT_NE(batch.out.find("/" + n + ".npy\", \"status\": \"ok\""), std::string::npos) << batch.out;
    }
    EXPECT_NE(batch.out.find("\"status\": \"error\", \"error\": \"The span starts at or after the end: the sound is "
                             "0.400 s long\""),
              std::string::npos)
        << batch.out;
    args.insert(args.begin() + 1, "--skip-existing");
    RunResult again = run_quentar(args, "", "");
    EXPECT_EQ(occurrences(again.out, "\"status\": \"skipped\""), 2) << again.out;
    args.pop_back(); // c.voc
    args[args.size() - 3] = "12.6"; // --to: a.voc's span grows, b.voc (3.75 s) keeps all its samples
    RunResult other = run_quentar(args, "", "");
    EXPECT_NE(other.out.find("a.npy\", \"status\": \"ok\""), std::string::npos) << other.out;
    EXPECT_NE(other.out.find("b.npy\", \"status\": \"skipped\""), std::string::npos) << other.out;
    // A wrong value is refused before any file.
    RunResult refused = run_quentar({"--batch", "--from", "1:2", dir + "/a.voc"}, "", "");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("usage: quentar --batch"), std::string::npos) << refused.err;
}

} // namespace

#include "display/view_title.h"
#include "shared/settings.h"

namespace {

// The titles count from the file's start in a span, the detail view's and
// the whole view's alike; the whole view's readout is the time of the first
// unbounded column that the pointed column covers.
TEST(WholeTitle, TimesFromTheFilesStart)
{
    Settings settings;
    settle_settings(settings);
    Sound sound;
    sound.file_len = 32 + 600000;
    sound.data_off = 32;
    sound.rate = 10000;
    const Span all, part = {20000, 100000};
    struct Case {
        Span span;
        bool whole;
        bool pointed;
        int x;
        const char *title;
    } cases[] = {
        {all, false, false, 0, "quentar - a.voc - 0.0 s to 4.1 s of 60.0 s"},
        {part, false, false, 0, "quentar - a.voc - 2.0 s to 6.1 s of 60.0 s"},
        {part, false, true, 3, "quentar - a.voc - 2.0 s to 6.1 s of 60.0 s - 2.013 s, 1953 Hz"},
        {all, true, false, 0, "quentar - a.voc - whole view, 0.0 s to 60.0 s of 60.0 s"},
        {all, true, true, 2, "quentar - a.voc - whole view, 0.0 s to 60.0 s of 60.0 s"}, // left of the view
        // Column 3 covers unbounded columns 3 to 16 (9366 of them on 637 columns): step 1.
        {all, true, true, 3, "quentar - a.voc - whole view, 0.0 s to 60.0 s of 60.0 s - 0.013 s, 1953 Hz"},
        // Column 4 begins with unbounded column 3 + 9366 / 637 = 17: step 8, samples 1024 on.
        {all, true, true, 4, "quentar - a.voc - whole view, 0.0 s to 60.0 s of 60.0 s - 0.102 s, 1953 Hz"},
        // 1554 columns: column 4 begins with column 5, step 2, the span's sample 256.
        {part, true, true, 4, "quentar - a.voc - whole view, 2.0 s to 12.0 s of 60.0 s - 2.026 s, 1953 Hz"},
    };
    for (const Case &c : cases) {
        const Layout detail = plan_layout(sound, settings, c.span, false);
        const Layout whole = plan_layout(sound, settings, c.span, true);
        EXPECT_EQ(c.whole ? whole_title("a.voc", sound, settings, whole, detail, c.pointed, c.x, 339 - 100)
                          : view_title("a.voc", sound, settings, detail, 0, c.pointed, c.x, 339 - 100),
                  c.title);
    }
}

} // namespace

namespace {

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

} // namespace

namespace {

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

namespace {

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
