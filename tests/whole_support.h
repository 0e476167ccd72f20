// Helpers of the tests of the whole view, spans and the plotted values: the
// modes, runs of the real program into a PNG and an NPY read back, sounds of bursts.
#pragma once
#include "picture_model.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The nine modes, and two of them with another range and row count.
inline const std::vector<std::string> MODES[] = {
    {"/W"}, {"/M"}, {"/N"},
    {"/W", "/T"}, {"/M", "/T"}, {"/N", "/T"},
    {"/W", "/H"}, {"/M", "/H"}, {"/N", "/H"},
    {"/R20", "/V300"}, {"/N", "/H", "/R90", "/V150"},
};

constexpr uint8_t TC_10000 = 156; // time constant of a 10000 Hz type-1 file
constexpr uint8_t TC_8000 = 131;  // of an 8000 Hz one

// The model's settings for SWITCHES (a failure added when it knows one not).
ModelSettings settings_for(const std::vector<std::string> &switches);
// The words, each after a space.
std::string joined(const std::vector<std::string> &words);
// COUNT samples of quiet noise at RATE with a burst of a 1000 Hz tone of
// BURST samples at every start in STARTS.
std::vector<uint8_t> bursts(size_t count, double rate, const std::vector<size_t> &starts, size_t burst);
// An NPY file of unsigned bytes read here from its header on: its rows of
// values; false when it is not one.
testing::AssertionResult read_npy(const std::vector<uint8_t> &bytes, std::vector<std::vector<uint8_t>> &rows);
// Whether GOT holds WANT's values, row for row.
testing::AssertionResult same_values(const std::vector<std::vector<uint8_t>> &got,
                                     const std::vector<std::vector<uint8_t>> &want);

// What a run into a PNG (and an NPY with WITH_NPY) gave.
struct Output {
    RunResult run;
    Picture picture;
    std::vector<std::vector<uint8_t>> values;
};
// The real program run on PATH with OPTIONS into a PNG (and an NPY with
// WITH_NPY), INPUT on its standard input, read back into OUTPUT.
testing::AssertionResult run_picture(const std::string &path, const std::vector<std::string> &options,
                                     bool with_npy, Output &output, const std::string &input = "");
// PATH followed by OPTIONS.
std::vector<std::string> with(const std::string &path, const std::vector<std::string> &options);
// BYTES written to the file NAME in the tests' folder: its path.
std::string sound_file(const std::string &name, const std::vector<uint8_t> &bytes);
