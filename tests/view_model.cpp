// Test helper for window_scroll_test.sh: the model's view of a voice file, as a PNG
// file to compare a grab with, its largest first column, and its title.
//
//   view_model picture FILE NAME FIRST OUT.png [SWITCHES]   the view from column FIRST
//   view_model limit FILE [SWITCHES]                         the largest FIRST
//   view_model title FILE NAME FIRST X Y [SWITCHES]          the title, pointer at (X, Y); X "-": elsewhere
//   view_model whole FILE NAME OUT.png [SWITCHES]           the whole view
//   view_model wholetitle FILE NAME X Y [SWITCHES]           its title, pointer at (X, Y); X "-": elsewhere
//   view_model clicked FILE X [SWITCHES]                     the detail view's first column after a click on X
//   view_model noise OUT.voc SAMPLES                         a voice file of loud noise at 10000 Hz
#include "picture_model.h"
#include "platform/screen/png_file.h"
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The switches from argument FROM on.
ModelSettings settings_from(int argc, char **argv, int from)
{
    ModelSettings settings;
    if (!model_settings(std::vector<std::string>(argv + from, argv + argc), settings)) {
        fprintf(stderr, "view_model: a switch the model does not know\n");
        exit(2);
    }
    return settings;
}

int usage()
{
    fprintf(stderr, "usage: view_model picture FILE NAME FIRST OUT.png [SWITCHES]\n"
                    "       view_model limit FILE [SWITCHES]\n"
                    "       view_model title FILE NAME FIRST X Y [SWITCHES]\n"
                    "       view_model whole FILE NAME OUT.png [SWITCHES]\n"
                    "       view_model wholetitle FILE NAME X Y [SWITCHES]\n"
                    "       view_model clicked FILE X [SWITCHES]\n"
                    "       view_model noise OUT.voc SAMPLES\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    std::string what = argv[1];
    if (what == "noise" && argc == 4) {
        write_file(argv[2], voc_type1(156, noise(size_t(atol(argv[3])), 7)));
        return 0;
    }
    std::vector<uint8_t> file = read_file(argv[2]);
    if (what == "limit") {
        printf("%lld\n", (long long)model_last_first(file, settings_from(argc, argv, 3)));
        return 0;
    }
    if (what == "clicked" && argc >= 4) {
        int64_t first = model_clicked_first(model_sound(file), settings_from(argc, argv, 4), atoi(argv[3]));
        printf("%lld\n", (long long)first);
        return 0;
    }
    if (what == "wholetitle" && argc >= 6) {
        bool pointed = strcmp(argv[4], "-") != 0;
        printf("%s\n", model_whole_title(model_sound(file), argv[3], settings_from(argc, argv, 6), pointed,
                                         pointed ? atoi(argv[4]) : 0, pointed ? atoi(argv[5]) : 0)
                           .c_str());
        return 0;
    }
    if ((what == "picture" && argc >= 6) || (what == "whole" && argc >= 5)) {
        std::vector<uint8_t> screen =
            what == "whole" ? model_whole(model_sound(file), argv[3], settings_from(argc, argv, 5))
                            : model_view(file, argv[3], settings_from(argc, argv, 6), atoll(argv[4]));
        const char *out = what == "whole" ? argv[4] : argv[5];
        std::vector<uint8_t> png;
        std::string why;
        if (!encode_png(screen.data(), MODEL_WIDTH, MODEL_HEIGHT, MODEL_PALETTE, 16, PngCompression(), png, why)) {
            fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        write_file(out, png);
        return 0;
    }
    if (what == "title" && argc >= 7) {
        bool pointed = strcmp(argv[5], "-") != 0;
        printf("%s\n", model_title(file, argv[3], settings_from(argc, argv, 7), atoll(argv[4]), pointed,
                                   pointed ? atoi(argv[5]) : 0, pointed ? atoi(argv[6]) : 0)
                           .c_str());
        return 0;
    }
    return usage();
}
