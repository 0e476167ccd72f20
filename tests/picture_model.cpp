// A second, separately written account of the picture: the frame spectrum,
// the captions and the blended, resampled, coloured columns, step by step.
#include "picture_model.h"

#include "platform/screen/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

// Decodes UTF-8 to code points in one pass. A byte that starts no valid sequence yields one -1 and
// the decode resumes at the very next byte, so a bad sequence can give several: E2 82 at the end
// of TEXT gives -1, -1. caption() later draws each -1 as "?".
std::vector<int32_t> model_characters(const std::string &text)
{
    std::vector<int32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        uint8_t lead = uint8_t(text[i]);
        // The bytes that follow the lead, by its high bits; -1 for none of 0xxxxxxx,
        // 110xxxxx, 1110xxxx and 11110xxx.
        int more = lead < 0x80 ? 0 : lead >> 5 == 0x6 ? 1 : lead >> 4 == 0xe ? 2 : lead >> 3 == 0x1e ? 3 : -1;
        // The mask keeps the payload bits of the lead: 0x1f, 0x0f or 0x07 for 1, 2 or 3 following
        // bytes. C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 233.
        int32_t value = more <= 0 ? lead : lead & (0x3f >> more);
        // The last byte of the sequence must lie inside TEXT; this has to be settled before the
        // loop below reads the following bytes.
        bool valid = more >= 0 && i + size_t(more) < text.size();
        for (int k = 1; valid && k <= more; k++) {
            uint8_t next = uint8_t(text[i + size_t(k)]);
            valid = next >= 0x80 && next < 0xc0;
            value = value * 64 + (next & 0x3f);
        }
        // The shortest form only, no surrogate, nothing past U+10FFFF.
        const int32_t LEAST[4] = {0, 0x80, 0x800, 0x10000};
        // VALID is tested first because MORE may be -1 here, which must not index LEAST.
        valid = valid && value >= LEAST[more] && (value < 0xd800 || value > 0xdfff) && value <= 0x10ffff;
        out.push_back(valid ? value : -1);
        i += valid ? size_t(more) + 1 : 1;
    }
    return out;
}

// Applies the switches in order, so a later one overrides an earlier one, and /T and /H each
// switch the other off. The first unknown switch ends the work with false, and what the earlier
// ones set stays set. For R and V the number starts at the third character ("/R60" gives 60);
// std::stoi throws if no number stands there.
bool model_settings(const std::vector<std::string> &switches, ModelSettings &settings)
{
    for (const std::string &s : switches) {
        if (s == "/W")
            settings.band_reso = 128;
        else if (s == "/M")
            settings.band_reso = 256;
        else if (s == "/N")
            settings.band_reso = 512;
        else if (s == "/T")
            settings.enh_time = true, settings.hi_res = false;
        else if (s == "/H")
            settings.hi_res = true, settings.enh_time = false;
        else if (s.size() > 2 && s[1] == 'R')
            settings.dynamic_range = std::stoi(s.substr(2));
        else if (s.size() > 2 && s[1] == 'V')
            settings.vres = std::stoi(s.substr(2));
        else
            return false;
    }
    return true;
}

// Red, green and blue of each colour number that the pictures hold; the index is what colour_of()
// returns, so the order must match FIRST_LEVEL.
const uint8_t MODEL_PALETTE[16][3] = {
    {0, 0, 0},       // 0 black
    {0, 0, 85},      // 1 dark blue
    {0, 0, 170},     // 2 blue
    {0, 0, 255},     // 3 bright blue
    {0, 85, 255},    // 4 azure
    {0, 170, 255},   // 5 sky blue
    {0, 255, 255},   // 6 cyan
    {0, 255, 170},   // 7 aquamarine
    {0, 255, 85},    // 8 spring green
    {0, 255, 0},     // 9 green
    {85, 255, 85},   // 10 light green
    {170, 255, 170}, // 11 pale green
    {255, 255, 255}, // 12 white
    {255, 170, 170}, // 13 pink
    {255, 85, 85},   // 14 light red
    {255, 0, 0},     // 15 red
};

namespace {

constexpr int MAX_X = MODEL_WIDTH - 1;
constexpr int MAX_Y = MODEL_HEIGHT - 1;
constexpr int CAPTION_COLOUR = 15;
constexpr int NAME_SHOWN = 79; // longer names lose their front to "..."

// The first intensity level of each colour 0 to 15.
const int FIRST_LEVEL[16] = {0, 1, 4, 7, 9, 11, 13, 16, 19, 22, 27, 35, 45, 60, 80, 99};

// Takes bits from the low end of VALUE and pushes them in at the low end of the result, so the
// first one taken ends up highest: 6 (110) in 3 bits gives 3 (011). Bits of VALUE above BITS are
// ignored.
unsigned reversed(unsigned value, unsigned bits)
{
    unsigned result = 0;
    for (unsigned p = 0; p < bits; p++)
        result = result * 2 + ((value >> p) & 1);
    return result;
}

// N samples into N/2 intensities, with every store rounded to a float.
std::vector<uint8_t> spectrum(const uint8_t *frame, int n)
{
    // Room for the largest frame: N must be a power of two and at most 2048.
    float re[2048], im[2048];
    for (int i = 0; i < n; i++) {
        re[i] = float((frame[i] - 128.0) / 128.0);
        im[i] = 0.0f;
    }
    // The quotient of the logarithms may fall just short of a whole number; the 0.01 keeps the
    // cast from then losing a stage. 512 gives 9.
    unsigned stages = unsigned(std::log(double(n)) / std::log(2.0) + 0.01);
    // The step angle is rounded to a float before it is multiplied, and that rounding is part of
    // the result.
    float w = float(6.283185308 / n);
    int half = n / 2;
    int groups = 1;
    for (unsigned s = 0; s < stages; s++) {
        // The samples go in in natural order and the bins come out bit-reversed, so one factor
        // serves a whole group. B / HALF is 2 * G; for N = 8, group 1 of the second stage has
        // reversed(2, 3) = 2, an angle of a quarter turn and the factor -i.
        for (int g = 0; g < groups; g++) {
            int b = 2 * half * g;
            double angle = double(reversed(unsigned(b / half), stages)) * double(w);
            float wr = float(std::cos(angle));
            float wi = float(-std::sin(angle));
            for (int h = b; h < b + half; h++) {
                // Products and sums are worked out in double and rounded once, at the store. Other
                // rounding could move an intensity across a whole number and change the output
                // byte.
                float tr = float(double(re[h + half]) * wr - double(im[h + half]) * wi);
                float ti = float(double(re[h + half]) * wi + double(im[h + half]) * wr);
                // The upper element is written first because it needs the old value of the lower
                // one, which the next two lines overwrite.
                re[h + half] = float(double(re[h]) - tr);
                im[h + half] = float(double(im[h]) - ti);
                re[h] = float(double(re[h]) + tr);
                im[h] = float(double(im[h]) + ti);
            }
        }
        half /= 2;
        groups *= 2;
    }
    std::vector<uint8_t> row(static_cast<size_t>(n / 2));
    for (int i = 0; i < n / 2; i++) {
        int r = int(reversed(unsigned(i), stages));
        if (r > i) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
        double power = double(re[i]) * re[i] + double(im[i]) * im[i];
        // The double root of the power is the root of the magnitude: a magnitude of 16 has power
        // 256 and gives 8 * 4 = 32. The cut at 255 has to come before the cast, since a byte would
        // wrap.
        float m = float(8.0 * std::sqrt(std::sqrt(power)));
        if (m > 255.0f)
            m = 255.0f;
        row[size_t(i)] = uint8_t(int(m));
    }
    return row;
}

// Scales V to a level from 0 to 99 and finds the last colour whose first level is not above it. A
// larger RANGE lowers the level. With V = 40 and RANGE = 60 the level is 4000 / 80 - 6 = 44, which
// lies from 35 up to 44 and so is colour 11.
int colour_of(int v, int range)
{
    int level = v * 100 / (range + 20) - range / 10;
    level = level < 0 ? 0 : level > 99 ? 99 : level;
    int colour = 0;
    // The test against 15 comes first and keeps the index within FIRST_LEVEL.
    while (colour < 15 && FIRST_LEVEL[colour + 1] <= level)
        colour++;
    return colour;
}

// Pixels outside the screen are dropped here, so callers such as caption() may pass coordinates
// beyond any edge. They are 64 bits wide and are cast only after the check.
void put(std::vector<uint8_t> &screen, int64_t x, int64_t y, int colour)
{
    if (x >= 0 && x <= MAX_X && y >= 0 && y <= MAX_Y)
        screen[size_t(y) * MODEL_WIDTH + size_t(x)] = uint8_t(colour);
}

// TEXT's characters centred both ways on (X, Y), lit pixels only: the
// font's glyph for printable ASCII, the glyph of "?" for anything else.
void caption(std::vector<uint8_t> &screen, int x, int y, const std::vector<int32_t> &text)
{
    // Half of each 8-pixel character goes to the left of X. A long text makes this negative, and
    // put() then clips it.
    int64_t left = x - 4 * int64_t(text.size());
    int64_t top = y - 4;
    for (size_t c = 0; c < text.size(); c++) {
        int32_t code = text[c] >= FONT_FIRST && text[c] <= FONT_LAST ? text[c] : '?';
        const uint8_t *glyph = FONT_8X8[code - FONT_FIRST];
        for (int r = 0; r < 8; r++)
            for (int b = 0; b < 8; b++)
                if (glyph[r] & (0x80 >> b))
                    put(screen, left + 8 * int64_t(c) + b, top + r, CAPTION_COLOUR);
    }
}

// Column I of COLS between the rows PREV and CUR, with one unwritten zero behind.
std::vector<uint8_t> blend(const std::vector<uint8_t> &prev, const std::vector<uint8_t> &cur, int i, int cols)
{
    // The extra zero is what resample() reads as the right-hand neighbour of the last value.
    std::vector<uint8_t> out(prev.size() + 1, 0);
    for (size_t k = 0; k < prev.size(); k++)
        out[k] = uint8_t((prev[k] * (cols - i) + cur[k] * i + cols) / cols);
    return out;
}

// N values (and the one behind them) onto M, in straight lines.
std::vector<uint8_t> resample(const std::vector<uint8_t> &in, int n, int m)
{
    std::vector<uint8_t> out(static_cast<size_t>(m));
    for (int k = 0; k < m; k++) {
        // E is the source position and C the remainder in M-ths. For K = 3, N = 128, M = 256 that
        // is 1 and 128, so values 10 and 20 give (1280 + 2560 + 256) / 256 = 16. E reaches N - 1
        // at most, which is why IN must hold N + 1 values.
        int64_t e = int64_t(k) * n / m;
        int64_t c = int64_t(k) * n % m;
        out[size_t(k)] = uint8_t((in[size_t(e)] * (m - c) + in[size_t(e + 1)] * c + m) / m);
    }
    return out;
}

// The numbers of a run: where the samples are, how the steps go and draw.
struct Run {
    // Positions of steps, END_POS among them, count samples, but quarter samples with hi_res;
    // X_SHIFT turns such a position into columns. BASE_Y is the screen row of value 0, with higher
    // values of a column going upwards.
    int64_t data_off, rate, reso, vres, sample_count, margin, end_pos, cols, base_y;
    int x_shift, n, m;
    uint64_t length_ms;
};

// Derives the geometry that the pictures, values and titles here share, so that they agree on
// where a step lies. The rate must not be 0, as it is a divisor.
Run run_of(const ModelSound &sound, const ModelSettings &settings)
{
    Run r;
    r.data_off = sound.data_off;
    r.rate = sound.rate;
    r.reso = settings.hi_res ? 2 * settings.band_reso : settings.band_reso;
    r.vres = settings.vres ? settings.vres : settings.hi_res ? 400 : 200;
    bool fine = settings.enh_time || settings.hi_res; // 32 samples per column
    r.sample_count = sound.length - r.data_off - r.reso;
    // A sound shorter than one frame counts as no samples. END_POS then comes out negative and no
    // step is drawn.
    if (r.sample_count < 0)
        r.sample_count = 0;
    int64_t width = r.sample_count >> (fine ? 5 : 6);
    // A picture narrower than the screen is centred; one that fills it starts at the left edge.
    r.margin = width < MAX_X ? (MAX_X - width) / 2 : 0;
    // The product is kept to 32 bits, so it wraps above 4294967 samples.
    r.length_ms = uint32_t(uint32_t(r.sample_count) * 1000u) / uint32_t(r.rate);
    // Without a margin the caption tells the time that one screen spans: MAX_X columns of 32 or 64
    // samples, times 1000 for milliseconds.
    if (r.margin == 0)
        r.length_ms = uint32_t(MAX_X * (fine ? 32000u : 64000u)) / uint32_t(r.rate);
    r.end_pos = settings.hi_res ? 4 * r.sample_count - r.reso : r.sample_count - r.reso;
    // The columns per step are the step of RESO / 2 shifted by X_SHIFT, so steps join without a
    // gap: 512 without either mode gives 256 >> 6 = 4. The two must be changed together.
    r.cols = settings.hi_res ? r.reso / 256 : settings.enh_time ? r.reso / 64 : r.reso / 128;
    if (r.cols == 0)
        r.cols = 1;
    r.base_y = (MAX_Y + r.vres) / 2;
    r.x_shift = settings.enh_time ? 5 : settings.hi_res ? 7 : 6;
    r.n = int(r.reso / 2);
    // The spectrum is stretched to M values, of which only the lowest VRES are drawn, that is 100
    // of every 128: 200 rows come from 256 values.
    r.m = int(r.vres * 128 / 100);
    return r;
}

// Both captions: the name, and the rate, range and LENGTH_MS.
void captions(std::vector<uint8_t> &screen, const Run &r, const std::string &name, uint64_t length_ms)
{
    int64_t top = (MAX_Y - r.vres) / 2;
    std::vector<int32_t> shown = model_characters(name);
    // The count is of characters, not bytes. An 80-character name keeps its last 76 behind the
    // three dots, which makes 79.
    if (shown.size() > NAME_SHOWN) {
        shown.erase(shown.begin(), shown.end() - (NAME_SHOWN - 3));
        shown.insert(shown.begin(), 3, '.');
    }
    caption(screen, MAX_X / 2, int(top - 18), shown);
    char text[160];
    // The top of the range is that of the drawn rows, 100/128 of half the rate: 8000 Hz shows 3125
    // Hz.
    snprintf(text, sizeof text, "Sampled @ %lldHz | Display range 0 - %lldHz | Length = %llums", (long long)r.rate,
             (long long)(r.rate * 100 / 256), (unsigned long long)length_ms);
    caption(screen, MAX_X / 2, int(MAX_Y - top + 30), model_characters(text));
}

// The drawn columns' numbers: the first and the last x that a step draws.
void drawn_columns(const Run &r, int64_t &x_first, int64_t &x_last)
{
    int64_t last_pos = 0;
    // LAST_POS stays 0 when there is no step, since the first step is at RESO / 2.
    for (int64_t pos = r.reso / 2; pos < r.end_pos; pos += r.reso / 2)
        last_pos = pos;
    x_first = r.margin + r.cols + 1;
    // With no step the last x is one less than the first, so the count X_LAST - X_FIRST + 1
    // becomes 0 and any range test fails. With RESO = 256, no mode, no margin and a last position
    // of 384, the columns run from 3 to 6 + 2 = 8.
    x_last = last_pos == 0 ? x_first - 1 : r.margin + (last_pos >> r.x_shift) + r.cols;
}

} // namespace

// Cuts samples A up to but not including B into a sound of their own. A and B count from the start
// of the sample data and must lie within it, with A not above B. Frames that reach past the end
// see the last sample repeated, or silence (128) if the span is empty.
ModelSound model_span(const ModelSound &sound, int64_t a, int64_t b)
{
    ModelSound span;
    span.reader = ModelReader::BLOCKS;
    span.rate = sound.rate;
    span.bytes.assign(sound.bytes.begin() + sound.data_off + a, sound.bytes.begin() + sound.data_off + b);
    span.length = b - a;
    span.pad = span.bytes.empty() ? 128 : span.bytes.back();
    return span;
}

// Gives the values of every step's columns before colouring, bound neither by the screen nor by
// max_steps. view_columns() cuts or condenses this list.
std::vector<std::vector<uint8_t>> model_unbounded_values(const ModelSound &sound, const ModelSettings &settings)
{
    const Run r = run_of(sound, settings);
    std::vector<uint8_t> padded(sound.bytes);
    // The last frames start near the end of the samples and read up to RESO bytes on; the pad
    // gives them something to read.
    padded.resize(sound.bytes.size() + size_t(r.reso) + size_t(r.data_off), sound.pad);
    auto frame_at = [&](int64_t pos) {
        return spectrum(&padded[size_t(r.data_off + (settings.hi_res ? pos / 4 : pos))], int(r.reso));
    };
    std::vector<std::vector<uint8_t>> columns;
    std::vector<uint8_t> prev = frame_at(0);
    for (int64_t pos = r.reso / 2; pos < r.end_pos; pos += r.reso / 2) {
        std::vector<uint8_t> cur = frame_at(pos);
        for (int64_t i = 1; i <= r.cols; i++) {
            std::vector<uint8_t> column = resample(blend(prev, cur, int(i), int(r.cols)), r.n, r.m);
            // The three lowest values are left out, as model_view() leaves them undrawn, so index
            // 0 of a column is value 3.
            columns.emplace_back(column.begin() + 3, column.begin() + r.vres);
        }
        prev = cur;
    }
    return columns;
}

namespace {

// The view's columns of values, as the screen shows them left to right.
std::vector<std::vector<uint8_t>> view_columns(const ModelSound &sound, const ModelSettings &settings, bool whole)
{
    const Run r = run_of(sound, settings);
    int64_t x_first, x_last;
    drawn_columns(r, x_first, x_last);
    std::vector<std::vector<uint8_t>> unbounded = model_unbounded_values(sound, settings);
    // P is the number of screen columns from the first drawn one to the right edge.
    int64_t u = int64_t(unbounded.size()), p = MODEL_WIDTH - x_first;
    if (!whole || x_last <= MAX_X) { // the first screen's drawn columns
        unbounded.resize(size_t(std::min(u, p)));
        return unbounded;
    }
    std::vector<std::vector<uint8_t>> shown;
    for (int64_t t = 0; t < p; t++) {
        std::vector<uint8_t> greatest(size_t(r.vres - 3), 0);
        // Consecutive ranges meet, so each column is used exactly once. With U = 10 and P = 4 they
        // start at 0, 2, 5 and 7. U exceeds P here, so no range is empty.
        for (int64_t x = t * u / p; x < (t + 1) * u / p; x++)
            for (size_t j = 0; j < greatest.size(); j++)
                greatest[j] = std::max(greatest[j], unbounded[size_t(x)][j]);
        shown.push_back(greatest);
    }
    return shown;
}

// Columns to rows.
std::vector<std::vector<uint8_t>> as_rows(const std::vector<std::vector<uint8_t>> &columns, int64_t rows)
{
    std::vector<std::vector<uint8_t>> out;
    // The row count comes from the caller, so without columns there are still ROWS empty rows. Row
    // 0 is the lowest frequency.
    out.resize(size_t(rows));
    for (const std::vector<uint8_t> &column : columns)
        for (size_t i = 0; i < out.size(); i++)
            out[i].push_back(column[i]);
    return out;
}

} // namespace

std::vector<std::vector<uint8_t>> model_whole_values(const ModelSound &sound, const ModelSettings &settings)
{
    return as_rows(view_columns(sound, settings, true), run_of(sound, settings).vres - 3);
}

std::vector<std::vector<uint8_t>> model_classic_values(const ModelSound &sound, const ModelSettings &settings)
{
    return as_rows(view_columns(sound, settings, false), run_of(sound, settings).vres - 3);
}

// Draws the whole sound on one screen. If it fits anyway the result is model_picture()'s;
// otherwise the condensed columns of view_columns() are coloured from X_FIRST on. A sound that is
// not drawn gives an empty vector.
std::vector<uint8_t> model_whole(const ModelSound &sound, const std::string &name, const ModelSettings &settings)
{
    if (!sound.drawn())
        return {};
    const Run r = run_of(sound, settings);
    int64_t x_first, x_last;
    drawn_columns(r, x_first, x_last);
    if (x_last <= MAX_X)
        return model_picture(sound, name, settings);
    std::vector<uint8_t> screen(size_t(MODEL_WIDTH) * MODEL_HEIGHT, 0);
    // LENGTH_MS may describe only one screen, so the length of the whole is worked out anew, in 64
    // bits.
    captions(screen, r, name, uint64_t(r.sample_count) * 1000 / uint64_t(r.rate));
    std::vector<std::vector<uint8_t>> columns = view_columns(sound, settings, true);
    for (size_t t = 0; t < columns.size(); t++)
        for (size_t j = 0; j < columns[t].size(); j++)
            put(screen, x_first + int64_t(t), r.base_y - 3 - int64_t(j),
                colour_of(columns[t][j], settings.dynamic_range));
    return screen;
}

namespace {

// The unbounded column that screen column X of the whole view begins with,
// clamped to the view's columns; -1 when nothing is drawn.
int64_t first_covered(const Run &r, int64_t x)
{
    int64_t x_first, x_last;
    drawn_columns(r, x_first, x_last);
    if (x_last < x_first)
        return -1;
    int64_t u = x_last - x_first + 1, p = std::min<int64_t>(MODEL_WIDTH - x_first, u);
    // The same division as in view_columns(), so a pointed column maps to the start of the range
    // it shows. When everything fits, P equals U and the column maps to itself.
    int64_t t = std::min(std::max<int64_t>(x - x_first, 0), p - 1);
    return x_first + t * u / p;
}

} // namespace

std::string model_whole_title(const ModelSound &sound, const std::string &name, const ModelSettings &settings,
                              bool pointed, int x, int y)
{
    const Run r = run_of(sound, settings);
    char text[160];
    double seconds = double(sound.length - r.data_off) / double(r.rate);
    snprintf(text, sizeof text, "quentar - %s - whole view, 0.0 s to %.1f s of %.1f s", name.c_str(), seconds, seconds);
    std::string title = text;
    int64_t x_first, x_last;
    drawn_columns(r, x_first, x_last);
    int64_t j = r.base_y - y;
    // When nothing is drawn, X_LAST lies below X_FIRST and every X returns here, so
    // first_covered() cannot give -1 below.
    if (!pointed || x < x_first || x > std::min<int64_t>(x_last, MAX_X) || j < 3 || j >= r.vres)
        return title;
    // Columns of step K are MARGIN + K * COLS + 1 to MARGIN + (K + 1) * COLS; the -1 makes the
    // last of them divide to K too.
    int64_t k = (first_covered(r, x) - r.margin - 1) / r.cols;
    int64_t pos = k * (r.reso / 2);
    // Value J stands for J of M equal parts of half the rate: J = 100, M = 256 at 8000 Hz is
    // 1562.5, shown as 1563 Hz.
    snprintf(text, sizeof text, " - %.3f s, %lld Hz", double(settings.hi_res ? pos / 4 : pos) / double(r.rate),
             (long long)std::llround(double(j) * double(r.rate) / (2.0 * r.m)));
    return title + text;
}

// Turns a click in the whole view into the FIRST of a scrolled view that has the clicked column at
// x = 320, as far as the ends of the sound allow. With nothing drawn the result is 0.
int64_t model_clicked_first(const ModelSound &sound, const ModelSettings &settings, int x)
{
    int64_t first = first_covered(run_of(sound, settings), x) - 320;
    return std::min(std::max<int64_t>(first, 0), model_last_first(sound, settings));
}

std::vector<uint8_t> model_spectrum(const uint8_t *frame, int n)
{
    return spectrum(frame, n);
}

std::vector<uint8_t> model_picture(const std::vector<uint8_t> &file, const std::string &name,
                                   const ModelSettings &settings)
{
    return model_view(model_sound(file), name, settings, 0);
}

std::vector<uint8_t> model_picture(const ModelSound &sound, const std::string &name, const ModelSettings &settings)
{
    return model_view(sound, name, settings, 0);
}

std::vector<uint8_t> model_view(const std::vector<uint8_t> &file, const std::string &name,
                                const ModelSettings &settings, int64_t first)
{
    return model_view(model_sound(file), name, settings, first);
}

// Draws the screen whose left edge is column FIRST of the unbounded picture. Captions do not
// scroll. Steps left of the view are skipped without a transform, and the loop ends at the first
// one beyond the right edge.
std::vector<uint8_t> model_view(const ModelSound &sound, const std::string &name, const ModelSettings &settings,
                                int64_t first)
{
    if (!sound.drawn())
        return {};
    std::vector<uint8_t> screen(size_t(MODEL_WIDTH) * MODEL_HEIGHT, 0);
    const Run r = run_of(sound, settings);
    captions(screen, r, name, r.length_ms);

    // The samples and behind them the pad, as far as any frame reaches.
    std::vector<uint8_t> padded(sound.bytes);
    padded.resize(sound.bytes.size() + size_t(r.reso) + size_t(r.data_off), sound.pad);
    auto frame_at = [&](int64_t pos) {
        return spectrum(&padded[size_t(r.data_off + (settings.hi_res ? pos / 4 : pos))], int(r.reso));
    };

    // prev is the spectrum of the step before, when that step was looked at.
    std::vector<uint8_t> prev = frame_at(0);
    bool have_prev = true;
    int steps = 0;
    for (int64_t pos = r.reso / 2; pos < r.end_pos; pos += r.reso / 2, steps++) {
        // Skipped steps count as well, so the limit is on steps from the start of the sound, not
        // on those in view.
        if (steps == settings.max_steps)
            break;
        int64_t x0 = r.margin + (pos >> r.x_shift);
        // X0 + COLS is the step's last column; if it equals FIRST it is still drawn, at x = 0.
        if (x0 + r.cols < first) { // wholly left of the view
            have_prev = false;
            continue;
        }
        if (x0 + 1 - first > MAX_X)
            break;
        // After a skip the spectrum before is missing, and the blend of the first visible step
        // needs it.
        if (!have_prev)
            prev = frame_at(pos - r.reso / 2);
        std::vector<uint8_t> cur = frame_at(pos);
        for (int64_t i = 1; i <= r.cols; i++) {
            int64_t x = x0 + i - first;
            if (x > MAX_X)
                break;
            std::vector<uint8_t> column = resample(blend(prev, cur, int(i), int(r.cols)), r.n, r.m);
            for (int64_t j = 3; j < r.vres; j++)
                put(screen, x, r.base_y - j, colour_of(column[size_t(j)], settings.dynamic_range));
        }
        prev = cur;
        have_prev = true;
    }
    return screen;
}

int64_t model_last_first(const std::vector<uint8_t> &file, const ModelSettings &settings)
{
    return model_last_first(model_sound(file), settings);
}

// Finds the greatest useful FIRST, the one that puts the last drawn column on the right edge. It
// is 0 when all columns fit, which model_title() uses to tell whether the view scrolls.
int64_t model_last_first(const ModelSound &sound, const ModelSettings &settings)
{
    if (!sound.drawn())
        return 0;
    const Run r = run_of(sound, settings);
    int64_t last_pos = 0;
    for (int64_t pos = r.reso / 2; pos < r.end_pos; pos += r.reso / 2)
        last_pos = pos;
    if (last_pos == 0)
        return 0;
    int64_t last_x = r.margin + (last_pos >> r.x_shift) + r.cols;
    return last_x > MAX_X ? last_x - MAX_X : 0;
}

std::string model_title(const std::vector<uint8_t> &file, const std::string &name, const ModelSettings &settings,
                        int64_t first, bool pointed, int x, int y)
{
    return model_title(model_sound(file), name, settings, first, pointed, x, y);
}

std::string model_title(const ModelSound &sound, const std::string &name, const ModelSettings &settings,
                        int64_t first, bool pointed, int x, int y)
{
    if (!sound.drawn())
        return "";
    const Run r = run_of(sound, settings);
    const int64_t step = r.reso / 2;
    // The frame start, in seconds, of the last step whose first column is at or left of X.
    auto seconds_at = [&](int64_t column) {
        int64_t found = 0;
        for (int64_t pos = step; r.margin + (pos >> r.x_shift) + 1 <= column; pos += step)
            found = pos;
        return double(settings.hi_res ? found / 4 : found) / double(r.rate);
    };
    std::string title = "quentar - " + name;
    char text[120];
    // The view and the length whenever the drawn columns do not all fit one screen, the first included.
    if (model_last_first(sound, settings) > 0) {
        snprintf(text, sizeof text, " - %.1f s to %.1f s of %.1f s", seconds_at(first), seconds_at(first + MAX_X),
                 double(sound.length - r.data_off) / double(r.rate));
        title += text;
    }
    int64_t j = r.base_y - y;
    if (!pointed || x < 0 || x > MAX_X || j < 3 || j >= r.vres)
        return title;
    // Looks for the step whose columns cover X. The time shown is the start of that step's own
    // frame, the same for all its columns, though they blend in the frame before.
    for (int64_t pos = step; pos < r.end_pos; pos += step) {
        int64_t x0 = r.margin + (pos >> r.x_shift) - first;
        if (x > x0 && x <= x0 + r.cols) {
            snprintf(text, sizeof text, " - %.3f s, %lld Hz", double(settings.hi_res ? pos / 4 : pos) / double(r.rate),
                     (long long)std::llround(double(j) * double(r.rate) / (2.0 * r.m)));
            title += text;
            break;
        }
        // Steps go from left to right, so once one starts at or beyond X no later one can cover
        // it.
        if (x0 >= x)
            break;
    }
    return title;
}
