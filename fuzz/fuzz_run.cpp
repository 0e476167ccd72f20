// The fuzz target: one whole run of quentar on the in-memory screen, with
// the switches, the keys and the sound file image all taken from the input.
//
// The input's bytes (a missing one reads as 0):
//   0     band: value % 3 is /W, /M, /N; mode: (value / 3) % 3 is none, /T,
//         /H; and /P when value / 9 is odd
//   1     /R: 0 to 200 give value % 101; above that, out of range
//   2     /V: 0 none given, 1 to 7 a rejected text, 8 to 255 give 100 to 400
//   3     how many keys follow (value % 4), then those keys
//   then  the sound file image: a voice file of any kind, or any file that
//         libsndfile decodes (WAV, FLAC, Ogg, MP3, ...)
#include "control/command_line.h"
#include "display/renderer.h"
#include "shared/settings.h"
#include "display/screen_setup.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "sound/sound_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Reads the switches that bytes 0 to 2 choose, as the command line would.
void choose_switches(uint8_t modes, uint8_t range, uint8_t rows)
{
    char text[16];
    parse(BAND_SWITCH[modes % 3]);
    if (MODE_SWITCH[modes / 3 % 3])
        parse(MODE_SWITCH[modes / 3 % 3]);
    if (modes / 9 % 2)
        parse("/P");

    // Above 200, odd values give 101 and up, even ones -1 and down.
    int value = range <= 200 ? range % 101 : range % 2 ? 100 + (range - 200) : 201 - range;
    snprintf(text, sizeof text, "/R%d", value);
    parse(text);

    if (rows >= 8) {
        snprintf(text, sizeof text, "/V%d", 100 + (rows - 8) * 300 / 247);
        parse(text);
    } else if (rows > 0) {
        parse(BAD_ROWS[rows - 1]);
    }
}

// What main does once the command line is read, on the memory screen.
// Everything the run obtains is released again on every path.
void run(const uint8_t *image, int64_t length)
{
    settle_settings();
    if (PAUSE && settings_page() != PAGE_GO_ON)
        return;

    Sound sound;
    std::string reason;
    if (load_sound_bytes(image, length, RESO, HI_RES != 0, sound, reason) == LOAD_OK) {
        if (!initgraph(VGA, VGAHI, ""))
            abort(); // the memory screen cannot fail to open
        Layout layout = set_up_screen(sound, FILE_NAME);
        plot(sound, layout);
        getch();
        if (!closegraph())
            abort(); // nor to close
    }
    release_sound(sound);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    use_memory_display();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reset_settings();
    choose_switches(byte_at(data, size, 0), byte_at(data, size, 1), byte_at(data, size, 2));

    size_t key_count = byte_at(data, size, 3) % 4;
    size_t keys_at = size < PREFIX_LENGTH ? size : PREFIX_LENGTH;
    if (key_count > size - keys_at)
        key_count = size - keys_at;
    keyboard_use_keys(reinterpret_cast<const char *>(data + keys_at), int(key_count));

    size_t image_at = keys_at + key_count;
    run(data + image_at, int64_t(size - image_at));
    return 0;
}
