// The readable view on threads: the same levels, bit for bit, and the same
// picture whatever the count of threads, for a file read anywhere (each
// thread its own reader) and one read forward only (one reader taken in turn).
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#ifdef QUENTAR_MODEL_SNDFILE
#include <sndfile.h>
#endif

namespace {

// COUNT frames of a tone over noise, 16-bit mono at RATE.
int16_t loud_value(int64_t i)
{
    uint32_t seed = uint32_t(i) * 2654435761u;
    return int16_t(8000 * std::sin(double(i) * 0.05) + double(seed >> 20) - 2048);
}

// An Ogg Vorbis file of FRAMES frames of loud_value at RATE, written by
// libsndfile's encoder; false where there is none.
bool write_ogg(const std::string &path, int64_t frames, int rate)
{
#ifdef QUENTAR_MODEL_SNDFILE
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<short> piece(4096);
    for (int64_t at = 0; at < frames; at += int64_t(piece.size())) {
        for (size_t i = 0; i < piece.size(); i++)
            piece[i] = loud_value(at + int64_t(i));
        sf_writef_short(file, piece.data(), sf_count_t(std::min<int64_t>(int64_t(piece.size()), frames - at)));
    }
    sf_close(file);
    return true;
#else
    (void)path;
    (void)frames;
    (void)rate;
    return false;
#endif
}

} // namespace

TEST(ReadableThreads, SameLevelsOnAnyCountOfThreads)
{
    std::string wav = temp_dir() + "/threads.wav";
    write_file(wav, wav16(3000000, 1, 44100, loud_value)); // 68 s: eleven threads' worth of samples
    std::vector<std::string> sounds = {wav};
    std::string ogg = temp_dir() + "/threads.ogg"; // read forward only: one reader in turn
    if (write_ogg(ogg, 800000, 22050)) {
        EXPECT_GT(read_file(ogg).size(), 100000u) << "36 s of Vorbis";
        sounds.push_back(ogg);
    }
    for (const std::string &sound : sounds) {
        SCOPED_TRACE(sound);
        std::vector<uint8_t> first_png, first_npy;
        for (const char *threads : {"1", "3", "8"}) {
            SCOPED_TRACE(std::string("QUENTAR_THREADS=") + threads);
            std::string png = temp_dir() + "/threads.png", npy = temp_dir() + "/threads.npy";
            set_env("QUENTAR_THREADS", threads);
            RunResult r = run_quentar({sound, "--readable", "--log", "--npy", npy}, "", "png:" + png);
            unset_env("QUENTAR_THREADS");
            ASSERT_EQ(r.status, 0) << r.err;
            if (first_png.empty()) {
                first_png = read_file(png);
                first_npy = read_file(npy);
                ASSERT_FALSE(first_npy.empty());
                continue;
            }
            EXPECT_EQ(read_file(png), first_png);
            EXPECT_EQ(read_file(npy), first_npy);
        }
    }
}
