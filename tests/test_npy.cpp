// The plotted values' NPY file: its header byte for byte.
#include "whole_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The NPY header byte for byte: the magic string, version 1.0, the length,
// the dict, blanks and a newline up to a multiple of 64 bytes.
TEST(Npy, HeaderOfFormatOne)
{
    std::string path = sound_file("npy.voc", voc_type1(TC_10000, noise(30000, 8)));
    std::string npy = temp_dir() + "/header.npy";
    RunResult run = run_quentar({path, "/V100", "--npy", npy}, "", "png:" + temp_dir() + "/header.png");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<uint8_t> bytes = read_file(npy);
    std::string dict = "{'descr': '|u1', 'fortran_order': False, 'shape': (97, 460), }";
    std::string header =
        std::string("\x93NUMPY\x01\x00\x76\x00", 10) + dict + std::string(117 - dict.size(), ' ') + "\n";
    ASSERT_EQ(header.size(), 128u);
    ASSERT_GE(bytes.size(), 128u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 128), header);
    EXPECT_EQ(bytes.size(), 128u + 97 * 460);
}

} // namespace
