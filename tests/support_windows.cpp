// Shared test helpers on Windows: the real binary in a child process by
// CreateProcessW with pipes, folders of the test's own, and standard input.
#include "support.h"

#include "platform/system/error_text.h"
#include "platform/screen/keyboard.h"
#include "platform/system/utf16.h"

#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace {

constexpr int START_ATTEMPTS = 3; // tries to start the program before a run fails

// wchar_t has 16 bits on Windows, so the UTF-16 units are copied one to one.
std::wstring wide(const std::string &text)
{
    std::u16string units = utf16_from_utf8(text);
    return std::wstring(units.begin(), units.end());
}

std::string utf8(const std::wstring &text)
{
    return utf8_from_utf16(std::u16string(text.begin(), text.end()));
}

// ARGUMENT quoted so that CommandLineToArgvW and the C runtime give it
// back as it is: backslashes doubled only before a quote.
std::wstring quoted(const std::wstring &argument)
{
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        // The run of backslashes seen so far is written only once the next character is known.
        // Before a quote it is doubled and one more escapes the quote: one backslash and a quote
        // become three backslashes and a quote. Before any other character it stays as it was.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// This process's environment without QUENTAR_DISPLAY, then QUENTAR_DISPLAY
// as DISPLAY says: a block of "NAME=value" strings for CreateProcessW.
std::wstring child_environment(const std::string &display)
{
    std::wstring block;
    wchar_t *strings = GetEnvironmentStringsW();
    // The strings lie one after another, each with its null, and an empty one ends the block.
    for (const wchar_t *entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
        std::wstring text = entry;
        // Compared without regard to case, as Windows treats variable names; 16 is the length of
        // the name with its equals sign.
        if (_wcsnicmp(text.c_str(), L"QUENTAR_DISPLAY=", 16) != 0)
            block += text + L'\0';
    }
    FreeEnvironmentStringsW(strings);
    if (!display.empty())
        block += L"QUENTAR_DISPLAY=" + wide(display) + L'\0';
    // The extra null is the empty string that ends the block.
    return block + L'\0';
}

// Runs until ReadFile fails or gives nothing, which for a pipe comes when its last write handle is
// closed. The parent must therefore close its own copies of the write ends, or this never returns.
void read_all(HANDLE from, std::string *into)
{
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(from, chunk, sizeof chunk, &got, nullptr) && got > 0)
        into->append(chunk, got);
}

// A pipe whose CHILD end the child inherits and whose other end it does not.
bool make_pipe(HANDLE &read_end, HANDLE &write_end, bool child_reads, DWORD size)
{
    // CreatePipe makes both ends inheritable here, and the flag is then taken off the parent's
    // end. If the child inherited the write end of its own input, that input would never end.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read_end, &write_end, &inherit, size))
        return false;
    SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

std::string TEMP_DIR;
DWORD TEMP_DIR_OWNER = 0; // the process that made TEMP_DIR

// Removes PATH and, when it is a folder, everything in it.
void remove_tree(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // A link to a folder is removed as a link, without descending into it, so the files it points
    // to stay. DeleteFileW does not remove folder links, hence the second try with
    // RemoveDirectoryW.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // The read-only attribute would make the deletion fail, so it is cleared first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(path.c_str()))
            RemoveDirectoryW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Following these two entries would recurse into the same folder or climb out of it.
            if (name != L"." && name != L"..")
                remove_tree(path + L"\\" + name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // The folder goes last, since only an empty one can be removed. Failures are not reported
    // here; fresh_dir looks afterwards whether the path is gone.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

// Only the process that made the folder removes it.
void remove_temp_dir()
{
    if (!TEMP_DIR.empty() && GetCurrentProcessId() == TEMP_DIR_OWNER)
        remove_tree(wide(TEMP_DIR));
}

} // namespace

RunResult run_quentar(const std::vector<std::string> &args, const std::string &input,
                      const std::string &display, int timeout_seconds)
{
    // The keys are in the pipe before the program starts, and its end
    // after them; what the program leaves unread is dropped.
    HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
    // All of the input is written before a reader exists, so the pipe is asked to hold it with
    // 4096 bytes to spare: 10 bytes of keys ask for 4106.
    if (!make_pipe(in_read, in_write, true, DWORD(input.size() + 4096)))
        return {};
    if (!make_pipe(out_read, out_write, false, 0) || !make_pipe(err_read, err_write, false, 0))
        return {};
    DWORD written = 0;
    if (!input.empty())
        WriteFile(in_write, input.data(), DWORD(input.size()), &written, nullptr);
    CloseHandle(in_write);

    std::wstring command = quoted(wide(QUENTAR_BINARY));
    for (const std::string &a : args)
        command += L" " + quoted(wide(a));
    std::wstring environment = child_environment(display);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    // Without this flag the three handles below would be ignored.
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in_read;
    start.hStdOutput = out_write;
    start.hStdError = err_write;
    PROCESS_INFORMATION child = {};
    std::wstring binary = wide(QUENTAR_BINARY);
    // Under Wine a start has failed now and then on a busy machine, before
    // the program ran at all: a few more tries, and the error if all fail.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < START_ATTEMPTS && !started; attempt++) {
        if (attempt > 0)
            Sleep(100);
        // The command line is passed as a writable buffer because CreateProcessW may change it.
        // Handles are inherited (TRUE), and the flag says that the environment block is UTF-16.
        // The error is read at once, before another call can replace it.
        started = CreateProcessW(binary.c_str(), &command[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                 &environment[0], nullptr, &start, &child);
        error = started ? 0 : GetLastError();
    }
    // The child has its own copies now. The parent's write ends must go before the reader threads
    // start waiting for the end of the output.
    CloseHandle(in_read);
    CloseHandle(out_write);
    CloseHandle(err_write);
    RunResult result;
    if (!started) {
        CloseHandle(out_read);
        CloseHandle(err_read);
        result.status = 127;
        result.err = "cannot start " + std::string(QUENTAR_BINARY) + " (" + std::to_string(START_ATTEMPTS) +
                     " tries): error " + std::to_string(error) + ", " + error_text(error_number(error));
        return result;
    }
    // One thread for each stream: if they were read in turn, the program could fill the pipe not
    // being read and stall. Each thread writes only its own string, and both are joined before the
    // result is returned.
    std::thread out_reader(read_all, out_read, &result.out);
    std::thread err_reader(read_all, err_read, &result.err);
    if (WaitForSingleObject(child.hProcess, DWORD(timeout_seconds) * 1000) != WAIT_OBJECT_0) {
        // 137 is the status that the POSIX helper gives for a run killed at its deadline (128 +
        // 9). TerminateProcess does not wait, so the second wait makes sure the process has ended
        // before its exit code is read.
        TerminateProcess(child.hProcess, 137);
        WaitForSingleObject(child.hProcess, INFINITE);
    }
    out_reader.join();
    err_reader.join();
    CloseHandle(out_read);
    CloseHandle(err_read);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    result.status = int(code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    return result;
}

RunResult run_quentar_with(const std::vector<std::string> &args, const std::string &input,
                           const std::string &display, const RunSetup &setup, int timeout_seconds)
{
    // Only a setup that asks for nothing special is run. Otherwise nothing starts and the status
    // is 126, which a test can take as its sign to skip.
    if (setup.environment.empty() && setup.output.empty() && !setup.input_stays_open && !setup.ready)
        return run_quentar(args, input, display, timeout_seconds);
    RunResult result;
    result.status = 126;
    return result;
}

// There is no such look into another process here, so a caller always hears that it is not asleep.
bool sleeps_in(int, long, long)
{
    return false;
}

// Windows has no user numbers to take on: the run cannot be made.
RunResult run_quentar_as(int, const std::vector<std::string> &, const std::string &, const std::string &, int)
{
    RunResult result;
    result.status = 126;
    return result;
}

testing::AssertionResult check_as(int user, const std::function<testing::AssertionResult()> &, bool &can_become)
{
    // CHECK is not called; can_become tells the caller that the user was the obstacle and not the
    // check.
    can_become = false;
    return testing::AssertionFailure() << "cannot become user " << user << " on Windows";
}

std::string temp_dir()
{
    if (TEMP_DIR.empty()) {
        wchar_t base[MAX_PATH + 1];
        // The length leaves out the final null; a value above MAX_PATH means that the path did not
        // fit.
        DWORD length = GetTempPathW(MAX_PATH + 1, base);
        if (length == 0 || length > MAX_PATH)
            abort();
        std::wstring folder;
        // The name holds the process id and a counter, so a folder left by an earlier process with
        // the same id is passed over: process 42 tries quentar-test-42-0, then quentar-test-42-1.
        // Any other error aborts at once. The temporary path already ends in a backslash.
        for (unsigned attempt = 0;; attempt++) {
            folder = std::wstring(base, length) + L"quentar-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(attempt);
            if (CreateDirectoryW(folder.c_str(), nullptr))
                break;
            if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000)
                abort();
        }
        TEMP_DIR = utf8(folder);
        TEMP_DIR_OWNER = GetCurrentProcessId();
        atexit(remove_temp_dir);
    }
    return TEMP_DIR;
}

testing::AssertionResult fresh_dir(const std::string &dir, unsigned)
{
    remove_tree(wide(dir));
    // remove_tree returns nothing, so success is judged by the path being gone. The mode parameter
    // has no use here.
    if (GetFileAttributesW(wide(dir).c_str()) != INVALID_FILE_ATTRIBUTES)
        return testing::AssertionFailure() << "cannot remove " << dir;
    if (!CreateDirectoryW(wide(dir).c_str(), nullptr))
        return testing::AssertionFailure() << "cannot make " << dir << ": "
                                           << error_text(error_number(GetLastError()));
    return testing::AssertionSuccess();
}

bool file_exists(const std::string &path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

FILE *open_file(const std::string &path, const char *mode)
{
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

void set_env(const std::string &name, const std::string &value)
{
    // An empty VALUE removes the variable instead of setting it to nothing, which is just how
    // unset_env works.
    _wputenv_s(wide(name).c_str(), wide(value).c_str());
}

void unset_env(const std::string &name)
{
    _wputenv_s(wide(name).c_str(), L"");
}

int remove_path(const std::string &path)
{
    std::wstring name = wide(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    // The attributes come first because files and folders need different calls. A folder must be
    // empty, and a Windows error passes through error_number before it is returned.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return error_number(GetLastError());
    BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(name.c_str()) : DeleteFileW(name.c_str());
    return removed ? 0 : error_number(GetLastError());
}

bool make_dir(const std::string &path)
{
    return CreateDirectoryW(wide(path).c_str(), nullptr) != 0;
}

std::string current_dir()
{
    wchar_t here[32768];
    DWORD length = GetCurrentDirectoryW(32768, here);
    // A length of 32768 or more is the size that would have been needed, not a path that was
    // stored.
    return length > 0 && length < 32768 ? utf8(std::wstring(here, length)) : "";
}

bool change_dir(const std::string &path)
{
    return SetCurrentDirectoryW(wide(path).c_str()) != 0;
}

std::string make_sparse(const std::string &path, const std::vector<uint8_t> &start, int64_t length)
{
    // Both separators count, and the last one is kept: C:\d/a.voc gives C:\d/.
    std::string folder = path.substr(0, path.find_last_of("/\\") + 1);
    ULARGE_INTEGER room;
    if (!GetDiskFreeSpaceExW(wide(folder).c_str(), &room, nullptr, nullptr))
        return "cannot ask the file system of " + folder + " for its room";
    if (room.QuadPart < 2 * start.size() + 65536)
        return "no room in " + folder + " for the start of a sparse file";
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "cannot make " + path;
    DWORD done = 0;
    // The file is marked sparse before it grows, so that the stretch after START need not take up
    // disk space. The result is not looked at, as the allocation size below shows whether it
    // worked.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &done, nullptr);
    bool made = WriteFile(file, start.data(), DWORD(start.size()), &done, nullptr) && done == start.size();
    LARGE_INTEGER end;
    end.QuadPart = length;
    // Moving past the end and setting the end there gives the file its full length without writing
    // the bytes between.
    made = made && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    FILE_STANDARD_INFO info = {};
    // More than 16 MiB allocated means that the space was really taken, and the file is given up.
    made = made && GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
           info.AllocationSize.QuadPart <= int64_t(16) << 20;
    // The file was opened without sharing, so it must be closed before DeleteFileW can remove it.
    CloseHandle(file);
    if (!made) {
        DeleteFileW(wide(path).c_str());
        return "the file system of " + folder + " has no sparse files";
    }
    return "";
}

const bool POSIX_SYSTEM = false;

bool make_fifo(const std::string &)
{
    return false;
}

bool make_symlink(const std::string &, const std::string &)
{
    return false;
}

PipedInput::PipedInput()
{
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0))
        abort();
    saved_ = reinterpret_cast<intptr_t>(GetStdHandle(STD_INPUT_HANDLE));
    // This swaps the process's standard input handle only: code that asks GetStdHandle sees the
    // pipe, while the C runtime's stdin keeps what it had.
    SetStdHandle(STD_INPUT_HANDLE, read_end);
    write_end_ = reinterpret_cast<intptr_t>(write_end);
}

PipedInput::~PipedInput()
{
    close_write();
    // The read end is kept nowhere else, so it is fetched before the old handle replaces it, then
    // closed. Whoever changes the standard input meanwhile must put it back first.
    HANDLE read_end = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(saved_));
    CloseHandle(read_end);
}

bool PipedInput::write(const std::string &bytes)
{
    DWORD done = 0;
    // Succeeds only when every byte was taken. After close_write the handle is -1 and nothing is
    // tried.
    return write_end_ != -1 &&
           WriteFile(reinterpret_cast<HANDLE>(write_end_), bytes.data(), DWORD(bytes.size()), &done, nullptr) &&
           done == bytes.size();
}

void PipedInput::close_write()
{
    if (write_end_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(write_end_));
    write_end_ = -1;
}

bool input_from_null()
{
    // Reading from NUL gives end of file at once. On success the handle stays open, as it is now
    // the standard input.
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    return null != INVALID_HANDLE_VALUE && SetStdHandle(STD_INPUT_HANDLE, null);
}
