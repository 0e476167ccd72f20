// The whole view worked out by several threads against one thread's and the
// picture model's, on long sounds in every format that is read where a
// thread's part begins, and in MP3, which is read forward by one at a time;
// a damaged FLAC as one thread reads it.
#include "control/command_line.h"
#include "display/screen_setup.h"
#include "display/whole_view.h"
#include "picture_model.h"
#include "shared/settings.h"
#include "sound/sample_reader.h"
#include "sound/sound_digest.h"
#include "sound/sound_file.h"
#include "sound/sound_source.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>

#ifdef QUENTAR_MODEL_SNDFILE
#include <sndfile.h>
#endif

namespace {

// Long enough for four threads and many pieces a column: 190 s at 22050 Hz.
const int64_t FRAMES = 4200000;

// Noise of FRAMES frames, louder and softer by turns, with a short burst now and then.
short sample_at(const std::vector<uint8_t> &noise_bytes, int64_t i)
{
    int loud = i % 700000 < 3000 ? 250 : i / 5000 % 2 ? 100 : 20;
    return short((noise_bytes[size_t(i)] - 128) * loud);
}

// A voice file of 16-bit blocks (type 9): read block by block, where a thread's part begins.
std::vector<uint8_t> voice_blocks_file(const std::vector<uint8_t> &noise_bytes)
{
    std::vector<uint8_t> file = voc_file_header();
    const int64_t per_block = 1000000;
    for (int64_t first = 0; first < FRAMES; first += per_block) {
        int64_t count = std::min(per_block, FRAMES - first);
        file.push_back(9);
        uint32_t length = uint32_t(12 + 2 * count);
        file.insert(file.end(), {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)});
        put32(file, 22050);
        file.insert(file.end(), {16, 1});
        put16(file, 4); // 16-bit signed
        put32(file, 0);
        for (int64_t i = first; i < first + count; i++)
            put16(file, uint16_t(sample_at(noise_bytes, i)));
    }
    file.push_back(0);
    return file;
}

#ifdef QUENTAR_MODEL_SNDFILE
// The same noise in FORMAT with CHANNELS channels, written by libsndfile.
std::vector<uint8_t> written_sound(const std::vector<uint8_t> &noise_bytes, int format, int channels)
{
    std::string path = temp_dir() + "/whole_threads";
    SF_INFO info = {};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return {};
    std::vector<short> frames(size_t(FRAMES * channels));
    for (int64_t i = 0; i < FRAMES; i++)
        for (int c = 0; c < channels; c++)
            frames[size_t(i * channels + c)] = short(sample_at(noise_bytes, i) / (c + 1));
    sf_writef_short(file, frames.data(), FRAMES);
    sf_close(file);
    return read_file(path);
}
#endif

TEST(WholeThreads, SeveralThreadsAsOneAndTheModel)
{
    const std::vector<uint8_t> noise_bytes = noise(size_t(FRAMES), 2626);
    struct Case {
        const char *what;
        int format; // libsndfile's, 0 for the voice file
        int channels;
        const char *mode;
    } cases[] = {
        {"voice file of 16-bit blocks", 0, 1, "/M"},
#ifdef QUENTAR_MODEL_SNDFILE
        {"16-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, "/M"},
        {"24-bit stereo AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, "/H"},
        {"u-law AU", SF_FORMAT_AU | SF_FORMAT_ULAW, 1, "/M"},
        {"float W64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 1, "/T"},
        {"16-bit RF64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, "/M"},
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, "/M"},
        {"stereo FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, "/H"},
        {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, "/M"},
#endif
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> file =
            c.format ? written_sound(noise_bytes, c.format, c.channels) : voice_blocks_file(noise_bytes);
        ASSERT_FALSE(file.empty()) << c.what;
        Settings settings;
        parse(c.mode, settings);
        settle_settings(settings);
        Sound sound;
        std::string reason;
        ASSERT_EQ(load_sound_bytes(file.data(), int64_t(file.size()), settings.RESO, sound,
                                   reason),
                  LOAD_OK)
            << c.what;
        SoundCursor cursor;
        ASSERT_TRUE(open_cursor(sound, cursor)) << c.what;
        Layout layout = plan_layout(sound, settings, Span(), true);
        ASSERT_TRUE(layout.whole) << c.what;
        ViewValues one, several;
        finish_view_values(sound, cursor, settings, layout, one, 1);
        finish_view_values(sound, cursor, settings, layout, several, 4);
        EXPECT_TRUE(one.values == several.values) << c.what << " " << c.mode;

        ModelSettings model;
        ASSERT_TRUE(model_settings({c.mode}, model));
        std::vector<std::vector<uint8_t>> want = model_whole_values(model_sound(file), model);
        ASSERT_EQ(int(want.size()), one.rows) << c.what;
        for (size_t i = 0; i < want.size(); i++) { // row i, column t
            ASSERT_EQ(int64_t(want[i].size()), one.columns) << c.what;
            for (size_t t = 0; t < want[i].size(); t++)
                ASSERT_EQ(want[i][t], one.values[t * size_t(one.rows) + i])
                    << c.what << " " << c.mode << " row " << i << " column " << t;
        }
        close_cursor(cursor);
        release_sound(sound);
    }
}

#ifdef QUENTAR_MODEL_SNDFILE
// A FLAC whose STREAMINFO gives no sample count (as ffmpeg writes one to a
// pipe) is counted by reading it through once, at the load: each of the
// whole view's readers takes that count, reading only the file's start to
// open, and 1 thread and 8 give the values of the FLAC with its count.
TEST(WholeThreads, AFlacWithoutItsCountIsCountedOnce)
{
    const std::vector<uint8_t> noise_bytes = noise(size_t(FRAMES), 2626);
    const std::vector<uint8_t> counted = written_sound(noise_bytes, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1);
    ASSERT_GT(counted.size(), 42u);
    std::vector<uint8_t> uncounted = counted;
    // STREAMINFO's body from byte 8: the sample count is the low 36 bits of bytes 13 to 17.
    uncounted[8 + 13] &= 0xf0;
    for (size_t i = 8 + 14; i < 8 + 18; i++)
        uncounted[i] = 0;
    Settings settings;
    parse("/M", settings);
    settle_settings(settings);
    std::vector<uint8_t> values[3];
    const struct {
        const std::vector<uint8_t> *file;
        int threads;
    } runs[] = {{&counted, 1}, {&uncounted, 1}, {&uncounted, 8}};
    for (int r = 0; r < 3; r++) {
        Sound sound;
        std::string reason;
        ASSERT_EQ(load_sound_bytes(runs[r].file->data(), int64_t(runs[r].file->size()), settings.RESO, sound,
                                   reason),
                  LOAD_OK);
        EXPECT_EQ(sample_count(sound), FRAMES);
        SampleReader reader;
        ASSERT_TRUE(open_reader(sound, reader));
        EXPECT_LT(reader.own->sndfile.read_to, int64_t(runs[r].file->size()) / 8) << "bytes read to open a reader";
        close_reader(reader);
        SoundCursor cursor;
        ASSERT_TRUE(open_cursor(sound, cursor));
        Layout layout = plan_layout(sound, settings, Span(), true);
        ViewValues got;
        finish_view_values(sound, cursor, settings, layout, got, runs[r].threads);
        values[r] = got.values;
        close_cursor(cursor);
        release_sound(sound);
    }
    EXPECT_TRUE(values[1] == values[0]) << "1 thread";
    EXPECT_TRUE(values[2] == values[0]) << "8 threads";
}

// A FLAC with one byte flipped a third in: libsndfile stops at the damage,
// while a reader that begins after it reads on, so that each split of the
// work would read other samples. The whole view's values, the samples'
// digest in the same pass and the digest alone are those of one thread at
// 3 and 8 threads, and so are the program's PNG and NPY; the stamp's digest
// is the one read alone, so that the batch's picture is the single run's in
// every view and --skip-existing leaves it alone.
TEST(WholeThreads, ADamagedFlacAsOneThreadReadsIt)
{
    const std::vector<uint8_t> noise_bytes = noise(size_t(FRAMES), 2626);
    std::vector<uint8_t> file = written_sound(noise_bytes, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1);
    ASSERT_GT(file.size(), 1000u);
    file[file.size() / 3] ^= 0xff;
    Settings settings;
    parse("/M", settings);
    settle_settings(settings);
    Sound sound;
    std::string reason;
    ASSERT_EQ(load_sound_bytes(file.data(), int64_t(file.size()), settings.RESO, sound, reason), LOAD_OK);
    SoundCursor cursor;
    ASSERT_TRUE(open_cursor(sound, cursor));
    Layout layout = plan_layout(sound, settings, Span(), true);
    std::vector<uint8_t> values[3];
    std::string digests[3], alone[3];
    const int threads[] = {1, 3, 8};
    for (int r = 0; r < 3; r++) {
        ViewValues got;
        ASSERT_TRUE(whole_values_and_digest(sound, cursor, settings, layout, got, threads[r], digests[r]));
        values[r] = got.values;
        alone[r] = sound_digest(sound, cursor, 0, sample_count(sound), threads[r]);
    }
    for (int r = 1; r < 3; r++) {
        EXPECT_TRUE(values[r] == values[0]) << threads[r] << " threads";
        EXPECT_EQ(digests[r], digests[0]) << threads[r] << " threads";
        EXPECT_EQ(alone[r], alone[0]) << threads[r] << " threads";
    }
    close_cursor(cursor);
    release_sound(sound);

    // The same through the program: QUENTAR_THREADS 1, 3 and 8 give one PNG
    // and one NPY (where the system lets a run have its environment set).
    const std::string path = temp_dir() + "/damaged.flac";
    write_file(path, file);
    std::vector<uint8_t> pngs[3], npys[3];
    for (int r = 0; r < 3; r++) {
        const std::string png = temp_dir() + "/damaged" + std::to_string(r) + ".png";
        const std::string npy = temp_dir() + "/damaged" + std::to_string(r) + ".npy";
        RunSetup setup;
        setup.environment = {"QUENTAR_THREADS=" + std::to_string(threads[r])};
        RunResult run = run_quentar_with({path, "/M", "--whole", "--npy", npy}, "", "png:" + png, setup);
        if (run.status == 126)
            GTEST_SKIP() << "a run's environment cannot be set here";
        ASSERT_EQ(run.status, 0) << run.err;
        pngs[r] = read_file(png);
        npys[r] = read_file(npy);
    }
    for (int r = 1; r < 3; r++) {
        EXPECT_TRUE(pngs[r] == pngs[0]) << "the PNG at " << threads[r] << " threads";
        EXPECT_TRUE(npys[r] == npys[0]) << "the NPY at " << threads[r] << " threads";
    }

    // The batch, with and without --skip-existing, against the single run:
    // the same PNG bytes, and a second run with --skip-existing skips it.
    const std::vector<std::vector<std::string>> views = {{"/M"}, {"/M", "--whole"}, {"/M", "--readable"}};
    for (const std::vector<std::string> &view : views)
        for (int r = 0; r < 3; r++) {
            SCOPED_TRACE(view.back() + " at " + std::to_string(threads[r]) + " threads");
            RunSetup setup;
            setup.environment = {"QUENTAR_THREADS=" + std::to_string(threads[r])};
            const std::string single = temp_dir() + "/damaged_single.png";
            std::vector<std::string> args = {path};
            args.insert(args.end(), view.begin(), view.end());
            RunResult run = run_quentar_with(args, "", "png:" + single, setup);
            ASSERT_EQ(run.status, 0) << run.err;
            for (bool skipping : {false, true}) {
                const std::string out = temp_dir() + "/damaged_batch.png";
                std::remove(out.c_str());
                std::vector<std::string> batch = {"--batch", "--out", out};
                if (skipping)
                    batch.push_back("--skip-existing");
                batch.insert(batch.end(), view.begin(), view.end());
                batch.push_back(path);
                RunResult first = run_quentar_with(batch, "", "", setup);
                ASSERT_EQ(first.status, 0) << first.err;
                EXPECT_NE(first.out.find("\"status\": \"ok\""), std::string::npos) << first.out;
                EXPECT_TRUE(read_file(out) == read_file(single)) << (skipping ? "with" : "without") << " --skip-existing";
                if (!skipping)
                    batch.insert(batch.begin() + 1, "--skip-existing");
                RunResult again = run_quentar_with(batch, "", "", setup);
                ASSERT_EQ(again.status, 0) << again.err;
                EXPECT_NE(again.out.find("\"status\": \"skipped\""), std::string::npos) << again.out;
            }
        }
}
#endif

// The values kept for one view are never taken for another's: the classic
// picture's first screen worked out (for its values file), then the whole
// view asked of the same values (as the window's browsing asks it), gives
// the whole view's own values, though both have as many columns.
TEST(WholeThreads, ValuesOfOneViewAreNotAnothers)
{
    const std::vector<uint8_t> noise_bytes = noise(size_t(FRAMES), 2626);
    const std::vector<uint8_t> file = voice_blocks_file(noise_bytes);
    Settings settings;
    parse("/M", settings);
    settle_settings(settings);
    Sound sound;
    std::string reason;
    ASSERT_EQ(load_sound_bytes(file.data(), int64_t(file.size()), settings.RESO, sound, reason), LOAD_OK);
    SoundCursor cursor;
    ASSERT_TRUE(open_cursor(sound, cursor));
    const Layout classic = plan_layout(sound, settings, Span(), false);
    const Layout whole = plan_layout(sound, settings, Span(), true);
    ASSERT_TRUE(whole.whole);
    ViewValues kept, fresh;
    finish_view_values(sound, cursor, settings, classic, kept, 2);
    finish_view_values(sound, cursor, settings, whole, fresh, 2);
    ASSERT_EQ(kept.values.size(), fresh.values.size()) << "as many columns: the case where one was taken for the other";
    ASSERT_FALSE(kept.values == fresh.values);
    finish_view_values(sound, cursor, settings, whole, kept, 2);
    EXPECT_TRUE(kept.values == fresh.values);
    EXPECT_EQ(kept.columns, fresh.columns);
    close_cursor(cursor);
    release_sound(sound);
}

} // namespace
