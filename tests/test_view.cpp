// The view of the whole sound, headless: draw_view's screens against the
// picture model's view from the same column, and the title.
#include "shared/settings.h"
#include "display/layout.h"
#include "display/mode.h"
#include "display/renderer.h"
#include "display/spectrum_rows.h"
#include "display/screen_setup.h"
#include "display/view.h"
#include "display/view_title.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "sound/sound_file.h"
#include "sound/voice_file.h"
#include "picture_model.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

namespace {

struct ModeCase {
    const char *name;
    int16_t band, enh_time, hi_res;
    std::vector<std::string> switches; // the same mode as the model takes it
};
const ModeCase MODES[] = {
    {"default", 256, 0, 0, {}},
    {"/N /H", 512, 0, 1, {"/N", "/H"}},
    {"/W /T", 128, 1, 0, {"/W", "/T"}},
    {"/W", 128, 0, 0, {"/W"}},
    {"/M /H", 256, 0, 1, {"/M", "/H"}},
};

// The settled settings of MODE.
Settings settings_of(const ModeCase &mode)
{
    Settings settings;
    settings.RESO = mode.band;
    settings.ENH_TIME = mode.enh_time;
    settings.HI_RES = mode.hi_res;
    settle_settings(settings);
    return settings;
}

// The settled settings of the mode named NAME.
Settings settings_named(const char *name)
{
    for (const ModeCase &mode : MODES)
        if (strcmp(mode.name, name) == 0)
            return settings_of(mode);
    return Settings();
}

// Whether SCREEN (640 x 480 colours, row by row) is the picture model's
// view of FILE from column FIRST in MODE, pixel for pixel.
testing::AssertionResult shows_model_view(const uint8_t *screen, const std::vector<uint8_t> &file,
                                          const ModeCase &mode, int64_t first)
{
    ModelSettings settings;
    if (!model_settings(mode.switches, settings))
        return testing::AssertionFailure() << "the model takes no " << mode.name;
    std::vector<uint8_t> want = model_view(file, "noise.voc", settings, first);
    if (want.size() != size_t(640 * 480))
        return testing::AssertionFailure() << "the model drew no view";
    for (int i = 0; i < 640 * 480; i++)
        if (screen[i] != want[size_t(i)])
            return testing::AssertionFailure() << mode.name << " from " << first << " at " << i % 640 << ", "
                                               << i / 640 << ": " << int(screen[i]) << ", the model "
                                               << int(want[size_t(i)]);
    return testing::AssertionSuccess();
}

// The model's largest first column in MODE.
int64_t model_last(const std::vector<uint8_t> &file, const ModeCase &mode)
{
    ModelSettings settings;
    return model_settings(mode.switches, settings) ? model_last_first(file, settings) : -1;
}

// A drawing of a sound as the run sets it up: its view, and a screen with
// the captions drawn and the first row worked out.
struct Drawing {
    SpectrumView view;
    std::unique_ptr<Screen> screen{new Screen()};
    Layout layout;
};

testing::AssertionResult set_up_drawing(Drawing &drawing, const Sound &sound, const Settings &settings)
{
    if (!open_view(drawing.view, sound, settings))
        return testing::AssertionFailure() << "no view";
    initgraph(*drawing.screen);
    drawing.layout = set_up_screen(*drawing.screen, drawing.view, "noise.voc");
    return testing::AssertionSuccess();
}

TEST(View, ColumnsOfTheWidePlotInAnyOrder)
{
    // Five screens and a bit of noise at 10000 Hz in every mode; the views
    // are drawn far right first, so that most rows are worked out out of order.
    std::vector<uint8_t> file = voc_type1(156, noise(5 * 640 * 64 + 777, 99));
    for (const ModeCase &mode : MODES) {
        const Settings settings = settings_of(mode);
        Sound sound;
        ASSERT_EQ(load_voice_bytes(file.data(), int64_t(file.size()), settings.RESO, sound),
                  LOAD_OK);
        Drawing drawing;
        ASSERT_TRUE(set_up_drawing(drawing, sound, settings));
        const Layout &layout = drawing.layout;
        const uint8_t *screen = &drawing.screen->pixels[0][0];
        const int64_t last = last_view_start(layout, settings);
        EXPECT_EQ(last, model_last(file, mode)) << mode.name;
        for (int64_t first : {last, last / 2 + 13, int64_t(64), int64_t(0), int64_t(1), last - 1, last / 3}) {
            draw_view(*drawing.screen, drawing.view, layout, first);
            ASSERT_TRUE(shows_model_view(screen, file, mode, first));
        }
        close_view(drawing.view);
        release_sound(sound);
    }
}

// A loud 16-bit sample of pseudo-random noise whose 8-bit sample is exact:
// (byte - 128) * 256.
int16_t noisy(int64_t i)
{
    uint32_t x = uint32_t(i) * 2654435761u;
    x ^= x >> 15;
    return int16_t((int32_t(x * 2246822519u >> 24) - 128) * 256);
}

TEST(View, LongSoundsReadAgainWhatTheirSlotsLost)
{
    // More samples than the decoded sound's slots hold and more rows than
    // the history holds in every mode: views whose rows and samples take the
    // slots of those drawn before, then the first again, show the plot's
    // columns, for the classic reader and for the same stream decoded from a WAV.
    const int64_t samples = 4400000;
    std::vector<uint8_t> bytes(static_cast<size_t>(samples));
    for (int64_t i = 0; i < samples; i++)
        bytes[size_t(i)] = uint8_t(noisy(i) / 256 + 128);
    std::vector<uint8_t> classic = voc_type1(156, bytes), wav = wav16(samples, 1, 10000, noisy);
    for (const ModeCase &mode : MODES) {
        const Settings settings = settings_of(mode);
        Sound sound, decoded;
        std::string reason;
        ASSERT_EQ(load_voice_bytes(classic.data(), int64_t(classic.size()), settings.RESO, sound),
                  LOAD_OK);
        ASSERT_EQ(load_sound_bytes(wav.data(), int64_t(wav.size()), settings.RESO, decoded, reason),
                  LOAD_OK);
        decoded.file_len += sound.data_off; // the classic count holds its header: the same layout
        SpectrumView view, decoded_view;
        ASSERT_TRUE(open_view(view, sound, settings));
        ASSERT_TRUE(open_view(decoded_view, decoded, settings));
        std::unique_ptr<Screen> screen_of_view(new Screen());
        initgraph(*screen_of_view);
        Layout layout = set_up_screen(*screen_of_view, view, "noise.voc");
        const Mode plan = plan_mode(settings);
        const uint8_t *screen = &screen_of_view->pixels[0][0];
        const int64_t last = last_view_start(layout, settings);
        ASSERT_EQ(last, model_last(classic, mode)) << mode.name;
        // Views whose rows take the slots of the first view's rows, and whose
        // samples take the slots of its samples (512 chunks of 8192 samples).
        const int64_t rows_wrap = std::min(last, HISTORY_ROWS * (plan.step >> plan.x_shift));
        const int64_t samples_wrap = std::min(last, (int64_t(512) * 8192) >> plan.column_shift);
        const int64_t firsts[] = {0, rows_wrap, samples_wrap, 0, last, 1, last / 2 + 13, rows_wrap + 1, last - 1};
        std::vector<std::vector<uint8_t>> seen;
        for (int64_t first : firsts) {
            draw_view(*screen_of_view, view, layout, first);
            seen.emplace_back(screen, screen + 640 * 480);
            ASSERT_TRUE(shows_model_view(screen, classic, mode, first));
        }
        for (size_t n = 0; n < seen.size(); n++) {
            draw_view(*screen_of_view, decoded_view, layout, firsts[n]);
            ASSERT_TRUE(std::equal(seen[n].begin(), seen[n].end(), screen))
                << mode.name << ": the decoded sound from " << firsts[n];
        }
        decoded.file_len -= sound.data_off;
        close_view(view);
        close_view(decoded_view);
        release_sound(sound);
        release_sound(decoded);
    }
}

TEST(View, RowsOnceWorkedOutAreKept)
{
    // The views are drawn, then the sound is made silent: the same views
    // come back from the kept rows, and a view not seen before is silent
    // but for its first step, which blends in the row before it.
    std::vector<uint8_t> file = voc_type1(156, noise(5 * 640 * 64, 5));
    for (const ModeCase &mode : MODES) {
        const Settings settings = settings_of(mode);
        Sound sound;
        ASSERT_EQ(load_voice_bytes(file.data(), int64_t(file.size()), settings.RESO, sound),
                  LOAD_OK);
        Drawing drawing;
        ASSERT_TRUE(set_up_drawing(drawing, sound, settings));
        Screen &screen = *drawing.screen;
        SpectrumView &view = drawing.view;
        const Layout &layout = drawing.layout;
        const int64_t last = last_view_start(layout, settings);
        const int64_t firsts[] = {0, 700, 1300};
        const uint8_t *pixels = &screen.pixels[0][0];
        std::vector<std::vector<uint8_t>> seen;
        for (int64_t first : firsts) {
            draw_view(screen, view, layout, first);
            seen.emplace_back(pixels, pixels + 640 * 480);
        }
        memset(sound.sound_buf + sound.data_off, 128, size_t(sample_count(sound)));
        for (size_t n = 0; n < 3; n++) {
            draw_view(screen, view, layout, firsts[n]);
            ASSERT_TRUE(std::equal(seen[n].begin(), seen[n].end(), pixels)) << mode.name << " " << firsts[n];
        }
        draw_view(screen, view, layout, last);
        const Mode plan = plan_mode(settings);
        int lit = 0;
        for (int j = FIRST_PLOTTED_ROW; j < settings.VRES; j++)
            for (int x = plan.cols; x < 640; x++)
                lit += getpixel(screen, x, plan.base_y - j) != 0;
        EXPECT_EQ(lit, 0) << mode.name;
        close_view(view);
        release_sound(sound);
    }
}

// Views of one sound on threads of their own, each with its own screen,
// drawing at once: each screen is what the same drawing gives alone (on a
// load of its own: the threads' sound has read nothing before them). A
// classic voice file, and a WAV whose samples each view decodes through a
// cursor of its own (the sound itself is not changed by the reads).
TEST(View, ViewsOfOneSoundOnThreadsAtOnce)
{
    const int64_t FRAMES = 4 * 640 * 64 + 555;
    const std::vector<uint8_t> files[] = {
        voc_type1(156, noise(size_t(FRAMES), 17)),
        wav16(FRAMES, 2, 22050, [](int64_t i) { return int16_t((i * 7919) % 60000 - 30000); }),
    };
    for (const std::vector<uint8_t> &file : files) {
        for (const ModeCase &mode : MODES) {
            const Settings settings = settings_of(mode);
            Sound sounds[2]; // drawn alone, and by the threads at once
            for (Sound &sound : sounds) {
                std::string reason;
                ASSERT_EQ(load_sound_bytes(file.data(), int64_t(file.size()), settings.RESO, sound, reason),
                          LOAD_OK)
                    << reason;
                ASSERT_EQ(sound.source != nullptr, &file == &files[1]) << mode.name;
            }
            // Thread t draws the plot, then the views from FIRSTS[t] on.
            const int THREADS = 4;
            const int64_t FIRSTS[THREADS] = {0, 333, 900, 1777};
            auto draw = [&](const Sound &shared, int t, std::vector<uint8_t> &pixels) {
                Drawing drawing;
                if (!set_up_drawing(drawing, shared, settings))
                    return;
                plot(*drawing.screen, drawing.view, drawing.layout,
                     KeepGoing{[] { return true; }, [] { return false; }});
                const int64_t last = last_view_start(drawing.layout, settings);
                for (int64_t first = FIRSTS[t] < last ? FIRSTS[t] : last; first <= last; first += 251)
                    draw_view(*drawing.screen, drawing.view, drawing.layout, first);
                pixels.assign(&drawing.screen->pixels[0][0], &drawing.screen->pixels[0][0] + 640 * 480);
                close_view(drawing.view);
            };
            std::vector<uint8_t> alone[THREADS], together[THREADS];
            for (int t = 0; t < THREADS; t++)
                draw(sounds[0], t, alone[t]);
            std::vector<std::thread> threads;
            for (int t = 0; t < THREADS; t++)
                threads.emplace_back(draw, std::cref(sounds[1]), t, std::ref(together[t]));
            for (std::thread &thread : threads)
                thread.join();
            for (int t = 0; t < THREADS; t++) {
                ASSERT_EQ(alone[t].size(), size_t(640 * 480)) << mode.name << ": no view on thread " << t;
                EXPECT_TRUE(alone[t] == together[t]) << mode.name << ": thread " << t << " drew another screen";
            }
            release_sound(sounds[0]);
            release_sound(sounds[1]);
        }
    }
}

TEST(View, LimitsOfTheFirstColumn)
{
    struct Case {
        const char *mode;
        size_t samples;
        int64_t last;
    } cases[] = {
        {"default", 100000, 1556 - 639}, // the last step, 777, draws columns 1555 and 1556
        {"default", 40000, 0},           // narrower than the screen
        {"/W /T", 100000, 3118 - 639},   // step 1558: columns 3117 and 3118
        {"/N /H", 100000, 3088 - 639},   // step 771: columns 3085 to 3088
        {"default", 10, 0},              // no step at all
    };
    for (const Case &c : cases) {
        const Settings settings = settings_named(c.mode);
        std::vector<uint8_t> file = voc_type1(156, std::vector<uint8_t>(c.samples, 128));
        Sound sound;
        sound.file_len = int64_t(file.size());
        sound.data_off = 32;
        sound.rate = 10000;
        EXPECT_EQ(last_view_start(plan_layout(sound, settings), settings), c.last) << c.mode << " " << c.samples;
    }
}

TEST(View, TitleTimesAndFrequencies)
{
    // At 10000 Hz; the margin is 0 where the sound is wider than the screen.
    // In the default mode step k's columns are margin + 2k + 1 and 2k + 2 and
    // its frame starts at 128k; rows j are j * 10000 / 512 Hz. 60 s is many
    // screens wide: its view and length show from the first screen on.
    // 41344 samples end with step 318 at column 638 and fit; one more brings
    // step 319, whose second column is one beyond the screen; 40000 samples
    // are narrower than the screen.
    const size_t LONG = 600000;
    struct Case {
        const char *mode;
        size_t samples;
        int64_t first;
        bool pointed;
        int x, y;
        const char *title;
    } cases[] = {
        {"default", LONG, 0, false, 0, 0, "quentar - a.voc - 0.0 s to 4.1 s of 60.0 s"},
        {"default", LONG, 0, true, 0, 339 - 100, "quentar - a.voc - 0.0 s to 4.1 s of 60.0 s"}, // column 0: no step
        {"default", LONG, 0, true, 3, 339 - 100, "quentar - a.voc - 0.0 s to 4.1 s of 60.0 s - 0.013 s, 1953 Hz"},
        {"default", LONG, 0, true, 3, 339 - 2, "quentar - a.voc - 0.0 s to 4.1 s of 60.0 s"}, // row 2 is never drawn
        {"default", LONG, 0, true, 3, 339 - 199, "quentar - a.voc - 0.0 s to 4.1 s of 60.0 s - 0.013 s, 3887 Hz"},
        {"default", LONG, 0, true, 3, 339 - 200, "quentar - a.voc - 0.0 s to 4.1 s of 60.0 s"}, // above the top row
        {"default", LONG, 640, false, 0, 0, "quentar - a.voc - 4.1 s to 8.2 s of 60.0 s"},
        {"default", LONG, 640, true, 10, 339 - 3, "quentar - a.voc - 4.1 s to 8.2 s of 60.0 s - 4.147 s, 59 Hz"},
        {"/N /H", LONG, 0, false, 0, 0, "quentar - a.voc - 0.0 s to 2.0 s of 60.0 s"},
        {"/N /H", LONG, 4, true, 0, 439 - 10, "quentar - a.voc - 0.0 s to 2.0 s of 60.0 s"}, // column 4: no step
        {"/N /H", LONG, 4, true, 1, 439 - 10, "quentar - a.voc - 0.0 s to 2.0 s of 60.0 s - 0.013 s, 98 Hz"},
        {"/W /T", LONG, 1, true, 639, 339 - 50, "quentar - a.voc - 0.0 s to 2.0 s of 60.0 s - 2.042 s, 977 Hz"},
        {"default", 41344, 0, false, 0, 0, "quentar - a.voc"},
        {"default", 41344, 0, true, 3, 339 - 100, "quentar - a.voc - 0.013 s, 1953 Hz"},
        {"default", 41345, 0, false, 0, 0, "quentar - a.voc - 0.0 s to 4.1 s of 4.1 s"},
        {"default", 40000, 0, true, 320, 339 - 100, "quentar - a.voc - 1.984 s, 1953 Hz"}, // margin 9: step 155
        {"/W /T", 40000, 0, false, 0, 0, "quentar - a.voc - 0.0 s to 2.0 s of 4.0 s"}, // twice as wide: 2 screens
    };
    for (const Case &c : cases) {
        const Settings settings = settings_named(c.mode);
        Sound sound;
        sound.file_len = 32 + int64_t(c.samples); // as voc_type1 makes it
        sound.data_off = 32;
        sound.rate = 10000;
        EXPECT_EQ(view_title("a.voc", sound, settings, plan_layout(sound, settings), c.first, c.pointed, c.x, c.y),
                  c.title)
            << c.mode << ", " << c.samples << " samples from " << c.first << " at " << c.x << ", " << c.y;
    }
}

// The first screen's title, the pointer away and over the plot, as the
// model has it: the view and the length exactly when the sound does not fit.
TEST(View, FirstScreenTitleAsTheModelHasIt)
{
    struct Case {
        const char *mode;
        std::vector<std::string> switches;
        size_t samples;
        bool wider; // than the screen
    } cases[] = {
        {"default", {}, 40000, false},  {"default", {}, 41344, false},       {"default", {}, 41345, true},
        {"default", {}, 210000, true},  {"/N /H", {"/N", "/H"}, 10000, false}, {"/N /H", {"/N", "/H"}, 40000, true},
        {"/W /T", {"/W", "/T"}, 20000, false}, {"/W /T", {"/W", "/T"}, 40000, true},
    };
    for (const Case &c : cases) {
        const Settings run_settings = settings_named(c.mode);
        ModelSettings settings;
        ASSERT_TRUE(model_settings(c.switches, settings));
        std::vector<uint8_t> file = voc_type1(156, std::vector<uint8_t>(c.samples, 128));
        Sound sound;
        sound.file_len = int64_t(file.size());
        sound.data_off = 32;
        sound.rate = 10000;
        const Layout layout = plan_layout(sound, run_settings);
        SCOPED_TRACE(std::string(c.mode) + ", " + std::to_string(c.samples) + " samples");
        EXPECT_EQ(model_last_first(file, settings) > 0, c.wider);
        for (bool pointed : {false, true}) {
            std::string title = view_title("a.voc", sound, run_settings, layout, 0, pointed, 320, 200);
            EXPECT_EQ(title, model_title(file, "a.voc", settings, 0, pointed, 320, 200));
            EXPECT_EQ(title.find(" s to ") != std::string::npos, c.wider) << title;
        }
    }
}

} // namespace
