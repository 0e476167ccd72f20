// Helpers of the tests of the whole view, spans and the plotted values: the
// modes' settings, runs of the real program into a PNG and an NPY read back.
#include "whole_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Provides both sides of a comparison between the program and the model. settings_for turns
// switches into the model's settings; an unknown switch marks the test failed, but the settings
// are still returned and the test runs on. run_picture starts the program on a file, such as one
// sound_file wrote from the samples of bursts, and reads its picture and values back. read_npy and
// same_values return the first mismatch as text, so the calling assertion can print it. The run
// counter in run_picture is the only state kept between calls.
ModelSettings settings_for(const std::vector<std::string> &switches)
{
    ModelSettings settings;
    if (!model_settings(switches, settings))
        ADD_FAILURE() << "a switch the model does not know among: " << testing::PrintToString(switches);
    return settings;
}

// The space also precedes the first word, so {"/W", "/T"} gives " /W /T" and an empty list gives
// "", which lets the result follow other text directly.
std::string joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &w : words)
        text += " " + w;
    return text;
}

// COUNT samples of quiet noise at RATE with a burst of a 1000 Hz tone of
// BURST samples at every start in STARTS.
std::vector<uint8_t> bursts(size_t count, double rate, const std::vector<size_t> &starts, size_t burst)
{
    std::vector<uint8_t> samples = noise(count, 99);
    // The remainder is 0 to 4, so the noise stays within 126 to 130, close to the midpoint 128.
    for (uint8_t &s : samples)
        s = uint8_t(126 + s % 5);
    // A burst replaces the noise with values from 28 to 228, and one that would run past the end
    // is cut at COUNT.
    for (size_t start : starts)
        for (size_t i = start; i < start + burst && i < count; i++)
            samples[i] = uint8_t(128 + std::lround(100 * std::sin(2 * 3.14159265358979 * 1000 * double(i) / rate)));
    return samples;
}

// An NPY file of unsigned bytes read here from its header on: its rows of
// values; false when it is not one.
testing::AssertionResult read_npy(const std::vector<uint8_t> &bytes, std::vector<std::vector<uint8_t>> &rows)
{
    if (bytes.size() < 10 || memcmp(bytes.data(), "\x93NUMPY\x01\x00", 8) != 0)
        return testing::AssertionFailure() << "no NPY 1.0 magic";
    // The header length is little-endian: bytes 118 and 0 mean 118, and 10 + 118 = 128 passes the
    // check for a multiple of 64.
    size_t length = bytes[8] + 256u * bytes[9];
    if ((10 + length) % 64 != 0 || bytes.size() < 10 + length || bytes[10 + length - 1] != '\n')
        return testing::AssertionFailure() << "a header of " << length << " bytes";
    std::string header(bytes.begin() + 10, bytes.begin() + 10 + long(length));
    unsigned long r = 0, c = 0;
    if (sscanf(header.c_str(), "{'descr': '|u1', 'fortran_order': False, 'shape': (%lu, %lu), }", &r, &c) != 2)
        return testing::AssertionFailure() << "header " << header;
    // The exact size keeps the row slices below in bounds: a 3 x 4 shape after 128 bytes needs
    // 140, and its row 1 is bytes 132 to 135.
    if (bytes.size() != 10 + length + r * c)
        return testing::AssertionFailure() << bytes.size() << " bytes for shape " << r << " x " << c;
    rows.assign(r, std::vector<uint8_t>());
    for (size_t i = 0; i < r; i++)
        rows[i].assign(bytes.begin() + long(10 + length + i * c), bytes.begin() + long(10 + length + (i + 1) * c));
    return testing::AssertionSuccess();
}

testing::AssertionResult same_values(const std::vector<std::vector<uint8_t>> &got,
                                     const std::vector<std::vector<uint8_t>> &want)
{
    if (got.size() != want.size())
        return testing::AssertionFailure() << got.size() << " rows, not " << want.size();
    for (size_t i = 0; i < got.size(); i++) {
        if (got[i].size() != want[i].size())
            return testing::AssertionFailure() << got[i].size() << " columns, not " << want[i].size();
        for (size_t t = 0; t < got[i].size(); t++)
            if (got[i][t] != want[i][t])
                return testing::AssertionFailure() << "row " << i << " column " << t << ": " << int(got[i][t])
                                                   << ", not " << int(want[i][t]);
    }
    return testing::AssertionSuccess();
}


testing::AssertionResult run_picture(const std::string &path, const std::vector<std::string> &options,
                                     bool with_npy, Output &output, const std::string &input)
{
    // Numbers the files of each run, so a later run in the same process cannot read an earlier
    // one's output. Both names share a number because only the second advances it.
    static int runs = 0;
    std::string png = temp_dir() + "/whole" + std::to_string(runs) + ".png";
    std::string npy = temp_dir() + "/whole" + std::to_string(runs++) + ".npy";
    std::vector<std::string> args = {path};
    args.insert(args.end(), options.begin(), options.end());
    if (with_npy)
        args.insert(args.end(), {"--npy", npy});
    output.run = run_quentar(args, input, "png:" + png);
    // Checked before the files are read, so a failed run shows its error output instead of a
    // missing PNG.
    if (output.run.status != 0)
        return testing::AssertionFailure() << "exit status " << output.run.status << ", " << output.run.err;
    if (!read_png(png, output.picture))
        return testing::AssertionFailure() << "no PNG";
    // Without WITH_NPY, the values in OUTPUT stay as the caller left them.
    if (with_npy)
        return read_npy(read_file(npy), output.values);
    return testing::AssertionSuccess();
}

std::vector<std::string> with(const std::string &path, const std::vector<std::string> &options)
{
    std::vector<std::string> args = {path};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

std::string sound_file(const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::string path = temp_dir() + "/" + name;
    write_file(path, bytes);
    return path;
}
