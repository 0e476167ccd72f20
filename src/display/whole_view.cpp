// The whole view: the unbounded picture's columns worked out step by step
// with only the last two spectrum rows kept, and each screen column the
// block maximum of the columns it covers, coloured by the classic scale.
#include "display/whole_view.h"

#include "display/layout.h"
#include "display/spectrum_rows.h"
#include "sound/ordered_work.h"
#include "sound/sample_reader.h"
#include "sound/sound_digest.h"
#include "spectrum/fft.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

namespace {

// Spectrum row K of the plan's span, worked out into WORK unless it is there.
const uint8_t *work_row(const Sound &sound, const ColumnPlan &plan, int64_t k, ColumnWork &work)
{
    uint8_t *row = work.row[k & 1];
    if (work.row_step[k & 1] == k)
        return row;
    int64_t start = frame_start(plan.geometry, k);
    if (work.window) { // as span_frame reads the span, from the window
        int64_t there = std::max<int64_t>(0, std::min<int64_t>(plan.span.count - start, plan.reso));
        memcpy(work.frame, work.window + (start - work.window_from), size_t(there));
        memset(work.frame + there, work.last, size_t(plan.reso - there));
    } else {
        span_frame(sound, plan.span, start, plan.reso, work.frame);
    }
    if (work.fft_tables.size != plan.reso)
        make_fft_tables(work.fft_tables, plan.reso);
    fft(work.frame, plan.reso, work.fft_tables);
    memcpy(row, work.frame, size_t(plan.mode.step));
    work.row_step[k & 1] = k;
    return row;
}

} // namespace

void block_maximum(const Sound &sound, const ColumnPlan &plan, int64_t first, int64_t last, ColumnWork &work,
                   uint8_t *out)
{
    const int count = plan.rows - FIRST_PLOTTED_ROW;
    const int16_t cols = plan.mode.cols;
    uint8_t values[512];
    memset(out, 0, size_t(count));
    for (int64_t x = first; x <= last;) {
        const StepColumn column = step_of(plan.geometry, x);
        const int64_t k = column.k;
        int16_t i = int16_t(column.i);
        const uint8_t *prev = work_row(sound, plan, k - 1, work);
        const uint8_t *cur = work_row(sound, plan, k, work);
        for (; i <= cols && x <= last; i++, x++) {
            midbar(prev, cur, work.line, plan.bins_read, i, cols);
            plotted_values(plan, work.line, values);
            for (int j = 0; j < count; j++)
                out[j] = std::max(out[j], values[j]);
        }
    }
}

ViewColumns view_columns(const Layout &layout, const Settings &settings)
{
    ViewColumns view;
    view.x_first = first_plotted_column(layout, settings);
    int64_t x_last = last_plotted_column(layout, settings);
    view.unbounded = x_last >= view.x_first ? x_last - view.x_first + 1 : 0;
    const int64_t screen_columns = SCREEN_X + 1 - view.x_first;
    if (layout.whole) {
        view.count = screen_columns;
    } else { // the classic view: its drawn columns of the first screen, one each
        view.count = std::max<int64_t>(0, std::min(view.unbounded, screen_columns));
        view.unbounded = view.count;
    }
    return view;
}

int64_t block_first(const ViewColumns &view, int64_t t)
{
    return view.x_first + t * view.unbounded / view.count;
}

int64_t block_last(const ViewColumns &view, int64_t t)
{
    return view.x_first + (t + 1) * view.unbounded / view.count - 1;
}

void view_values(const Sound &sound, const Settings &settings, const Layout &layout, int64_t t_from, int64_t t_to,
                 ColumnWork &work, ViewValues &values)
{
    const ColumnPlan plan = plan_columns(layout, settings);
    const ViewColumns view = view_columns(layout, settings);
    const size_t count = size_t(plan.rows - FIRST_PLOTTED_ROW);
    for (int64_t t = t_from; t < t_to; t++)
        block_maximum(sound, plan, block_first(view, t), block_last(view, t), work,
                      values.values.data() + size_t(t) * count);
}

void view_values_shape(const Settings &settings, const Layout &layout, int &rows, int64_t &columns)
{
    rows = int(settings.VRES) - FIRST_PLOTTED_ROW;
    columns = view_columns(layout, settings).count;
}

namespace {

// VALUES sized for the view of LAYOUT, nothing worked out yet unless it is.
void size_values(const Settings &settings, const Layout &layout, ViewValues &values)
{
    int rows;
    int64_t columns;
    view_values_shape(settings, layout, rows, columns);
    size_t size = size_t(columns) * size_t(rows);
    if (values.rows != rows || values.values.size() != size) {
        values.rows = rows;
        values.columns = 0;
        values.values.assign(size, 0);
    }
}

// Draws column T of the view from its values.
void draw_values_column(Screen &screen, const ColumnPlan &plan, const ViewColumns &view, const ViewValues &values,
                        int64_t t)
{
    uint8_t colours[512];
    const uint8_t *v = values.values.data() + size_t(t) * size_t(values.rows);
    for (int j = 0; j < values.rows; j++)
        colours[j] = plan.colour_of[v[j]];
    put_column(screen, int(view.x_first + t), plan.mode.base_y - FIRST_PLOTTED_ROW, colours, values.rows);
}

} // namespace

namespace {

// The unbounded columns that one thread works out at a time, at most: a
// window of samples of a few hundred KiB in every mode.
const int64_t PIECE_COLUMNS = 4096;
// A thread for every so many samples of the span, so that a short sound
// does not start threads it has no work for.
const int64_t SAMPLES_A_THREAD = int64_t(1) << 20;

// Unbounded columns FIRST to LAST of screen column T.
struct Piece {
    int64_t t, first, last;
};

// The pieces of columns T_FROM to T_TO - 1 of VIEW, in order: each column's
// unbounded columns PIECE_COLUMNS at a time.
std::vector<Piece> view_pieces(const ViewColumns &view, int64_t t_from, int64_t t_to)
{
    std::vector<Piece> pieces;
    for (int64_t t = t_from; t < t_to; t++) {
        int64_t last = block_last(view, t);
        for (int64_t x = block_first(view, t);; x += PIECE_COLUMNS) {
            pieces.push_back({t, x, std::min(last, x + PIECE_COLUMNS - 1)});
            if (x + PIECE_COLUMNS > last)
                break;
        }
    }
    return pieces;
}

// The span's samples that the steps of PIECE read (FROM to TO - 1 of the
// span: from its start for the first piece, to its end for the last, when
// the samples are digested), into SAMPLES through READER, and WORK set to
// read its frames there.
void read_window(const ColumnPlan &plan, const Piece &piece, bool whole_span_first, bool whole_span_last,
                 SampleReader &reader, std::vector<uint8_t> &samples, ColumnWork &work)
{
    const int64_t count = plan.span.count;
    const SampleWindow read = window(plan.geometry, piece.first, piece.last);
    int64_t from = whole_span_first ? 0 : read.from;
    int64_t to = whole_span_last ? count : read.to;
    samples.resize(size_t(to - from));
    reader_samples(reader, plan.span.first + from, to - from, samples.data());
    work.window = samples.data();
    work.window_from = from;
    work.last = count > 0 && to == count ? samples[size_t(to - from - 1)] : 128;
}

// The threads for the whole view of a span of COUNT samples: THREADS at
// most, one for every SAMPLES_A_THREAD samples, at least one.
int threads_for(int64_t count, int threads)
{
    return int(std::max<int64_t>(1, std::min<int64_t>(threads, count / SAMPLES_A_THREAD)));
}

// What one worker of the pool works with: its frames' buffers, the
// samples of its piece, the piece's greatest values.
struct Worker {
    ColumnWork work;
    std::vector<uint8_t> window;
    uint8_t part[512];
};

// Works out columns T_FROM to T_TO - 1 of the view into VALUES with THREADS
// threads; after each column (in order) is whole, SHOW_COLUMN(t) is called
// on this thread, and SHOW_COLUMN(-1) now and then while it waits; when it
// returns false the threads stop. False when they were stopped;
// VALUES.columns counts the columns made whole in order. DIGEST, when
// given (and the columns are all of them), takes every sample of the span;
// false when it could not (the sound read as its buffer gives it).
bool work_view(const Sound &sound, const Settings &settings, const Layout &layout, int64_t t_from, int64_t t_to,
               ViewValues &values, int threads, const std::function<bool(int64_t)> &show_column,
               SampleDigest *digest = nullptr)
{
    const ColumnPlan plan = plan_columns(layout, settings);
    const ViewColumns view = view_columns(layout, settings);
    const std::vector<Piece> pieces = view_pieces(view, t_from, t_to);
    const int64_t last = int64_t(pieces.size()) - 1;
    const size_t rows = size_t(plan.rows - FIRST_PLOTTED_ROW);
    std::fill(values.values.begin() + long(size_t(t_from) * size_t(values.rows)),
              values.values.begin() + long(size_t(t_to) * size_t(values.rows)), 0);
    OrderedWork work;
    work.pieces = int64_t(pieces.size());
    work.threads = threads_for(plan.span.count, threads);
    std::vector<Worker> workers(size_t(ordered_workers(work)));
    std::mutex merging; // over the values of the columns being worked out
    work.read = [&](int w, int64_t p, SampleReader &reader) {
        Worker &own = workers[size_t(w)];
        read_window(plan, pieces[size_t(p)], digest && p == 0, digest && p == last, reader, own.window, own.work);
    };
    work.work = [&](int w, int64_t p) {
        Worker &own = workers[size_t(w)];
        const Piece &piece = pieces[size_t(p)];
        block_maximum(sound, plan, piece.first, piece.last, own.work, own.part);
        std::lock_guard<std::mutex> hold(merging);
        uint8_t *out = values.values.data() + size_t(piece.t) * rows;
        for (size_t j = 0; j < rows; j++)
            out[j] = std::max(out[j], own.part[j]);
    };
    if (digest) // each piece's samples up to the next piece's, in order
        work.in_order = [&](int w, int64_t p) {
            const Worker &own = workers[size_t(w)];
            int64_t to = p == last ? plan.span.count : window(plan.geometry, pieces[size_t(p) + 1].first, pieces[size_t(p) + 1].last).from;
            digest_add(*digest, own.window.data(), to - own.work.window_from);
        };
    work.done = [&](int64_t p) {
        if (p < last && pieces[size_t(p) + 1].t == pieces[size_t(p)].t)
            return true;
        values.columns = pieces[size_t(p)].t + 1;
        return show_column(pieces[size_t(p)].t);
    };
    work.keep_going = [&] { return show_column(-1); };
    OrderedEnd end = run_ordered(sound, work);
    bool going = end != ORDERED_STOPPED;
    if (end == ORDERED_NO_READER) { // worked out here, as the sound's buffer gives them
        if (digest)
            return false;
        for (int64_t t = values.columns; t < t_to && going; t++) {
            ColumnWork here;
            view_values(sound, settings, layout, t, t + 1, here, values);
            values.columns = t + 1;
            going = show_column(t);
        }
    }
    return going;
}

} // namespace

bool plot_whole(Screen &screen, const Sound &sound, const Settings &settings, const Layout &layout,
                Keyboard &keyboard, ViewValues &values, int threads)
{
    const ColumnPlan plan = plan_columns(layout, settings);
    const ViewColumns view = view_columns(layout, settings);
    size_values(settings, layout, values);
    if (kbhit(keyboard) && getch(keyboard) == KEY_ESC)
        return false;
    // Column T drawn (none for -1), then a look at the keyboard unless it was the last.
    auto show = [&](int64_t t) {
        if (t >= 0)
            draw_values_column(screen, plan, view, values, t);
        return t == view.count - 1 || !(kbhit(keyboard) && getch(keyboard) == KEY_ESC);
    };
    for (int64_t t = 0; t < values.columns; t++) // those worked out already
        if (!show(t))
            return false;
    return work_view(sound, settings, layout, values.columns, view.count, values, threads, show);
}

void draw_whole_values(Screen &screen, const Settings &settings, const Layout &layout, const ViewValues &values)
{
    const ColumnPlan plan = plan_columns(layout, settings);
    const ViewColumns view = view_columns(layout, settings);
    const uint8_t BLACK[512] = {};
    for (int64_t x = 0; x < view.x_first; x++)
        put_column(screen, int(x), plan.mode.base_y - FIRST_PLOTTED_ROW, BLACK, values.rows);
    for (int64_t t = 0; t < values.columns; t++)
        draw_values_column(screen, plan, view, values, t);
}

bool whole_values_and_digest(const Sound &sound, const Settings &settings, const Layout &layout, ViewValues &values,
                             int threads, std::string &digest)
{
    values = ViewValues();
    size_values(settings, layout, values);
    SampleDigest *taken = digest_begin();
    int64_t count = view_columns(layout, settings).count;
    bool done = work_view(sound, settings, layout, 0, count, values, threads, [](int64_t) { return true; }, taken);
    std::string hex = digest_end(taken);
    if (!done) {
        values = ViewValues();
        return false;
    }
    digest = hex;
    return true;
}

void finish_view_values(const Sound &sound, const Settings &settings, const Layout &layout, ViewValues &values,
                        int threads)
{
    size_values(settings, layout, values);
    int64_t count = view_columns(layout, settings).count;
    work_view(sound, settings, layout, values.columns, count, values, threads, [](int64_t) { return true; });
}
