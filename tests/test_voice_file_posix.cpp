// The voice file reader where only POSIX systems go: a file unreadable by its
// mode bits, a mapped file that shrinks (SIGBUS), an address space limit.
#include "control/failure.h"
#include "sound/voice_file.h"
#include "support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

std::vector<uint8_t> samples(size_t count, uint8_t value)
{
    return std::vector<uint8_t>(count, value);
}

// A file that its user may not read, in a folder that lets that user in:
// the system's text on standard error. Tests run by root, whom no file
// refuses, run the program as NOBODY.
TEST(VoiceFileRun, UnreadableFileIsReportedBySystemText)
{
    std::string dir = temp_dir() + "/locked";
    ASSERT_TRUE(fresh_dir(dir));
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
        EXPECT_EQ(chmod(path.c_str(), c.mode), 0);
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

// A file that shrinks while mapped: its lost pages read as zeros from then
// on and the sound says so, while another mapped file, released in the
// meantime, neither hides the loss nor is lost itself. (Sanitizer builds
// read the file instead.)
#if !defined(SANITIZED_BUILD)
TEST(VoiceFileMapped, FileThatShrinksIsLost)
{
    std::string path = temp_dir() + "/shrinking.voc", other = temp_dir() + "/staying.voc";
    write_file(path, voc_type1(165, std::vector<uint8_t>(1 << 20, 100)));
    write_file(other, voc_type1(165, std::vector<uint8_t>(1 << 20, 100)));
    watch_mapped_file();
    Sound cut, kept;
    int error = 0;
    ASSERT_EQ(load_voice(path.c_str(), 256, cut, error), LOAD_OK);
    ASSERT_EQ(load_voice(other.c_str(), 256, kept, error), LOAD_OK);
    EXPECT_FALSE(sound_file_lost(cut));
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_EQ(kept.sound_buf[700000], 100);
    EXPECT_FALSE(sound_file_lost(kept));
    release_sound(kept);
    EXPECT_EQ(cut.sound_buf[700000], 0);
    EXPECT_EQ(cut.sound_buf[100], 0) << "the pages read before are blank too";
    EXPECT_TRUE(sound_file_lost(cut));
    release_sound(cut);
}

// The same in a whole run, at each stage that reads the file: the message,
// status 1, and no picture. SHRINK_MAPPED cuts the file right after it is
// mapped: to nothing (the load finds it), or behind its first page (the
// samples are lost, the header is not).
TEST(VoiceFileRun, FileThatShrinksEndsWithAMessage)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *cut_to;
    } cases[] = {
        {"a voice file cut to nothing", voc_type1(165, noise(1 << 20)), "0"},
        {"a voice file cut behind its header", voc_type1(165, noise(1 << 20)), "4096"},
        {"a WAV file cut behind its header", wav16(1 << 19, 1, 22050, [](int64_t i) { return int16_t(i * 77); }),
         "4096"},
    };
    std::string path = temp_dir() + "/cut.voc", png = temp_dir() + "/cut.png";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.bytes);
        RunSetup setup;
        setup.environment = {std::string("LD_PRELOAD=") + SHRINK_MAPPED, "SHRINK_WHEN_MAPPED=/cut.voc",
                             std::string("SHRINK_TO=") + c.cut_to};
        RunResult run = run_quentar_with({path}, "", "png:" + png, setup);
        EXPECT_EQ(read_file(path).size(), size_t(atol(c.cut_to))) << "the file was not cut";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, BANNER);
        EXPECT_EQ(run.err, "UhOh! : Cannot read the file: it shrank or failed while in use\n");
        EXPECT_FALSE(file_exists(png));
    }
}

// A bus error anywhere else, here in another file that shrank under a
// mapping of its own, is the crash it is: not reported as the sound file's.
TEST(VoiceFileMapped, OtherBusErrorsAreNotTheFilesFault)
{
    std::string path = temp_dir() + "/kept.voc";
    std::string other = temp_dir() + "/other.bin";
    write_file(path, voc_type1(165, std::vector<uint8_t>(1 << 16, 100)));
    write_file(other, std::vector<uint8_t>(1 << 16, 7));
    EXPECT_EXIT(
        {
            watch_mapped_file();
            Sound sound;
            int error = 0;
            int fd = open(other.c_str(), O_RDONLY);
            void *elsewhere = fd < 0 ? MAP_FAILED : mmap(nullptr, 1 << 16, PROT_READ, MAP_SHARED, fd, 0);
            if (load_voice(path.c_str(), 256, sound, error) != LOAD_OK || elsewhere == MAP_FAILED ||
                truncate(other.c_str(), 0) != 0)
                _exit(2);
            volatile uint8_t byte = static_cast<const uint8_t *>(elsewhere)[40000];
            _exit(byte == 7 ? 3 : 4);
        },
        testing::KilledBySignal(SIGBUS), "");
}
#endif

// A bus error sent by another process (kill -BUS) is no fault of the file:
// the run ends by it, here while it waits for the last key, the file mapped
// and watched.
TEST(VoiceFileMapped, SentBusErrorEndsTheRun)
{
    std::string picture = temp_dir() + "/sent-bus.png";
    RunSetup setup;
    setup.input_stays_open = true;
    setup.ready = [](int pid) { return sleeps_in(pid, SYS_read, 0); };
    setup.signal_number = SIGBUS;
#if defined(SANITIZED_BUILD)
    setup.environment = {"ASAN_OPTIONS=handle_sigbus=0"}; // the signal's own end, not the sanitizer's report
#endif
    RunResult run = run_quentar_with({sample_path("hello.voc")}, "", "png:" + picture, setup);
    EXPECT_EQ(run.status, 128 + SIGBUS) << run.err;
    EXPECT_FALSE(file_exists(picture)) << "the run went on to its end";
}

#if !defined(SANITIZED_BUILD)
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
            _exit(load_voice(path.c_str(), 256, sound, error) == LOAD_OUT_OF_MEMORY ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
#endif

} // namespace
