// The standard streams on Windows: the C library's descriptors 0, 1 and 2 in
// binary mode, a copy of 1 kept for the picture while 1 writes to standard
// error, and a copy of 2 for the program's messages while 2 goes to NUL.
#include "platform/system/streams.h"

#include "platform/system/error_text.h"
#include "platform/system/utf16.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

int ASIDE = -1;             // standard output's file, kept for the picture
bool INPUT_CLOSED = false;  // standard input had no handle when the run began
bool OUTPUT_CLOSED = false; // standard output had no handle when the run began
bool TEXTS_OUT = false;     // standard output points at NUL: no text may reach an output
int MESSAGES_FD = 2;        // the standard error that the user sees
FILE *MESSAGES = nullptr;   // the program's messages, on MESSAGES_FD; null: stderr
std::terminate_handler LIBRARY_TERMINATE = nullptr; // the C++ library's, which names the exception

const DWORD STANDARD_HANDLES[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}; // of 0, 1, 2

// The volume and index that name the file behind HANDLE.
bool file_identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION &info)
{
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle, &info);
}

// std::terminate (an exception nobody caught, a thread's end gone wrong)
// tells why on standard error: the user's again from here on, since the
// run ends.
[[noreturn]] void terminate_aloud()
{
    _dup2(MESSAGES_FD, 2);
    if (LIBRARY_TERMINATE)
        LIBRARY_TERMINATE();
    abort();
}

} // namespace

void open_closed_streams()
{
    for (int fd = 0; fd <= 2; fd++) {
        HANDLE handle = GetStdHandle(STANDARD_HANDLES[fd]);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            continue;
        int nowhere = _open("NUL", _O_RDWR | _O_BINARY);
        if (nowhere >= 0 && nowhere != fd) {
            _dup2(nowhere, fd);
            _close(nowhere);
        }
        INPUT_CLOSED = INPUT_CLOSED || fd == 0;
        OUTPUT_CLOSED = OUTPUT_CLOSED || fd == 1;
    }
}

bool input_was_closed()
{
    return INPUT_CLOSED;
}

bool output_was_closed()
{
    return OUTPUT_CLOSED;
}

void quiet_library_errors()
{
    if (MESSAGES)
        return;
    fflush(stderr);
    int nowhere = _open("NUL", _O_WRONLY | _O_BINARY);
    int saved = _dup(2);
    if (saved >= 0)
        _setmode(saved, _O_BINARY); // the bytes as they are, as on standard error
    FILE *messages = saved >= 0 ? _fdopen(saved, "wb") : nullptr;
    if (nowhere < 0 || !messages || _dup2(nowhere, 2) != 0) {
        if (messages)
            fclose(messages);
        else if (saved >= 0)
            _close(saved);
        if (nowhere >= 0)
            _close(nowhere);
        return; // standard error stays as it is, libraries' complaints and all
    }
    _close(nowhere);
    setvbuf(messages, nullptr, _IONBF, 0); // as unbuffered as standard error
    MESSAGES = messages;
    MESSAGES_FD = saved;
    LIBRARY_TERMINATE = std::set_terminate(terminate_aloud);
}

FILE *message_stream()
{
    return MESSAGES ? MESSAGES : stderr;
}

int read_standard_input(std::string &text)
{
    if (INPUT_CLOSED)
        return EBADF;
    _setmode(0, _O_BINARY);
    char piece[65536];
    for (;;) {
        int got = _read(0, piece, sizeof piece);
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        text.append(piece, size_t(got));
    }
}

bool error_is_terminal()
{
    DWORD mode;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(MESSAGES_FD)), &mode) != 0;
}

int standard_stream_named(const char *)
{
    return 0; // no name leads to a standard stream here ("CON" is the console itself)
}

bool write_standard_stream(int stream, const char *path, const uint8_t *bytes, size_t size, std::string &error)
{
    int fd = stream == 1 ? (ASIDE >= 0 ? ASIDE : 1) : MESSAGES_FD;
    while (size > 0) {
        unsigned piece = size > (1u << 30) ? (1u << 30) : unsigned(size);
        int done = stream == 1 && OUTPUT_CLOSED ? -1 : _write(fd, bytes, piece);
        if (done <= 0) {
            error = std::string(path) + ": " + error_text(stream == 1 && OUTPUT_CLOSED ? EBADF : done < 0 ? errno : EIO);
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

bool is_standard_output(const char *path)
{
    if (strcmp(path, "-") == 0)
        return true;
    // Only a file on a disk can be both; opening a pipe or a device to ask
    // would take its connection ("\\.\pipe\NAME" has one for each writer).
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_DISK ||
        strncmp(path, "\\\\.\\", 4) == 0 || strncmp(path, "//./", 4) == 0)
        return false;
    std::u16string wide = utf16_from_utf8(path);
    HANDLE target = CreateFileW(reinterpret_cast<const wchar_t *>(wide.c_str()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION a, b;
    bool same = file_identity(target, a) && file_identity(GetStdHandle(STD_OUTPUT_HANDLE), b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                a.nFileIndexLow == b.nFileIndexLow;
    if (target != INVALID_HANDLE_VALUE)
        CloseHandle(target);
    return same;
}

bool set_output_aside()
{
    if (ASIDE >= 0)
        return true; // set aside already
    fflush(stdout);
    ASIDE = _dup(1);
    if (ASIDE < 0 || _dup2(MESSAGES_FD, 1) != 0)
        return false;
    _setmode(ASIDE, _O_BINARY);
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(MESSAGES_FD)));
    return true;
}

void leave_texts_out()
{
    if (ASIDE < 0 || TEXTS_OUT)
        return;
    fflush(stdout);
    int nowhere = _open("NUL", _O_WRONLY | _O_BINARY);
    TEXTS_OUT = nowhere >= 0 && _dup2(nowhere, 1) == 0;
    if (TEXTS_OUT)
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    if (nowhere >= 0)
        _close(nowhere);
}

bool texts_left_out()
{
    return TEXTS_OUT;
}

int user_stream_descriptor(int stream)
{
    return stream == 2 ? MESSAGES_FD : ASIDE >= 0 ? ASIDE : 1;
}

bool error_shares_output()
{
    // Only a file on a disk tells which file it is.
    BY_HANDLE_FILE_INFORMATION a, b;
    return file_identity(reinterpret_cast<HANDLE>(_get_osfhandle(ASIDE >= 0 ? ASIDE : 1)), a) &&
           file_identity(reinterpret_cast<HANDLE>(_get_osfhandle(MESSAGES_FD)), b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool write_aside(const uint8_t *bytes, size_t size, std::string &error, int *number)
{
    while (size > 0) {
        unsigned piece = size > (1u << 30) ? (1u << 30) : unsigned(size);
        int done = OUTPUT_CLOSED ? -1 : _write(ASIDE, bytes, piece);
        if (done <= 0) {
            int why = OUTPUT_CLOSED ? EBADF : done < 0 ? errno : EIO;
            error = "standard output: " + error_text(why);
            if (number)
                *number = why;
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}
