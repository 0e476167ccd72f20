// A real frame's spectrum through a complex FFT of half its length: the
// even samples as real parts and the odd ones as imaginary parts, the
// transform split into the real frame's bins afterwards. Real and imaginary
// parts are kept apart, and each stage's twiddle factors lie side by side.
#include "spectrum/hann_spectrum.h"

#include <cmath>

void make_hann_tables(HannTables &tables, int n)
{
    const double pi = 3.14159265358979323846;
    tables.n = n;
    tables.window.resize(size_t(n));
    for (int i = 0; i < n; i++)
        tables.window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * pi * i / n);
    const int m = n / 2;
    tables.split_re.resize(size_t(m));
    tables.split_im.resize(size_t(m));
    for (int k = 0; k < m; k++) {
        tables.split_re[size_t(k)] = std::cos(2 * pi * k / n);
        tables.split_im[size_t(k)] = -std::sin(2 * pi * k / n);
    }
    // The factors of stage L are factor k * N / L of the split's table.
    tables.stage_re.assign(size_t(m), 0.0);
    tables.stage_im.assign(size_t(m), 0.0);
    for (int len = 2; len <= m; len <<= 1)
        for (int j = 0; j < len / 2; j++) {
            tables.stage_re[size_t(len / 2 - 1 + j)] = tables.split_re[size_t(j * (n / len))];
            tables.stage_im[size_t(len / 2 - 1 + j)] = tables.split_im[size_t(j * (n / len))];
        }
    int bits = 0;
    while ((1 << bits) < m)
        bits++;
    tables.reversed.resize(size_t(m));
    for (int i = 0; i < m; i++) {
        int r = 0;
        for (int b = 0; b < bits; b++)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        tables.reversed[size_t(i)] = r;
    }
}

namespace {

// HALF butterflies of one group: A + F B and A - F B, the halves apart in memory.
void butterflies(double *__restrict ar, double *__restrict ai, double *__restrict br, double *__restrict bi,
                 const double *__restrict fr, const double *__restrict fi, int half)
{
    for (int j = 0; j < half; j++) {
        double tr = br[j] * fr[j] - bi[j] * fi[j];
        double ti = br[j] * fi[j] + bi[j] * fr[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}

} // namespace

// Where the processor has AVX2 the loops run four doubles wide, as the
// classic FFT does: the same IEEE arithmetic (never fused), so the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__GLIBC__) && \
    !defined(QUENTAR_NO_TARGET_CLONES)
__attribute__((target_clones("avx2", "default")))
#endif
void hann_power(const HannTables &tables, const double *frame, double *power, std::vector<double> &work)
{
    const int n = tables.n, m = n / 2;
    work.resize(size_t(n));
    double *re = work.data(), *im = work.data() + m;
    const double *w = tables.window.data();
    const int *reversed = tables.reversed.data();
    for (int i = 0; i < m; i++) {
        int r = reversed[i];
        re[r] = frame[2 * i] * w[2 * i];
        im[r] = frame[2 * i + 1] * w[2 * i + 1];
    }
    // The first two stages at once, in groups of four: factors 1 and -i.
    for (int g = 0; g < m; g += 4) {
        double *r = re + g, *i = im + g;
        double s0r = r[0] + r[1], s0i = i[0] + i[1], d0r = r[0] - r[1], d0i = i[0] - i[1];
        double s1r = r[2] + r[3], s1i = i[2] + i[3], d1r = r[2] - r[3], d1i = i[2] - i[3];
        r[0] = s0r + s1r;
        i[0] = s0i + s1i;
        r[2] = s0r - s1r;
        i[2] = s0i - s1i;
        r[1] = d0r + d1i; // -i (d1r + i d1i) = d1i - i d1r
        i[1] = d0i - d1r;
        r[3] = d0r - d1i;
        i[3] = d0i + d1r;
    }
    // Radix-2 butterflies of the later stages of the N/2-point transform.
    for (int len = 8; len <= m; len <<= 1) {
        const int half = len / 2;
        const double *fr = tables.stage_re.data() + half - 1, *fi = tables.stage_im.data() + half - 1;
        for (int start = 0; start < m; start += len)
            butterflies(re + start, im + start, re + start + half, im + start + half, fr, fi, half);
    }
    // X_k = E_k + exp(-2 pi i k / N) O_k, with E = (Z_k + conj Z_(M-k)) / 2
    // and O = -i (Z_k - conj Z_(M-k)) / 2.
    const double scale = 16.0 / (double(n) * double(n));
    const double *cr = tables.split_re.data(), *ci = tables.split_im.data();
    for (int k = 1; k < m; k++) {
        const int b = m - k;
        double er = 0.5 * (re[k] + re[b]), ei = 0.5 * (im[k] - im[b]);
        double or_ = 0.5 * (im[k] + im[b]), oi = -0.5 * (re[k] - re[b]);
        double xr = er + cr[k] * or_ - ci[k] * oi;
        double xi = ei + cr[k] * oi + ci[k] * or_;
        power[k] = (xr * xr + xi * xi) * scale;
    }
    // Bins 0 and N/2: E and O of Z_0 alone, the factor 1 and -1.
    double er = 0.5 * (re[0] + re[0]), ei = 0.5 * (im[0] - im[0]);
    double or_ = 0.5 * (im[0] + im[0]), oi = -0.5 * (re[0] - re[0]);
    double xr = er + cr[0] * or_ - ci[0] * oi, xi = ei + cr[0] * oi + ci[0] * or_;
    power[0] = (xr * xr + xi * xi) * scale;
    xr = er - or_;
    xi = ei - oi;
    power[m] = (xr * xr + xi * xi) * scale;
}
