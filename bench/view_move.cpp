// Times the moves of the window's view on a voice file: a jump to a place not
// seen yet, a wheel notch from there, and the way back, in three modes.
//
//   view_move FILE     one line per mode and move: mode, move, median ms, max ms, moves
#include "shared/settings.h"
#include "display/screen_setup.h"
#include "display/view.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "sound/sound_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int PLACES = 16; // far places per mode, spread over the second half of the sound

struct Mode {
    const char *name;
    int16_t band, enh_time, hi_res;
};
const Mode MODES[] = {{"default", 256, 0, 0}, {"/N /H", 512, 0, 1}, {"/W /T", 128, 1, 0}};

double draw_ms(Screen &screen, SpectrumView &view, const Layout &layout, int64_t first_column)
{
    auto start = std::chrono::steady_clock::now();
    draw_view(screen, view, layout, first_column);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(const char *mode, const char *move, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    printf("%s\t%s\t%.3f\t%.3f\t%zu\n", mode, move, times[times.size() / 2], times.back(), times.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: view_move FILE\n");
        return 2;
    }
    std::unique_ptr<Screen> screen(new Screen());
    for (const Mode &mode : MODES) {
        Settings settings;
        settings.RESO = mode.band;
        settings.ENH_TIME = mode.enh_time;
        settings.HI_RES = mode.hi_res;
        settle_settings(settings);
        Sound sound;
        SpectrumView view;
        int error = 0;
        std::string reason;
        if (load_sound(argv[1], settings.RESO, sound, error, reason) != LOAD_OK ||
            !open_view(view, sound, settings)) {
            fprintf(stderr, "view_move: cannot load %s or open the screen\n", argv[1]);
            return 1;
        }
        initgraph(*screen);
        Layout layout = set_up_screen(*screen, view, argv[1]);
        const int64_t last = last_view_start(layout, settings);
        std::vector<double> jump, notch, back;
        for (int n = 0; n < PLACES; n++) {
            int64_t place = last / 2 + (last / 2 - WHEEL_COLUMNS) * n / PLACES;
            jump.push_back(draw_ms(*screen, view, layout, place));
            notch.push_back(draw_ms(*screen, view, layout, place + WHEEL_COLUMNS));
            back.push_back(draw_ms(*screen, view, layout, place));
        }
        report(mode.name, "jump to columns not seen", jump);
        report(mode.name, "one wheel notch on", notch);
        report(mode.name, "back to columns seen", back);
        close_view(view);
        release_sound(sound);
    }
    return 0;
}
