// The model's reading of sounds against other programs: its G.711 against
// Python's audioop, and its 8-bit stream of mono 8- and 16-bit files against
// the samples of the voice file that sox converts them into.
#include "picture_model.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

// What COMMAND writes on its standard output; false when it fails.
bool command_output(const std::string &command, std::string &out)
{
    out.clear();
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    return pclose(pipe) == 0;
}

std::string shell_word(const std::string &text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TEST(SoundModelAgainstPython, G711MatchesAudioop)
{
    std::string out;
    const std::string script = "import sys, audioop; codes = bytes(range(256)); "
                               "sys.stdout.buffer.write(audioop.alaw2lin(codes, 2) + audioop.ulaw2lin(codes, 2))";
    if (!command_output(shell_word(QUENTAR_TEST_PYTHON) + " -W ignore -c " + shell_word(script) + " 2>/dev/null", out))
        GTEST_SKIP() << "no Python with audioop at " << QUENTAR_TEST_PYTHON;
    ASSERT_EQ(out.size(), 1024u);
    for (int code = 0; code < 256; code++) {
        auto at = [&](size_t i) { return int16_t(uint16_t(uint8_t(out[i]) | uint8_t(out[i + 1]) << 8)); };
        EXPECT_EQ(model_alaw(uint8_t(code)), at(size_t(2 * code))) << "A-law " << code;
        EXPECT_EQ(model_ulaw(uint8_t(code)), at(size_t(512 + 2 * code))) << "u-law " << code;
    }
}

// The samples of the voice file sox writes: its sound blocks' bodies
// behind their headers, up to the end mark.
std::vector<uint8_t> voc_samples(const std::vector<uint8_t> &voc)
{
    std::vector<uint8_t> samples;
    if (voc.size() < 22)
        return samples;
    size_t at = voc[20] | voc[21] << 8;
    while (at + 4 <= voc.size() && voc[at] != 0) {
        size_t length = voc[at + 1] | voc[at + 2] << 8 | size_t(voc[at + 3]) << 16;
        size_t skip = voc[at] == 1 ? 2 : voc[at] == 9 ? 12 : voc[at] == 2 ? 0 : length;
        size_t end = std::min(at + 4 + length, voc.size());
        if (at + 4 + skip < end)
            samples.insert(samples.end(), voc.begin() + long(at + 4 + skip), voc.begin() + long(end));
        at += 4 + length;
    }
    return samples;
}

TEST(SoundModelAgainstSox, MonoIntegerFilesGiveSoxsEightBits)
{
    std::string out;
    if (!command_output("sox --version 2>/dev/null", out))
        GTEST_SKIP() << "no sox";
    const std::string dir = temp_dir() + "/sox";
    ASSERT_TRUE(fresh_dir(dir));
    // Made here: a sweep in 16 and 8 bits in three containers, and a square
    // wave loud enough to reach both ends of the 16-bit range.
    const char *const MADE[][2] = {
        {"sweep16.wav", "-r 11025 -b 16 -c 1 %s synth 0.4 sine 200:4000 gain -3"},
        {"sweep8.wav", "-r 8000 -b 8 -e unsigned-integer -c 1 %s synth 0.4 sine 4000:200 gain -1"},
        {"sweep16.aiff", "-r 22050 -b 16 -c 1 %s synth 0.3 sine 100:9000 gain -6"},
        {"sweep16.au", "-r 16000 -b 16 -c 1 %s synth 0.3 sine 300:900 gain -2"},
        {"square.wav", "-r 8000 -b 16 -c 1 %s synth 0.2 square 300 gain 6"},
    };
    std::vector<std::string> files;
    for (const auto &made : MADE) {
        std::string path = dir + "/" + made[0];
        char args[200];
        snprintf(args, sizeof args, made[1], shell_word(path).c_str());
        ASSERT_TRUE(command_output("sox -n " + std::string(args) + " 2>/dev/null", out)) << made[0];
        files.push_back(path);
    }
    // And those of the folder of sounds that are mono integer PCM of 8 or 16 bits.
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(QUENTAR_TEST_SOUNDS, error)) {
        std::string path = entry.path().string();
        std::vector<uint8_t> bytes = read_file(path);
        if (bytes.size() >= 19 && std::string(bytes.begin(), bytes.begin() + 19) == "Creative Voice File")
            continue;
        std::string channels, bits, encoding;
        if (command_output("soxi -c " + shell_word(path) + " 2>/dev/null", channels) &&
            command_output("soxi -p " + shell_word(path) + " 2>/dev/null", bits) &&
            command_output("soxi -e " + shell_word(path) + " 2>/dev/null", encoding) && channels == "1\n" &&
            (bits == "8\n" || bits == "16\n") && encoding.find("Integer PCM") != std::string::npos)
            files.push_back(path);
    }
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        std::string voc = dir + "/converted.voc";
        ASSERT_TRUE(command_output("sox " + shell_word(path) + " -D -b 8 -e unsigned-integer " + shell_word(voc) +
                                   " 2>/dev/null", out));
        std::vector<uint8_t> want = voc_samples(read_file(voc));
        ModelSound sound = model_sound(read_file(path));
        if (sound.reader == ModelReader::NO_SNDFILE)
            GTEST_SKIP() << "a model without libsndfile";
        ASSERT_EQ(int(sound.reader), int(ModelReader::SNDFILE));
        ASSERT_EQ(sound.bytes.size(), want.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < want.size(); i++)
            if (sound.bytes[i] != want[i] && differ++ == 0)
                first = i;
        EXPECT_EQ(differ, 0u) << "the first at sample " << first << ": " << int(sound.bytes[first]) << ", sox "
                              << int(want[first]);
    }
}

} // namespace
