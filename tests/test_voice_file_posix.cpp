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

// A file that shrinks while mapped: the next read of a lost page ends the
// run with a message, not a crash. (Sanitizer builds read the file instead.)
#if !defined(SANITIZED_BUILD)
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
            if (load_voice(path.c_str(), 256, false, sound, error) != LOAD_OK || elsewhere == MAP_FAILED ||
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
            _exit(load_voice(path.c_str(), 256, false, sound, error) == LOAD_OUT_OF_MEMORY ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
#endif

} // namespace
