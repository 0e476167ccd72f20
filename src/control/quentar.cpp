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
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/png_display.h"
#include "platform/system/start.h"
#include "shared/settings.h"

#include <cstring>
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

// Reads every switch; false when one was rejected.
bool parse_switches(int argc, char **argv)
{
    bool accepted = true;
    for (int i = 2; i < argc; i++)
        accepted = parse(argv[i]) && accepted;
    return accepted;
}

// The settings page, when asked for or when a switch was rejected: false
// when the run ends there. With nobody left to press a key after a
// rejected switch, the run fails as a command-line error does.
bool pass_settings_page(bool accepted)
{
    if (!PAUSE)
        return true;
    PageEnd end = settings_page();
    if (end == PAGE_NOBODY && !accepted)
        fail(FAIL_REJECTED_SWITCH);
    return end == PAGE_GO_ON;
}

// The file's name as the run reads it: "-" is standard input, which then
// gives no keys; any other name gets its default extension.
char *complete_name(const char *argument)
{
    char *file_name = new char[strlen(argument) + 5];
    if (strcmp(argument, "-") == 0) {
        strcpy(file_name, argument);
        keyboard_use_keys("", 0);
    } else {
        make_valid(file_name, argument);
    }
    return file_name;
}

// Loads the sound file, and stamps the picture to come with it, or ends the
// run with the load's failure.
void load_and_stamp(const char *file_name, Sound &sound)
{
    watch_mapped_file();
    Outcome loaded = load_sound_file(file_name, sound);
    if (!loaded.ok)
        fail(loaded);
    PictureStamp stamp = picture_stamp(sound, file_name);
    set_png_stamp({{"Software", stamp.software}, {"Source", stamp.source}});
}

// Opens the graphics screen, titled after the file, or ends the run.
void open_screen(const char *file_name)
{
    std::string title = std::string("quentar - ") + file_name;
    set_graph_title(title.c_str());
    if (!initgraph(VGA, VGAHI, ""))
        fail(FAIL_GRAPHICS, 0, graph_error(), graph_hint());
}

} // namespace

int main(int argc, char **argv)
{
    start_program(argc, argv);
    watch_memory();
    png_claim_standard_output();
    if (argc > 1 && strcmp(argv[1], "--batch") == 0)
        return run_batch(argc, argv);
    if (argc == 1) {
        help_screen();
        return 0;
    }
    if (answered_option(argv[1]))
        return 0;
    print_banner();
    char *file_name = complete_name(argv[1]);
    bool accepted = parse_switches(argc, argv);
    settle_settings();
    if (!pass_settings_page(accepted)) {
        delete[] file_name;
        return 0;
    }

    Sound sound;
    load_and_stamp(file_name, sound);
    fflush(stdout); // every console text comes before the screen opens
    open_screen(file_name);
    Layout layout = set_up_screen(sound, file_name);
    if (plot(sound, layout))
        browse(sound, layout, file_name); // the last key, with the mouse in a window
    else
        getch();
    if (!closegraph())
        fail(FAIL_PICTURE_WRITE, 0, graph_error());
    release_sound(sound);
    delete[] file_name;
    restorecrtmode();
    return 0;
}
