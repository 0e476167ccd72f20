// The readable view's model: every frame's plain DFT, every row's bins by
// comparison of rationals, ticks enumerated from the written series.
#include "readable_model.h"

#include "picture_model.h"
#include "platform/screen/font.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

// The plot has 512 columns and 400 rows of one pixel each. Column c sits at x = 40 + c and row r
// at y = 423 - r, so row 0 is the lowest, and the plot fills x 40 to 551 and y 24 to 423.
const int COLS = 512, ROWS = 400;
const double PI = 3.14159265358979323846;

void put(std::vector<uint8_t> &s, int x, int y, int colour)
{
    // Pixels off the screen are dropped, so callers may place text that runs over an edge.
    if (x >= 0 && x < MODEL_WIDTH && y >= 0 && y < MODEL_HEIGHT)
        s[size_t(y) * MODEL_WIDTH + size_t(x)] = uint8_t(colour);
}

// TEXT's glyphs from (X0, Y0), lit pixels only.
void write(std::vector<uint8_t> &s, int x0, int y0, const std::string &text, int colour)
{
    std::vector<int32_t> chars = model_characters(text);
    for (size_t i = 0; i < chars.size(); i++) {
        // The font covers only FONT_FIRST to FONT_LAST. Any other code point, and the -1 of an
        // invalid byte, is shown as '?' and still takes one 8-pixel cell.
        int32_t code = chars[i] >= FONT_FIRST && chars[i] <= FONT_LAST ? chars[i] : '?';
        const uint8_t *glyph = FONT_8X8[code - FONT_FIRST];
        for (int r = 0; r < 8; r++)
            for (int b = 0; b < 8; b++)
                if (glyph[r] & (0x80 >> b))
                    put(s, x0 + 8 * int(i) + b, y0 + r, colour);
    }
}

// First sample of column C in a span of S samples from A, rounded down; C = COLS gives the span's
// end. With A = 0 and S = 1000, columns 1 and 2 start at samples 1 and 3. When S is below 512,
// neighbouring columns can share a start and the first of them is empty.
int64_t x_of(int64_t a, int64_t s, int64_t c)
{
    return a + int64_t((__int128)c * s / COLS);
}

// Zeros stand in only outside the whole sound. A frame near the edge of the span still reads the
// real samples beyond it.
double sample(const ReadableModelRun &run, int64_t i)
{
    return i >= 0 && i < int64_t(run.samples.size()) ? run.samples[size_t(i)] : 0.0;
}

// The plain DFT's powers of the frame centred at T.
std::vector<double> frame_power(const ReadableModelRun &run, int n, int64_t t)
{
    std::vector<double> x(static_cast<size_t>(n));
    // The Hann weight is 1 at i = n / 2, which puts the frame's centre exactly on sample T.
    for (int i = 0; i < n; i++)
        x[size_t(i)] = (0.5 - 0.5 * std::cos(2 * PI * i / n)) * sample(run, t - n / 2 + i);
    std::vector<double> c(static_cast<size_t>(n)), s(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        c[size_t(i)] = std::cos(2 * PI * i / n);
        s[size_t(i)] = std::sin(2 * PI * i / n);
    }
    std::vector<double> p(static_cast<size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; k++) {
        double re = 0, im = 0;
        for (int i = 0; i < n; i++) {
            // The angle 2 pi i k / n repeats every n steps of i * k, so the remainder picks the
            // right entry of the two tables.
            size_t m = size_t((int64_t(i) * k) % n);
            re += x[size_t(i)] * c[m];
            im -= x[size_t(i)] * s[m];
        }
        // The Hann weights sum to n / 2, so a sine of amplitude 1 on a bin has magnitude n / 4
        // there. The factor 16 / n^2 turns its power into 1, which is 0 dB.
        p[size_t(k)] = (re * re + im * im) * 16.0 / (double(n) * n);
    }
    return p;
}

// Time steps in microseconds as the list gives them.
std::vector<int64_t> time_steps()
{
    // The list must stay in ascending order, because model_time_ticks takes the first step that
    // fits.
    std::vector<int64_t> v;
    int64_t p = 1;
    for (int e = -6; e <= 0; e++, p *= 10) {
        v.push_back(p);
        v.push_back(2 * p);
        v.push_back(5 * p);
    }
    for (int64_t s : {10, 15, 20, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600, 7200, 10800, 21600, 43200, 86400})
        v.push_back(s * 1000000);
    // Steps of 2, 5 and 10 days times powers of ten. The bound on q ends the list at 10^8 days,
    // 8.64 * 10^18 microseconds, which still fits 64 bits.
    for (int64_t d = 86400000000LL, q = 1; q < 100000000LL; q *= 10) {
        v.push_back(d * 2 * q);
        v.push_back(d * 5 * q);
        v.push_back(d * 10 * q);
    }
    return v;
}

// V's digits, zeros in front up to WIDTH.
std::string padded(int64_t v, int width)
{
    std::string digits = std::to_string(v);
    return std::string(size_t(std::max(0, width - int(digits.size()))), '0') + digits;
}

// Works on integers only, cutting off digits past DECIMALS (0 to 6). 250000 us with 2 decimals: v
// = 25 and scale = 100 give "0.25".
std::string seconds_text(int64_t us, int decimals)
{
    char t[96];
    if (decimals == 0) {
        snprintf(t, sizeof t, "%" PRId64, us / 1000000);
        return t;
    }
    int64_t unit = 1;
    for (int i = 0; i < 6 - decimals; i++)
        unit *= 10;
    int64_t v = us / unit; // the value times 10^decimals
    int64_t scale = 1;
    for (int i = 0; i < decimals; i++)
        scale *= 10;
    return std::to_string(v / scale) + "." + padded(v % scale, decimals);
}

// AT is a screen coordinate: x for a time tick, y for a frequency tick.
struct Tick {
    int at;
    std::string label;
};

// Tries the steps from small to large until the ticks are 16 pixels apart and the widest label
// fits between them. For 3 s at 8000 Hz a second is 170.7 pixels: 0.1 s gives 17 pixels and 0.2 s
// gives 34, both short of the 40 that "0.0" needs, so 0.5 s is taken.
std::vector<Tick> model_time_ticks(int64_t a, int64_t b, int64_t rate, std::string &unit)
{
    const int64_t s = b - a;
    for (int64_t step : time_steps()) {
        int decimals = 0;
        // The bound lies just under 1 because repeated multiplication by ten may leave a value
        // slightly below it, which would add a decimal.
        for (double v = double(step) / 1e6; v < 0.999999; v *= 10)
            decimals++;
        // The form depends on where the span ends, not on its length. Steps below a second stay in
        // plain seconds, since the clock forms would drop the fraction.
        int form = (b < 60 * rate || step < 1000000) ? 0 : b < 3600 * rate ? 1 : 2;
        std::vector<Tick> ticks;
        size_t w = 0;
        bool many = (__int128)step * rate * COLS < (__int128)16 * s * 1000000; // fewer than 16 pixels apart
        // A step that is too dense is not enumerated at all, which spares long sounds a huge
        // number of ticks.
        if (!many)
            for (int64_t m = 0;; m++) {
                // Ticks are multiples of the step counted from the sound's start, not from A, and
                // lie in A to B - 1.
                __int128 pos = (__int128)m * step * rate; // t * rate * 10^6
                if (pos >= (__int128)b * 1000000)
                    break;
                if (pos < (__int128)a * 1000000)
                    continue;
                int64_t smp = int64_t(pos / 1000000);
                int c = 0;
                // Takes the last column that starts at or before the tick's sample. In a span of
                // 256 samples columns 0 and 1 both start at sample 0, so a tick there goes to
                // column 1.
                while (c + 1 < COLS && x_of(a, s, c + 1) <= smp)
                    c++;
                int64_t secs = m * step / 1000000;
                char t[96];
                std::string label;
                if (form == 0)
                    label = seconds_text(m * step, decimals);
                else if (form == 1) {
                    snprintf(t, sizeof t, "%" PRId64 ":%02d", secs / 60, int(secs % 60));
                    label = t;
                } else {
                    snprintf(t, sizeof t, "%" PRId64 ":%02d:%02d", secs / 3600, int(secs / 60 % 60), int(secs % 60));
                    label = t;
                }
                w = std::max(w, label.size());
                ticks.push_back({40 + c, label});
            }
        // Each character is 8 pixels wide, and two more characters are kept as a gap.
        if (many || (__int128)step * rate * COLS < (__int128)8 * (w + 2) * s * 1000000)
            continue;
        unit = form == 0 ? "time (s)" : form == 1 ? "time (m:ss)" : "time (h:mm:ss)";
        return ticks;
    }
    return {};
}

std::vector<Tick> model_frequency_ticks(int64_t top, bool log, double fmin, std::string &unit)
{
    std::vector<Tick> ticks;
    if (!log) {
        bool khz = top >= 2000;
        unit = khz ? "kHz" : "Hz";
        // steps in millihertz: 10, 20, 50, 100 ...
        int64_t step = 0;
        // Finds the smallest step that spans at least 20 rows. A top of 4000 Hz gives 200 Hz,
        // exactly 20 rows, labelled "0.0", "0.2" up to "4.0" kHz.
        for (int64_t p = 10; step == 0; p *= 10)
            for (int64_t m : {1, 2, 5})
                if (step == 0 && m * p * 400 >= 20 * top * 1000)
                    step = m * p;
        int64_t unit_mhz = khz ? 1000000 : 1000;
        int decimals = 0;
        for (int64_t v = step; v < unit_mhz; v *= 10)
            decimals++;
        for (int64_t f = 0; f <= top * 1000; f += step) {
            // The top frequency itself would fall on row 400, so it is held on the last row.
            int64_t row = std::min<int64_t>(399, f * 400 / (top * 1000));
            int64_t scale = 1;
            for (int i = 0; i < decimals; i++)
                scale *= 10;
            int64_t v = f * scale / unit_mhz;
            char t[96];
            if (decimals == 0)
                snprintf(t, sizeof t, "%" PRId64, v);
            else
                snprintf(t, sizeof t, "%s", (std::to_string(v / scale) + "." + padded(v % scale, decimals)).c_str());
            ticks.push_back({int(423 - row), t});
        }
        return ticks;
    }
    unit = "Hz";
    for (int e = -3; e <= 10; e++)
        for (int m : {1, 2, 5}) {
            double f = m * std::pow(10.0, e);
            // within [fmin, top], compared in tenths of a hertz where they are whole
            int64_t f10 = e >= -1 ? int64_t(std::llround(f * 10)) : 0;
            if (e < -1 || f10 < std::llround(fmin * 10) || f10 > top * 10)
                continue;
            // The small addend keeps a quotient just under a whole number from losing a row: with
            // fmin 20 and top 2000, 200 Hz belongs on row 200.
            double row = std::floor(400 * std::log(f / fmin) / std::log(double(top) / fmin) + 1e-9);
            char t[96];
            if (f10 >= 10000)
                snprintf(t, sizeof t, "%" PRId64 "k", f10 / 10000);
            else if (e < 0)
                snprintf(t, sizeof t, "0.%d", m);
            else
                snprintf(t, sizeof t, "%" PRId64, f10 / 10);
            ticks.push_back({int(423 - std::min(399.0, row)), t});
        }
    return ticks;
}

// The level at the lower edge of colour K, in at most one decimal. Top 0, range 50 and k = 2 give
// -43.75, shown as "-43.8".
std::string bar_label(double top_level, int range, int k)
{
    double v = top_level - range + k * range / 16.0; // exact: a multiple of 1/16 below 2^40
    double tenths = std::round(v * 10);               // halves away from zero
    char t[32];
    long long q = (long long)tenths;
    if (q % 10 == 0)
        snprintf(t, sizeof t, "%lld", q / 10);
    else
        snprintf(t, sizeof t, "%s%lld.%lld", q < 0 ? "-" : "", std::llabs(q) / 10, std::llabs(q) % 10);
    return t;
}

// A one-pixel box whose sides include LEFT and RIGHT. Rows 22 and 425 leave one blank row above
// and below the cells.
void frame_lines(std::vector<uint8_t> &s, int left, int right)
{
    for (int y = 22; y <= 425; y++) {
        put(s, left, y, 12);
        put(s, right, y, 12);
    }
    for (int x = left; x <= right; x++) {
        put(s, x, 22, 12);
        put(s, x, 425, 12);
    }
}

// A negative b means the sound's end, and a larger one is cut to it.
int64_t end_of(const ReadableModelRun &run)
{
    return run.b < 0 ? int64_t(run.samples.size()) : std::min<int64_t>(run.b, run.samples.size());
}

} // namespace

int readable_model_n(int64_t rate, int band)
{
    // The power of two nearest on a log scale: 2^k with |k - log2(0.023 rate)| least, the higher on a tie.
    double want = std::log2(0.023 * double(rate));
    int k = 0;
    // "<=" gives the higher power on a tie. At 8000 Hz the target is 184, log2 7.52, so k ends at
    // 8 and the frame is 256. Below one sample k stays 0 and the final limit raises the frame to
    // 16.
    while (std::fabs(k + 1 - want) <= std::fabs(k - want))
        k++;
    int64_t n = int64_t(1) << k;
    n = band == 128 ? n / 4 : band == 512 ? n * 4 : n;
    return int(std::max<int64_t>(16, std::min<int64_t>(65536, n)));
}

std::vector<uint8_t> readable_model_frame(const ReadableModelRun &run, const std::string &name, double top_level)
{
    std::vector<uint8_t> s(size_t(MODEL_WIDTH) * MODEL_HEIGHT, 0);
    const int64_t a = run.a, b = end_of(run), rate = run.rate;
    const int n = readable_model_n(rate, run.band);
    const int64_t top = run.fmax > 0 ? std::min(run.fmax, rate / 2) : rate / 2;
    frame_lines(s, 38, 553);
    frame_lines(s, 566, 585);
    std::string unit;
    // Must equal fmin in readable_model, or the logarithmic ticks would no longer match the rows.
    double fmin = std::min(20.0, top / 10.0);
    for (const Tick &t : model_frequency_ticks(top, run.log, fmin, unit)) {
        for (int x = 34; x <= 37; x++)
            put(s, x, t.at, 12);
        int x0 = 33 - 8 * int(t.label.size());
        // A label ends at x 32, so one of more than four characters would start off the screen and
        // is left out whole; its tick stays.
        if (x0 >= 0)
            write(s, x0, t.at - 3, t.label, 12);
    }
    write(s, 33 - 8 * int(unit.size()), 12, unit, 12);
    for (const Tick &t : model_time_ticks(a, b, rate, unit)) {
        for (int y = 426; y <= 429; y++)
            put(s, t.at, y, 12);
        int w = int(t.label.size());
        int x0 = t.at - 4 * w;
        // A label that would leave the screen on the left or reach the bar's box at x 566 is left
        // out, but its tick is kept.
        if (x0 >= 0 && x0 + 8 * w <= 565)
            write(s, x0, 432, t.label, 12);
    }
    write(s, 296 - 4 * int(unit.size()), 447, unit, 12);
    // Sixteen blocks of 25 rows, colour 0 at the bottom. Every second boundary gets a tick and a
    // label below.
    for (int k = 0; k < 16; k++)
        for (int y = 399 - 25 * k; y <= 423 - 25 * k; y++)
            for (int x = 568; x <= 583; x++)
                put(s, x, y, k);
    for (int k = 0; k <= 16; k += 2) {
        int y = 424 - 25 * k;
        for (int x = 586; x <= 589; x++)
            put(s, x, y, 12);
        write(s, 591, y - 3, bar_label(top_level, run.range, k), 12);
    }
    write(s, 568, 12, run.dbfs ? "dBFS" : "dB", 12);
    std::string shown = name;
    std::vector<int32_t> chars = model_characters(name);
    if (chars.size() > 79) { // "..." and the last 76 characters (ASCII names in these tests)
        shown = "..." + name.substr(name.size() - 76);
        chars = model_characters(shown);
    }
    write(s, 319 - 4 * int(chars.size()), 2, shown, 15);
    char lower[128];
    snprintf(lower, sizeof lower, "Sampled @ %" PRId64 "Hz | Hann %d | Length = %" PRId64 "ms", rate, n,
             int64_t((__int128)(b - a) * 1000 / rate));
    write(s, 319 - 4 * int(std::string(lower).size()), 466, lower, 15);
    return s;
}

ReadableModel readable_model(const ReadableModelRun &run, const std::string &name)
{
    ReadableModel m;
    const int64_t a = run.a, b = end_of(run), rate = run.rate, s = b - a;
    const int n = readable_model_n(rate, run.band);
    m.n = n;
    const int64_t top = run.fmax > 0 ? std::min(run.fmax, rate / 2) : rate / 2;
    m.top = top;
    // The distance between frame centres: about one column, but at most half a frame so that
    // frames overlap, and at least one sample.
    const int64_t h = std::max<int64_t>(1, std::min<int64_t>(n / 2, s / COLS));
    // Which bins each row holds.
    std::vector<std::vector<int>> bins(ROWS);
    const double fmin = std::min(20.0, top / 10.0), q = std::pow(top / fmin, 1.0 / 400);
    for (int r = 0; r < ROWS; r++)
        for (int k = 0; k <= n / 2; k++) {
            bool in;
            if (!run.log) {
                // Bin k lies at k * rate / n Hz and row r starts at r * top / 400 Hz. Both sides
                // are multiplied out, so no rounding can move a bin on an edge. The last row also
                // takes the top frequency. At 8000 Hz with n = 256, bin 1 (31.25 Hz) falls in row
                // 3, and rows 1 and 2 stay empty.
                __int128 v = (__int128)400 * k * rate, lo = (__int128)r * top * n, hi = (__int128)(r + 1) * top * n;
                in = lo <= v && (v < hi || (r == ROWS - 1 && v == hi));
            } else {
                double f = double(k) * rate / n;
                // The last row ends at top itself, as the power of q may round to slightly less
                // and lose the highest bin.
                double lo = fmin * std::pow(q, r), hi = r == ROWS - 1 ? double(top) : fmin * std::pow(q, r + 1);
                in = f >= lo && (f < hi || (r == ROWS - 1 && f == hi));
            }
            if (in)
                bins[size_t(r)].push_back(k);
        }
    m.level.assign(size_t(ROWS) * COLS, 0);
    for (int c = 0; c < COLS; c++) {
        int64_t x0 = x_of(a, s, c), x1 = x_of(a, s, c + 1);
        std::vector<double> p(size_t(n / 2 + 1), 0.0);
        int frames = 0;
        for (int64_t j = 0; a + j * h < b; j++) {
            int64_t t = a + j * h;
            // A frame counts for the column that holds its centre. Powers, not decibels, are
            // averaged over the column's frames.
            if (t < x0 || t >= x1)
                continue;
            std::vector<double> f = frame_power(run, n, t);
            for (size_t k = 0; k < p.size(); k++)
                p[k] += f[k];
            frames++;
        }
        // Happens only in spans under 512 samples, where a column can be empty; it then shows the
        // frame centred at its start.
        if (frames == 0) {
            p = frame_power(run, n, x0);
            frames = 1;
        }
        for (double &v : p)
            v /= frames;
        for (int r = 0; r < ROWS; r++) {
            double power = 0;
            if (!bins[size_t(r)].empty()) {
                power = p[size_t(bins[size_t(r)][0])];
                // The greatest bin stands for the row, so a narrow peak is not averaged away.
                for (int k : bins[size_t(r)])
                    power = std::max(power, p[size_t(k)]);
            } else {
                // A row without bins interpolates power between the two bins around its middle. In
                // the example above row 1 has its middle at 15 Hz, kf = 0.48, so it takes 0.52 of
                // bin 0 and 0.48 of bin 1.
                double f = run.log ? fmin * std::pow(q, r + 0.5) : (r + 0.5) * top / 400.0;
                double kf = f * n / rate;
                int k0 = int(std::floor(kf));
                double frac = kf - k0;
                power = (1 - frac) * p[size_t(k0)] + frac * p[size_t(std::min(k0 + 1, n / 2))];
            }
            // The floor of 1e-20 keeps the logarithm finite: silence becomes -200 dB.
            m.level[size_t(r) * COLS + size_t(c)] = 10 * std::log10(std::max(power, 1e-20));
        }
    }
    double most = *std::max_element(m.level.begin(), m.level.end());
    // Rounds the loudest cell up to a multiple of 5 dB, so -6 gives -5. The 1e-6 stops rounding
    // noise just above a multiple from adding 5 dB, and silence ends at -100.
    m.top_level = run.dbfs ? 0 : std::max(-100.0, 5 * std::ceil((most - 1e-6) / 5));
    m.screen = readable_model_frame(run, name, m.top_level);
    for (int c = 0; c < COLS; c++)
        for (int r = 0; r < ROWS; r++) {
            double l = m.level[size_t(r) * COLS + size_t(c)];
            // Sixteen equal steps over the range: with top 0 and range 80, -42 dB gives 7.6 and so
            // colour 7. A level equal to the top gives 16, which the limit below brings to 15;
            // levels under the range become 0.
            double idx = std::floor(16 * (l - (m.top_level - run.range)) / run.range);
            put(m.screen, 40 + c, 423 - r, int(std::max(0.0, std::min(15.0, idx))));
        }
    return m;
}
