// Every file of the folder of sounds through the real binary, in four modes:
// the PNG pixel for pixel against the model's picture, or the refusal the
// model expects. Files named "bad-..." may also fail with any message. The
// frames of the compressed ones against another decoder's.
#include "picture_model.h"
#include "sound/sound_file.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

const std::string REFUSAL = "UhOh! : Unrecognized file format\n";

// The four modes each file is shown in.
const std::vector<std::string> MODES[] = {
    {},             // the default: medium band
    {"/N", "/H"},   // narrow band, hi-res
    {"/W", "/T"},   // wide band, enhanced time
    {"/R30", "/V300"},
};

std::string joined(const std::vector<std::string> &switches)
{
    std::string text = switches.empty() ? " (default)" : "";
    for (const std::string &s : switches)
        text += " " + s;
    return text;
}

// The files of the folder, by name.
std::vector<std::string> sound_names()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(QUENTAR_TEST_SOUNDS, error))
        if (entry.is_regular_file(error))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The PNG at PATH against the model's screen WANT.
testing::AssertionResult same_picture(const std::string &path, const std::vector<uint8_t> &want)
{
    Picture picture;
    if (!read_png(path, picture))
        return testing::AssertionFailure() << "no indexed PNG";
    return is_model_picture(picture, want);
}

// Whether TEXT ends with a line "UhOh! : ...".
bool ends_with_failure(const std::string &text)
{
    size_t start = text.size() < 2 ? 0 : text.rfind('\n', text.size() - 2);
    start = start == std::string::npos ? 0 : start + 1;
    return !text.empty() && text.back() == '\n' && text.compare(start, 8, "UhOh! : ") == 0;
}

// One run of the file at PATH in MODE, judged by what the model says of
// SOUND; BAD: a hostile file, which may also fail with any message.
testing::AssertionResult run_matches(const std::string &path, const ModelSound &sound,
                                     const std::vector<std::string> &mode, bool bad)
{
    static int runs = 0;
    std::string png = temp_dir() + "/formats" + std::to_string(runs++) + ".png";
    std::vector<std::string> args = {path};
    args.insert(args.end(), mode.begin(), mode.end());
    RunResult run = run_quentar(args, "", "png:" + png);
    auto said = [&] {
        return "\nstdout: " + testing::PrintToString(run.out) + "\nstderr: " + testing::PrintToString(run.err);
    };
    if (run.status != 0 && run.status != 1)
        return testing::AssertionFailure() << "exit status " << run.status << said();
    if (bad && run.status == 1) {
        if (ends_with_failure(run.out) || ends_with_failure(run.err))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "status 1 without a failure message" << said();
    }
    if (!sound.drawn()) {
        if (run.status != 1 || run.out != BANNER + REFUSAL || run.err != "")
            return testing::AssertionFailure() << "the model refuses it, the program gave status " << run.status
                                               << said();
        if (file_exists(png))
            return testing::AssertionFailure() << "a picture of a refused file";
        return testing::AssertionSuccess();
    }
    if (run.status != 0 || (!bad && (run.out != BANNER || run.err != "")))
        return testing::AssertionFailure() << "the model draws it, the program gave status " << run.status << said();
    ModelSettings settings;
    if (!model_settings(mode, settings))
        return testing::AssertionFailure() << "a switch the model does not know";
    return same_picture(png, model_picture(sound, path, settings));
}

class Formats : public testing::TestWithParam<std::string> {};

TEST_P(Formats, PictureOrRefusalAsTheModelSays)
{
    const std::string name = GetParam();
    const std::string path = std::string(QUENTAR_TEST_SOUNDS) + "/" + name;
    const bool bad = name.rfind("bad-", 0) == 0;
    const size_t dot = name.find('.');
    if (!bad && (dot == std::string::npos || dot + 1 == name.size()))
        FAIL() << name << ": a name without an extension, which the program would complete with .voc";
    ModelSound sound = model_sound(read_file(path));
    if (sound.reader == ModelReader::NO_SNDFILE)
        GTEST_SKIP() << name << ": no voice file, and this model is built without libsndfile";
    for (const std::vector<std::string> &mode : MODES)
        EXPECT_TRUE(run_matches(path, sound, mode, bad)) << name << joined(mode);
}

// Test names of letters, digits and underscores, unique.
std::string case_name(const testing::TestParamInfo<std::string> &info)
{
    std::string name;
    for (char c : info.param)
        name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Sounds, Formats, testing::ValuesIn(sound_names()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Formats);

TEST(FormatsFolder, HasSounds)
{
    EXPECT_FALSE(sound_names().empty()) << "no sound files in " << QUENTAR_TEST_SOUNDS;
}

} // namespace

namespace {

// The frames of every whole compressed file in the folder, as the program
// reads them, against those that ffmpeg decodes (decoded_frames.txt, made
// with the sounds): an MP3 whose length its header only guesses included.
TEST(FormatsLength, AsAnotherDecoderDecodes)
{
    std::vector<uint8_t> listed = read_file(std::string(QUENTAR_TEST_SOUNDS) + "/decoded_frames.txt");
    std::string text(listed.begin(), listed.end());
    int files = 0;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        const std::string name = line.substr(0, space);
        const long long frames = std::stoll(line.substr(space + 1));
        SCOPED_TRACE(name);
        Sound sound;
        int error = 0;
        std::string reason;
        const std::string path = std::string(QUENTAR_TEST_SOUNDS) + "/" + name;
        LoadResult loaded = load_sound(path.c_str(), 256, sound, error, reason);
        if (loaded == LOAD_NO_DECODER)
            GTEST_SKIP() << "no libsndfile: " << reason;
        ASSERT_EQ(loaded, LOAD_OK) << reason;
        EXPECT_EQ(sample_count(sound), frames);
        release_sound(sound);
        files++;
    }
    EXPECT_GE(files, 7);
}

} // namespace
