// The picture stage shared by the single run and the batch, so that both
// draw the same view of the same span and write the same values.
#include "control/picture_stage.h"

#include "display/npy_file.h"
#include "display/picture_stamp.h"
#include "display/readable_screen.h"
#include "sound/precise_reader.h"
#include "sound/sound_digest.h"
#include "display/renderer.h"
#include "platform/system/replace_file.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

const int32_t LOWEST_READABLE_RATE = 100; // Hz

} // namespace

// Makes the pair of questions the plotting functions ask while they work: whether to go on, and
// whether a key can come at all. kbhit comes first so that getch is not called with nothing to
// read. A key other than Esc is taken and dropped. Both lambdas hold KEYBOARD by reference, so it
// must outlive the result.
KeepGoing until_esc(Keyboard &keyboard)
{
    return {[&keyboard] { return !(kbhit(keyboard) && getch(keyboard) == KEY_ESC); },
            [&keyboard] { return keys_may_come(keyboard); }};
}

// Drawing, the pass for the digest and the value file all take their plan from here, so the same
// layout and settings give them the same frames and rows.
ReadablePlan plan_of(const Sound &sound, const Settings &settings, const Layout &layout)
{
    return readable_plan(sound.rate, layout.span, band_reso(settings), layout.readable);
}

// Draws in one of two ways. Levels already complete are drawn once with their final colours;
// otherwise they are worked out and shown as they come, then drawn again when the loudest cell is
// known. Returns false when Esc stopped it.
bool draw_readable(Screen &screen, const Sound &sound, const ReadablePlan &plan, const char *file_name,
                   const ViewOptions &options, Keyboard &keyboard, ViewValues &values)
{
    const ReadableOptions &readable = options.readable;
    // A full count of columns is the sign that the levels are complete.
    if (values.readable.columns == READABLE_COLUMNS) { // worked out with the stamp's digest
        values.readable.top_level = readable_top_level(values.readable, readable.dbfs);
        draw_readable_frame(screen, file_name, plan, values.readable.top_level, readable);
        const ReadableScale scale = readable_scale(values.readable.top_level, readable.range);
        for (int c = 0; c < READABLE_COLUMNS; c++) { // column by column, as Esc may stop it
            if (kbhit(keyboard) && getch(keyboard) == KEY_ESC)
                return false;
            draw_readable_column(screen, values.readable, c, scale);
        }
        return true;
    }
    // The top level depends on the loudest cell, which is not known yet. The scale starts from a
    // power of 0 and is corrected as columns arrive.
    double most = 0; // the greatest power so far
    double top_so_far = readable_top_level(most, readable.dbfs);
    ReadableScale scale = readable_scale(top_so_far, readable.range);
    draw_readable_frame(screen, file_name, plan, top_so_far, readable);
    // Called back by readable_levels. A negative C brings no column to draw, but the keyboard is
    // still looked at, so Esc also works between columns.
    auto show = [&](int c) {
        if (c >= 0) {
            // The cells lie column after column: with 400 rows, row 5 of column 2 is at 2 * 400 +
            // 5 = 805.
            for (int r = 0; r < READABLE_ROWS; r++)
                most = std::max(most, values.readable.power[size_t(c) * READABLE_ROWS + size_t(r)]);
            // A new top changes the scale for this column and those drawn after it. Columns
            // already on the screen keep their old colours until the redraw below.
            if (readable_top_level(most, readable.dbfs) != top_so_far) {
                top_so_far = readable_top_level(most, readable.dbfs);
                scale = readable_scale(top_so_far, readable.range);
            }
            draw_readable_column(screen, values.readable, c, scale);
        }
        return !(kbhit(keyboard) && getch(keyboard) == KEY_ESC);
    };
    bool done = readable_levels(sound, plan, options.threads, values.readable, show);
    values.readable.top_level = readable_top_level(values.readable, readable.dbfs);
    // The columns shown so far may have been coloured by different tops, and the frame was drawn
    // for the first one. Everything is cleared and drawn again with the final top, after an Esc
    // too.
    memset(screen.pixels, 0, sizeof screen.pixels);
    draw_readable_frame(screen, file_name, plan, values.readable.top_level, readable);
    scale = readable_scale(values.readable.top_level, readable.range);
    // Goes by the columns held, not READABLE_COLUMNS, as an Esc may leave fewer.
    for (int c = 0; c < values.readable.columns; c++)
        draw_readable_column(screen, values.readable, c, scale);
    return done;
}

namespace {

// The span's length as the failures state it.
std::string length_text(int64_t count, int32_t rate)
{
    char length[48];
    int64_t ms = length_ms(count, rate);
    // 100500 samples at 8000 Hz are 12562 ms and give "12.562 s long"; the padding keeps 12005 ms
    // from reading as 12.5.
    snprintf(length, sizeof length, "%" PRId64 ".%03" PRId64 " s long", ms / 1000, ms % 1000);
    return length;
}

} // namespace

// Whole seconds and the rest are converted apart, so that COUNT is never multiplied by 1000 as a
// whole, which could overflow for a huge count. 100500 at 8000 Hz: 12 * 1000 + 4500 * 1000 / 8000
// = 12562, rounded down. RATE must not be 0.
int64_t length_ms(int64_t count, int32_t rate)
{
    return count / rate * 1000 + count % rate * 1000 / rate;
}

// Fills VALUES and takes the digest of the samples in the same pass. An empty DIGEST tells the
// caller that the pass gave none it can use.
void readable_values_and_digest(const Sound &sound, const Settings &settings, const Layout &layout,
                                ViewValues &values, int threads, std::string &digest)
{
    SampleDigest *taken = digest_begin();
    bool damaged = false;
    bool done = readable_levels(sound, plan_of(sound, settings, layout), threads, values.readable,
                                [](int) { return true; }, taken, &damaged);
    digest = digest_end(taken);
    // Partial levels are dropped, so that draw_readable does not meet them as finished work.
    if (!done)
        values.readable = ReadableLevels();
    if (!done || damaged) // damage: the pass's windows are not the digest's, and the stamp reads it alone
        digest.clear();
}

// Checks what can be refused before any drawing, the rate and the span, and fills LAYOUT only on
// success.
Outcome plan_picture(const Sound &sound, const Settings &settings, const ViewOptions &options, Layout &layout)
{
    if (options.readable.on && sound.rate < LOWEST_READABLE_RATE) {
        char rate[32];
        snprintf(rate, sizeof rate, "%" PRId32 " Hz", sound.rate);
        return failed(FAIL_LOW_RATE, 0, rate);
    }
    // The span is cut from the same count that the view reads by, and the readable view has its
    // own, from precise_frames.
    const int64_t count = options.readable.on ? precise_frames(sound) : sample_count(sound);
    Span span;
    if (!span_of(options, count, sound.rate, span))
        return failed(FAIL_SPAN_PAST_END, 0, length_text(count, sound.rate));
    if (options.readable.on) {
        // Starts from an empty layout, so nothing of an earlier plan stays; the readable view does
        // without plan_layout.
        layout = Layout();
        layout.span = span;
        layout.readable = options.readable;
        layout.readable_frames = count;
        // The length of the chosen span, not of the whole sound. The rate was checked above, so it
        // is no zero divisor.
        layout.length_ms = uint64_t(span.count) * 1000 / uint64_t(uint32_t(sound.rate));
        return Outcome();
    }
    layout = plan_layout(sound, settings, span, options.whole);
    return Outcome();
}

// Plans, works out the values if asked, then makes the stamp, in that order: the values need the
// layout, and the stamp takes the digest they leave. Without WITH_VALUES, or for the detail view,
// the digest goes to picture_stamp empty.
Outcome prepare_picture(const Sound &sound, SoundCursor &cursor, const Settings &settings, const ViewOptions &options,
                        const char *file_name, bool with_values, PreparedPicture &picture)
{
    Outcome planned = plan_picture(sound, settings, options, picture.layout);
    if (!planned.ok)
        return planned;
    const Layout &layout = picture.layout;
    // The whole or readable view worked out before it is drawn, in the
    // pass that reads the samples for the stamp's digest.
    std::string digest;
    if (with_values && layout.whole)
        whole_values_and_digest(sound, cursor, settings, layout, picture.values, options.threads, digest);
    if (with_values && layout.readable.on)
        readable_values_and_digest(sound, settings, layout, picture.values, options.threads, digest);
    picture.stamp = stamp_texts(picture_stamp(sound, cursor, settings, file_name, layout, options.whole,
                                              options.from.given || options.to.given, options.threads, digest));
    if (layout.readable.on)
        picture.compression = READABLE_PNG_COMPRESSION;
    // Asked last, because both the values and the stamp read the samples, and the file may be lost
    // during either.
    if (sound_file_lost(sound)) // the stamp is not the file's
        return failed(FAIL_FILE_CHANGED);
    return Outcome();
}

// Chooses among the readable, detail and whole view by LAYOUT, which must be planned already. The
// result is that of the chosen drawing function; draw_readable's false means Esc.
bool draw_picture(Screen &screen, SpectrumView &view, const char *file_name, const ViewOptions &options,
                  Layout &layout, Keyboard &keyboard, ViewValues &values)
{
    if (layout.readable.on)
        return draw_readable(screen, *view.sound, plan_of(*view.sound, *view.settings, layout), file_name, options,
                             keyboard, values);
    set_up_screen(screen, view, file_name, layout); // as prepare_picture planned it
    if (!layout.whole)
        return plot(screen, view, layout, until_esc(keyboard));
    return plot_whole(screen, *view.sound, view.cursor, *view.settings, layout, until_esc(keyboard), values, options.threads);
}

// Writes the complete values even when Esc cut the drawing short: what is lacking is worked out
// here first, so VALUES may change.
Outcome write_values(const Sound &sound, SoundCursor &cursor, const Settings &settings, const Layout &layout, ViewValues &values,
                     const std::string &path, int threads)
{
    std::vector<uint8_t> bytes;
    if (layout.readable.on) {
        // The callback always agrees to go on, so no key stops this pass.
        if (values.readable.columns < READABLE_COLUMNS)
            readable_levels(sound, plan_of(sound, settings, layout), threads, values.readable, [](int) { return true; });
        bytes = npy_level_bytes(values.readable);
    } else {
        finish_view_values(sound, cursor, settings, layout, values, threads);
        bytes = npy_bytes(values);
    }
    // WHY becomes the detail that the failure message puts after "Cannot write ".
    std::string why;
    if (!replace_file(path.c_str(), bytes.data(), bytes.size(), why))
        return failed(FAIL_PICTURE_WRITE, 0, why);
    return Outcome();
}
