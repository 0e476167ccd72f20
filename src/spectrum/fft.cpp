// The frame spectrum: decimation-in-time FFT in 32-bit floats, then bins
// 0 to N/2 - 1 as bytes. Every float store rounds, so the bytes are exact.
#include "spectrum/fft.h"

#include <cmath>
#include <cstring>

constexpr int16_t MAX_SIZE = FFT_MAX_SIZE; // capacity of the working arrays

namespace {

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

// Four floats, and four doubles: four butterflies side by side, each lane
// with the same IEEE arithmetic as one alone.
typedef float Floats4 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));

inline Floats4 load4(const float *p)
{
    Floats4 v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float *p, Floats4 v)
{
    memcpy(p, &v, sizeof v);
}

// Groups FIRST to GROUPS - 1 of a stage whose pairs lie HALF apart.
inline void butterfly_groups(float *re, float *im, int first, int groups, int half, const float *group_re,
                             const float *group_im)
{
    // Groups of two written out; the order of the butterflies is unchanged.
    if (half == 2) {
        for (int j = first; j < groups; j++) {
            int b = 4 * j;
            butterfly(re[b], im[b], re[b + 2], im[b + 2], group_re[j], group_im[j]);
            butterfly(re[b + 1], im[b + 1], re[b + 3], im[b + 3], group_re[j], group_im[j]);
        }
        return;
    }
    // Longer ones four butterflies at a time.
    for (int j = first; j < groups; j++) {
        const double wr = group_re[j], wi = group_im[j]; // one twiddle per group
        float *top_re = re + 2 * half * j, *top_im = im + 2 * half * j;
        float *low_re = top_re + half, *low_im = top_im + half;
        for (int h = 0; h < half; h += 4) {
            Doubles4 lr = __builtin_convertvector(load4(low_re + h), Doubles4);
            Doubles4 li = __builtin_convertvector(load4(low_im + h), Doubles4);
            Floats4 tr = __builtin_convertvector(lr * wr - li * wi, Floats4);
            Floats4 ti = __builtin_convertvector(lr * wi + li * wr, Floats4);
            Floats4 r = load4(top_re + h), i = load4(top_im + h);
            store4(low_re + h, r - tr);
            store4(low_im + h, i - ti);
            store4(top_re + h, r + tr);
            store4(top_im + h, i + ti);
        }
    }
}

bool valid_size(int16_t size)
{
    return size >= 2 && size <= MAX_SIZE && (size & (size - 1)) == 0;
}

} // namespace

uint16_t bit_reverse(uint16_t value, uint16_t bits)
{
    uint16_t result = value & 1;
    for (uint16_t p = 1; p < bits; p++)
        result = uint16_t(2 * result + ((value >> p) & 1));
    return result;
}

void make_fft_tables(FftTables &tables, int16_t size)
{
    tables.size = 0;
    if (!valid_size(size))
        return;
    uint16_t n_size = uint16_t(size);
    uint16_t stages = 1; // log2 of N
    while ((1 << stages) < n_size)
        stages++;
    float w = float(6.283185308 / n_size); // 2 pi / N, rounded to a float
    for (uint16_t j = 0; j < n_size / 2; j++) {
        tables.pair_bin[j] = bit_reverse(uint16_t(2 * j), stages);
        double angle = double(tables.pair_bin[j]) * double(w); // exact in a double
        tables.group_re[j] = float(std::cos(angle));
        tables.group_im[j] = float(-std::sin(angle));
    }
    tables.size = size;
}

// Where the processor has AVX2 the butterflies run four doubles wide; the
// arithmetic is the same IEEE arithmetic (never fused), so is every byte.
// The choice is made at load time through an ifunc, which only glibc on
// x86-64 offers; elsewhere (and in a build that asks for none) the plain build serves.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__GLIBC__) && \
    !defined(QUENTAR_NO_TARGET_CLONES)
__attribute__((target_clones("avx2", "default")))
#endif
void fft(uint8_t *data, int16_t size, const FftTables &tables)
{
    if (!valid_size(size) || tables.size != size)
        return;
    uint16_t n_size = uint16_t(size);
    float re[MAX_SIZE];
    float im[MAX_SIZE];

    // (s - 128) / 128 is exact in a float; a division by 128 is the same as
    // a multiplication by 1/128.
    for (uint16_t n = 0; n < n_size; n++) {
        re[n] = float(data[n] - 128) * (1.0f / 128.0f);
        im[n] = 0.0f;
    }

    uint16_t stages = 1; // log2 of N
    while ((1 << stages) < n_size)
        stages++;
    const float *group_re = tables.group_re;
    const float *group_im = tables.group_im;

    // Every stage but the last. Group 0's twiddle is exactly (1, -0): its
    // butterflies are a sum and a difference, and as its inputs are real
    // (they come from group 0 of the stage before, or are the samples), so
    // are its outputs. Group 1's inputs are real, the lower half of group 0
    // of the stage before: two of its four products are zeros. A zero's
    // sign never reaches a nonzero result, nor the power.
    int half = n_size / 2;
    int groups = 1;
    for (uint16_t stage = 0; stage + 1 < stages; stage++) {
        for (int h = 0; h < half; h++) {
            float top = re[h], low = re[h + half];
            re[h] = top + low;
            re[h + half] = top - low;
        }
        if (groups > 1) {
            float wr = group_re[1], wi = group_im[1];
            float *__restrict top_re = re + 2 * half;
            float *__restrict top_im = im + 2 * half;
            float *__restrict low_re = top_re + half;
            float *__restrict low_im = top_im + half;
            for (int h = 0; h < half; h++) {
                float tr = float(double(low_re[h]) * wr);
                float ti = float(double(low_re[h]) * wi);
                low_re[h] = top_re[h] - tr;
                low_im[h] = -ti;
                top_re[h] = top_re[h] + tr;
                top_im[h] = ti;
            }
        }
        butterfly_groups(re, im, 2, groups, half, group_re, group_im);
        half /= 2;
        groups *= 2;
    }

    // The last stage: of each pair (2j, 2j + 1) only the top is a wanted
    // bin, bin pair_bin[j]. Each is measured as it is worked out, and the
    // bytes are put in bin order after.
    uint8_t bytes[MAX_SIZE / 2];
    for (int j = 0; j < n_size / 2; j++) {
        float wr = group_re[j], wi = group_im[j];
        float tr = float(double(re[2 * j + 1]) * wr - double(im[2 * j + 1]) * wi);
        float ti = float(double(re[2 * j + 1]) * wi + double(im[2 * j + 1]) * wr);
        float top_re = re[2 * j] + tr;
        float top_im = im[2 * j] + ti;
        double power = double(top_re) * top_re + double(top_im) * top_im;
        float m = float(8.0 * std::sqrt(std::sqrt(power))); // rounded to a float before truncation
        m = m > 255.0f ? 255.0f : m;
        bytes[j] = uint8_t(int(m)); // integer part, not rounded
    }
    const uint16_t *pair_bin = tables.pair_bin;
    for (int j = 0; j < n_size / 2; j++)
        data[pair_bin[j]] = bytes[j];
}
