// The readable view's ticks: the first step of a fixed series whose ticks
// lie far enough apart for their labels, every multiple of it in the span.
// Times are counted in microseconds and frequencies in hundredths of a
// hertz, so that no tick moves with a rounding.
#include "display/readable_axes.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

typedef __int128 wide;
const int64_t MICRO = 1000000;
const int GLYPH = 8;                 // the font's width
const int TIME_LABEL_ROOM = 2;       // glyphs of room between two time labels
const int FREQUENCY_SPACING = 20;    // pixels between two linear frequency ticks, at least
const int64_t CENTI = 100;           // hundredths of a hertz in a hertz

// The time steps after 1, 2, 5 x 10^e s for e = -6 .. 0, in seconds; then
// 86400 s times 2, 5, 10, 20, 50, 100 ...
const int64_t LONG_STEPS[] = {10, 15, 20, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600, 7200, 10800, 21600, 43200, 86400};

// The steps in microseconds, in order, up to far beyond any sound.
std::vector<int64_t> time_steps()
{
    std::vector<int64_t> steps;
    for (int64_t p = 1; p <= MICRO; p *= 10)
        for (int64_t m : {1, 2, 5})
            steps.push_back(m * p);
    for (int64_t s : LONG_STEPS)
        steps.push_back(s * MICRO);
    for (int64_t p = 1; p <= 1000000; p *= 10) // up to 27,000 years: far beyond any sound, within 63 bits
        for (int64_t m : {2, 5, 10})
            steps.push_back(86400 * MICRO * m * p);
    return steps;
}

// The decimals of a step of STEP units of which ONE make the labels' unit:
// max(0, -floor(log10(STEP / ONE))), the steps being 1, 2 or 5 x 10^e.
int decimals(int64_t step, int64_t one)
{
    int d = 0;
    for (wide v = step; v < one; v *= 10)
        d++;
    return d;
}

// VALUE units (ONE to the labels' unit) with D decimals, exactly.
std::string fixed(int64_t value, int64_t one, int d)
{
    char text[64];
    int64_t whole = value / one;
    if (d == 0)
        snprintf(text, sizeof text, "%" PRId64, whole);
    else {
        int64_t scale = 1;
        for (int i = 0; i < d; i++)
            scale *= 10;
        snprintf(text, sizeof text, "%" PRId64 ".%0*" PRId64, whole, d, int64_t(wide(value % one) * scale / one));
    }
    return text;
}

// The column that holds sample S of the span (x_c <= S < x_(c+1)).
int column_of(const ReadablePlan &plan, int64_t s)
{
    int low = 0, high = READABLE_COLUMNS - 1;
    while (low < high) {
        int mid = (low + high + 1) / 2;
        if (readable_column_start(plan, mid) <= s)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// The label of T microseconds in the form of STEP.
std::string time_label(const ReadablePlan &plan, int64_t t, int64_t step)
{
    char text[64];
    int64_t seconds = t / MICRO;
    if (plan.b < 60 * int64_t(plan.rate) || step < MICRO)
        return fixed(t, MICRO, decimals(step, MICRO));
    if (plan.b < 3600 * int64_t(plan.rate))
        snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, seconds / 60, seconds % 60);
    else
        snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600, seconds / 60 % 60,
                 seconds % 60);
    return text;
}

} // namespace

ReadableAxis time_axis(const ReadablePlan &plan)
{
    ReadableAxis axis;
    const wide rate = plan.rate, s = plan.s;
    for (int64_t step : time_steps()) {
        // Spaced step * rate * 512 / S pixels apart: at least two glyphs' room.
        wide spacing = wide(step) * rate * READABLE_COLUMNS;
        if (spacing < wide(GLYPH * TIME_LABEL_ROOM) * s * MICRO)
            continue;
        // Every multiple t of the step with a <= t * rate < b.
        wide per = wide(step) * rate; // a multiple's sample, times 10^6
        int64_t m = int64_t((wide(plan.a) * MICRO + per - 1) / per);
        std::vector<ReadableTick> ticks;
        size_t longest = 0;
        for (; wide(m) * per < wide(plan.b) * MICRO; m++) {
            int64_t sample = int64_t(wide(m) * per / MICRO);
            ReadableTick tick;
            tick.at = 40 + column_of(plan, sample);
            tick.label = time_label(plan, m * step, step);
            longest = std::max(longest, tick.label.size());
            ticks.push_back(tick);
        }
        if (spacing < wide(GLYPH) * wide(longest + TIME_LABEL_ROOM) * s * MICRO)
            continue;
        axis.ticks = ticks;
        bool seconds = plan.b < 60 * int64_t(plan.rate) || step < MICRO;
        axis.unit = seconds ? "time (s)" : plan.b < 3600 * int64_t(plan.rate) ? "time (m:ss)" : "time (h:mm:ss)";
        return axis;
    }
    axis.unit = "time (s)";
    return axis;
}

ReadableAxis frequency_axis(const ReadablePlan &plan)
{
    ReadableAxis axis;
    const int64_t top = plan.top;
    if (plan.log) {
        axis.unit = "Hz";
        // f * 10 as an integer: the ticks lie from 0.1 Hz on, as fmin does.
        const int64_t fmin10 = std::min<int64_t>(200, top), top10 = 10 * top;
        for (int64_t p = 1; p <= top10; p *= 10)
            for (int64_t m : {1, 2, 5}) {
                int64_t f10 = m * p;
                if (f10 < fmin10 || f10 > top10)
                    continue;
                double f = double(f10) / 10;
                double row = std::floor(READABLE_ROWS * std::log(f / plan.fmin) / std::log(double(top) / plan.fmin) + 1e-9);
                ReadableTick tick;
                tick.at = 423 - int(std::min(double(READABLE_ROWS - 1), row));
                char text[32];
                if (f10 >= 10000)
                    snprintf(text, sizeof text, "%" PRId64 "k", f10 / 10000);
                else if (f10 % 10 == 0)
                    snprintf(text, sizeof text, "%" PRId64, f10 / 10);
                else
                    snprintf(text, sizeof text, "%" PRId64 ".%" PRId64, f10 / 10, f10 % 10);
                tick.label = text;
                axis.ticks.push_back(tick);
            }
        return axis;
    }
    const bool khz = top >= 2000;
    axis.unit = khz ? "kHz" : "Hz";
    const int64_t one = khz ? 1000 * CENTI : CENTI; // hundredths of a hertz in the labels' unit
    // The first of 1, 2, 5 x 10^e hundredths with step * 400 / top >= 20 pixels.
    const int64_t MANTISSAS[] = {1, 2, 5};
    int64_t step = 1;
    for (int64_t p = 1, i = 0; (step = MANTISSAS[i] * p) * READABLE_ROWS < FREQUENCY_SPACING * top * CENTI;)
        if (++i == 3) {
            i = 0;
            p *= 10;
        }
    const int d = decimals(step, one);
    for (int64_t f = 0; f <= top * CENTI; f += step) {
        ReadableTick tick;
        int64_t row = f * READABLE_ROWS / (top * CENTI);
        tick.at = 423 - int(std::min<int64_t>(READABLE_ROWS - 1, row));
        tick.label = fixed(f, one, d);
        axis.ticks.push_back(tick);
    }
    return axis;
}

std::string level_label(int top_level, int range, int k)
{
    // Tenths, times 8: 80 (T - R) + 5 k R; rounded half away from zero.
    int64_t eighths = 80 * int64_t(top_level - range) + 5 * int64_t(k) * range;
    int64_t magnitude = (std::llabs(eighths) + 4) / 8;
    int64_t tenths = eighths < 0 ? -magnitude : magnitude;
    char text[32];
    if (tenths % 10 == 0)
        snprintf(text, sizeof text, "%" PRId64, tenths / 10);
    else
        snprintf(text, sizeof text, "%s%lld.%lld", tenths < 0 ? "-" : "", std::llabs(tenths) / 10,
                 std::llabs(tenths) % 10);
    return text;
}
