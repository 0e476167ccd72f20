// The frame spectrum: decimation-in-time FFT in 32-bit floats, then bins
// 0 to N/2 - 1 as bytes. Every float store rounds, so the bytes are exact.
#include "spectrum/fft.h"

#include <cmath>
#include <utility>

constexpr int16_t MAX_SIZE = 2048; // capacity of the working arrays
constexpr int MAX_STAGES = 11;     // log2 of MAX_SIZE

namespace {

// Per size, made at its first frame instead of at every frame: the twiddle
// factor of each group j, cos(k w) and -sin(k w) rounded to floats with
// k = bit_reverse(2j) (the same values that working them out once per
// group gives; a group's factor depends on j alone), and the bit reversals
// of 0 to N - 1 over the stage count.
float GROUP_RE[MAX_STAGES + 1][MAX_SIZE / 2];
float GROUP_IM[MAX_STAGES + 1][MAX_SIZE / 2];
uint16_t REVERSED[MAX_STAGES + 1][MAX_SIZE];
bool TABLES_MADE[MAX_STAGES + 1];

void make_tables(uint16_t stages, uint16_t n_size)
{
    for (uint16_t i = 0; i < n_size; i++)
        REVERSED[stages][i] = bit_reverse(i, stages);
    float w = float(6.283185308 / n_size); // 2 pi / N, rounded to a float
    for (uint16_t j = 0; j < n_size / 2; j++) {
        double angle = double(REVERSED[stages][2 * j]) * double(w); // exact in a double
        GROUP_RE[stages][j] = float(std::cos(angle));
        GROUP_IM[stages][j] = float(-std::sin(angle));
    }
    TABLES_MADE[stages] = true;
}

// One butterfly on the pair (top, low) with the twiddle (wr, wi): the
// products and their sum in double, rounded to a float when stored. A sum
// of two floats rounds the same whether it is formed in double or in
// float, so those are floats.
inline void butterfly(float &top_re, float &top_im, float &low_re, float &low_im, float wr, float wi)
{
    float tr = float(double(low_re) * wr - double(low_im) * wi);
    float ti = float(double(low_re) * wi + double(low_im) * wr);
    low_re = top_re - tr;
    low_im = top_im - ti;
    top_re = top_re + tr;
    top_im = top_im + ti;
}

} // namespace

uint16_t bit_reverse(uint16_t value, uint16_t bits)
{
    uint16_t result = value & 1;
    for (uint16_t p = 1; p < bits; p++)
        result = uint16_t(2 * result + ((value >> p) & 1));
    return result;
}

// Where the processor has AVX2 the butterflies run four doubles wide; the
// arithmetic is the same IEEE arithmetic (never fused), so is every byte.
// The choice is made at load time through an ifunc, which only glibc on
// x86-64 offers; elsewhere the plain build serves.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__GLIBC__)
__attribute__((target_clones("avx2", "default")))
#endif
void fft(uint8_t *data, int16_t size)
{
    if (size < 2 || size > MAX_SIZE || (size & (size - 1)) != 0)
        return;
    uint16_t n_size = uint16_t(size);
    float re[MAX_SIZE];
    float im[MAX_SIZE];

    // (s - 128) / 128 is exact in a float; a division by 128 is the same as
    // a multiplication by 1/128.
    for (uint16_t n = 0; n < n_size; n++) {
        re[n] = float((data[n] - 128.0) * (1.0 / 128.0));
        im[n] = 0.0f;
    }

    // The + 0.01 saves the stage count where the quotient lands just below.
    uint16_t stages = uint16_t(std::log(double(n_size)) / std::log(2.0) + 0.01);
    if (!TABLES_MADE[stages])
        make_tables(stages, n_size);
    const float *group_re = GROUP_RE[stages];
    const float *group_im = GROUP_IM[stages];
    const uint16_t *reversed = REVERSED[stages];

    uint16_t half = uint16_t(n_size / 2);
    uint16_t groups = 1;
    for (uint16_t stage = 0; stage < stages; stage++) {
        // The last stages have many short groups: written out, they run as
        // fast as the long ones. The order of the butterflies is unchanged.
        if (half == 1) {
            for (int j = 0; j < groups; j++)
                butterfly(re[2 * j], im[2 * j], re[2 * j + 1], im[2 * j + 1], group_re[j], group_im[j]);
        } else if (half == 2) {
            for (int j = 0; j < groups; j++) {
                int b = 4 * j;
                butterfly(re[b], im[b], re[b + 2], im[b + 2], group_re[j], group_im[j]);
                butterfly(re[b + 1], im[b + 1], re[b + 3], im[b + 3], group_re[j], group_im[j]);
            }
        } else {
            for (int j = 0; j < groups; j++) {
                float wr = group_re[j], wi = group_im[j]; // one twiddle per group
                float *__restrict top_re = re + 2 * half * j;
                float *__restrict top_im = im + 2 * half * j;
                float *__restrict low_re = top_re + half;
                float *__restrict low_im = top_im + half;
                for (int h = 0; h < half; h++)
                    butterfly(top_re[h], top_im[h], low_re[h], low_im[h], wr, wi);
            }
        }
        half = uint16_t(half / 2);
        groups = uint16_t(2 * groups);
    }

    // Bring bin i to position i (only the lower half is needed). No exchange
    // touches a position below its own, so all can come before measuring.
    for (uint16_t i = 0; i < n_size / 2; i++) {
        uint16_t r = reversed[i];
        if (r > i) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
    for (int i = 0; i < n_size / 2; i++) {
        double power = double(re[i]) * re[i] + double(im[i]) * im[i];
        float m = float(8.0 * std::sqrt(std::sqrt(power))); // rounded to a float before truncation
        m = m > 255.0f ? 255.0f : m;
        data[i] = uint8_t(int(m)); // integer part, not rounded
    }
}
