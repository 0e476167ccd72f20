// The readable view: the whole span through a periodic Hann window, 512
// columns of powers averaged over the frames centred in them, 400 rows of
// levels in dB (linear or logarithmic in frequency), coloured from the top level.
#pragma once
#include "display/span.h"
#include "sound/sound.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SampleDigest; // sound_digest.h

constexpr int READABLE_COLUMNS = 512;
constexpr int READABLE_ROWS = 400;

// What the options --readable, --fmax, --log, --range and --dbfs chose.
struct ReadableOptions {
    bool on = false;
    uint32_t fmax = 0; // 0: none given
    bool log = false;
    int range = 80;    // dB, 10 to 200
    bool dbfs = false; // the top level is 0 dB
};

// The bins that make one row: FIRST to LAST (none when LAST < FIRST), else
// the interpolation at its centre between bin K0 and K0 + 1.
struct ReadableRow {
    int first = 0, last = -1;
    int k0 = 0;
    double fraction = 0;
};

// Everything the analysis of one span needs, worked out once.
struct ReadablePlan {
    int32_t rate = 0;
    int64_t a = 0, b = 0, s = 0; // the span's first sample, its end, its count
    int n = 0;                   // the frame, a power of two
    int64_t hop = 1;
    uint32_t top = 0;            // the top of the frequency axis, Hz
    bool log = false;
    double fmin = 0, q = 1;      // the logarithmic axis's bottom and row ratio
    std::vector<ReadableRow> rows; // READABLE_ROWS of them, the lowest first
};

// The frame for RATE: the power of two nearest to 0.023 * RATE on a log
// scale, a quarter of it for BAND 128 (/W), four times it for 512 (/N),
// held within 16 .. 65536.
int readable_frame_size(int32_t rate, int band);
// The plan of SPAN (its count known) of a sound at RATE.
ReadablePlan readable_plan(int32_t rate, const Span &span, int band, const ReadableOptions &options);
// x_c: the first sample of column C (0 .. READABLE_COLUMNS).
int64_t readable_column_start(const ReadablePlan &plan, int64_t c);
// The lower edge of row R in Hz: r * top / 400, or fmin * q^r.
double readable_row_bottom(const ReadablePlan &plan, int r);

// The cells' powers, row r of column c at c * READABLE_ROWS + r: column by
// column, as they are worked out and drawn (each at least 1e-20, so that its
// level L = 10 log10(power) is at least -200 dB), for COLUMNS columns worked
// out so far, and the top level of them all.
struct ReadableLevels {
    std::vector<double> power;
    int columns = 0;
    double top_level = 0; // T, once every column is there
};
// The level L in dB of row R of column C.
double readable_level(const ReadableLevels &levels, int r, int c);

// Works out every column of PLAN over SOUND's samples at their own precision
// with THREADS threads (readers of their own where the sound reads anywhere,
// one taken in turn where it reads forward); SHOW(c) is called on this
// thread for each column in order once it is there, and the work stops when
// it returns false. False when it stopped or a reader could not be opened.
// DIGEST, when given, takes on the way the digest of each piece's samples
// that no piece before read, in the pieces' order: each sample of the span once.
// DAMAGED, where given, is set when a reader met the end of the file's frames
// before the sound's count; the work was then done again by one reader where
// several did it, and the digest taken is not readable_digest's.
bool readable_levels(const Sound &sound, const ReadablePlan &plan, int threads, ReadableLevels &levels,
                     const std::function<bool(int)> &show, SampleDigest *digest = nullptr, bool *damaged = nullptr);
// The digest of PLAN's samples as readable_levels takes it (of the digests
// of its pieces' doubles); empty when no reader opens.
std::string readable_digest(const Sound &sound, const ReadablePlan &plan);
// T = max(-100, 5 ceil((max L - 1e-6) / 5)) of the level MOST_POWER, or 0 with DBFS.
double readable_top_level(double most_power, bool dbfs);
double readable_top_level(const ReadableLevels &levels, bool dbfs);
// The palette index of a cell, clamp(floor(16 (L - (T - R)) / R), 0, 15),
// found from its power among the powers where the colours begin.
struct ReadableScale {
    double begins[16]; // begins[k]: the power of level T - R + k R / 16 (k from 1)
};
ReadableScale readable_scale(double top_level, int range);
// (Inline: it is asked for every cell.)
inline int readable_colour(const ReadableScale &scale, double power)
{
    // The begins rise, so the colour is the last of them at or below the
    // power, found by halving: 8, 4, 2 and 1 colours up where they are.
    int colour = 0;
    for (int step = 8; step >= 1; step /= 2)
        colour += int(power >= scale.begins[colour + step]) * step;
    return colour;
}
