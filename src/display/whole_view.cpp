// The whole view: the unbounded picture's columns worked out step by step
// with only the last two spectrum rows kept, and each screen column the
// block maximum of the columns it covers, coloured by the classic scale.
#include "display/whole_view.h"

#include "display/layout.h"
#include "display/spectrum_rows.h"
#include "sound/sample_reader.h"
#include "sound/sound_digest.h"
#include "spectrum/fft.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Spectrum row K of the plan's span, worked out into WORK unless it is there.
const uint8_t *work_row(const Sound &sound, const ColumnPlan &plan, int64_t k, ColumnWork &work)
{
    uint8_t *row = work.row[k & 1];
    if (work.row_step[k & 1] == k)
        return row;
    int64_t pos = k * plan.mode.step;
    int64_t start = plan.hi_res ? pos >> 2 : pos;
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
    // Column x is column i (1 to cols) of step k: x = margin + k * cols + i.
    for (int64_t x = first; x <= last;) {
        int64_t from_first = x - plan.margin - 1;
        int64_t k = from_first / cols;
        int16_t i = int16_t(from_first % cols + 1);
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

namespace {

// VALUES sized for the view of LAYOUT, nothing worked out yet unless it is.
void size_values(const Settings &settings, const Layout &layout, ViewValues &values)
{
    int rows = int(settings.VRES) - FIRST_PLOTTED_ROW;
    size_t size = size_t(view_columns(layout, settings).count) * size_t(rows);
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

// Unbounded columns FIRST to LAST of screen column T, the INDEX-th piece handed out.
struct Piece {
    int64_t t, first, last, index;
};

// The columns T_FROM to T_TO - 1 of a view being worked out by several
// threads: the pieces handed out in order, and the columns whose pieces are
// all merged into VALUES. The readers are the threads' own, or one that
// all share, in turn, when the sound can only be read forward.
struct WholeWork {
    const Sound *sound;
    ColumnPlan plan;
    ViewColumns view;
    int64_t t_to;
    ViewValues *values;
    std::mutex lock;                // over everything below
    std::condition_variable merged; // a column's last piece merged, or a thread ended
    int64_t next_t, next_x;         // the next piece handed out
    std::vector<int64_t> pieces_left; // of each column from t_from on
    int64_t t_from;
    bool stop = false;
    int running = 0;
    bool failed = false;            // a reader could not be opened
    SampleReader *shared = nullptr; // the one reader of a sound read forward
    std::mutex shared_lock;         // held while a piece is handed out and read through it
    // Where set, every sample of the span is taken into it in order: each
    // piece its samples up to the next piece's, in the order handed out.
    SampleDigest *digest = nullptr;
    int64_t handed_out = 0, digested = 0;
    std::condition_variable digest_turn;
};

// The next piece into PIECE, unless none is left; under the work's lock.
bool next_piece(WholeWork &w, Piece &piece)
{
    if (w.stop || w.next_t >= w.t_to)
        return false;
    int64_t last = block_last(w.view, w.next_t);
    piece = {w.next_t, w.next_x, std::min(last, w.next_x + PIECE_COLUMNS - 1), w.handed_out++};
    w.next_x = piece.last + 1;
    if (w.next_x > last && ++w.next_t < w.t_to)
        w.next_x = block_first(w.view, w.next_t);
    return true;
}

int64_t pieces_of(const ViewColumns &view, int64_t t)
{
    int64_t columns = block_last(view, t) - block_first(view, t) + 1;
    return std::max<int64_t>(1, (columns + PIECE_COLUMNS - 1) / PIECE_COLUMNS);
}

// The first frame's start for a piece from unbounded column FIRST on: that
// of the row before its first step (within the span's samples).
int64_t window_start(const ColumnPlan &plan, int64_t first)
{
    int64_t k = (first - plan.margin - 1) / plan.mode.cols - 1;
    int64_t pos = k * plan.mode.step;
    return std::max<int64_t>(0, std::min((plan.hi_res ? pos >> 2 : pos), plan.span.count - 1));
}

// The span's samples that the steps of PIECE read (FROM to TO - 1 of the
// span: from its start for the first piece, to its end for the last, when
// the samples are digested), into WINDOW through READER, and WORK set to
// read its frames there.
void read_window(const ColumnPlan &plan, const Piece &piece, bool whole_span_first, bool whole_span_last,
                 SampleReader &reader, std::vector<uint8_t> &window, ColumnWork &work)
{
    const int64_t count = plan.span.count;
    int64_t k_last = (piece.last - plan.margin - 1) / plan.mode.cols;
    int64_t last_pos = k_last * plan.mode.step;
    int64_t from = whole_span_first ? 0 : window_start(plan, piece.first);
    int64_t to = std::max(from, std::min((plan.hi_res ? last_pos >> 2 : last_pos) + plan.reso, count));
    if (whole_span_last)
        to = count;
    window.resize(size_t(to - from));
    reader_samples(reader, plan.span.first + from, to - from, window.data());
    work.window = window.data();
    work.window_from = from;
    work.last = count > 0 && to == count ? window[size_t(to - from - 1)] : 128;
}

// Whether PIECE is the work's last.
bool last_piece(const WholeWork &w, const Piece &piece)
{
    return piece.t == w.t_to - 1 && piece.last == block_last(w.view, piece.t);
}

// PIECE's samples (from WORK's window) up to the next piece's into the
// digest, once those of every piece before it are there.
void digest_piece(WholeWork &w, const Piece &piece, const std::vector<uint8_t> &window, const ColumnWork &work)
{
    int64_t to = last_piece(w, piece) ? w.plan.span.count : window_start(w.plan, piece.last + 1);
    std::unique_lock<std::mutex> hold(w.lock);
    w.digest_turn.wait(hold, [&] { return w.digested == piece.index; });
    digest_add(*w.digest, window.data(), to - work.window_from);
    w.digested++;
    w.digest_turn.notify_all();
}

// One thread's part: pieces taken in turn until none is left, each merged
// into its column.
void work_pieces(WholeWork &w, SampleReader *own)
{
    ColumnWork work;
    std::vector<uint8_t> window;
    uint8_t part[512];
    const size_t rows = size_t(w.plan.rows - FIRST_PLOTTED_ROW);
    for (;;) {
        Piece piece;
        if (own) {
            std::lock_guard<std::mutex> hold(w.lock);
            if (!next_piece(w, piece))
                break;
        } else { // handed out and read in order, so that the reader goes forward
            std::lock_guard<std::mutex> reading(w.shared_lock);
            {
                std::lock_guard<std::mutex> hold(w.lock);
                if (!next_piece(w, piece))
                    break;
            }
            read_window(w.plan, piece, w.digest && piece.index == 0, w.digest && last_piece(w, piece), *w.shared,
                        window, work);
        }
        if (own)
            read_window(w.plan, piece, w.digest && piece.index == 0, w.digest && last_piece(w, piece), *own, window,
                        work);
        block_maximum(*w.sound, w.plan, piece.first, piece.last, work, part);
        if (w.digest)
            digest_piece(w, piece, window, work);
        std::lock_guard<std::mutex> hold(w.lock);
        uint8_t *out = w.values->values.data() + size_t(piece.t) * rows;
        for (size_t j = 0; j < rows; j++)
            out[j] = std::max(out[j], part[j]);
        if (--w.pieces_left[size_t(piece.t - w.t_from)] == 0)
            w.merged.notify_all();
    }
    std::lock_guard<std::mutex> hold(w.lock);
    w.running--;
    w.merged.notify_all();
}

// The threads for the view's columns T_FROM to T_TO - 1 of a span of
// COUNT samples: THREADS at most, fewer for a short span.
int threads_for(int64_t count, int threads)
{
    return int(std::max<int64_t>(1, std::min<int64_t>(threads, count / SAMPLES_A_THREAD)));
}

// Works out columns T_FROM to T_TO - 1 of the view into VALUES with THREADS
// threads; after each column (in order) is whole, SHOW_COLUMN(t) is called
// on this thread, and when it returns false the threads stop. False when
// they were stopped; VALUES.columns counts the columns made whole in order.
// DIGEST, when given (and the columns are all of them), takes every sample
// of the span; false when it could not (the sound read as its buffer gives it).
template <typename Show>
bool work_view(const Sound &sound, const Settings &settings, const Layout &layout, int64_t t_from, int64_t t_to,
               ViewValues &values, int threads, Show show_column, SampleDigest *digest = nullptr)
{
    WholeWork w;
    w.digest = digest;
    w.sound = &sound;
    w.plan = plan_columns(layout, settings);
    w.view = view_columns(layout, settings);
    w.values = &values;
    w.t_from = t_from;
    w.t_to = t_to;
    w.next_t = t_from;
    w.next_x = t_from < t_to ? block_first(w.view, t_from) : 0;
    for (int64_t t = t_from; t < t_to; t++)
        w.pieces_left.push_back(pieces_of(w.view, t));
    std::fill(values.values.begin() + long(size_t(t_from) * size_t(values.rows)),
              values.values.begin() + long(size_t(t_to) * size_t(values.rows)), 0);
    const bool anywhere = reads_anywhere(sound);
    const int count = threads_for(w.plan.span.count, threads);
    std::vector<SampleReader> readers(anywhere ? size_t(count) : 1);
    for (SampleReader &reader : readers)
        if (!open_reader(sound, reader))
            w.failed = true;
    if (!anywhere)
        w.shared = &readers[0];
    std::vector<std::thread> workers;
    if (!w.failed) {
        w.running = count;
        for (int i = 0; i < count; i++)
            workers.emplace_back(work_pieces, std::ref(w), anywhere ? &readers[size_t(i)] : nullptr);
    }
    bool going = true;
    {
        std::unique_lock<std::mutex> hold(w.lock);
        for (int64_t t = t_from; t < t_to && going;) {
            if (w.pieces_left[size_t(t - t_from)] == 0) {
                values.columns = ++t;
                hold.unlock();
                going = show_column(t - 1);
                hold.lock();
                continue;
            }
            if (w.running == 0)
                break;
            w.merged.wait_for(hold, std::chrono::milliseconds(10));
            hold.unlock();
            going = show_column(-1);
            hold.lock();
        }
        w.stop = true;
    }
    for (std::thread &worker : workers)
        worker.join();
    for (SampleReader &reader : readers)
        close_reader(reader);
    if (going && values.columns < t_to) { // no reader (or it failed): worked out here, as the sound's buffer gives them
        if (digest)
            return false;
        for (int64_t t = values.columns; t < t_to && going; t++) {
            ColumnWork work;
            view_values(sound, settings, layout, t, t + 1, work, values);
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
