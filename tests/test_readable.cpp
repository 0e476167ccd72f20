// The readable view (--readable and the options that imply it): the real
// program's PNG and NPY against the independent readable model, its ticks and
// labels at several lengths, short spans, voice files, the batch against
// single runs, -o FILE, and the command lines it refuses.
#include "readable_model.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#ifdef QUENTAR_MODEL_SNDFILE
#include <sndfile.h>
#endif

namespace {

const double PI = 3.14159265358979323846;

// A WAV of 32-bit floats (format 3) or 16-bit values, of CHANNELS interleaved.
std::vector<uint8_t> wav_of(const std::vector<double> &values, int channels, uint32_t rate, bool floats)
{
    std::vector<uint8_t> w;
    const uint32_t bytes = uint32_t(values.size()) * (floats ? 4 : 2);
    const uint16_t bits = floats ? 32 : 16;
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    put32(w, 36 + bytes);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(w, 16);
    put16(w, floats ? 3 : 1);
    put16(w, uint32_t(channels));
    put32(w, rate);
    put32(w, rate * uint32_t(channels) * bits / 8);
    put16(w, uint32_t(channels) * bits / 8);
    put16(w, bits);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    put32(w, bytes);
    for (double v : values) {
        if (floats) {
            float f = float(v);
            uint32_t u;
            memcpy(&u, &f, 4);
            put32(w, u);
        } else {
            put16(w, uint32_t(uint16_t(int16_t(std::lround(std::max(-32768.0, std::min(32767.0, v * 32768)))))));
        }
    }
    return w;
}

// What the program reads from such a file: floats as stored, 16-bit values
// / 32768, the channels averaged.
std::vector<double> as_read(const std::vector<double> &values, int channels, bool floats)
{
    std::vector<double> mono;
    for (size_t i = 0; i + size_t(channels) <= values.size(); i += size_t(channels)) {
        double sum = 0;
        for (int c = 0; c < channels; c++) {
            double v = values[i + size_t(c)];
            sum += floats ? double(float(v))
                          : int16_t(std::lround(std::max(-32768.0, std::min(32767.0, v * 32768)))) / 32768.0;
        }
        mono.push_back(sum / channels);
    }
    return mono;
}

// Reads an NPY of little-endian floats of 400 x 512.
testing::AssertionResult read_levels(const std::string &path, std::vector<float> &levels)
{
    std::vector<uint8_t> b = read_file(path);
    if (b.size() < 10 || memcmp(b.data(), "\x93NUMPY\x01\x00", 8) != 0)
        return testing::AssertionFailure() << path << ": no NPY 1.0";
    size_t header = size_t(b[8]) | size_t(b[9]) << 8;
    std::string dict(b.begin() + 10, b.begin() + 10 + long(header));
    if (dict.find("'descr': '<f4'") == std::string::npos || dict.find("'shape': (400, 512)") == std::string::npos ||
        dict.find("'fortran_order': False") == std::string::npos)
        return testing::AssertionFailure() << "header " << dict;
    if ((10 + header) % 64 != 0 || b.size() != 10 + header + 400 * 512 * 4)
        return testing::AssertionFailure() << "size " << b.size();
    levels.resize(400 * 512);
    memcpy(levels.data(), b.data() + 10 + header, levels.size() * 4);
    return testing::AssertionSuccess();
}

// Whether PICTURE is MODEL's screen: every pixel the same, but a cell may
// take a neighbouring colour where the model's level lies within 1e-6 dB of
// a colour's boundary.
testing::AssertionResult matches(const Picture &picture, const ReadableModel &model, int range)
{
    if (picture.width != 640 || picture.height != 480)
        return testing::AssertionFailure() << "size " << picture.width << " x " << picture.height;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            int got = picture.at(x, y), want = model.screen[size_t(y) * 640 + size_t(x)];
            if (got == want)
                continue;
            if (x >= 40 && x < 552 && y >= 24 && y <= 423 && std::abs(got - want) == 1) {
                double l = model.level[size_t(423 - y) * 512 + size_t(x - 40)];
                double edge = model.top_level - range + range * std::max(got, want) / 16.0;
                if (std::fabs(l - edge) < 1e-6)
                    continue;
            }
            return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got << ", the model's "
                                               << want;
        }
    return testing::AssertionSuccess();
}

struct TestSound {
    std::string path;
    ReadableModelRun run;
};

// A WAV of VALUES at RATE in the test's folder, and the model's run of it.
TestSound make_wav(const std::string &name, const std::vector<double> &values, int channels, uint32_t rate, bool floats)
{
    TestSound s;
    s.path = temp_dir() + "/" + name;
    write_file(s.path, wav_of(values, channels, rate, floats));
    s.run.samples = as_read(values, channels, floats);
    s.run.rate = rate;
    return s;
}

// Runs the program on SOUND with OPTIONS into a PNG and an NPY, and checks
// both against the model of RUN (SOUND's run with the options' values).
void check_against_model(const TestSound &sound, const std::vector<std::string> &options, const ReadableModelRun &run,
                         ReadableModel *kept = nullptr)
{
    std::string png = temp_dir() + "/r.png", npy = temp_dir() + "/r.npy";
    remove_path(png);
    remove_path(npy);
    std::vector<std::string> args = {sound.path, "--npy", npy};
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = run_quentar(args, "", "png:" + png);
    ASSERT_EQ(r.status, 0) << r.err;
    ReadableModel model = readable_model(run, sound.path);
    Picture picture;
    ASSERT_TRUE(read_png(png, picture));
    EXPECT_TRUE(matches(picture, model, run.range));
    std::vector<float> levels;
    ASSERT_TRUE(read_levels(npy, levels));
    double worst = 0;
    for (size_t i = 0; i < levels.size(); i++)
        worst = std::max(worst, std::fabs(levels[i] - model.level[i]));
    EXPECT_LT(worst, 0.01) << "dB at the worst cell";
    if (kept)
        *kept = model;
}

std::vector<double> tone(size_t count, double rate, double hz, double amplitude)
{
    std::vector<double> v(count);
    for (size_t i = 0; i < count; i++)
        v[i] = amplitude * std::sin(2 * PI * hz * double(i) / rate);
    return v;
}

// Pseudo-random noise of AMPLITUDE.
std::vector<double> noise_of(size_t count, double amplitude, uint32_t seed)
{
    std::vector<double> v(count);
    for (size_t i = 0; i < count; i++) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = amplitude * (double(seed >> 8) / double(1 << 24) * 2 - 1);
    }
    return v;
}

} // namespace

// A full-scale sine on bin 70 of the 1024-point frame reads 0 dB in its row;
// 2 kHz away the Hann window's leakage is below -100 dB.
TEST(Readable, ToneOnABinReadsZeroDecibels)
{
    const double rate = 44100, hz = 70 * rate / 1024;
    TestSound s = make_wav("tone.wav", tone(22050, rate, hz, 1.0), 1, 44100, true);
    ReadableModel model;
    check_against_model(s, {"--readable"}, s.run, &model);
    ASSERT_EQ(model.n, 1024);
    EXPECT_EQ(model.top_level, 0);
    std::vector<float> levels;
    ASSERT_TRUE(read_levels(temp_dir() + "/r.npy", levels));
    int row = int(hz * 400 / 22050), far = int((hz + 2000) * 400 / 22050);
    for (int c = 16; c < 496; c++) { // the frames of the columns nearer the ends reach past the sound
        EXPECT_NEAR(levels[size_t(row) * 512 + size_t(c)], 0.0, 0.01) << "column " << c;
        EXPECT_LT(levels[size_t(far) * 512 + size_t(c)], -100.0) << "column " << c;
    }
}

// A recording 30 dB below full scale is coloured from its own top level:
// a dozen colours at least, as a loud one is.
TEST(Readable, QuietRecordingUsesTheColours)
{
    const uint32_t rate = 8000;
    std::vector<double> v = noise_of(16000, 0.01, 7);
    std::vector<double> chirp(16000);
    for (size_t i = 0; i < v.size(); i++)
        v[i] += 0.0316 * std::sin(2 * PI * (200 * double(i) / rate + 0.5 * 1500 * std::pow(double(i) / rate, 2)));
    TestSound s = make_wav("quiet.wav", v, 1, rate, false);
    check_against_model(s, {"--readable"}, s.run);
    Picture picture;
    ASSERT_TRUE(read_png(temp_dir() + "/r.png", picture));
    std::set<int> colours;
    for (int y = 24; y <= 423; y++)
        for (int x = 40; x < 552; x++)
            colours.insert(picture.at(x, y));
    EXPECT_GE(colours.size(), 12u);
}

// The options alone and together, stereo and 16-bit, against the model.
TEST(Readable, OptionsAgainstTheModel)
{
    const uint32_t rate = 16000;
    std::vector<double> v = noise_of(2 * 24000, 0.2, 3);
    std::vector<double> t = tone(24000, rate, 1234.5, 0.5);
    for (size_t i = 0; i < t.size(); i++)
        v[2 * i] += t[i];
    TestSound s = make_wav("stereo.wav", v, 2, rate, false);
    struct Case {
        std::vector<std::string> options;
        int64_t fmax;
        bool log;
        int range;
        bool dbfs;
        int band;
    };
    const Case CASES[] = {
        {{"--readable"}, 0, false, 80, false, 256},
        {{"--log"}, 0, true, 80, false, 256},
        {{"--fmax", "3000"}, 3000, false, 80, false, 256},
        {{"--fmax=1500", "--log"}, 1500, true, 80, false, 256},
        {{"--range", "40", "--dbfs"}, 0, false, 40, true, 256},
        {{"--range=200", "/W"}, 0, false, 200, false, 128},
        {{"--readable", "/N", "--fmax", "100000", "--log"}, 0, true, 80, false, 512},
        {{"--dbfs", "--fmax", "1999"}, 1999, false, 80, true, 256},
        {{"--fmax", "99999999999999999999"}, 0, false, 80, false, 256}, // beyond half the rate: half the rate
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        ReadableModelRun run = s.run;
        run.fmax = c.fmax;
        run.log = c.log;
        run.range = c.range;
        run.dbfs = c.dbfs;
        run.band = c.band;
        check_against_model(s, c.options, run);
    }
}

// The ticks and labels of short and long sounds, linear and logarithmic.
TEST(Readable, TicksAndLabelsAtEveryLength)
{
    struct Case {
        double seconds;
        uint32_t rate;
    };
    const Case CASES[] = {{0.3, 8000}, {20, 8000}, {600, 1000}, {3600, 1000}, {0.3, 44100}, {2, 96000}};
    for (const Case &c : CASES) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.rate));
        size_t count = size_t(std::llround(c.seconds * c.rate));
        std::vector<double> v = c.seconds > 60 ? std::vector<double>(count, 0.0) : noise_of(count, 0.3, 11);
        TestSound s = make_wav("ticks.wav", v, 1, c.rate, false);
        for (bool log : {false, true}) {
            ReadableModelRun run = s.run;
            run.log = log;
            check_against_model(s, {log ? "--log" : "--readable"}, run);
        }
    }
}

// Spans by --from and --to, one shorter than the 512 columns: frames read
// the sound outside the span, and zeros outside the sound.
TEST(Readable, SpansAndShortSpans)
{
    const uint32_t rate = 8000;
    TestSound s = make_wav("span.wav", noise_of(8000, 0.5, 5), 1, rate, false);
    struct Case {
        std::vector<std::string> options;
        int64_t a, b;
    };
    const Case CASES[] = {
        {{"--from", "0.1", "--to", "0.1375"}, 800, 1100},  // 300 samples
        {{"--to", "0.01"}, 0, 80},                          // 80 samples at the start
        {{"--from", "0.99"}, 7920, 8000},                   // to the end
        {{"--from", "0.25", "--to", "0.75"}, 2000, 6000},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        ReadableModelRun run = s.run;
        run.a = c.a;
        run.b = c.b;
        std::vector<std::string> options = c.options;
        options.push_back("--readable");
        check_against_model(s, options, run);
    }
}

// A voice file gives its blocks' samples alone (no terminator byte), a
// classic-only file every byte from its data offset on.
TEST(Readable, VoiceFilesAtTheirOwnPrecision)
{
    std::vector<uint8_t> samples(4000);
    std::vector<double> v = noise_of(4000, 0.6, 9);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = uint8_t(128 + std::lround(v[i] * 127));
    std::vector<uint8_t> file = voc_type1(131, samples); // 8000 Hz
    file.push_back(0);                                    // the terminator
    TestSound s;
    s.path = temp_dir() + "/voice.voc";
    write_file(s.path, file);
    s.run.rate = 1000000 / (256 - 131);
    for (uint8_t u : samples)
        s.run.samples.push_back((int(u) - 128) / 128.0);
    check_against_model(s, {"--readable"}, s.run);
}

// Rates below 100 Hz, and every option that is wrong or does not fit.
TEST(Readable, Refusals)
{
    TestSound s = make_wav("refused.wav", noise_of(800, 0.5, 1), 1, 8000, false);
    TestSound low = make_wav("low.wav", noise_of(800, 0.5, 1), 1, 99, false);
    const std::string USAGE = "usage: quentar FILE [switches] [--whole] [--from S] [--to T] [--npy FILE]\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err; // the start of standard error
    };
    const Case CASES[] = {
        {{s.path, "--readable", "/H"}, 2, "quentar: /H does not apply to the readable view\n" + USAGE},
        {{s.path, "/t", "--log"}, 2, "quentar: /t does not apply to the readable view\n" + USAGE},
        {{s.path, "--dbfs", "/V300"}, 2, "quentar: /V300 does not apply to the readable view\n" + USAGE},
        {{"--fmax", "100", s.path, "/R30"}, 2, "quentar: /R30 does not apply to the readable view\n" + USAGE},
        {{s.path, "--range", "9"}, 2,
         "quentar: --range takes a whole number of decibels from 10 to 200, not \"9\"\n" + USAGE},
        {{s.path, "--range=201"}, 2,
         "quentar: --range takes a whole number of decibels from 10 to 200, not \"201\"\n" + USAGE},
        {{s.path, "--fmax", "0"}, 2, "quentar: --fmax takes a whole number of hertz from 1 on, not \"0\"\n" + USAGE},
        {{s.path, "--fmax", "8k"}, 2, "quentar: --fmax takes a whole number of hertz from 1 on, not \"8k\"\n" + USAGE},
        {{s.path, "--fmax=00"}, 2, "quentar: --fmax takes a whole number of hertz from 1 on, not \"00\"\n" + USAGE},
        {{s.path, "--fmax"}, 2, "quentar: --fmax takes a whole number of hertz from 1 on, not \"\"\n" + USAGE},
        {{s.path, "-o"}, 2, "quentar: -o needs a file\n" + USAGE},
        {{low.path, "--readable"}, 1,
         "UhOh! : The readable view needs a rate of 100 Hz or more: the sound's is 99 Hz\n"},
        {{"--batch", "--readable", "-o", "x.png", s.path}, 2,
         "quentar: -o and --output write one picture: a batch's pictures go where --out says\n"},
        {{"--batch", "--log", "/H", s.path}, 2, "quentar: /H does not apply to the readable view\n"},
        {{"--batch", "--range", "5", s.path}, 2,
         "quentar: --range takes a whole number of decibels from 10 to 200, not \"5\"\n"},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string png = temp_dir() + "/refused.png";
        remove_path(png);
        RunResult r = run_quentar(c.args, "", "png:" + png);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_FALSE(file_exists(png));
    }
}

// Long options before and after the file, "--" ending them; -o FILE writes
// the picture that QUENTAR_DISPLAY=png:FILE writes, without a key, the
// settings page passed.
TEST(Readable, LongOptionsAnywhereAndOutputFile)
{
    TestSound s = make_wav("anywhere.wav", noise_of(8000, 0.5, 2), 1, 8000, false);
    std::string want = temp_dir() + "/want.png", got = temp_dir() + "/got.png";
    RunResult r = run_quentar({s.path, "--log", "--fmax", "2000"}, "", "png:" + want);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::vector<std::string>> SAME = {
        {"--log", s.path, "--fmax", "2000"},
        {"--fmax=2000", "--log", s.path},
        {"--log", "--fmax", "2000", "--", s.path},
        {s.path, "--log", "--fmax", "2000", "-o", got},
        {"-o", got, "--log", s.path, "--fmax", "2000", "/P"},
        {"--output", got, s.path, "--fmax", "2000", "--log"},
        {"--output=" + got, s.path, "--fmax", "2000", "--log"},
    };
    for (const std::vector<std::string> &args : SAME) {
        SCOPED_TRACE(testing::PrintToString(args));
        remove_path(got);
        bool to_file = std::find(args.begin(), args.end(), got) != args.end() || args[0].find("--output=") == 0;
        // With -o, the display of the environment is not used, nor any key waited for.
        RunResult run = run_quentar(args, "", to_file ? "window" : "png:" + got, 30);
        ASSERT_EQ(run.status, 0) << run.err;
        Picture a, b;
        ASSERT_TRUE(read_png(want, a));
        ASSERT_TRUE(read_png(got, b));
        EXPECT_EQ(a.pixels, b.pixels);
    }
    // After "--", what follows the file is a switch: "--log" is refused as one.
    RunResult after = run_quentar({"--", s.path, "--log"}, "", "png:" + got);
    EXPECT_EQ(after.status, 2);
    EXPECT_NE(after.out.find("Invalid switch - --log"), std::string::npos) << after.out;
    // The classic picture by -o is the one that png:FILE writes.
    remove_path(got);
    ASSERT_EQ(run_quentar({s.path}, "", "png:" + want).status, 0);
    ASSERT_EQ(run_quentar({"-o", got, s.path}, "", "").status, 0);
    EXPECT_EQ(read_file(want), read_file(got));
}

// A batch of the readable view writes each picture and NPY as the single run does.
TEST(Readable, BatchAgainstSingleRuns)
{
    TestSound a = make_wav("batch_a.wav", noise_of(8000, 0.5, 21), 1, 8000, false);
    TestSound b = make_wav("batch_b.wav", tone(12000, 16000, 440, 0.25), 1, 16000, true);
    std::string dir = temp_dir() + "/readable_batch";
    ASSERT_TRUE(fresh_dir(dir));
    for (const std::vector<std::string> &options :
         std::vector<std::vector<std::string>>{{"--readable"}, {"--log", "--range", "60", "--dbfs"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        std::vector<std::string> args = {"--batch", "--out", dir + "/{stem}.png", "--npy", dir + "/{stem}.npy"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(a.path);
        args.push_back(b.path);
        RunResult batch = run_quentar(args, "", "");
        ASSERT_EQ(batch.status, 0) << batch.err;
        for (const TestSound *s : {&a, &b}) {
            std::string stem = s->path.substr(s->path.rfind('/') + 1);
            stem = stem.substr(0, stem.size() - 4);
            std::vector<std::string> single = {s->path, "--npy", dir + "/single.npy"};
            single.insert(single.end(), options.begin(), options.end());
            RunResult run = run_quentar(single, "", "png:" + dir + "/single.png");
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(read_file(dir + "/" + stem + ".png"), read_file(dir + "/single.png")) << stem;
            EXPECT_EQ(read_file(dir + "/" + stem + ".npy"), read_file(dir + "/single.npy")) << stem;
        }
        // The stamp names the view and its options; --skip-existing finds the
        // same stamp (its digest worked out apart from the levels) and leaves
        // the pictures alone, and redraws them for other options.
        std::vector<uint8_t> png = read_file(dir + "/batch_a.png");
        std::string text(png.begin(), png.end());
        EXPECT_NE(text.find("view: readable"), std::string::npos);
        std::vector<std::string> again = args;
        again.insert(again.begin() + 1, "--skip-existing");
        RunResult skipped = run_quentar(again, "", "");
        ASSERT_EQ(skipped.status, 0) << skipped.err;
        size_t count = 0;
        for (size_t at = 0; (at = skipped.out.find("\"status\": \"skipped\"", at)) != std::string::npos; at++)
            count++;
        EXPECT_EQ(count, 2u) << skipped.out;
        again.insert(again.begin() + 1, "--fmax=1000");
        RunResult redrawn = run_quentar(again, "", "");
        EXPECT_EQ(redrawn.out.find("\"status\": \"skipped\""), std::string::npos) << redrawn.out;
    }
}

#ifdef QUENTAR_MODEL_SNDFILE
// The files of tests/sounds that libsndfile decodes, against the model fed
// by libsndfile's own normalised doubles read to the file's end (the frames
// it gives, not its header's count, which is an estimate for an MP3).
TEST(Readable, DecodedFilesAgainstTheModel)
{
    for (const char *name : {"mp3_cbr_mono_22k.mp3", "mp3_vbr_stereo_44k.mp3", "ogg_vorbis_mono_22k.ogg",
                             "flac_s24_stereo_44k.flac", "opus_mono_48k.opus", "wav_f32_mono_8k.wav",
                             "aiff_s16_mono_22k.aiff", "au_mulaw_8k.au"}) {
        SCOPED_TRACE(name);
        TestSound s;
        s.path = std::string(QUENTAR_TEST_SOUNDS) + "/" + name;
        SF_INFO info = {};
        SNDFILE *file = sf_open(s.path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        std::vector<double> frame(size_t(info.channels) * 4096);
        for (sf_count_t got; (got = sf_readf_double(file, frame.data(), 4096)) > 0;)
            for (sf_count_t i = 0; i < got; i++) {
                double sum = 0;
                for (int c = 0; c < info.channels; c++) {
                    double v = frame[size_t(i * info.channels + c)];
                    sum += std::isfinite(v) ? v : 0.0;
                }
                s.run.samples.push_back(sum / info.channels);
            }
        sf_close(file);
        s.run.rate = info.samplerate;
        check_against_model(s, {"--readable"}, s.run);
        ReadableModelRun log = s.run;
        log.log = true;
        log.fmax = 6000;
        check_against_model(s, {"--log", "--fmax", "6000"}, log);
    }
}
#endif

// Esc on standard input stops the drawing of the PNG display as it stops the
// classic plot: the frame, axes and captions are there, no cell is; any other
// key is taken and changes nothing.
TEST(Readable, EscStopsTheDrawing)
{
    TestSound s = make_wav("esc.wav", noise_of(16000, 0.5, 4), 1, 8000, false);
    std::string whole = temp_dir() + "/whole.png", stopped = temp_dir() + "/stopped.png";
    ASSERT_EQ(run_quentar({s.path, "--readable"}, "xy", "png:" + whole).status, 0);
    ASSERT_EQ(run_quentar({s.path, "--readable"}, "\x1b", "png:" + stopped).status, 0);
    Picture a, b;
    ASSERT_TRUE(read_png(whole, a));
    ASSERT_TRUE(read_png(stopped, b));
    ReadableModel model = readable_model(s.run, s.path);
    EXPECT_TRUE(matches(a, model, 80));
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            bool cell = x >= 40 && x < 552 && y >= 24 && y <= 423;
            ASSERT_EQ(b.at(x, y), cell ? 0 : a.at(x, y)) << "pixel (" << x << ", " << y << ")";
        }
}
