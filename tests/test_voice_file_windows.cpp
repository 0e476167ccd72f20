// The voice file reader where Windows differs: a file locked by another
// program, a mapped file that cannot shrink, an in-page error, address space.
#include "control/failure.h"
#include "platform/system/file_map.h"
#include "platform/system/utf16.h"
#include "sound/voice_file.h"
#include "support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

std::wstring wide(const std::string &text)
{
    std::u16string units = utf16_from_utf8(text);
    return std::wstring(units.begin(), units.end());
}

// What the system raises when a page of a view cannot be read from its
// device: the address, and the status of the failed read.
void raise_in_page_error(const void *address)
{
    ULONG_PTR where[3] = {0, reinterpret_cast<ULONG_PTR>(address), ULONG_PTR(0xc000009d)};
    RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 3, where);
}

// A file that another program holds open without sharing it is refused
// with the system's text, as a file without the right to read is on POSIX.
TEST(VoiceFileRun, UnreadableFileIsReportedBySystemText)
{
    std::string path = temp_dir() + "/locked.voc", png = temp_dir() + "/never.png";
    write_file(path, voc_type1(165, std::vector<uint8_t>(1000, 128)));
    HANDLE held = CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RunResult run = run_quentar({path}, "", "png:" + png);
    CloseHandle(held);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, BANNER);
    EXPECT_EQ(run.err, "UhOh! : Permission denied\n");
    EXPECT_FALSE(file_exists(png));
    remove_path(path);
}

// Windows refuses to shorten a file while a view of it is mapped: the
// bytes the run reads stay the file's.
TEST(VoiceFileMapped, FileCannotShrinkWhileMapped)
{
    std::string path = temp_dir() + "/shrinking.voc";
    write_file(path, voc_type1(165, std::vector<uint8_t>(1 << 20, 100)));
    Sound sound;
    int error = 0;
    ASSERT_EQ(load_voice(path.c_str(), 256, sound, error), LOAD_OK);
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER start = {};
    ASSERT_TRUE(SetFilePointerEx(file, start, nullptr, FILE_BEGIN));
    EXPECT_FALSE(SetEndOfFile(file)) << "a mapped file was cut";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_USER_MAPPED_FILE));
    CloseHandle(file);
    EXPECT_EQ(sound.sound_buf[700000], 100);
    EXPECT_EQ(sound.sound_buf[(1 << 20) + 31 + 100], 100); // the pad
    release_sound(sound);
}

TEST(VoiceFileMapped, FileThatShrinksIsLost)
{
    GTEST_SKIP() << "Windows refuses to cut a file while it is mapped (FileCannotShrinkWhileMapped); "
                    "InPageErrorInTheFileIsLost checks a view that cannot be read";
}

TEST(VoiceFileMapped, OtherBusErrorsAreNotTheFilesFault)
{
    GTEST_SKIP() << "Windows has no SIGBUS: OtherInPageErrorsAreNotTheFilesFault checks its in-page errors";
}

// What a failing disk or network drive gives instead: an in-page error in
// the view, after which the view reads as zeros and the sound says that
// its file was lost; another file mapped beside it is not.
TEST(VoiceFileMapped, InPageErrorInTheFileIsLost)
{
    std::string path = temp_dir() + "/failing.voc", other = temp_dir() + "/staying.voc";
    write_file(path, voc_type1(165, std::vector<uint8_t>(1 << 20, 100)));
    write_file(other, voc_type1(165, std::vector<uint8_t>(1 << 20, 100)));
    watch_mapped_file();
    Sound failing, kept;
    int error = 0;
    ASSERT_EQ(load_voice(path.c_str(), 256, failing, error), LOAD_OK);
    ASSERT_EQ(load_voice(other.c_str(), 256, kept, error), LOAD_OK);
    EXPECT_FALSE(sound_file_lost(failing));
    raise_in_page_error(failing.sound_buf + 700000);
    EXPECT_TRUE(sound_file_lost(failing));
    EXPECT_EQ(failing.sound_buf[700000], 0);
    EXPECT_FALSE(sound_file_lost(kept));
    EXPECT_EQ(kept.sound_buf[700000], 100);
    release_sound(kept);
    release_sound(failing);
}

// An in-page error anywhere else is the crash it is: not the sound file's.
TEST(VoiceFileMapped, OtherInPageErrorsAreNotTheFilesFault)
{
    std::string path = temp_dir() + "/kept.voc";
    write_file(path, voc_type1(165, std::vector<uint8_t>(1 << 16, 100)));
    EXPECT_EXIT(
        {
            SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
            watch_mapped_file();
            Sound sound;
            int error = 0;
            if (load_voice(path.c_str(), 256, sound, error) != LOAD_OK)
                _exit(2);
            static uint8_t elsewhere[4096];
            raise_in_page_error(elsewhere);
            _exit(3);
        },
        testing::ExitedWithCode(int(EXCEPTION_IN_PAGE_ERROR)), "");
}

// Many threads place files of several granules at once while others take
// and give back address space, which may take a block's address between
// its release and the view put there: every file is placed, with its bytes.
TEST(VoiceFileMapped, FilesArePlacedWhileOtherThreadsTakeAddressSpace)
{
    const int PLACERS = 8, TAKERS = 8, PLACINGS = 300, HELD = 16;
    std::vector<std::string> paths;
    std::vector<std::vector<uint8_t>> contents;
    for (int i = 0; i < PLACERS; i++) {
        std::vector<uint8_t> bytes(2 * 65536 + 1000 + i);
        for (size_t k = 0; k < bytes.size(); k++)
            bytes[k] = uint8_t(k * 7 + i * 31 + k / 65536);
        paths.push_back(temp_dir() + "/placed" + std::to_string(i) + ".voc");
        write_file(paths.back(), bytes);
        contents.push_back(bytes);
    }
    std::atomic<bool> done{false};
    std::vector<std::thread> takers;
    for (int t = 0; t < TAKERS; t++)
        takers.emplace_back([&done] {
            void *held[HELD] = {};
            for (int n = 0; !done; n = (n + 1) % HELD) {
                if (held[n])
                    VirtualFree(held[n], 0, MEM_RELEASE);
                held[n] = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_READWRITE);
            }
            for (void *block : held)
                if (block)
                    VirtualFree(block, 0, MEM_RELEASE);
        });
    std::atomic<int> failed{0}, wrong{0}, last_error{0};
    std::vector<std::thread> placers;
    for (int i = 0; i < PLACERS; i++)
        placers.emplace_back([&, i] {
            const std::vector<uint8_t> &bytes = contents[size_t(i)];
            for (int n = 0; n < PLACINGS; n++) {
                struct OpenFile file; // (windows.h has a function of that name)
                ASSERT_EQ(file_open(paths[size_t(i)].c_str(), file), 0);
                uint8_t *block = map_block(file.length + 1);
                int error = block ? file_place(file, block) : ENOMEM;
                file_close(file);
                if (error != 0) {
                    failed++;
                    last_error = error;
                } else if (memcmp(block, bytes.data(), bytes.size()) != 0) {
                    wrong++;
                }
                unmap_block(block, file.length + 1);
            }
        });
    for (std::thread &placer : placers)
        placer.join();
    done = true;
    for (std::thread &taker : takers)
        taker.join();
    EXPECT_EQ(failed, 0) << "placings failed of " << PLACERS * PLACINGS << ", the last with error " << last_error;
    EXPECT_EQ(wrong, 0) << "placings did not hold the file's bytes";
    for (const std::string &path : paths)
        remove_path(path);
}

// A block larger than the address space is out of memory; one of a
// terabyte is reserved and costs only the pages that are touched.
TEST(VoiceFileMapped, MemoryThatIsNotThereIsOutOfMemory)
{
    EXPECT_EQ(map_block(int64_t(1) << 50), nullptr);
    const int64_t TERABYTE = int64_t(1) << 40;
    uint8_t *block = map_block(TERABYTE);
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    block[TERABYTE / 2] = 2;
    block[TERABYTE - 1] = 3;
    EXPECT_EQ(block[0] + block[TERABYTE / 2] + block[TERABYTE - 1], 6);
    EXPECT_EQ(block[1], 0);
    unmap_block(block, TERABYTE);
}

} // namespace
