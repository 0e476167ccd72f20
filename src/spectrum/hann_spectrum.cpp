// A real frame's spectrum through a complex FFT of half its length: the
// even samples as real parts and the odd ones as imaginary parts, the
// transform split into the real frame's bins afterwards.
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
    tables.twiddle.resize(size_t(m));
    for (int k = 0; k < m; k++)
        tables.twiddle[size_t(k)] = std::polar(1.0, -2 * pi * k / n);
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

void hann_power(const HannTables &tables, const double *frame, double *power,
                std::vector<std::complex<double>> &work)
{
    using C = std::complex<double>;
    const int n = tables.n, m = n / 2;
    work.resize(size_t(m));
    C *z = work.data();
    const double *w = tables.window.data();
    for (int i = 0; i < m; i++)
        z[tables.reversed[size_t(i)]] = C(frame[2 * i] * w[2 * i], frame[2 * i + 1] * w[2 * i + 1]);
    // Radix-2 butterflies of the N/2-point transform: the stage of LEN takes
    // every (N / LEN)-th twiddle of the N-point table, twice that of N/2.
    for (int len = 2; len <= m; len <<= 1) {
        const int half = len / 2, stride = n / len;
        for (int start = 0; start < m; start += len)
            for (int j = 0; j < half; j++) {
                C t = z[start + j + half] * tables.twiddle[size_t(j * stride)];
                z[start + j + half] = z[start + j] - t;
                z[start + j] += t;
            }
    }
    // X_k = E_k + e^(-2 pi i k / N) O_k, with E and O from Z_k and conj(Z_(M-k)).
    const double scale = 16.0 / (double(n) * double(n));
    for (int k = 0; k <= m; k++) {
        C a = z[k % m], b = std::conj(z[(m - k) % m]);
        C even = 0.5 * (a + b), odd = C(0, -0.5) * (a - b);
        C x = k < m ? even + tables.twiddle[size_t(k)] * odd : even - odd;
        power[k] = std::norm(x) * scale;
    }
}
