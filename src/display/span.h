// The part of a sound that a picture is drawn from: a run of samples of its
// 8-bit stream, drawn as if the sound held just those.
#pragma once
#include <cstdint>

// Samples FIRST to FIRST + COUNT - 1 of the stream; COUNT -1: to its end.
struct Span {
    int64_t first = 0;
    int64_t count = -1;
};
