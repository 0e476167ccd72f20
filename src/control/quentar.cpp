// quentar: shows a recorded sound (a Creative Voice File, or any file that
// libsndfile reads) as a spectrogram on a 640 x 480, 16-colour screen, or a
// batch of them as PNG files. main runs the stages in order and owns their resources.
#include "control/batch.h"
#include "control/batch_plan.h"
#include "control/browse.h"
#include "control/command_line.h"
#include "control/failure.h"
#include "control/picture_stage.h"
#include "control/readable_browse.h"
#include "control/view_options.h"
#include "control/sound_stage.h"
#include "display/readable_screen.h"
#include "display/renderer.h"
#include "display/screen_setup.h"
#include "display/spectrum_rows.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/png_display.h"
#include "platform/system/batch_system.h"
#include "platform/system/console.h"
#include "platform/system/replace_file.h"
#include "platform/system/start.h"
#include "platform/system/streams.h"
#include "shared/settings.h"

#include <cstdio>
#include <cstdlib>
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

// Keeps the user's standard streams for the outputs that name them, before
// any text is written: standard output for the values when --npy names it
// (/dev/stdout), as png:- keeps it for the picture, so that every text goes
// to standard error instead; and when standard error is an output as well
// (the picture's target SETTING or the values named /dev/stderr) or writes
// to standard output's file (2>&1), the texts go nowhere, and only a
// failure's message reaches standard error.
void claim_streams_for_outputs(int argc, char **argv, const std::string &setting)
{
    ViewOptions options;
    std::string why;
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++) // before the file or after it
        if (read_view_option(argc, argv, i, options, why) < 0)
            return; // the command line is refused later
    if (standard_stream_named(options.npy.c_str()) == 1)
        set_output_aside();
    bool picture_there = strncmp(setting.c_str(), "png:", 4) == 0 && standard_stream_named(setting.c_str() + 4) == 2;
    bool error_output = picture_there || standard_stream_named(options.npy.c_str()) == 2;
    if (error_output && error_shares_output())
        set_output_aside(); // standard output's texts would reach standard error's file
    if (error_output || error_shares_output())
        leave_texts_out(); // when standard output is kept aside
}

const char USAGE[] = "usage: quentar FILE [switches] [--whole] [--from S] [--to T] [--npy FILE]\n";

// Whether ARGUMENT may be an option wherever it stands: a long option
// ("--" and more) or -o.
bool is_option(const char *argument)
{
    return (strncmp(argument, "--", 2) == 0 && argument[2] != '\0') || strcmp(argument, "-o") == 0;
}

// The index of the sound file's argument: the first that is neither a
// known option nor an option's value, or the one behind "--"; 0 when none is.
// The picture's file of -o FILE (or --output FILE) into OUTPUT.
int file_argument(int argc, char **argv, std::string &output)
{
    ViewOptions options;
    std::string why;
    int file = 0;
    for (int i = 1; i < argc && file == 0; i++) {
        if (strcmp(argv[i], "--") == 0)
            file = i + 1 < argc ? i + 1 : -1;
        else if (!is_option(argv[i]) || read_view_option(argc, argv, i, options, why) == 0)
            file = i; // an unknown long option is a name, as "--.voc" is
    }
    for (int i = file + 1; file > 0 && i < argc && strcmp(argv[i], "--") != 0; i++)
        read_view_option(argc, argv, i, options, why);
    output = options.output;
    return file < 0 ? 0 : file;
}

// Ends the run with WHY and the usage line: status 2.
[[noreturn]] void usage_error(const std::string &why)
{
    fflush(stdout);
    fprintf(message_stream(), "quentar: %s\n%s", why.c_str(), USAGE);
    exit(2);
}

// Reads every switch into SETTINGS and every option into OPTIONS, wherever
// they stand but at FILE, the sound file's argument ("--" ends the options),
// and the whole view's threads; false when a switch was rejected. A wrong
// option or QUENTAR_THREADS, and a switch that the readable view does not
// take with it, end the run with the usage line and status 2.
bool parse_switches(int argc, char **argv, int file, Settings &settings, ViewOptions &options)
{
    bool accepted = true, ended = false;
    std::string why, not_readable;
    for (int i = 1; i < argc; i++) {
        if (i == file)
            continue;
        if (!ended && strcmp(argv[i], "--") == 0) {
            ended = true;
            continue;
        }
        int option = ended ? 0 : read_view_option(argc, argv, i, options, why);
        if (option == 0) {
            if (not_readable.empty() && !readable_takes(argv[i]))
                not_readable = argv[i];
            accepted = parse(argv[i], settings) && accepted;
        } else if (option < 0) {
            break;
        }
    }
    if (why.empty())
        view_options_valid(options, why);
    if (why.empty() && options.readable.on && !not_readable.empty())
        why = not_readable + " does not apply to the readable view";
    if (why.empty())
        options.threads = whole_threads(environment("QUENTAR_THREADS"), processor_count(), 1, why);
    if (!why.empty()) {
        fflush(stdout);
        fprintf(message_stream(), "quentar: %s\n%s", why.c_str(), USAGE);
        exit(2);
    }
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

// Ends the run when its outputs cannot be written as asked: the picture
// PICTURE ("" for none, or standard output) and the values NPY one file
// (status 2, as a command-line error), or either of them the sound's file
// FILE_NAME (its failure to write, before the sound is read).
void check_outputs(const char *file_name, const std::string &picture, const std::string &npy)
{
    if (!picture.empty() && !npy.empty() && earlier_same_output({picture, npy})[1] >= 0) {
        fflush(stdout);
        fprintf(message_stream(), "quentar: the picture and the values are one file, %s\n%s", npy.c_str(), USAGE);
        end_run(2);
    }
    std::string why = output_conflicts({file_name}, {picture}, {npy})[0];
    if (!why.empty())
        fail(FAIL_PICTURE_WRITE, 0, why.c_str());
}

// Ends the run with FAIL_FILE_CHANGED, the terminal given back first, when
// a page of the sound's file could not be read: what was drawn from it
// since is not the file's.
void end_if_file_lost(const Sound &sound)
{
    if (!sound_file_lost(sound))
        return;
    console_restore();
    fail(FAIL_FILE_CHANGED);
}

// Loads the sound file and makes its view, prepares its picture as CHOSEN
// (the layout and the stamp), or ends the run with the load's failure, the
// span's or the lost file's. The whole or readable view of a picture TO_PNG
// goes into VALUES on the way.
Layout load_and_stamp(const char *file_name, const Settings &settings, const ViewOptions &chosen, Sound &sound,
                      SpectrumView &view, DisplayOptions &options, bool to_png, ViewValues &values)
{
    watch_mapped_file();
    Outcome loaded = load_sound_file(file_name, settings, sound);
    if (loaded.ok)
        loaded = open_sound_view(view, sound, settings);
    // A PNG's whole or readable view is worked out with the stamp's digest.
    PreparedPicture picture;
    if (loaded.ok)
        loaded = prepare_picture(sound, view.cursor, settings, chosen, file_name, to_png, picture);
    if (!loaded.ok)
        fail(loaded);
    options.stamp = picture.stamp;
    options.compression = picture.compression;
    values = std::move(picture.values);
    return picture.layout;
}

// Opens the display that SETTING chose on SCREEN, with TITLE,
// or ends the run.
OpenDisplay open_screen(const std::string &title, const char *setting, DisplayOptions &options, Screen &screen)
{
    options.title = title;
    initgraph(screen);
    OpenDisplay display;
    std::string reason, hint;
    if (!open_display(setting, options, screen, display, reason, hint))
        fail(FAIL_GRAPHICS, 0, reason.c_str(), hint.c_str());
    return display;
}

// The run: the batch, or one sound's picture.
int run(int argc, char **argv)
{
    start_program(argc, argv);
    open_closed_streams();
    quiet_library_errors(); // before any library is loaded and any thread started
    replace_file_fail_at_size_limit();
    std::string setting = environment("QUENTAR_DISPLAY") ? environment("QUENTAR_DISPLAY") : "";
    std::string output;
    if (argc > 1 && strcmp(argv[1], "--batch") != 0 && file_argument(argc, argv, output) >= 0 && !output.empty())
        setting = "png:" + output; // -o FILE: the PNG display, whatever the environment says
    DisplayOptions options;
    options.png_to_standard_output = png_claim_standard_output(setting.c_str());
    if (argc > 1 && strcmp(argv[1], "--batch") == 0)
        return run_batch(argc, argv);
    if (argc == 1) {
        help_screen();
        return 0;
    }
    if (answered_option(argv[1]))
        return 0;
    claim_streams_for_outputs(argc, argv, setting);
    print_banner();
    Keyboard keyboard;
    int file = file_argument(argc, argv, output);
    if (file == 0)
        usage_error("no sound file is named");
    char *file_name = complete_name(argv[file], keyboard);
    if (!output.empty()) // nobody is waited for: the page goes on, the picture is drawn whole
        keyboard_use_keys(keyboard, "\r", 1);
    Settings settings;
    ViewOptions chosen;
    bool accepted = parse_switches(argc, argv, file, settings, chosen);
    settle_settings(settings);
    const bool to_png = strncmp(setting.c_str(), "png:", 4) == 0;
    check_outputs(file_name, !to_png ? "" : options.png_to_standard_output ? "/dev/stdout" : setting.substr(4),
                  chosen.npy);
    if (!pass_settings_page(settings, keyboard, accepted)) {
        delete[] file_name;
        return 0;
    }

    Sound sound;
    SpectrumView view;
    ViewValues values;
    Layout layout = load_and_stamp(file_name, settings, chosen, sound, view, options, to_png, values);
    fflush(stdout); // every console text comes before the screen opens
    std::unique_ptr<Screen> screen(new Screen); // its pixels are set by initgraph
    std::string title = layout.readable.on ? readable_title(file_name, plan_of(sound, settings, layout),
                                                            layout.readable_frames, ReadableLevels(), false, 0, 0)
                                           : std::string("quentar - ") + file_name;
    OpenDisplay display = open_screen(title, setting.c_str(), options, *screen);
    keyboard.source = key_source(display, input_is_terminal(keyboard));
    bool ended = draw_picture(*screen, view, file_name, chosen, layout, keyboard, values);
    end_if_file_lost(sound);
    Outcome written =
        chosen.npy.empty() ? Outcome() : write_values(sound, view.cursor, settings, layout, values, chosen.npy, chosen.threads);
    if (ended && layout.readable.on) // the last key, with the mouse in a window
        browse_readable(*screen, sound, settings, layout, file_name, display, keyboard, values, chosen);
    else if (ended)
        browse(*screen, view, layout, file_name, display, keyboard, values, chosen);
    else
        getch(keyboard);
    end_if_file_lost(sound);
    std::string reason;
    bool shown = closegraph(display, reason);
    if (!shown && !written.ok) // both are told: the picture's failure, then the values'
        print_failure(FAIL_PICTURE_WRITE, 0, reason.c_str());
    if (!shown && written.ok)
        fail(FAIL_PICTURE_WRITE, 0, reason.c_str());
    if (!written.ok)
        fail(written);
    close_view(view);
    release_sound(sound);
    delete[] file_name;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return run_failing_out_of_memory(run, argc, argv);
}
