// The frame spectrum: decimation-in-time FFT in 32-bit floats, then bins
// 0 to N/2 - 1 as bytes. Every float store rounds, so the bytes are exact.
#include "spectrum/fft.h"

#include <cmath>

constexpr int16_t MAX_SIZE = 2048; // capacity of the working arrays
constexpr int MAX_STAGES = 11;     // log2 of MAX_SIZE

namespace {

// Per size, made at its first frame instead of at every frame: the twiddle
// factors cos(k w) and -sin(k w) rounded to floats for k = 0 to N/2 - 1
// (the same values that working them out once per group gives), and the
// bit reversals of 0 to N - 1 over the stage count.
float TWIDDLE_RE[MAX_STAGES + 1][MAX_SIZE / 2];
float TWIDDLE_IM[MAX_STAGES + 1][MAX_SIZE / 2];
uint16_t REVERSED[MAX_STAGES + 1][MAX_SIZE];
bool TABLES_MADE[MAX_STAGES + 1];

void make_tables(uint16_t stages, uint16_t n_size)
{
    float w = float(6.283185308 / n_size); // 2 pi / N, rounded to a float
    for (uint16_t k = 0; k < n_size / 2; k++) {
        double angle = double(k) * double(w); // exact in a double
        TWIDDLE_RE[stages][k] = float(std::cos(angle));
        TWIDDLE_IM[stages][k] = float(-std::sin(angle));
    }
    for (uint16_t i = 0; i < n_size; i++)
        REVERSED[stages][i] = bit_reverse(i, stages);
    TABLES_MADE[stages] = true;
}

} // namespace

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
    if (!TABLES_MADE[stages])
        make_tables(stages, n_size);
    const float *twiddle_re = TWIDDLE_RE[stages];
    const float *twiddle_im = TWIDDLE_IM[stages];
    const uint16_t *reversed = REVERSED[stages];

    uint16_t half = uint16_t(n_size / 2);
    uint16_t groups = 1;
    for (uint16_t stage = 0; stage < stages; stage++) {
        for (uint16_t j = 0; j < groups; j++) {
            uint16_t b = uint16_t(2 * half * j);
            uint16_t k = reversed[b / half];
            // One twiddle per group, the same for all its butterflies.
            float wr = twiddle_re[k];
            float wi = twiddle_im[k];
            float *__restrict top_re = re + b;
            float *__restrict top_im = im + b;
            float *__restrict low_re = top_re + half;
            float *__restrict low_im = top_im + half;
            for (int h = 0; h < half; h++) {
                // The products and their sum in double, rounded to a float
                // when stored. A sum of two floats rounds the same whether
                // it is formed in double or in float, so those are floats.
                float tr = float(double(low_re[h]) * wr - double(low_im[h]) * wi);
                float ti = float(double(low_re[h]) * wi + double(low_im[h]) * wr);
                low_re[h] = top_re[h] - tr;
                low_im[h] = top_im[h] - ti;
                top_re[h] = top_re[h] + tr;
                top_im[h] = top_im[h] + ti;
            }
        }
        half = uint16_t(half / 2);
        groups = uint16_t(2 * groups);
    }

    // Bring bin i to position i (only the lower half is needed) and measure it.
    for (uint16_t i = 0; i < n_size / 2; i++) {
        uint16_t r = reversed[i];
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
