// The fuzz target: one whole run of quentar on the in-memory screen, with
// the switches, the view, the keys and the sound file image all taken from
// the input.
//
// The input's bytes (a missing one reads as 0):
//   0     band: value % 3 is /W, /M, /N; mode: (value / 3) % 3 is none, /T,
//         /H; and /P when value / 9 is odd; the readable view when value / 18
//         is odd, with --log when value / 36 is odd and --dbfs when value / 72 is
//   1     /R: 0 to 200 give value % 101; above that, out of range
//   2     /V: 0 none given, 1 to 7 a rejected text, 8 to 255 give 100 to 400
//   3     how many keys follow (value % 4); the view ((value / 4) % 4): the
//         classic plot, --whole, a span, the whole view of a span; the
//         threads (1 + value / 16 % 4); the NPY of the plotted values when
//         value / 64 is odd; the whole view worked out with the digest in one
//         pass, as for a PNG, when value / 128 is 1, else apart from it
//   then  those keys; for a span two bytes, --from and --to - --from in
//         sixteenths of a second (the second + 1/16)
//   then  the sound file image: a voice file of any kind, or any file that
//         libsndfile decodes (WAV, FLAC, Ogg, MP3, ...); a voice file's
//         silence and repeat blocks make millions of samples of a few bytes,
//         as many as a second thread takes
#include "control/command_line.h"
#include "control/picture_stage.h"
#include "control/sound_stage.h"
#include "control/view_options.h"
#include "display/renderer.h"
#include "display/spectrum_rows.h"
#include "shared/settings.h"
#include "display/screen_setup.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "sound/sound_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const size_t PREFIX_LENGTH = 4; // the bytes before the keys
const char FILE_NAME[] = "fuzz.voc";

const char *const BAND_SWITCH[] = {"/W", "/M", "/N"};
const char *const MODE_SWITCH[] = {nullptr, "/T", "/H"};

// The /V texts that the reader turns down, for byte 2 values 1 to 7.
const char *const BAD_ROWS[] = {
    "/V",            // no number
    "/V99",          // one below the lowest
    "/V401",         // one above the highest
    "/V0",
    "/V-100",
    "/V99999999999", // more digits than any int holds
    "/Vx",
};

uint8_t byte_at(const uint8_t *data, size_t size, size_t i)
{
    return i < size ? data[i] : 0;
}

// Reads the switches that bytes 0 to 2 choose into SETTINGS, as the command line would.
void choose_switches(uint8_t modes, uint8_t range, uint8_t rows, Settings &settings)
{
    char text[16];
    parse(BAND_SWITCH[modes % 3], settings);
    if (MODE_SWITCH[modes / 3 % 3])
        parse(MODE_SWITCH[modes / 3 % 3], settings);
    if (modes / 9 % 2)
        parse("/P", settings);

    // Above 200, odd values give 101 and up, even ones -1 and down.
    int value = range <= 200 ? range % 101 : range % 2 ? 100 + (range - 200) : 201 - range;
    snprintf(text, sizeof text, "/R%d", value);
    parse(text, settings);

    if (rows >= 8) {
        snprintf(text, sizeof text, "/V%d", 100 + (rows - 8) * 300 / 247);
        parse(text, settings);
    } else if (rows > 0) {
        parse(BAD_ROWS[rows - 1], settings);
    }
}

// The view options that byte 3 and the span's bytes SPAN (two, or none) choose.
ViewOptions choose_view(uint8_t chosen, const uint8_t *span)
{
    ViewOptions options;
    int view = chosen / 4 % 4;
    options.whole = view == 1 || view == 3;
    options.threads = 1 + chosen / 16 % 4;
    if (chosen / 64 % 2)
        options.npy = "/dev/null"; // written in place, as a device is
    if (span) {
        char text[32];
        snprintf(text, sizeof text, "%d.%04d", span[0] / 16, span[0] % 16 * 625);
        parse_seconds(text, options.from);
        int to = span[0] + span[1] + 1;
        snprintf(text, sizeof text, "%d.%04d", to / 16, to % 16 * 625);
        parse_seconds(text, options.to);
    }
    return options;
}

// What main does once the command line is read, on a screen in memory.
// Everything the run obtains is released again on every path.
void run(const uint8_t *image, int64_t length, Settings &settings, const ViewOptions &options, bool with_values,
         Keyboard &keyboard)
{
    settle_settings(settings);
    if (settings.PAUSE && settings_page(settings, keyboard) != PAGE_GO_ON)
        return;

    Sound sound;
    SpectrumView view;
    std::string reason;
    PreparedPicture picture;
    if (load_sound_bytes(image, length, settings.RESO, sound, reason) == LOAD_OK &&
        open_sound_view(view, sound, settings).ok &&
        prepare_picture(sound, view.cursor, settings, options, FILE_NAME, with_values, picture).ok) {
        std::unique_ptr<Screen> screen(new Screen());
        initgraph(*screen);
        OpenDisplay display = memory_display();
        keyboard.source = key_source(display, input_is_terminal(keyboard));
        draw_picture(*screen, view, FILE_NAME, options, picture.layout, keyboard, picture.values);
        if (!options.npy.empty())
            write_values(sound, view.cursor, settings, picture.layout, picture.values, options.npy, options.threads);
        getch(keyboard);
        std::string why;
        if (!closegraph(display, why))
            abort(); // the memory screen cannot fail to close
    }
    close_view(view);
    release_sound(sound);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Settings settings;
    choose_switches(byte_at(data, size, 0), byte_at(data, size, 1), byte_at(data, size, 2), settings);

    const uint8_t chosen = byte_at(data, size, 3);
    size_t key_count = chosen % 4;
    size_t keys_at = size < PREFIX_LENGTH ? size : PREFIX_LENGTH;
    if (key_count > size - keys_at)
        key_count = size - keys_at;
    Keyboard keyboard;
    keyboard_use_keys(keyboard, reinterpret_cast<const char *>(data + keys_at), int(key_count));

    size_t image_at = keys_at + key_count;
    const uint8_t span[2] = {byte_at(data, size, image_at), byte_at(data, size, image_at + 1)};
    bool spanned = chosen / 4 % 4 >= 2;
    if (spanned)
        image_at = std::min(size, image_at + 2);
    ViewOptions options = choose_view(chosen, spanned ? span : nullptr);
    const uint8_t modes = byte_at(data, size, 0);
    options.readable.on = modes / 18 % 2 == 1;
    options.readable.log = modes / 36 % 2 == 1;
    options.readable.dbfs = modes / 72 % 2 == 1;
    run(data + image_at, int64_t(size - image_at), settings, options, chosen / 128 == 1, keyboard);
    return 0;
}
