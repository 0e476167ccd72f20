// Where the PNG display writes on Windows, through the real binary: a file
// replaced by a move, NUL and a named pipe written in place, refusals.
#include "platform/system/utf16.h"
#include "support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <thread>

namespace {

const std::string CANNOT_WRITE = "UhOh! : Cannot write ";

std::wstring wide(const std::string &text)
{
    std::u16string units = utf16_from_utf8(text);
    return std::wstring(units.begin(), units.end());
}

RunResult run_into(const std::string &target)
{
    return run_quentar({sample_path("hello.voc")}, "", "png:" + target);
}

std::set<std::string> names_in(const std::string &dir)
{
    std::set<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.insert(utf8_from_utf16(std::u16string(name.begin(), name.end())));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string fresh_dir(const std::string &name)
{
    std::string dir = temp_dir() + "/" + name;
    EXPECT_TRUE(make_dir(dir)) << dir;
    return dir;
}

std::vector<uint8_t> junk(size_t count)
{
    return std::vector<uint8_t>(count, 'j');
}

// The system's number of the file that PATH names now, or 0.
uint64_t file_id(const std::string &path)
{
    HANDLE file = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info = {};
    bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return known ? uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow : 0;
}

// The null device takes every byte in place; it is no file that could be replaced.
TEST(PngTarget, DeviceIsWrittenInPlaceAndStaysADevice)
{
    std::string dir = fresh_dir("devices");
    ASSERT_TRUE(change_dir(dir));
    for (const char *device : {"NUL", "nul", "\\\\.\\NUL"}) {
        SCOPED_TRACE(device);
        RunResult run = run_into(device);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(names_in(dir).empty()) << "a temporary file was left, or NUL made";
    ASSERT_TRUE(change_dir(temp_dir()));
}

// A named pipe whose server reads slowly, a chunk at a time: it gets the
// same bytes as a regular file, and nothing is made beside it.
TEST(PngTarget, NamedPipeWithASlowReaderGetsTheWholePicture)
{
    const std::vector<uint8_t> &expected = reference_png();
    std::string pipe = "\\\\.\\pipe\\quentar-test-" + std::to_string(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(wide(pipe).c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                     4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> got;
    std::thread reader([&] {
        if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            return;
        uint8_t chunk[1024];
        DWORD n = 0;
        while (ReadFile(server, chunk, sizeof chunk, &n, nullptr) && n > 0) {
            got.insert(got.end(), chunk, chunk + n);
            Sleep(1);
        }
    });
    RunResult run = run_into(pipe);
    reader.join();
    CloseHandle(server);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the pipe's bytes are not the picture";
}

// A named pipe that no server holds is refused at once, naming it; nothing
// is made in its place.
TEST(PngTarget, NamedPipeWithoutAServerIsRefused)
{
    std::string pipe = "\\\\.\\pipe\\quentar-test-none-" + std::to_string(GetCurrentProcessId());
    RunResult run = run_quentar({sample_path("hello.voc")}, "", "png:" + pipe, 30);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, CANNOT_WRITE + pipe + ": No such file or directory\n");
    EXPECT_FALSE(file_exists(pipe));
}

TEST(PngTarget, FifoWithASlowReaderGetsTheWholePicture)
{
    GTEST_SKIP() << "Windows has no FIFOs: NamedPipeWithASlowReaderGetsTheWholePicture writes to a named pipe";
}

TEST(PngTarget, FifoWithoutAReaderFailsAndStays)
{
    GTEST_SKIP() << "Windows has no FIFO that outlives its reader: NamedPipeWithoutAServerIsRefused";
}

TEST(PngTarget, FileInAFolderItsUserMayNotWrite)
{
    GTEST_SKIP() << "Windows shuts folders by access lists, not mode bits, and has no user 65534: "
                    "ReadOnlyFileAndFolderAreRefused checks the read-only attribute";
}

TEST(PngTarget, RegularFileIsReplacedWithItsMode)
{
    GTEST_SKIP() << "Windows files have no mode bits nor owner to keep: RegularFileIsReplacedWhole";
}

TEST(PngTarget, LinkIsFollowedAndStaysALink)
{
    GTEST_SKIP() << "Windows lets only administrators (or developer mode) make symbolic links";
}

// A file whose read-only attribute is set is refused and left as it was; a
// folder is refused; a missing folder is named. Nothing is left behind.
TEST(PngTarget, ReadOnlyFileAndFolderAreRefused)
{
    std::string dir = fresh_dir("refused");
    std::string read_only = dir + "/read-only.png", folder = dir + "/folder.png";
    const std::vector<uint8_t> old_bytes = junk(1000);
    write_file(read_only, old_bytes);
    ASSERT_TRUE(SetFileAttributesW(wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(make_dir(folder));
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {read_only, ": Permission denied\n"},
        {folder, ": Is a directory\n"},
        {dir + "/no/such/folder.png", ": No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        RunResult run = run_into(c.path);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, CANNOT_WRITE + c.path + c.error);
    }
    EXPECT_TRUE(read_file(read_only) == old_bytes) << "a refused file was changed";
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"read-only.png", "folder.png"}));
    SetFileAttributesW(wide(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A regular file is replaced whole by another: a new file under the old
// name, none of the old bytes left, no temporary file left beside it; a
// name of the longest length works too. A file that another program holds
// open, so that it cannot be replaced, is written in place.
TEST(PngTarget, RegularFileIsReplacedWhole)
{
    const std::vector<uint8_t> &expected = reference_png();
    std::string dir = fresh_dir("regular");
    const std::string LONGEST = std::string(251, 'n') + ".png"; // 255: the longest name
    struct Case {
        std::string name;
        size_t old_size; // 0: no file there before the run
        bool held;       // another program has it open while the run writes
    } cases[] = {
        {"longer.png", expected.size() * 2, false},
        {"shorter.png", 10, false},
        {"new.png", 0, false},
        {LONGEST, 0, false},
        {LONGEST, expected.size() + 1, false},
        {"held.png", expected.size() * 2, true},
    };
    std::set<std::string> names;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        names.insert(c.name);
        uint64_t old_id = 0;
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.old_size > 0) {
            write_file(path, junk(c.old_size));
            old_id = file_id(path);
            ASSERT_NE(old_id, 0u);
        }
        if (c.held) {
            held = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        RunResult run = run_into(path);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(read_file(path) == expected) << "the file does not hold the picture alone";
        if (old_id != 0 && c.held) {
            EXPECT_EQ(file_id(path), old_id) << "a file held open was not written in place";
        } else if (old_id != 0) {
            EXPECT_NE(file_id(path), old_id) << "written in place, not replaced";
        }
        EXPECT_EQ(names_in(dir), names) << "a temporary file was left";
    }
}

} // namespace
