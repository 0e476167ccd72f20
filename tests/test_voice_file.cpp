// The voice file reader: rates and offsets of both block types, the pad,
// big files, and every failure with its message, stream and status.
#include "control/failure.h"
#include "control/settings.h"
#include "sound/voice_file.h"
#include "support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

struct Loaded {
    LoadResult result;
    Sound sound;
    int error = 0;
};

Loaded load_bytes(const std::vector<uint8_t> &bytes, int reso = 256, bool hi_res = false)
{
    std::string path = temp_dir() + "/reader.voc";
    write_file(path, bytes);
    Loaded loaded;
    loaded.result = load_voice(path.c_str(), reso, hi_res, loaded.sound, loaded.error);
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

TEST(VoiceFile, ShortOrUnknownFilesAreRejected)
{
    struct Case {
        std::vector<uint8_t> file;
        LoadResult expected;
    } cases[] = {
        {{}, LOAD_BAD_FORMAT},
        {std::vector<uint8_t>(26, 1), LOAD_BAD_FORMAT},
        {std::vector<uint8_t>(27, 1), LOAD_BAD_FORMAT},  // type 1 cut off before its first sample
        {std::vector<uint8_t>(31, 1), LOAD_BAD_FORMAT},
        {std::vector<uint8_t>(32, 1), LOAD_OK},
        {std::vector<uint8_t>(39, 8), LOAD_BAD_FORMAT},  // type 8 cut off
        {std::vector<uint8_t>(40, 8), LOAD_OK},
        {std::vector<uint8_t>(600, 0), LOAD_BAD_FORMAT},
        {std::vector<uint8_t>(600, 2), LOAD_BAD_FORMAT},
        {std::vector<uint8_t>(600, 9), LOAD_BAD_FORMAT},
        {std::vector<uint8_t>(600, 255), LOAD_BAD_FORMAT},
    };
    for (const Case &c : cases) {
        Loaded loaded = load_bytes(c.file);
        EXPECT_EQ(loaded.result, c.expected) << c.file.size() << " bytes of " << (c.file.empty() ? 0 : c.file[0]);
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
        Loaded loaded = load_bytes(voc_type1(165, samples(10000 - 32, 128)), 512, c.hi_res);
        ASSERT_EQ(loaded.result, LOAD_OK);
        EXPECT_EQ(loaded.sound.file_len, 10000);
        EXPECT_EQ(loaded.sound.reso, 512);
        EXPECT_EQ(loaded.sound.file_len + loaded.sound.reso, c.sound_len);
        EXPECT_EQ(loaded.sound.spec_len, c.spec_len);
        loaded.sound.sound_buf[c.sound_len - 1] = 1;
        loaded.sound.spec_buf[c.spec_len - 1] = 1;
        release_sound(loaded.sound);
    }
}

// The real binary: messages, streams and exit statuses of the failures.
TEST(VoiceFileRun, FailuresEndWithTheirMessage)
{
    std::string dir = temp_dir();
    write_file(dir + "/empty.voc", {});
    write_file(dir + "/wave.voc", std::vector<uint8_t>(600, 2));
    mkdir((dir + "/folder.voc").c_str(), 0755);
    struct Case {
        std::string name;
        std::string out_tail, err;
    } cases[] = {
        {dir + "/missing.voc", "", "UhOh! : No such file or directory\n"},
        {dir + "/folder.voc", "", "UhOh! : Is a directory\n"},
        {dir + "/empty.voc", "UhOh! : Unrecognized file format\n", ""},
        {dir + "/wave.voc", "UhOh! : Unrecognized file format\n", ""},
    };
    for (const Case &c : cases) {
        std::string png = dir + "/never.png";
        RunResult run = run_quentar({c.name}, "", "png:" + png);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        ASSERT_GE(run.out.size(), c.out_tail.size());
        EXPECT_EQ(run.out.substr(run.out.size() - c.out_tail.size()), c.out_tail) << c.name;
        EXPECT_FALSE(file_exists(png)) << c.name;
    }
}

// A file that its user may not read, in a folder that lets that user in:
// the system's text on standard error. Tests run by root, whom no file
// refuses, run the program as NOBODY.
TEST(VoiceFileRun, UnreadableFileIsReportedBySystemText)
{
    std::string dir = temp_dir() + "/locked";
    ASSERT_TRUE(mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST);
    std::string path = dir + "/locked.voc", png = dir + "/never.png";
    struct Case {
        const char *what;
        mode_t mode;
    } cases[] = {
        {"no rights", 0},
        {"writing only", 0200},
    };
    ASSERT_EQ(chmod(temp_dir().c_str(), 0755), 0);
    std::string skipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        write_file(path, voc_type1(165, samples(1000, 128)));
        chmod(path.c_str(), c.mode);
        RunResult run = geteuid() == 0 ? run_quentar_as(NOBODY, {path}, "", "png:" + png)
                                       : run_quentar({path}, "", "png:" + png);
        if (run.status == 126 || run.status == 127) {
            skipped = run.status == 126 ? "cannot run the program as user " + std::to_string(NOBODY)
                                        : "user " + std::to_string(NOBODY) + " cannot start " + QUENTAR_BINARY;
            break;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, BANNER);
        EXPECT_EQ(run.err, "UhOh! : Permission denied\n");
        EXPECT_FALSE(file_exists(png));
    }
    unlink(path.c_str());
    chmod(temp_dir().c_str(), 0700);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

} // namespace

namespace {

// A death test's child ends by _exit where it ends itself: exit() would run
// the handlers that the test program registered before the fork.

// A file that shrinks while mapped: the next read of a lost page ends the
// run with a message, not a crash. (Sanitizer builds read the file instead.)
#if !defined(__SANITIZE_ADDRESS__)
TEST(VoiceFileMapped, FileThatShrinksEndsWithAMessage)
{
    std::string path = temp_dir() + "/shrinking.voc";
    write_file(path, voc_type1(165, std::vector<uint8_t>(1 << 20, 100)));
    EXPECT_EXIT(
        {
            watch_mapped_file();
            Sound sound;
            int error = 0;
            if (load_voice(path.c_str(), 256, false, sound, error) != LOAD_OK || truncate(path.c_str(), 0) != 0)
                _exit(2);
            volatile uint8_t sample = sound.sound_buf[700000];
            _exit(sample == 100 ? 3 : 4);
        },
        testing::ExitedWithCode(1), "UhOh! : Cannot read the file: it shrank or failed while in use\n");
}
#endif

#if !defined(__SANITIZE_ADDRESS__)
TEST(VoiceFileMapped, MemoryThatIsNotThereIsOutOfMemory)
{
    // A sparse file of 1 GiB under an address space limit of 256 MiB.
    std::string path = temp_dir() + "/sparse.voc";
    write_file(path, voc_type1(165, std::vector<uint8_t>(100, 128)));
    ASSERT_EQ(truncate(path.c_str(), int64_t(1) << 30), 0);
    EXPECT_EXIT(
        {
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 256 << 20;
            setrlimit(RLIMIT_AS, &limit);
            Sound sound;
            int error = 0;
            _exit(load_voice(path.c_str(), 256, false, sound, error) == LOAD_OUT_OF_MEMORY ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
#endif

// The program's own failures end by exit(), which in a death test's child
// runs the handlers registered before the fork: the temporary folder stays.
TEST(TempDir, OutlivesAChildThatEndsByFail)
{
    std::string dir = temp_dir();
    EXPECT_EXIT(fail(FAIL_FILE_CHANGED), testing::ExitedWithCode(1),
                "UhOh! : Cannot read the file: it shrank or failed while in use\n");
    EXPECT_TRUE(file_exists(dir));
}

} // namespace
