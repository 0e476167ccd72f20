// The frame spectrum: an in-place radix-2 FFT of 8-bit samples that leaves
// one 8-bit intensity per frequency bin over the first half of the frame.
#pragma once
#include <cstdint>

// Turns the SIZE samples at DATA (128 = silence; SIZE a power of two from 2
// to 2048) into SIZE/2 intensities, 8 x sqrt(|X[k]|) cut off at 255, written
// over bytes 0 to SIZE/2 - 1; the other half is left as it was. Any other
// SIZE leaves the frame untouched.
void fft(uint8_t *data, int16_t size);

// VALUE's low BITS bits (1 to 16) in reverse order; higher bits ignored.
uint16_t bit_reverse(uint16_t value, uint16_t bits);
