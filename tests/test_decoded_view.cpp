// The window's views of decoded sounds, headless: a long FLAC (read where
// a view begins) and a long Ogg Vorbis (read forward only), each view drawn
// far right first, against the model's view of the whole sound read straight.
#include "control/command_line.h"
#include "display/screen_setup.h"
#include "display/view.h"
#include "picture_model.h"
#include "platform/screen/graphics.h"
#include "shared/settings.h"
#include "sound/sound_file.h"
#include "sound/sound_source.h"
#include "support.h"

#include <gtest/gtest.h>

#include <memory>

#ifdef QUENTAR_MODEL_SNDFILE
#include <sndfile.h>
#endif

namespace {

#ifdef QUENTAR_MODEL_SNDFILE
// A sound of FRAMES frames at 22050 Hz, mono, written by libsndfile in FORMAT.
std::vector<uint8_t> written_sound(int format, int64_t frames)
{
    std::string path = temp_dir() + "/written";
    SF_INFO info = {};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format;
    // A failed open gives an empty vector, which the test catches with its check on file.empty().
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return {};
    std::vector<uint8_t> noise_bytes = noise(size_t(frames), 4242);
    std::vector<short> samples(static_cast<size_t>(frames));
    // Samples 0 to 4999 are scaled by 40, the next 5000 by 200, and so on. The extremes, -128 *
    // 200 = -25600 and 127 * 200 = 25400, still fit a 16-bit short.
    for (int64_t i = 0; i < frames; i++) // noise, louder and softer by turns
        samples[size_t(i)] = short((noise_bytes[size_t(i)] - 128) * (i / 5000 % 2 ? 200 : 40));
    sf_writef_short(file, samples.data(), frames);
    // Closing completes the file, so it has to come before the bytes are read back.
    sf_close(file);
    return read_file(path);
}
#endif

TEST(DecodedView, EveryViewAsTheStraightRead)
{
#ifndef QUENTAR_MODEL_SNDFILE
    GTEST_SKIP() << "the model is built without libsndfile";
#else
    struct Case {
        const char *what;
        int format;
        const char *mode;
    } cases[] = {
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "/M"},
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "/H"},
        {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "/M"},
        {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "/T"},
    };
    for (const Case &c : cases) {
        // 246759 frames: six screens of 640 columns at 64 samples a column, and 999 more so that
        // the sound does not end on a column's edge.
        std::vector<uint8_t> file = written_sound(c.format, 6 * 640 * 64 + 999);
        ASSERT_FALSE(file.empty()) << c.what;
        ModelSettings model;
        ASSERT_TRUE(model_settings({c.mode}, model));
        ModelSound straight = model_sound(file);
        Settings settings;
        parse(c.mode, settings);
        // Settled before loading, because the load takes its frame size from settings.RESO.
        settle_settings(settings);
        Sound sound;
        std::string reason;
        ASSERT_EQ(load_sound_bytes(file.data(), int64_t(file.size()), settings.RESO, sound,
                                   reason),
                  LOAD_OK);
        ASSERT_NE(sound.source, nullptr);
        SpectrumView view;
        ASSERT_TRUE(open_view(view, sound, settings));
        std::unique_ptr<Screen> screen(new Screen());
        initgraph(*screen);
        Layout layout = set_up_screen(*screen, view, "sound");
        const int64_t last = last_view_start(layout, settings);
        // The view starts below are derived from this value, so it must agree with the model
        // first.
        ASSERT_EQ(last, model_last_first(straight, model)) << c.what << " " << c.mode;
        // The starts jump back and forth: the far end, past the middle, the very beginning, a
        // third in, then column 700. A source that only reads forward cannot serve these in one
        // pass.
        for (int64_t first : {last, last / 2 + 13, int64_t(0), last / 3, int64_t(700)}) {
            // The same screen is drawn over each time, so anything left from the view before shows
            // up as a difference.
            draw_view(*screen, view, layout, first);
            std::vector<uint8_t> want = model_view(straight, "sound", model, first);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), &screen->pixels[0][0]))
                << c.what << " " << c.mode << " from column " << first;
        }
        // The view was opened on the sound, so it is closed before the sound is released.
        close_view(view);
        release_sound(sound);
    }
#endif
}

} // namespace
