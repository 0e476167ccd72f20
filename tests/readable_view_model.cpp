// Test helper for window_readable_test.sh: the readable model's screen of a
// span of a 16-bit mono WAV as a PNG to compare a grab with, the window's
// title, and the span that a drag or a key asks for.
//
//   readable_view_model make OUT.wav                 3 s of noise and a chirp at 8000 Hz
//   readable_view_model picture FILE NAME A B OUT.png   the view of samples A to B - 1
//   readable_view_model title FILE NAME A B X Y      the title, pointer at (X, Y); X "-": elsewhere
//   readable_view_model drag FILE A B X1 X2          the span after a drag from x X1 to X2: "A B"
//   readable_view_model key FILE A B KEY             after KEY (left right plus minus home end): "A B"
#include "picture_model.h"
#include "platform/screen/png_file.h"
#include "readable_model.h"
#include "support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const uint32_t RATE = 8000;

// The samples of a 44-byte-header 16-bit mono WAV, / 32768.
ReadableModelRun run_of(const char *path, int64_t a, int64_t b)
{
    std::vector<uint8_t> f = read_file(path);
    ReadableModelRun run;
    run.rate = int64_t(f[24]) | int64_t(f[25]) << 8 | int64_t(f[26]) << 16 | int64_t(f[27]) << 24;
    for (size_t i = 44; i + 1 < f.size(); i += 2)
        run.samples.push_back(int16_t(uint16_t(f[i] | f[i + 1] << 8)) / 32768.0);
    run.a = a;
    run.b = b;
    return run;
}

int64_t x_of(int64_t a, int64_t s, int64_t c)
{
    return a + c * s / 512;
}

int usage()
{
    fprintf(stderr, "usage: readable_view_model make OUT.wav | picture FILE NAME A B OUT.png |\n"
                    "       title FILE NAME A B X Y | drag FILE A B X1 X2 | key FILE A B KEY\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    std::string what = argv[1];
    if (what == "make") {
        std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
        const uint32_t count = 3 * RATE;
        put32(w, 36 + 2 * count);
        w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put32(w, 16);
        put16(w, 1);
        put16(w, 1);
        put32(w, RATE);
        put32(w, 2 * RATE);
        put16(w, 2);
        put16(w, 16);
        w.insert(w.end(), {'d', 'a', 't', 'a'});
        put32(w, 2 * count);
        uint32_t seed = 5;
        for (uint32_t i = 0; i < count; i++) {
            seed = seed * 1664525u + 1013904223u;
            double t = double(i) / RATE;
            double v = 0.05 * (double(seed >> 8) / double(1 << 24) - 0.5) + 0.5 * std::sin(2 * M_PI * (300 * t + 400 * t * t));
            put16(w, uint32_t(uint16_t(int16_t(std::lround(v * 32767)))));
        }
        write_file(argv[2], w);
        return 0;
    }
    if (what == "picture" && argc == 7) {
        ReadableModelRun run = run_of(argv[2], atoll(argv[4]), atoll(argv[5]));
        ReadableModel model = readable_model(run, argv[3]);
        std::vector<uint8_t> png;
        std::string why;
        if (!encode_png(model.screen.data(), MODEL_WIDTH, MODEL_HEIGHT, MODEL_PALETTE, 16, PngCompression(), png,
                        why)) {
            fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        write_file(argv[6], png);
        return 0;
    }
    if (what == "title" && argc == 8) {
        ReadableModelRun run = run_of(argv[2], atoll(argv[4]), atoll(argv[5]));
        const double rate = double(run.rate);
        printf("quentar - %s - readable view, %.1f s to %.1f s of %.1f s", argv[3], double(run.a) / rate,
               double(run.b) / rate, double(run.samples.size()) / rate);
        if (strcmp(argv[6], "-") != 0) {
            int x = atoi(argv[6]), y = atoi(argv[7]);
            if (x >= 40 && x < 552 && y >= 24 && y <= 423) {
                ReadableModel model = readable_model(run, argv[3]);
                int c = x - 40, r = 423 - y;
                double bottom = r * double(model.top) / 400; // linear rows
                printf(" - %.3f s, %lld Hz, %.1f dB", double(x_of(run.a, run.b - run.a, c)) / rate,
                       (long long)std::llround(bottom), model.level[size_t(r) * 512 + size_t(c)]);
            }
        }
        printf("\n");
        return 0;
    }
    if (what == "drag" && argc == 7) {
        int64_t a = atoll(argv[3]), b = atoll(argv[4]), s = b - a;
        int c1 = std::max(0, std::min(511, atoi(argv[5]) - 40)), c2 = std::max(0, std::min(511, atoi(argv[6]) - 40));
        int64_t from = x_of(a, s, std::min(c1, c2)), to = x_of(a, s, std::max(c1, c2) + 1);
        if (to > from)
            printf("%lld %lld\n", (long long)from, (long long)to);
        else
            printf("%lld %lld\n", (long long)a, (long long)b);
        return 0;
    }
    if (what == "key" && argc == 6) {
        int64_t count = int64_t(run_of(argv[2], 0, 0).samples.size());
        int64_t a = atoll(argv[3]), b = atoll(argv[4]), s = b - a, m = a + s / 2, first = a, size = s;
        std::string key = argv[5];
        if (key == "left")
            first = a - s / 4;
        else if (key == "right")
            first = a + s / 4;
        else if (key == "plus") {
            size = std::max<int64_t>(1, s / 2);
            first = m - size / 2;
        } else if (key == "minus") {
            size = std::min(count, 2 * s);
            first = m - size / 2;
        } else if (key == "home")
            first = 0;
        else if (key == "end")
            first = count - s;
        first = std::max<int64_t>(0, std::min(first, count - size));
        printf("%lld %lld\n", (long long)first, (long long)(first + size));
        return 0;
    }
    return usage();
}
