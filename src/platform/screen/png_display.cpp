// The PNG display: the screen stays in memory while it is drawn and is
// written to the named file, as an indexed-colour PNG, when it closes.
#include "platform/screen/png_display.h"

#include "platform/screen/display.h"
#include "platform/system/replace_file.h"
#include "platform/system/streams.h"

#include <cstring>

namespace {

// An open PNG display: where the picture goes and what it is written with.
struct PngDisplay {
    std::string path;
    const Screen *screen;
    std::vector<PngText> stamp;
    PngCompression compression;
    bool to_standard_output; // the picture goes to the file kept aside
};

bool png_open(const char *argument, const DisplayOptions &options, const Screen &screen, void *&state,
              std::string &)
{
    state = new PngDisplay{argument, &screen, options.stamp, options.compression, options.png_to_standard_output};
    return true;
}

int png_no_key(void *)
{
    return -1;
}

int png_wait_key(void *, int)
{
    return -1;
}

bool png_close(void *state, std::string &reason)
{
    PngDisplay *display = static_cast<PngDisplay *>(state);
    ScreenImage image = screen_image(*display->screen);
    std::vector<uint8_t> png;
    std::string why;
    bool written = false;
    if (!encode_png(image.pixels, image.width, image.height, image.rgb, image.colours, display->stamp,
                    display->compression, png, why))
        reason = display->path + ": " + why;
    else if (display->to_standard_output)
        written = write_aside(png.data(), png.size(), reason);
    else
        written = replace_file(display->path.c_str(), png.data(), png.size(), reason);
    delete display;
    return written;
}

} // namespace

bool png_claim_standard_output(const char *setting)
{
    if (!setting || strncmp(setting, "png:", 4) != 0 || !setting[4] || !is_standard_output(setting + 4))
        return false;
    return set_output_aside();
}

extern const DisplayKind PNG_DISPLAY = {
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
