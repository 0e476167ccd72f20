// The whole view: every column of the unbounded picture, the plot as if the
// screen went on to the right, gathered onto the screen's columns, each
// screen column showing the greatest value of the block of columns it covers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/readable_view.h"
#include "display/keep_going.h"
#include "display/renderer.h"
#include "display/screen_setup.h"
#include "platform/screen/graphics.h"
#include "shared/settings.h"
#include "sound/sound.h"
#include "spectrum/fft.h"

// A worker's own buffers: the frame being turned into its spectrum, the
// last two spectrum rows with their steps, and the blended row. Any number
// of workers may work out columns of one sound at once, each with its own:
// each reads its frames from a window of its own, never from the sound.
struct ColumnWork {
    FftTables fft_tables;       // made for the plan's frame size when first needed
    uint8_t frame[2048];
    uint8_t row[2][1024];       // row k is in row[k & 1]
    int64_t row_step[2] = {-1, -1};
    uint8_t line[2048] = {};    // element bins_read is read, never written: 0
    // The frames come from here: the span's samples window_from on, as many
    // as the steps read, and the span's last sample where a frame goes past
    // the span's end.
    const uint8_t *window = nullptr;
    int64_t window_from = 0;
    uint8_t last = 128;
};

// Into OUT (plan.rows - FIRST_PLOTTED_ROW values, the lowest row first), the
// greatest plotted value of each row over the unbounded columns FIRST to
// LAST, which the plot draws (first_plotted_column to last_plotted_column).
// The samples are read from WORK's window; only WORK is written.
void block_maximum(const ColumnPlan &plan, int64_t first, int64_t last, ColumnWork &work, uint8_t *out);

// The columns of the view that LAYOUT shows, as they go to the screen: the
// first screen column and how many, and for screen column t the unbounded
// columns it covers.
struct ViewColumns {
    int64_t x_first = 0; // the first column drawn
    int64_t count = 0;   // columns drawn: x_first to x_first + count - 1
    int64_t unbounded = 0; // U: the unbounded columns the view covers, from x_first on
};
ViewColumns view_columns(const Layout &layout, const Settings &settings);
// The first and the last unbounded column that screen column x_first + T covers.
int64_t block_first(const ViewColumns &view, int64_t t);
int64_t block_last(const ViewColumns &view, int64_t t);

// What a view's values depend on: its span, whether it is the whole view,
// and the settings that make the columns.
struct ValuesKey {
    int64_t first = -1, count = -1;
    bool whole = false;
    int16_t reso = 0, hi_res = 0, enh_time = 0;
    int32_t vres = 0;
};

// The plotted values of the columns of the view that KEY says, column after
// column, each plan.rows - FIRST_PLOTTED_ROW values from the lowest row up;
// COLUMNS of them worked out so far.
struct ViewValues {
    ValuesKey key;
    int rows = 0;
    int64_t columns = 0;
    std::vector<uint8_t> values;
    ReadableLevels readable; // the readable view's levels instead, when it is drawn
};
// The shape of the values of LAYOUT's view: ROWS a column (the plotted
// rows) and COLUMNS (the view's), as the values file holds them.
void view_values_shape(const Settings &settings, const Layout &layout, int &rows, int64_t &columns);
// VALUES sized for the view of LAYOUT, nothing worked out yet unless they
// are that view's (the same key).
void size_values(const Settings &settings, const Layout &layout, ViewValues &values);
// Draws column T of the view from its values.
void draw_values_column(Screen &screen, const ColumnPlan &plan, const ViewColumns &view, const ViewValues &values,
                        int64_t t);

// Each of these reads SOUND through readers of its own, and through CURSOR
// (the caller's, on this thread) only where none of those can be opened.
//
// Draws the whole view's columns on SCREEN as THREADS threads work them out
// (each column once those left of it are drawn), asking KEEP_GOING once a
// column drawn or a while; false when it said stop. VALUES holds what was
// worked out and drawn.
bool plot_whole(Screen &screen, const Sound &sound, SoundCursor &cursor, const Settings &settings,
                const Layout &layout, const KeepGoing &keep_going, ViewValues &values, int threads);
// Draws the whole view of LAYOUT from VALUES, every column worked out, over
// the plot's rows (the columns left of the view black).
void draw_whole_values(Screen &screen, const Settings &settings, const Layout &layout, const ViewValues &values);
// The values of every column of LAYOUT's whole view into VALUES, by THREADS
// threads, and in the same pass the digest of the span's samples
// (sound_digest's); false, VALUES empty, when the work was stopped. DIGEST is
// left empty where a reader met the end of the file's frames before the
// sound's count: the pass read other windows than sound_digest's, and past
// such damage the samples depend on where the reads began.
bool whole_values_and_digest(const Sound &sound, SoundCursor &cursor, const Settings &settings, const Layout &layout,
                             ViewValues &values, int threads, std::string &digest);
// The values of every column of the view of LAYOUT (the classic view's
// columns of the first screen, or the whole view's), those in VALUES
// already kept.
void finish_view_values(const Sound &sound, SoundCursor &cursor, const Settings &settings, const Layout &layout,
                        ViewValues &values, int threads);
