// The standard streams on Windows: the C library's descriptors 0, 1 and 2 in
// binary mode, and a copy of 1 kept for the picture while 1 writes to standard error.
#include "platform/system/streams.h"

#include "platform/system/error_text.h"
#include "platform/system/utf16.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int ASIDE = -1; // standard output's file, kept for the picture

// The volume and index that name the file behind HANDLE.
bool file_identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION &info)
{
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle, &info);
}

} // namespace

int read_standard_input(std::string &text)
{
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
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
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
    if (ASIDE < 0 || _dup2(2, 1) != 0)
        return false;
    _setmode(ASIDE, _O_BINARY);
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    return true;
}

bool write_aside(const uint8_t *bytes, size_t size, std::string &error)
{
    while (size > 0) {
        unsigned piece = size > (1u << 30) ? (1u << 30) : unsigned(size);
        int done = _write(ASIDE, bytes, piece);
        if (done <= 0) {
            error = "standard output: " + error_text(done < 0 ? errno : EIO);
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}
