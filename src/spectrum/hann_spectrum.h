// The readable view's frame spectrum: a periodic Hann window, then the power
// of every bin, P_k = |4 X_k / N|^2, k = 0 .. N/2, in double precision.
#pragma once
#include <vector>

// What every frame of one size N shares: the window, the twiddle factors of
// each stage of the N/2-point FFT side by side, those of the split into
// N/2 + 1 bins, the bit reversal. Made once by its owner, then only read.
struct HannTables {
    int n = 0;
    std::vector<double> window;          // N values
    std::vector<double> stage_re, stage_im; // stage of length L: L/2 factors exp(-2 pi i j / L) from L/2 - 1 on
    std::vector<double> split_re, split_im; // exp(-2 pi i k / N), k < N/2
    std::vector<int> reversed;           // of N/2 indices
};
// Makes TABLES for frames of N, a power of two from 16 to 65536.
void make_hann_tables(HannTables &tables, int n);

// The powers of the N samples at FRAME, windowed, into POWER (N/2 + 1
// values); WORK is the caller's room, any size.
void hann_power(const HannTables &tables, const double *frame, double *power, std::vector<double> &work);
