// The voice file reader: rates and offsets of both block types, the pad,
// big files; cut, foreign and missing files, devices, a FIFO and rights,
// each in the reader and in the whole run with its message, stream and status.
#include "control/command_line.h"
#include "control/failure.h"
#include "display/spectrum_rows.h"
#include "shared/settings.h"
#include "sound/ordered_work.h"
#include "sound/voice_file.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

struct Loaded {
    LoadResult result;
    Sound sound;
    int error = 0;
};

Loaded load_bytes(const std::vector<uint8_t> &bytes, int reso = 256)
{
    std::string path = temp_dir() + "/reader.voc";
    write_file(path, bytes);
    Loaded loaded;
    loaded.result = load_voice(path.c_str(), reso, loaded.sound, loaded.error);
    return loaded;
}

std::vector<uint8_t> samples(size_t count, uint8_t value)
{
    return std::vector<uint8_t>(count, value);
}

TEST(VoiceFile, RatesAndOffsetsOfBothBlockTypes)
{
    struct Case {
        std::vector<uint8_t> file;
        int32_t rate;
        int16_t data_off;
    } cases[] = {
        {voc_type1(156, samples(600, 128)), 10000, 32},
        {voc_type1(165, samples(600, 128)), 10989, 32},
        {voc_type1(0, samples(600, 128)), 3906, 32},
        {voc_type1(255, samples(600, 128)), 1000000, 32},
        {voc_type8(55536, samples(600, 128)), 25600, 40},
        {voc_type8(0, samples(600, 128)), 3906, 40},
        {voc_type8(65535, samples(600, 128)), 256000000, 40},
    };
    for (const Case &c : cases) {
        Loaded loaded = load_bytes(c.file);
        ASSERT_EQ(loaded.result, LOAD_OK);
        EXPECT_EQ(loaded.sound.rate, c.rate);
        EXPECT_EQ(loaded.sound.data_off, c.data_off);
        EXPECT_EQ(loaded.sound.file_len, int64_t(c.file.size()));
        release_sound(loaded.sound);
    }
}

TEST(VoiceFile, AnyFileWhoseByte26IsOneIsAccepted)
{
    std::vector<uint8_t> file(100, 'x');
    file[26] = 1;
    file[30] = 156;
    Loaded loaded = load_bytes(file);
    EXPECT_EQ(loaded.result, LOAD_OK);
    EXPECT_EQ(loaded.sound.rate, 10000);
    release_sound(loaded.sound);
}

TEST(VoiceFile, WholeFileThenPadOfItsLastByte)
{
    for (uint8_t last : {uint8_t(0), uint8_t(200)}) {
        std::vector<uint8_t> body(100000);
        for (size_t i = 0; i < body.size(); i++)
            body[i] = uint8_t(i * 7 + i / 251);
        body.back() = last;
        std::vector<uint8_t> file = voc_type1(165, body);
        Loaded loaded = load_bytes(file, 512);
        ASSERT_EQ(loaded.result, LOAD_OK);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), loaded.sound.sound_buf));
        for (int i = 0; i < 512; i++)
            ASSERT_EQ(loaded.sound.sound_buf[file.size() + size_t(i)], last) << i;
        release_sound(loaded.sound);
    }
}

TEST(VoiceFile, BufferSizesFollowTheMode)
{
    // The medium band in hi-res mode (RESO 512) and a file of 10000 bytes:
    // 10512 bytes of sound (the file and its pad), 40512 of spectrum
    // history; without hi-res 10512 of each. The last byte of both is
    // written, so that a sanitizer build sees a short buffer.
    struct Case {
        bool hi_res;
        int64_t sound_len, spec_len;
    } cases[] = {
        {false, 10512, 10512},
        {true, 10512, 40512},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hi_res ? "hi-res" : "not hi-res");
        Loaded loaded = load_bytes(voc_type1(165, samples(10000 - 32, 128)), 512);
        ASSERT_EQ(loaded.result, LOAD_OK);
        EXPECT_EQ(loaded.sound.file_len, 10000);
        EXPECT_EQ(loaded.sound.pad, 512);
        EXPECT_EQ(loaded.sound.file_len + loaded.sound.pad, c.sound_len);
        Settings settings;
        settings.RESO = 512;
        settings.HI_RES = c.hi_res;
        SpectrumView view;
        ASSERT_TRUE(open_view(view, loaded.sound, settings));
        EXPECT_EQ(view.spec_len, c.spec_len);
        loaded.sound.sound_buf[c.sound_len - 1] = 1;
        view.spec_buf[c.spec_len - 1] = 1;
        close_view(view);
        release_sound(loaded.sound);
    }
}

// Files and paths at the edges of what the reader takes: cut and foreign
// files, files just long enough, and names that are no file of bytes. The
// reader's test and the whole run's both go through every one.
enum class Made {
    FILE,    // a file of BYTES
    MISSING, // nothing under the name
    FOLDER,
    FIFO,    // a FIFO that no one writes to
    LINK,    // a symbolic link to NAME
    GIVEN,   // NAME itself is given to the program
};

struct EdgeCase {
    const char *what;
    Made made;
    std::vector<uint8_t> bytes; // Made::FILE: the file
    std::string name;           // Made::LINK and Made::GIVEN
    LoadResult load;            // load_voice on the name opened, load_voice_bytes on BYTES
    int error;                  // the error number of LOAD_CANNOT_OPEN and LOAD_CANNOT_READ
    int status;                 // the real binary: exit status, standard output and error,
    std::string out, err;       // and whether it wrote its picture
    bool picture;
};

const std::string BAD_FORMAT = "UhOh! : Unrecognized file format\n";

std::vector<uint8_t> cut(std::vector<uint8_t> file, size_t length)
{
    file.resize(length);
    return file;
}

std::vector<uint8_t> with_byte_26(uint8_t type)
{
    std::vector<uint8_t> file = voc_type1(156, samples(600, 128));
    file[26] = type;
    return file;
}

// Built on first use: BANNER is a static of the support library, which
// may not have been set up before the statics of this file.
const std::vector<EdgeCase> &edge_cases()
{
    const std::vector<uint8_t> type1 = voc_type1(156, samples(100, 128));
    const std::vector<uint8_t> type8 = voc_type8(55536, samples(100, 128));
    const std::string refused = BANNER + BAD_FORMAT;
    const std::string no_such = "UhOh! : No such file or directory\n";
    using M = Made;
    static const std::vector<EdgeCase> cases = {
        // Voice files cut before their first sample.
        {"empty", M::FILE, {}, "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"1 byte of type 1", M::FILE, cut(type1, 1), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"26 bytes: the header alone", M::FILE, cut(type1, 26), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"27 bytes of type 1", M::FILE, cut(type1, 27), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"31 bytes of type 1", M::FILE, cut(type1, 31), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"32 bytes of type 8", M::FILE, cut(type8, 32), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"39 bytes of type 8", M::FILE, cut(type8, 39), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        // Files of one byte value: the pad behind them repeats it, so that
        // a reader looking past the end would find a block of that type.
        {"26 bytes of 1", M::FILE, samples(26, 1), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"27 bytes of 1", M::FILE, samples(27, 1), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"31 bytes of 1", M::FILE, samples(31, 1), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"32 bytes of 1: type 1 up to its first sample", M::FILE, samples(32, 1), "", LOAD_OK, 0, 0, BANNER, "",
         true},
        {"39 bytes of 8", M::FILE, samples(39, 8), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"40 bytes of 8: type 8 up to its first sample", M::FILE, samples(40, 8), "", LOAD_OK, 0, 0, BANNER, "",
         true},
        {"600 bytes of 0", M::FILE, samples(600, 0), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"600 bytes of 2", M::FILE, samples(600, 2), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"600 bytes of 9", M::FILE, samples(600, 9), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"600 bytes of 255", M::FILE, samples(600, 255), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        // A voice file header, then a block that is neither type 1 nor 8.
        {"byte 26 is 0", M::FILE, with_byte_26(0), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"byte 26 is 2", M::FILE, with_byte_26(2), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"byte 26 is 9", M::FILE, with_byte_26(9), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"byte 26 is 255", M::FILE, with_byte_26(255), "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        // What is no file of bytes. Only a regular file has a length: a FIFO
        // or a device reads as empty. A name with no dot after its last
        // slash gets ".voc", so a device is reached by its own name only
        // through a link.
        {"missing", M::MISSING, {}, "", LOAD_CANNOT_OPEN, ENOENT, 1, BANNER, no_such, false},
        {"a folder", M::FOLDER, {}, "", LOAD_CANNOT_OPEN, EISDIR, 1, BANNER, "UhOh! : Is a directory\n", false},
        {"a FIFO with no writer", M::FIFO, {}, "", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"a link to /dev/zero", M::LINK, {}, "/dev/zero", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"a link to /dev/null", M::LINK, {}, "/dev/null", LOAD_BAD_FORMAT, 0, 1, refused, "", false},
        {"/dev/zero, opened as /dev/zero.voc", M::GIVEN, {}, "/dev/zero", LOAD_CANNOT_OPEN, ENOENT, 1, BANNER,
         no_such, false},
        {"/dev/null, opened as /dev/null.voc", M::GIVEN, {}, "/dev/null", LOAD_CANNOT_OPEN, ENOENT, 1, BANNER,
         no_such, false},
        // 4096 bytes: PATH_MAX, with no room left for the ending zero
        {"a name of 4096 bytes", M::GIVEN, {}, std::string(4092, 'x') + ".voc", LOAD_CANNOT_OPEN, ENAMETOOLONG, 1,
         BANNER, "UhOh! : File name too long\n", false},
    };
    return cases;
}

// Makes the file or path of C as DIR/edge.voc, in place of what was there,
// and returns the name to give the program.
std::string make_edge_case(const EdgeCase &c, const std::string &dir)
{
    std::string path = dir + "/edge.voc";
    int removed = remove_path(path);
    if (removed != 0) {
        EXPECT_EQ(removed, ENOENT) << "cannot remove " << path;
    }
    switch (c.made) {
    case Made::FILE:
        write_file(path, c.bytes);
        break;
    case Made::MISSING:
        break;
    case Made::FOLDER:
        EXPECT_TRUE(make_dir(path));
        break;
    case Made::FIFO:
        EXPECT_TRUE(make_fifo(path));
        break;
    case Made::LINK:
        EXPECT_TRUE(make_symlink(c.name, path));
        break;
    case Made::GIVEN:
        return c.name;
    }
    return path;
}

// Why case C cannot be made on this system, or null: FIFOs, links and
// POSIX device names are only there on POSIX systems.
const char *not_here(const EdgeCase &c)
{
    if (POSIX_SYSTEM)
        return nullptr;
    if (c.made == Made::FIFO)
        return "Windows has no FIFOs";
    if (c.made == Made::LINK)
        return "Windows lets only administrators make symbolic links, and has no /dev";
    return nullptr;
}

// The rows left out here, for the test's skip message.
std::string left_out(const std::vector<std::string> &rows)
{
    std::string text;
    for (const std::string &row : rows)
        text += (text.empty() ? "" : "; ") + row;
    return text;
}

// The name that the program opens for NAME given on its command line.
std::string completed(const std::string &name)
{
    std::vector<char> opened(name.size() + 5);
    make_valid(opened.data(), name.c_str());
    return opened.data();
}

TEST(VoiceFile, EdgeFilesGiveTheirLoadResult)
{
    std::string dir = temp_dir() + "/edge-loads";
    ASSERT_TRUE(fresh_dir(dir));
    std::vector<std::string> skipped;
    for (const EdgeCase &c : edge_cases()) {
        SCOPED_TRACE(c.what);
        if (const char *why = not_here(c)) {
            skipped.push_back(std::string(c.what) + ": " + why);
            continue;
        }
        std::string name = completed(make_edge_case(c, dir));
        Sound sound;
        int error = 0;
        EXPECT_EQ(load_voice(name.c_str(), 256, sound, error), c.load);
        if (c.load == LOAD_CANNOT_OPEN || c.load == LOAD_CANNOT_READ) {
            EXPECT_EQ(error, c.error) << strerror(error);
        }
        release_sound(sound);
        if (c.made == Made::FILE) {
            Sound image;
            EXPECT_EQ(load_voice_bytes(c.bytes.data(), int64_t(c.bytes.size()), 256, image), c.load);
            release_sound(image);
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "rows left out: " << left_out(skipped);
}

// The real binary: message, stream and exit status, and no picture unless
// the file is taken.
TEST(VoiceFileRun, EdgeFilesGiveTheirMessageAndStatus)
{
    std::string dir = temp_dir() + "/edge-runs";
    ASSERT_TRUE(fresh_dir(dir));
    std::string png = dir + "/picture.png";
    std::vector<std::string> skipped;
    for (const EdgeCase &c : edge_cases()) {
        SCOPED_TRACE(c.what);
        if (const char *why = not_here(c)) {
            skipped.push_back(std::string(c.what) + ": " + why);
            continue;
        }
        std::string name = make_edge_case(c, dir);
        remove_path(png);
        RunResult run = run_quentar({name}, "", "png:" + png, 10);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(file_exists(png), c.picture);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "rows left out: " << left_out(skipped);
}

} // namespace

namespace {

// The program's own failures end by exit(), which in a death test's child
// runs the handlers registered before the fork: the temporary folder stays.
TEST(TempDir, OutlivesAChildThatEndsByFail)
{
    std::string dir = temp_dir();
    EXPECT_EXIT(fail(FAIL_FILE_CHANGED), testing::ExitedWithCode(1),
                "UhOh! : Cannot read the file: it shrank or failed while in use\n");
    EXPECT_TRUE(file_exists(dir));
}

// A request for memory that cannot be had, anywhere in the run (on its
// own thread, or on a worker of the pool of ordered pieces), ends it as the
// failure it is, not as an uncaught exception (status 134); a worker's goes
// to the thread that owns its work, never ending the run from the worker's
// thread. Sanitizer builds report such a request themselves.
#if !defined(SANITIZED_BUILD)
TEST(Memory, ARequestThatCannotBeHadIsOutOfMemory)
{
    auto here = [](int, char **) {
        std::vector<uint8_t> huge(size_t(1) << 62);
        return huge.empty() ? 2 : 3;
    };
    EXPECT_EXIT(run_failing_out_of_memory(here, 0, nullptr), testing::ExitedWithCode(1), "");
    auto on_a_worker = [](int, char **) {
        std::vector<uint8_t> bytes(100000, 128);
        Sound sound;
        sound.sound_buf = bytes.data();
        sound.file_len = int64_t(bytes.size());
        OrderedWork work;
        work.pieces = 100;
        work.threads = 4;
        work.read = [](int, int64_t, SampleReader &) {};
        work.work = [](int, int64_t p) {
            if (p == 50) {
                std::vector<uint8_t> huge(size_t(1) << 62);
                huge[0] = 1;
            }
        };
        try {
            run_ordered(sound, nullptr, work);
        } catch (const std::bad_alloc &) {
            _exit(4); // on the thread that owns the work, the workers joined
        }
        return 3;
    };
    EXPECT_EXIT(run_failing_out_of_memory(on_a_worker, 0, nullptr), testing::ExitedWithCode(4), "");
}
#endif

} // namespace
