// The readable view's analysis. Its frames go to the pool's threads in
// pieces, in order; each piece's powers are added to its column in that same
// order, so that every run gives the same bits whatever the threads do.
#include "display/readable_view.h"

#include "sound/ordered_work.h"
#include "sound/precise_reader.h"
#include "sound/sample_reader.h"
#include "sound/sound_digest.h"
#include "spectrum/hann_spectrum.h"

#include <algorithm>
#include <cmath>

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
// column has none); the last piece of its column or not; the span's samples
// DIGEST_FROM to DIGEST_TO - 1 that the digest takes from it (those its
// frames read that no piece before read).
struct Piece {
    int64_t c, j_first, j_end, centre;
    bool last_of_column;
    int64_t digest_from, digest_to;
};

// The first sample that PIECE's frames read, and how many they read.
int64_t window_first(const ReadablePlan &plan, const Piece &piece)
{
    return (piece.centre >= 0 ? piece.centre : plan.a + piece.j_first * plan.hop) - plan.n / 2;
}

int64_t window_count(const ReadablePlan &plan, const Piece &piece)
{
    int64_t frames = piece.centre >= 0 ? 1 : piece.j_end - piece.j_first;
    return (frames - 1) * plan.hop + plan.n;
}

// Every column's frames in pieces of at most PIECE_SAMPLES samples' steps, in order.
std::vector<Piece> pieces_of(const ReadablePlan &plan)
{
    std::vector<Piece> pieces;
    const int64_t most = std::max<int64_t>(1, PIECE_SAMPLES / plan.hop);
    for (int64_t c = 0; c < READABLE_COLUMNS; c++) {
        int64_t j_first, j_end;
        column_frames(plan, c, j_first, j_end);
        if (j_end <= j_first) { // a column with no frame centred in it
            pieces.push_back({c, j_first, j_first, readable_column_start(plan, c), true, 0, 0});
            continue;
        }
        for (int64_t j = j_first; j < j_end; j += most)
            pieces.push_back({c, j, std::min(j_end, j + most), -1, j + most >= j_end, 0, 0});
    }
    // The windows of pieces in a row meet or overlap, the first from before
    // the span's start and the last to its end: each sample is digested once.
    int64_t digested = plan.a;
    for (Piece &piece : pieces) {
        int64_t to = std::min(plan.b, window_first(plan, piece) + window_count(plan, piece));
        piece.digest_from = digested;
        piece.digest_to = std::max(digested, to);
        digested = piece.digest_to;
    }
    return pieces;
}

// The digest of the COUNT samples at SAMPLES: their doubles' bytes.
std::string samples_digest(const double *samples, int64_t count)
{
    SampleDigest *digest = digest_begin();
    digest_add(*digest, reinterpret_cast<const uint8_t *>(samples), count * int64_t(sizeof(double)));
    return digest_end(digest);
}

// A worker's own buffers: the piece's samples, one frame's powers and the
// piece's sum of them.
struct Worker {
    std::vector<double> window, power;
    std::vector<double> scratch;
};

// The samples that PIECE's frames read into WINDOW through READER.
void read_piece(const ReadablePlan &plan, const Piece &piece, PreciseReader &reader, std::vector<double> &window)
{
    int64_t count = window_count(plan, piece);
    window.resize(size_t(count));
    precise_samples(reader, window_first(plan, piece), count, window.data());
}

// The column's row levels from the sum of FRAMES frames' powers.
void finish_column(const ReadablePlan &plan, int64_t c, std::vector<double> &sum, int64_t frames,
                   ReadableLevels &levels)
{
    if (frames > 1) // a power divided by 1 is itself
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
        levels.power[size_t(c) * READABLE_ROWS + size_t(r)] = std::max(power, LOWEST_POWER);
    }
}

// Piece P's frames' powers, added up in PART: the first frame's powers
// themselves (a power is never -0, so 0 + P is P), the others added to them.
void work_piece(const ReadablePlan &plan, const HannTables &tables, const Piece &piece, Worker &worker,
                std::vector<double> &part)
{
    worker.power.resize(size_t(plan.n / 2 + 1));
    part.resize(worker.power.size());
    hann_power(tables, worker.window.data(), part.data(), worker.scratch);
    int64_t frames = piece.centre >= 0 ? 1 : piece.j_end - piece.j_first;
    for (int64_t j = 1; j < frames; j++) {
        hann_power(tables, worker.window.data() + j * plan.hop, worker.power.data(), worker.scratch);
        for (size_t k = 0; k < worker.power.size(); k++)
            part[k] += worker.power[k];
    }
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

double readable_row_bottom(const ReadablePlan &plan, int r)
{
    return plan.log ? plan.fmin * std::pow(plan.q, r) : double(r) * plan.top / READABLE_ROWS;
}

bool readable_levels(const Sound &sound, const ReadablePlan &plan, int threads, ReadableLevels &levels,
                     const std::function<bool(int)> &show, SampleDigest *digest, bool *damaged)
{
    levels.power.assign(size_t(READABLE_ROWS) * READABLE_COLUMNS, LOWEST_POWER);
    levels.columns = 0;
    const std::vector<Piece> pieces = pieces_of(plan);
    HannTables tables;
    make_hann_tables(tables, plan.n);
    OrderedWork work;
    work.pieces = int64_t(pieces.size());
    work.threads = int(std::max<int64_t>(1, std::min<int64_t>(threads, plan.s / SAMPLES_A_THREAD)));
    // The readers at their own precision, one a worker (or the one that
    // all take in turn), opened in place: libsndfile keeps their address.
    const bool anywhere = reads_anywhere(sound);
    std::vector<PreciseReader> readers(anywhere ? size_t(ordered_workers(work)) : 1);
    bool opened = true;
    for (size_t i = 0; i < readers.size() && opened; i++) {
        opened = open_precise_reader(sound, readers[i]);
        readers[i].keep = plan.n; // pieces in a row overlap by less than a frame
    }
    std::vector<Worker> workers(size_t(ordered_workers(work)));
    // Each piece's sums and digest, kept from its worker until the calling
    // thread takes them in the pieces' order: the same sums whatever the
    // threads do, and no worker waits for another.
    std::vector<std::vector<double>> parts(pieces.size());
    std::vector<std::string> digests(digest ? pieces.size() : 0);
    std::vector<double> sum; // the column being merged
    int64_t frames_summed = 0;
    work.read = [&](int w, int64_t p, SampleReader &) {
        read_piece(plan, pieces[size_t(p)], readers[anywhere ? size_t(w) : 0], workers[size_t(w)].window);
    };
    work.work = [&](int w, int64_t p) {
        const Piece &piece = pieces[size_t(p)];
        Worker &worker = workers[size_t(w)];
        work_piece(plan, tables, piece, worker, parts[size_t(p)]);
        if (digest)
            digests[size_t(p)] = samples_digest(worker.window.data() + (piece.digest_from - window_first(plan, piece)),
                                                piece.digest_to - piece.digest_from);
    };
    work.done = [&](int64_t p) {
        const Piece &piece = pieces[size_t(p)];
        std::vector<double> &part = parts[size_t(p)];
        if (frames_summed == 0) // the column's first piece: its sums themselves
            sum.swap(part);
        else
            for (size_t k = 0; k < sum.size(); k++)
                sum[k] += part[k];
        std::vector<double>().swap(part);
        if (digest) {
            digest_add(*digest, reinterpret_cast<const uint8_t *>(digests[size_t(p)].data()),
                       int64_t(digests[size_t(p)].size()));
            std::string().swap(digests[size_t(p)]);
        }
        frames_summed += piece.centre >= 0 ? 1 : piece.j_end - piece.j_first;
        if (!piece.last_of_column)
            return true;
        finish_column(plan, piece.c, sum, frames_summed, levels);
        frames_summed = 0;
        levels.columns = int(piece.c + 1);
        return show(int(piece.c));
    };
    work.keep_going = [&] { return show(-1); };
    OrderedEnd end = opened ? run_ordered(sound, nullptr, work) : ORDERED_NO_READER;
    bool met = false;
    for (PreciseReader &reader : readers) {
        met = met || reader.ended_early;
        close_precise_reader(reader);
    }
    if (damaged)
        *damaged = *damaged || met;
    if (end == ORDERED_DONE && met && readers.size() > 1) { // all again, as one reader reads the sound forward
        if (digest)
            digest_restart(*digest);
        return readable_levels(sound, plan, 1, levels, show, digest, damaged);
    }
    return end == ORDERED_DONE && levels.columns == READABLE_COLUMNS;
}

std::string readable_digest(const Sound &sound, const ReadablePlan &plan)
{
    PreciseReader reader;
    if (!open_precise_reader(sound, reader))
        return "";
    SampleDigest *digest = digest_begin();
    std::vector<double> samples;
    for (const Piece &piece : pieces_of(plan)) { // the pieces' digests, as readable_levels takes them
        samples.resize(size_t(piece.digest_to - piece.digest_from));
        precise_samples(reader, piece.digest_from, int64_t(samples.size()), samples.data());
        std::string taken = samples_digest(samples.data(), int64_t(samples.size()));
        digest_add(*digest, reinterpret_cast<const uint8_t *>(taken.data()), int64_t(taken.size()));
    }
    close_precise_reader(reader);
    return digest_end(digest);
}

double readable_level(const ReadableLevels &levels, int r, int c)
{
    return 10 * std::log10(levels.power[size_t(c) * READABLE_ROWS + size_t(r)]);
}

double readable_top_level(double most_power, bool dbfs)
{
    if (dbfs)
        return 0;
    return std::max(-100.0, 5 * std::ceil((10 * std::log10(std::max(most_power, LOWEST_POWER)) - 1e-6) / 5));
}

double readable_top_level(const ReadableLevels &levels, bool dbfs)
{
    double most = LOWEST_POWER;
    for (double p : levels.power)
        most = std::max(most, p);
    return readable_top_level(most, dbfs);
}

ReadableScale readable_scale(double top_level, int range)
{
    ReadableScale scale;
    scale.begins[0] = 0;
    for (int k = 1; k < 16; k++)
        scale.begins[k] = std::pow(10.0, (top_level - range + k * range / 16.0) / 10);
    return scale;
}
