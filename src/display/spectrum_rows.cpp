// The spectrum history, row by row in any order: a row's frame is turned
// into its spectrum in a frame of its own and only its intensities are kept.
#include "display/spectrum_rows.h"

#include "shared/settings.h"
#include "spectrum/fft.h"

#include <algorithm>
#include <cstring>

namespace {

// Bit k: row k is in spec_buf. A pointer, not a vector: a thread's objects
// with destructors may outlive its storage where the C++ runtime emulates
// thread-local storage (MinGW); release_rows gives it back.
thread_local uint64_t *ROWS_THERE = nullptr;
thread_local size_t ROWS_WORDS = 0;
thread_local uint8_t FRAME[2048];              // the frame being turned into its spectrum

} // namespace

void forget_rows(const Sound &sound)
{
    int64_t rows = sound.spec_len / (RESO / 2) + 1;
    size_t words = size_t(rows / 64 + 1);
    if (words > ROWS_WORDS) {
        release_rows();
        ROWS_THERE = new uint64_t[words];
        ROWS_WORDS = words;
    }
    std::fill(ROWS_THERE, ROWS_THERE + words, 0);
}

void release_rows()
{
    delete[] ROWS_THERE;
    ROWS_THERE = nullptr;
    ROWS_WORDS = 0;
}

int64_t frame_start(int64_t k)
{
    int64_t pos = k * (RESO / 2);
    return HI_RES ? pos >> 2 : pos;
}

const uint8_t *spectrum_row(const Sound &sound, int64_t k)
{
    const int16_t step = int16_t(RESO / 2);
    uint8_t *row = sound.spec_buf + k * step;
    uint64_t bit = uint64_t(1) << (k & 63);
    uint64_t &word = ROWS_THERE[size_t(k >> 6)];
    if (word & bit)
        return row;
    int64_t start = frame_start(k);
    need_samples(sound, start, start + RESO);
    memcpy(FRAME, sound.sound_buf + sound.data_off + start, size_t(RESO));
    fft(FRAME, RESO);
    memcpy(row, FRAME, size_t(step));
    word |= bit;
    return row;
}
