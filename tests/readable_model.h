// A second, separately written account of the readable view: from a sound's
// samples (doubles, one a frame) and the options, the cells' levels and the
// 640 x 480 screen of colour indices. A plain DFT, its own ticks and labels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ReadableModelRun {
    std::vector<double> samples; // the whole sound, mono
    int64_t rate = 0;
    int64_t a = 0, b = -1;       // the span; b -1: the sound's end
    int band = 256;              // 128 /W, 256 /M, 512 /N
    int64_t fmax = 0;            // 0: none
    bool log = false;
    int range = 80;
    bool dbfs = false;
};

struct ReadableModel {
    int n = 0;
    int64_t top = 0;
    std::vector<double> level; // 400 x 512, row r (lowest 0) of column c at r * 512 + c
    double top_level = 0;      // T
    std::vector<uint8_t> screen; // 640 x 480, row by row
};

// The model of RUN with NAME as the upper caption shows it.
ReadableModel readable_model(const ReadableModelRun &run, const std::string &name);
// Only the screen's texts and lines (no cell, the bar's labels from TOP_LEVEL):
// for long sounds whose ticks are checked alone.
std::vector<uint8_t> readable_model_frame(const ReadableModelRun &run, const std::string &name, double top_level);
// The power-of-two frame of RATE and BAND.
int readable_model_n(int64_t rate, int band);
