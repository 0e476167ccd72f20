// The readable view's axes: where its time and frequency ticks go and what
// their labels say, worked out from the span in exact integers.
#pragma once
#include "display/readable_view.h"

#include <string>
#include <vector>

struct ReadableTick {
    int at = 0;        // the tick's x (time) or y (frequency) on the screen
    std::string label; // empty: none
};
struct ReadableAxis {
    std::vector<ReadableTick> ticks;
    std::string unit;
};

// The time axis under the plot: its ticks' x and labels, and the unit that
// names the labels' form.
ReadableAxis time_axis(const ReadablePlan &plan);
// The frequency axis left of the plot: its ticks' y and labels, and "kHz" or "Hz".
ReadableAxis frequency_axis(const ReadablePlan &plan);
// The colour bar's label at level step K (0 .. 16) of the range below TOP:
// TOP - RANGE + K * RANGE / 16 to the nearest tenth, halves away from zero.
std::string level_label(int top_level, int range, int k);
