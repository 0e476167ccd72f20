// Times the PNG encoding of finished screens at every zlib level and strategy,
// to choose the ones the program writes with: bytes and time per picture.
//
//   png_levels FILE [SWITCHES] ...   one screen per argument group, separated by "--"
#include "shared/settings.h"
#include "control/command_line.h"
#include "display/renderer.h"
#include "display/screen_setup.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/png_file.h"
#include "sound/sound_file.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <cstring>
#include <vector>

namespace {

const int RUNS = 15; // encodings of each screen per level and strategy; the median counts

struct Strategy {
    const char *name;
    int code;
};
const Strategy STRATEGIES[] = {{"default", Z_DEFAULT_STRATEGY}, {"filtered", Z_FILTERED}, {"rle", Z_RLE},
                               {"huffman", Z_HUFFMAN_ONLY}};
const int LEVELS[] = {0, 1, 2, 3, 4, 6, 9};

struct Drawn {
    std::vector<uint8_t> pixels;
    uint8_t rgb[PALETTE_SIZE][3];
};

// The finished screen of a run on ARGV[0] with the switches after it.
bool draw_screen(int argc, char **argv, Drawn &drawn)
{
    Settings settings;
    for (int n = 1; n < argc; n++)
        parse(argv[n], settings);
    settle_settings(settings);
    Sound sound;
    SpectrumView view;
    int error = 0;
    std::string reason;
    if (load_sound(argv[0], settings.RESO, sound, error, reason) != LOAD_OK ||
        !open_view(view, sound, settings))
        return false;
    std::unique_ptr<Screen> screen(new Screen());
    initgraph(*screen);
    Layout layout = set_up_screen(*screen, view, argv[0]);
    plot(*screen, view, layout, KeepGoing{[] { return true; }, [] { return false; }});
    drawn.pixels.assign(&screen->pixels[0][0], &screen->pixels[0][0] + SCREEN_WIDTH * SCREEN_HEIGHT);
    memcpy(drawn.rgb, screen->rgb, sizeof drawn.rgb);
    close_view(view);
    release_sound(sound);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<Drawn> screens;
    for (int from = 1; from < argc;) {
        int to = from;
        while (to < argc && strcmp(argv[to], "--") != 0)
            to++;
        screens.emplace_back();
        if (!draw_screen(to - from, argv + from, screens.back())) {
            fprintf(stderr, "png_levels: cannot draw %s\n", argv[from]);
            return 1;
        }
        from = to + 1;
    }
    if (screens.empty()) {
        fprintf(stderr, "usage: png_levels FILE [SWITCHES] [-- FILE [SWITCHES]]...\n");
        return 2;
    }
    printf("strategy\tlevel\tbytes\tms\n"); // bytes and median ms summed over the screens
    for (const Strategy &strategy : STRATEGIES)
        for (int level : LEVELS) {
            PngCompression compression;
            compression.level = level;
            compression.strategy = strategy.code;
            size_t bytes = 0;
            double ms = 0;
            for (const Drawn &screen : screens) {
                std::vector<double> times;
                std::vector<uint8_t> png;
                std::string reason;
                for (int run = 0; run < RUNS; run++) {
                    auto start = std::chrono::steady_clock::now();
                    encode_png(screen.pixels.data(), SCREEN_WIDTH, SCREEN_HEIGHT, screen.rgb, PALETTE_SIZE, compression, png,
                               reason);
                    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                }
                std::sort(times.begin(), times.end());
                bytes += png.size();
                ms += times[RUNS / 2];
            }
            printf("%s\t%d\t%zu\t%.3f\n", strategy.name, level, bytes, ms);
        }
    return 0;
}
