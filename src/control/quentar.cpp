// quentar: shows a Creative Voice File as a spectrogram on a 640 x 480,
// 16-colour screen. main runs the stages in order and owns their resources.
#include "control/batch.h"
#include "control/browse.h"
#include "control/command_line.h"
#include "control/failure.h"
#include "control/sound_stage.h"
#include "display/picture_stamp.h"
#include "display/renderer.h"
#include "display/screen_setup.h"
#include "display/spectrum_rows.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/png_display.h"
#include "platform/system/start.h"
#include "platform/system/streams.h"
#include "shared/settings.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// --help, -h and --version as argument 1: their text, then the end (a
// failure when the text could not be written).
bool answered_option(const char *argument)
{
    if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
        more_help();
        check_output();
        return true;
    }
    if (strcmp(argument, "--version") == 0) {
        print_version();
        check_output();
        return true;
    }
    return false;
}

// Reads every switch into SETTINGS; false when one was rejected.
bool parse_switches(int argc, char **argv, Settings &settings)
{
    bool accepted = true;
    for (int i = 2; i < argc; i++)
        accepted = parse(argv[i], settings) && accepted;
    return accepted;
}

// The settings page, when asked for or when a switch was rejected: false
// when the run ends there. With nobody left to press a key after a
// rejected switch, the run fails as a command-line error does.
bool pass_settings_page(const Settings &settings, Keyboard &keyboard, bool accepted)
{
    if (!settings.PAUSE)
        return true;
    PageEnd end = settings_page(settings, keyboard);
    if (end == PAGE_NOBODY && !accepted)
        fail(FAIL_REJECTED_SWITCH);
    return end == PAGE_GO_ON;
}

// The file's name as the run reads it: "-" is standard input, which then
// gives no keys; any other name gets its default extension.
char *complete_name(const char *argument, Keyboard &keyboard)
{
    char *file_name = new char[strlen(argument) + 5];
    if (strcmp(argument, "-") == 0) {
        strcpy(file_name, argument);
        keyboard_use_keys(keyboard, "", 0);
    } else {
        make_valid(file_name, argument);
    }
    return file_name;
}

// Loads the sound file and makes its view, and stamps the picture to come
// with it, or ends the run with the load's failure.
void load_and_stamp(const char *file_name, const Settings &settings, Sound &sound, SpectrumView &view,
                    DisplayOptions &options)
{
    watch_mapped_file();
    Outcome loaded = load_sound_file(file_name, settings, sound);
    if (loaded.ok)
        loaded = open_sound_view(view, sound, settings);
    if (!loaded.ok)
        fail(loaded);
    options.stamp = stamp_texts(picture_stamp(sound, settings, file_name));
}

// Opens the display that SETTING chose on SCREEN, titled after the file,
// or ends the run.
OpenDisplay open_screen(const char *file_name, const char *setting, DisplayOptions &options, Screen &screen)
{
    options.title = std::string("quentar - ") + file_name;
    initgraph(screen);
    OpenDisplay display;
    std::string reason, hint;
    if (!open_display(setting, options, screen, display, reason, hint))
        fail(FAIL_GRAPHICS, 0, reason.c_str(), hint.c_str());
    return display;
}

} // namespace

int main(int argc, char **argv)
{
    start_program(argc, argv);
    open_closed_streams();
    quiet_library_errors(); // before any library is loaded and any thread started
    const std::string setting = environment("QUENTAR_DISPLAY") ? environment("QUENTAR_DISPLAY") : "";
    DisplayOptions options;
    options.png_to_standard_output = png_claim_standard_output(setting.c_str());
    if (argc > 1 && strcmp(argv[1], "--batch") == 0)
        return run_batch(argc, argv);
    watch_memory();
    if (argc == 1) {
        help_screen();
        return 0;
    }
    if (answered_option(argv[1]))
        return 0;
    print_banner();
    Keyboard keyboard;
    char *file_name = complete_name(argv[1], keyboard);
    Settings settings;
    bool accepted = parse_switches(argc, argv, settings);
    settle_settings(settings);
    if (!pass_settings_page(settings, keyboard, accepted)) {
        delete[] file_name;
        return 0;
    }

    Sound sound;
    SpectrumView view;
    load_and_stamp(file_name, settings, sound, view, options);
    fflush(stdout); // every console text comes before the screen opens
    std::unique_ptr<Screen> screen(new Screen); // its pixels are set by initgraph
    OpenDisplay display = open_screen(file_name, setting.c_str(), options, *screen);
    keyboard.source = key_source(display, input_is_terminal(keyboard));
    Layout layout = set_up_screen(*screen, view, file_name);
    if (plot(*screen, view, layout, keyboard))
        browse(*screen, view, layout, file_name, display, keyboard); // the last key, with the mouse in a window
    else
        getch(keyboard);
    std::string reason;
    if (!close_display(display, reason))
        fail(FAIL_PICTURE_WRITE, 0, reason.c_str());
    close_view(view);
    release_sound(sound);
    delete[] file_name;
    return 0;
}
