// The readable view's analysis. Its frames are handed out to the threads in
// pieces, in order; each piece's powers are added to its column in that same
// order, so that every run gives the same bits whatever the threads do.
#include "display/readable_view.h"

#include "sound/precise_reader.h"
#include "sound/sample_reader.h"
#include "spectrum/hann_spectrum.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const double LOWEST_POWER = 1e-20;      // L = 10 log10(max(power, this))
const int64_t PIECE_SAMPLES = 65536;     // the frames of one piece step over this many samples, at most
const int64_t SAMPLES_A_THREAD = int64_t(1) << 18; // a thread for every so many samples of the span

// Column C's frames: J_FIRST to J_END - 1; none when the column is too
// narrow, which then takes the one frame centred at its start.
void column_frames(const ReadablePlan &plan, int64_t c, int64_t &j_first, int64_t &j_end)
{
    int64_t from = readable_column_start(plan, c) - plan.a, to = readable_column_start(plan, c + 1) - plan.a;
    j_first = (from + plan.hop - 1) / plan.hop;
    j_end = (to + plan.hop - 1) / plan.hop;
}

// Frames J_FIRST to J_END - 1 of column C (centred at CENTRE when the
// column has none), the INDEX-th piece handed out.
struct Piece {
    int64_t c, j_first, j_end, centre, index;
    bool last_of_column;
};

struct Work {
    const Sound *sound;
    const ReadablePlan *plan;
    ReadableLevels *levels;
    std::mutex lock;                // over everything below
    std::condition_variable turn;   // a piece merged, a column finished, or a thread ended
    int64_t next_c = 0, next_j = -1; // the next piece handed out (next_j -1: the column's first)
    int64_t handed_out = 0, merged = 0;
    std::vector<double> sum;        // the column being merged: its powers' sum
    int64_t frames_summed = 0;
    bool stop = false;
    int running = 0;
    PreciseReader *shared = nullptr; // the one reader of a sound read forward
    std::mutex shared_lock;          // held while a piece is handed out and read through it
};

// The next piece into PIECE, unless none is left; under the work's lock.
bool next_piece(Work &w, Piece &piece)
{
    const ReadablePlan &plan = *w.plan;
    if (w.stop || w.next_c >= READABLE_COLUMNS)
        return false;
    int64_t j_first, j_end;
    column_frames(plan, w.next_c, j_first, j_end);
    if (w.next_j < 0)
        w.next_j = j_first;
    const int64_t most = std::max<int64_t>(1, PIECE_SAMPLES / plan.hop);
    piece.c = w.next_c;
    piece.index = w.handed_out++;
    if (j_end <= j_first) { // a column with no frame centred in it
        piece.j_first = piece.j_end = j_first;
        piece.centre = readable_column_start(plan, w.next_c);
        piece.last_of_column = true;
    } else {
        piece.j_first = w.next_j;
        piece.j_end = std::min(j_end, w.next_j + most);
        piece.centre = -1;
        piece.last_of_column = piece.j_end == j_end;
    }
    w.next_j = piece.j_end;
    if (piece.last_of_column) {
        w.next_c++;
        w.next_j = -1;
    }
    return true;
}

// The samples that PIECE's frames read into WINDOW through READER.
void read_piece(const ReadablePlan &plan, const Piece &piece, PreciseReader &reader, std::vector<double> &window)
{
    int64_t first_centre = piece.centre >= 0 ? piece.centre : plan.a + piece.j_first * plan.hop;
    int64_t frames = piece.centre >= 0 ? 1 : piece.j_end - piece.j_first;
    int64_t count = (frames - 1) * plan.hop + plan.n;
    window.resize(size_t(count));
    precise_samples(reader, first_centre - plan.n / 2, count, window.data());
}

// The column's row levels from the sum of FRAMES frames' powers.
void finish_column(const ReadablePlan &plan, int64_t c, std::vector<double> &sum, int64_t frames,
                   ReadableLevels &levels)
{
    for (double &p : sum)
        p /= double(frames);
    for (int r = 0; r < READABLE_ROWS; r++) {
        const ReadableRow &row = plan.rows[size_t(r)];
        double power;
        if (row.last >= row.first) {
            power = sum[size_t(row.first)];
            for (int k = row.first + 1; k <= row.last; k++)
                power = std::max(power, sum[size_t(k)]);
        } else {
            int k1 = std::min(row.k0 + 1, plan.n / 2);
            power = (1 - row.fraction) * sum[size_t(row.k0)] + row.fraction * sum[size_t(k1)];
        }
        levels.level[size_t(r) * READABLE_COLUMNS + size_t(c)] = 10 * std::log10(std::max(power, LOWEST_POWER));
    }
}

// One thread's part: pieces taken in turn, each merged into its column in
// the order handed out.
void work_pieces(Work &w, PreciseReader *own)
{
    const ReadablePlan &plan = *w.plan;
    HannTables tables;
    make_hann_tables(tables, plan.n);
    std::vector<std::complex<double>> scratch;
    std::vector<double> window, power(size_t(plan.n / 2 + 1)), part(power.size());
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
            read_piece(plan, piece, *w.shared, window);
        }
        if (own)
            read_piece(plan, piece, *own, window);
        std::fill(part.begin(), part.end(), 0.0);
        int64_t frames = piece.centre >= 0 ? 1 : piece.j_end - piece.j_first;
        for (int64_t j = 0; j < frames; j++) {
            hann_power(tables, window.data() + j * plan.hop, power.data(), scratch);
            for (size_t k = 0; k < power.size(); k++)
                part[k] += power[k];
        }
        std::unique_lock<std::mutex> hold(w.lock);
        w.turn.wait(hold, [&] { return w.merged == piece.index || w.stop; });
        if (w.stop)
            break;
        for (size_t k = 0; k < part.size(); k++)
            w.sum[k] += part[k];
        w.frames_summed += frames;
        if (piece.last_of_column) {
            finish_column(plan, piece.c, w.sum, w.frames_summed, *w.levels);
            std::fill(w.sum.begin(), w.sum.end(), 0.0);
            w.frames_summed = 0;
            w.levels->columns = int(piece.c + 1);
        }
        w.merged++;
        w.turn.notify_all();
    }
    std::lock_guard<std::mutex> hold(w.lock);
    w.running--;
    w.turn.notify_all();
}

} // namespace

int readable_frame_size(int32_t rate, int band)
{
    int64_t n = int64_t(1) << int(std::floor(std::log2(0.023 * rate) + 0.5));
    if (band == 128)
        n /= 4;
    else if (band == 512)
        n *= 4;
    return int(std::min<int64_t>(65536, std::max<int64_t>(16, n)));
}

ReadablePlan readable_plan(int32_t rate, const Span &span, int band, const ReadableOptions &options)
{
    ReadablePlan plan;
    plan.rate = rate;
    plan.a = span.first;
    plan.s = span.count;
    plan.b = span.first + span.count;
    plan.n = readable_frame_size(rate, band);
    plan.hop = std::max<int64_t>(1, std::min<int64_t>(plan.n / 2, plan.s / READABLE_COLUMNS));
    const uint32_t half = uint32_t(rate) / 2;
    plan.top = options.fmax != 0 ? std::min(options.fmax, half) : half;
    plan.log = options.log;
    plan.rows.assign(READABLE_ROWS, ReadableRow());
    const int64_t n = plan.n, top = plan.top, r64 = rate;
    const int bins = plan.n / 2;
    if (!plan.log) {
        for (int k = 0; k <= bins; k++) {
            int64_t num = READABLE_ROWS * int64_t(k) * r64, den = top * n;
            int64_t r = num / den;
            if (r >= READABLE_ROWS) {
                if (k * r64 != top * n)
                    continue;
                r = READABLE_ROWS - 1;
            }
            ReadableRow &row = plan.rows[size_t(r)];
            if (row.last < row.first)
                row.first = k;
            row.last = k;
        }
    } else {
        plan.fmin = std::min(20.0, double(top) / 10.0);
        plan.q = std::pow(double(top) / plan.fmin, 1.0 / READABLE_ROWS);
        std::vector<double> edge(READABLE_ROWS + 1);
        for (int r = 0; r < READABLE_ROWS; r++)
            edge[size_t(r)] = plan.fmin * std::pow(plan.q, r);
        edge[READABLE_ROWS] = double(top);
        int r = 0;
        for (int k = 1; k <= bins; k++) {
            double f = double(k) * double(rate) / double(n);
            if (f < plan.fmin || f > double(top))
                continue;
            while (r < READABLE_ROWS - 1 && f >= edge[size_t(r + 1)])
                r++;
            if (f < edge[size_t(r)] || (f >= edge[size_t(r + 1)] && !(r == READABLE_ROWS - 1 && f == double(top))))
                continue;
            ReadableRow &row = plan.rows[size_t(r)];
            if (row.last < row.first)
                row.first = k;
            row.last = k;
        }
    }
    for (int r = 0; r < READABLE_ROWS; r++) {
        ReadableRow &row = plan.rows[size_t(r)];
        double centre = plan.log ? plan.fmin * std::pow(plan.q, r + 0.5) : (r + 0.5) * double(top) / READABLE_ROWS;
        double k_f = centre * double(n) / double(rate);
        row.k0 = std::min(bins, int(std::floor(k_f)));
        row.fraction = k_f - std::floor(k_f);
    }
    return plan;
}

int64_t readable_column_start(const ReadablePlan &plan, int64_t c)
{
    // floor(c * S / 512) without overflow: S split into its quotient and remainder.
    return plan.a + c * (plan.s / READABLE_COLUMNS) + c * (plan.s % READABLE_COLUMNS) / READABLE_COLUMNS;
}

bool readable_levels(const Sound &sound, const ReadablePlan &plan, int threads, ReadableLevels &levels,
                     const std::function<bool(int)> &show)
{
    levels.level.assign(size_t(READABLE_ROWS) * READABLE_COLUMNS, 0.0);
    levels.columns = 0;
    Work w;
    w.sound = &sound;
    w.plan = &plan;
    w.levels = &levels;
    w.sum.assign(size_t(plan.n / 2 + 1), 0.0);
    const int count = int(std::max<int64_t>(1, std::min<int64_t>(threads, plan.s / SAMPLES_A_THREAD)));
    const bool anywhere = reads_anywhere(sound);
    std::vector<PreciseReader> readers(anywhere ? size_t(count) : 1); // opened in place: libsndfile keeps their address
    bool opened = true;
    for (size_t i = 0; i < readers.size() && opened; i++)
        opened = open_precise_reader(sound, readers[i]);
    if (!anywhere)
        w.shared = &readers[0];
    std::vector<std::thread> workers;
    if (opened) {
        w.running = count;
        for (int i = 0; i < count; i++)
            workers.emplace_back(work_pieces, std::ref(w), anywhere ? &readers[size_t(i)] : nullptr);
    }
    bool going = opened;
    {
        std::unique_lock<std::mutex> hold(w.lock);
        for (int c = 0; c < READABLE_COLUMNS && going;) {
            if (levels.columns > c) {
                hold.unlock();
                going = show(c++);
                hold.lock();
                continue;
            }
            if (w.running == 0) {
                going = false;
                break;
            }
            w.turn.wait_for(hold, std::chrono::milliseconds(10));
            hold.unlock();
            going = show(-1);
            hold.lock();
        }
        w.stop = true;
        w.turn.notify_all();
    }
    for (std::thread &worker : workers)
        worker.join();
    for (PreciseReader &reader : readers)
        close_precise_reader(reader);
    return going && levels.columns == READABLE_COLUMNS;
}

double readable_top_level(const ReadableLevels &levels, bool dbfs)
{
    if (dbfs)
        return 0;
    double most = -1e300;
    for (double l : levels.level)
        most = std::max(most, l);
    return std::max(-100.0, 5 * std::ceil((most - 1e-6) / 5));
}

int readable_colour(double level, double top_level, int range)
{
    double index = std::floor(16 * (level - (top_level - range)) / range);
    return int(std::min(15.0, std::max(0.0, index)));
}
