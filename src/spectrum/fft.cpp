// The frame spectrum: decimation-in-time FFT in 32-bit floats, then bins
// 0 to N/2 - 1 as bytes. Every float store rounds, so the bytes are exact.
#include "spectrum/fft.h"

#include <cmath>

constexpr int16_t MAX_SIZE = 2048; // capacity of the working arrays

uint16_t bit_reverse(uint16_t value, uint16_t bits)
{
    uint16_t result = value & 1;
    for (uint16_t p = 1; p < bits; p++)
        result = uint16_t(2 * result + ((value >> p) & 1));
    return result;
}

void fft(uint8_t *data, int16_t size)
{
    if (size < 2 || size > MAX_SIZE || (size & (size - 1)) != 0)
        return;
    uint16_t n_size = uint16_t(size);
    float re[MAX_SIZE];
    float im[MAX_SIZE];

    // (s - 128) / 128 is exact in a float.
    for (uint16_t n = 0; n < n_size; n++) {
        re[n] = float((data[n] - 128.0) / 128.0);
        im[n] = 0.0f;
    }

    // The + 0.01 saves the stage count where the quotient lands just below.
    uint16_t stages = uint16_t(std::log(double(n_size)) / std::log(2.0) + 0.01);
    float w = float(6.283185308 / n_size); // 2 pi / N, rounded to a float

    uint16_t half = uint16_t(n_size / 2);
    uint16_t groups = 1;
    for (uint16_t stage = 0; stage < stages; stage++) {
        for (uint16_t j = 0; j < groups; j++) {
            uint16_t b = uint16_t(2 * half * j);
            uint16_t k = bit_reverse(uint16_t(b / half), stages);
            // One twiddle per group: angle k * w exact in a double, parts rounded to floats.
            double angle = double(k) * double(w);
            float wr = float(std::cos(angle));
            float wi = float(-std::sin(angle));
            for (uint16_t h = b; h < b + half; h++) {
                uint16_t g = uint16_t(h + half);
                // Products and sums in double, each store rounded to a float.
                float tr = float(double(re[g]) * wr - double(im[g]) * wi);
                float ti = float(double(re[g]) * wi + double(im[g]) * wr);
                re[g] = float(double(re[h]) - tr);
                im[g] = float(double(im[h]) - ti);
                re[h] = float(double(re[h]) + tr);
                im[h] = float(double(im[h]) + ti);
            }
        }
        half = uint16_t(half / 2);
        groups = uint16_t(2 * groups);
    }

    // Bring bin i to position i (only the lower half is needed) and measure it.
    for (uint16_t i = 0; i < n_size / 2; i++) {
        uint16_t r = bit_reverse(i, stages);
        if (r > i) {
            float t = re[i];
            re[i] = re[r];
            re[r] = t;
            t = im[i];
            im[i] = im[r];
            im[r] = t;
        }
        double power = double(re[i]) * re[i] + double(im[i]) * im[i];
        float m = float(8.0 * std::sqrt(std::sqrt(power))); // rounded to a float before truncation
        if (m > 255.0f)
            m = 255.0f;
        data[i] = uint8_t(m); // integer part, not rounded
    }
}
