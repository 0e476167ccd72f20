// The PNG display: the screen stays in memory while it is drawn and is
// written to the named file, as an indexed-colour PNG, when it closes.
#include "platform/screen/png_display.h"

#include "platform/screen/display.h"
#include "platform/system/replace_file.h"
#include "platform/system/start.h"
#include "platform/system/streams.h"

#include <cstring>

namespace {

std::string PATH;
thread_local ScreenImage IMAGE;
std::vector<PngText> STAMP;
bool TO_STANDARD_OUTPUT = false; // the picture goes to the file kept aside

bool png_open(const char *argument, const char *, const ScreenImage &image, std::string &)
{
    PATH = argument;
    IMAGE = image;
    return true;
}

int png_no_key()
{
    return -1;
}

int png_wait_key(int)
{
    return -1;
}

bool png_close(std::string &reason)
{
    std::vector<uint8_t> png;
    std::string why;
    if (!encode_png(IMAGE.pixels, IMAGE.width, IMAGE.height, IMAGE.rgb, IMAGE.colours, STAMP, png, why)) {
        reason = PATH + ": " + why;
        return false;
    }
    if (TO_STANDARD_OUTPUT)
        return write_aside(png.data(), png.size(), reason);
    return replace_file(PATH.c_str(), png.data(), png.size(), reason);
}

} // namespace

void set_png_stamp(const std::vector<PngText> &texts)
{
    STAMP = texts;
}

bool png_claim_standard_output()
{
    const char *setting = environment("QUENTAR_DISPLAY");
    if (!setting || strncmp(setting, "png:", 4) != 0 || !setting[4] || !is_standard_output(setting + 4))
        return false;
    TO_STANDARD_OUTPUT = set_output_aside();
    return TO_STANDARD_OUTPUT;
}

extern const Display PNG_DISPLAY = {
    .name = "png",
    .argument = ARGUMENT,
    .has_keys = false,
    .terminal_keys = false,
    .pipe_keys = true,
    .open = png_open,
    .poll_key = png_no_key,
    .wait_key = png_wait_key,
    .close = png_close,
    .wait_input = nullptr,
    .take_pointer = nullptr,
    .set_title = nullptr,
};
