// The frame spectrum: an in-place radix-2 FFT of 8-bit samples that leaves
// one 8-bit intensity per frequency bin over the first half of the frame.
#pragma once
#include <cstdint>

constexpr int16_t FFT_MAX_SIZE = 2048; // the largest frame

// What every frame of one size shares: the twiddle factor of each group j
// of the butterflies, cos(k w) and -sin(k w) rounded to floats with
// k = bit_reverse(2j) (the same values that working them out once per
// group gives; a group's factor depends on j alone), and that k, which is
// also the bin that the last stage leaves at position 2j. Made once by its
// owner, then only read.
struct FftTables {
    int16_t size = 0; // the frame size they are for; 0: none
    float group_re[FFT_MAX_SIZE / 2];
    float group_im[FFT_MAX_SIZE / 2];
    uint16_t pair_bin[FFT_MAX_SIZE / 2];
};

// Makes TABLES for frames of SIZE, a power of two from 2 to 2048; for any
// other SIZE they are for none.
void make_fft_tables(FftTables &tables, int16_t size);

// Turns the SIZE samples at DATA (128 = silence; SIZE a power of two from 2
// to 2048) into SIZE/2 intensities, 8 x sqrt(|X[k]|) cut off at 255, written
// over bytes 0 to SIZE/2 - 1; the other half is left as it was. TABLES are
// those of SIZE; any other SIZE leaves the frame untouched.
void fft(uint8_t *data, int16_t size, const FftTables &tables);

// VALUE's low BITS bits (1 to 16) in reverse order; higher bits ignored.
uint16_t bit_reverse(uint16_t value, uint16_t bits);
