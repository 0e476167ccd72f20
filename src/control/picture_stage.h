// The picture of one sound as the view options choose it: the span found
// (or the failure of one past the end), the classic plot or the whole view
// drawn on the open screen, and the plotted values written as NPY.
#pragma once
#include "control/failure.h"
#include "control/view_options.h"
#include "display/keep_going.h"
#include "display/screen_setup.h"
#include "display/spectrum_rows.h"
#include "display/whole_view.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/png_file.h"
#include "shared/settings.h"
#include "sound/sound.h"

#include <string>
#include <vector>

// The length of COUNT samples at RATE in milliseconds, rounded down, as
// the caption, the failures and the batch's report write it.
int64_t length_ms(int64_t count, int32_t rate);
// A drawing that goes on until Esc is read from KEYBOARD (a look at it each
// time the drawing asks), and can stop while a key may come.
KeepGoing until_esc(Keyboard &keyboard);
// The layout of SOUND's picture at SETTINGS for OPTIONS (nothing drawn), or
// the failure of a span that starts at or after the sound's end.
Outcome plan_picture(const Sound &sound, const Settings &settings, const ViewOptions &options, Layout &layout);
// What a picture of a loaded sound is drawn from, prepared once for the
// single run and the batch alike: its layout, the values worked out in the
// pass that digests its samples (where asked), and the stamp that it carries.
struct PreparedPicture {
    Layout layout;
    ViewValues values;
    std::vector<PngText> stamp;
    PngCompression compression; // the PNG's: the readable view's its own
};
// Prepares the picture of SOUND (loaded, its view open) under FILE_NAME at
// SETTINGS as OPTIONS choose it into PICTURE: the layout planned, the whole
// or readable view's values worked out with the digest when WITH_VALUES,
// the stamp made, SOUND read through CURSOR where it is read on this thread.
// The failure of a span past the end, or of the file lost while its stamp was read.
Outcome prepare_picture(const Sound &sound, SoundCursor &cursor, const Settings &settings, const ViewOptions &options,
                        const char *file_name, bool with_values, PreparedPicture &picture);
// Sets up SCREEN and draws on it the view that LAYOUT (as planned) and
// OPTIONS choose, the classic plot through VIEW, with a look at KEYBOARD
// as the plot loop looks; false when Esc stopped the drawing. VALUES keeps
// what the whole view worked out.
bool draw_picture(Screen &screen, SpectrumView &view, const char *file_name, const ViewOptions &options,
                  Layout &layout, Keyboard &keyboard, ViewValues &values);
// The readable view's plan of LAYOUT's span of SOUND at SETTINGS.
ReadablePlan plan_of(const Sound &sound, const Settings &settings, const Layout &layout);
// Draws the readable view of PLAN on SCREEN column by column as the threads
// work it out (those of VALUES drawn at once when all are there already),
// then again whole with the top level of every column; false when Esc
// stopped it.
bool draw_readable(Screen &screen, const Sound &sound, const ReadablePlan &plan, const char *file_name,
                   const ViewOptions &options, Keyboard &keyboard, ViewValues &values);
// The readable view's levels of LAYOUT into VALUES by THREADS threads and,
// in the same pass, the digest of its samples, as the stamp takes it.
void readable_values_and_digest(const Sound &sound, const Settings &settings, const Layout &layout,
                                ViewValues &values, int threads, std::string &digest);
// Writes the plotted values of LAYOUT's view to PATH as NPY, THREADS
// threads working out those that VALUES does not hold yet (CURSOR as for
// prepare_picture).
Outcome write_values(const Sound &sound, SoundCursor &cursor, const Settings &settings, const Layout &layout, ViewValues &values,
                     const std::string &path, int threads);
