// quentar: shows a Creative Voice File as a spectrogram on a 640 x 480,
// 16-colour screen. main runs the stages in order and owns their resources.
#include "control/browse.h"
#include "control/command_line.h"
#include "control/failure.h"
#include "display/renderer.h"
#include "display/screen_setup.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "platform/system/console.h"
#include "platform/system/library.h"
#include "platform/system/start.h"
#include "shared/settings.h"
#include "sound/sound_file.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// --help, -h and --version as argument 1: their text, then the end.
bool answered_option(const char *argument)
{
    if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
        more_help();
        return true;
    }
    if (strcmp(argument, "--version") == 0) {
        print_version();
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

// Loads the sound file or ends the run with the load's failure.
void load_sound_file(const char *file_name, Sound &sound)
{
    static const Failure FAILURES[] = {
        FAIL_CANNOT_OPEN,   // LOAD_OK: not used
        FAIL_CANNOT_OPEN,   // LOAD_CANNOT_OPEN
        FAIL_OUT_OF_MEMORY, // LOAD_OUT_OF_MEMORY
        FAIL_CANNOT_READ,   // LOAD_CANNOT_READ
        FAIL_BAD_FORMAT,    // LOAD_BAD_FORMAT
        FAIL_NO_DECODER,    // LOAD_NO_DECODER
    };
    int error = 0;
    std::string reason;
    watch_mapped_file();
    LoadResult result = load_sound(file_name, RESO, HI_RES != 0, sound, error, reason);
    if (result != LOAD_OK)
        fail(FAILURES[result], error, reason.c_str(), SNDFILE_HINT);
}

// Opens the graphics screen, titled after the file, or ends the run.
void open_screen(const char *file_name)
{
    std::string title = std::string("quentar - ") + file_name;
    set_graph_title(title.c_str());
    if (!initgraph(VGA, VGAHI, ""))
        fail(FAIL_GRAPHICS, 0, graph_error(), graph_hint());
}

// The run from the banner to the screen closed.
int run(int argc, char **argv)
{
    if (argc == 1) {
        help_screen();
        return 0;
    }
    if (answered_option(argv[1]))
        return 0;
    print_banner();
    char *file_name = new char[strlen(argv[1]) + 5];
    make_valid(file_name, argv[1]);
    bool accepted = parse_switches(argc, argv);
    settle_settings();
    if (!pass_settings_page(accepted)) {
        delete[] file_name;
        return 0;
    }

    Sound sound;
    load_sound_file(file_name, sound);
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

} // namespace

int main(int argc, char **argv)
{
    start_program(argc, argv);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        console_restore(); // the terminal given back before the message
        fail(FAIL_OUT_OF_MEMORY);
    }
}
