// The whole view's threaded work: the view's columns cut into pieces, worked
// out in the pool of ordered pieces, each screen column drawn once its
// pieces are merged, and the samples digested in the same pass.
#include "display/whole_view.h"

#include "display/layout.h"
#include "sound/ordered_work.h"
#include "sound/sample_reader.h"
#include "sound/sound_digest.h"

#include <algorithm>
#include <functional>
#include <mutex>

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
// given (and the columns are all of them), takes every sample of the span.
bool work_view(const Sound &sound, SoundCursor &cursor, const Settings &settings, const Layout &layout, int64_t t_from, int64_t t_to,
               ViewValues &values, int threads, const std::function<bool(int64_t)> &show_column,
               SampleDigest *digest = nullptr, bool *damaged = nullptr)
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
        block_maximum(plan, piece.first, piece.last, own.work, own.part);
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
    bool met = false;
    OrderedEnd end = run_ordered(sound, &cursor, work, &met);
    if (damaged)
        *damaged = *damaged || met;
    if (end == ORDERED_DONE && met && ordered_workers(work) > 1) { // all again, as one reader reads the sound forward
        values.columns = t_from;
        if (digest)
            digest_restart(*digest);
        return work_view(sound, cursor, settings, layout, t_from, t_to, values, 1, show_column, digest, damaged);
    }
    return end != ORDERED_STOPPED;
}

} // namespace

bool plot_whole(Screen &screen, const Sound &sound, SoundCursor &cursor, const Settings &settings,
                const Layout &layout, const KeepGoing &keep_going, ViewValues &values, int threads)
{
    const ColumnPlan plan = plan_columns(layout, settings);
    const ViewColumns view = view_columns(layout, settings);
    size_values(settings, layout, values);
    if (!keep_going.asked())
        return false;
    // Column T drawn (none for -1), then the question unless it was the last.
    auto show = [&](int64_t t) {
        if (t >= 0)
            draw_values_column(screen, plan, view, values, t);
        return t == view.count - 1 || keep_going.asked();
    };
    for (int64_t t = 0; t < values.columns; t++) // those worked out already
        if (!show(t))
            return false;
    return work_view(sound, cursor, settings, layout, values.columns, view.count, values, threads, show);
}

bool whole_values_and_digest(const Sound &sound, SoundCursor &cursor, const Settings &settings, const Layout &layout,
                             ViewValues &values, int threads, std::string &digest)
{
    values = ViewValues();
    size_values(settings, layout, values);
    SampleDigest *taken = digest_begin();
    int64_t count = view_columns(layout, settings).count;
    bool damaged = false;
    bool done = work_view(sound, cursor, settings, layout, 0, count, values, threads, [](int64_t) { return true; }, taken,
                          &damaged);
    std::string hex = digest_end(taken);
    if (!done) {
        values = ViewValues();
        return false;
    }
    digest = damaged ? "" : hex; // the pass's windows are not the digest's: the stamp reads it alone

    return true;
}

void finish_view_values(const Sound &sound, SoundCursor &cursor, const Settings &settings, const Layout &layout,
                        ViewValues &values, int threads)
{
    size_values(settings, layout, values);
    int64_t count = view_columns(layout, settings).count;
    work_view(sound, cursor, settings, layout, values.columns, count, values, threads, [](int64_t) { return true; });
}
