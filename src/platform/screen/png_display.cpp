// The PNG display: the screen stays in memory while it is drawn and is
// written to the named file, as an indexed-colour PNG, when it closes.
#include "platform/screen/display.h"
#include "platform/screen/png_file.h"
#include "platform/system/replace_file.h"

#include <vector>

namespace {

std::string PATH;
ScreenImage IMAGE;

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
    if (!encode_png(IMAGE.pixels, IMAGE.width, IMAGE.height, IMAGE.rgb, IMAGE.colours, png, why)) {
        reason = PATH + ": " + why;
        return false;
    }
    return replace_file(PATH.c_str(), png.data(), png.size(), reason);
}

} // namespace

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
