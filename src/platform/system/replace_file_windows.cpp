// Writing a whole file on Windows: a regular or missing file by a temporary
// file beside it, moved over the old one; a device such as NUL is written in place.
#include "platform/system/replace_file.h"

#include "platform/system/console.h"
#include "platform/system/error_text.h"
#include "platform/system/utf16.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace {

bool failed(const std::string &path, int error, std::string &text)
{
    text = path + ": " + error_text(error);
    return false;
}

int last_error()
{
    return error_number(GetLastError());
}

std::wstring wide(const std::string &text)
{
    std::u16string units = utf16_from_utf8(text);
    return std::wstring(units.begin(), units.end());
}

// Writes all SIZE bytes to HANDLE; 0 or the error number.
int write_all(HANDLE handle, const uint8_t *bytes, size_t size)
{
    while (size > 0) {
        DWORD chunk = size < (1u << 30) ? DWORD(size) : DWORD(1u << 30);
        DWORD done = 0;
        if (!WriteFile(handle, bytes, chunk, &done, nullptr))
            return last_error();
        if (done == 0)
            return EIO;
        bytes += done;
        size -= done;
    }
    return 0;
}

// Writes the bytes into what PATH names as it stands: a device or a pipe.
bool write_in_place(const std::string &path, const uint8_t *bytes, size_t size, std::string &error)
{
    HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(path, last_error(), error);
    int status = write_all(handle, bytes, size);
    if (!CloseHandle(handle) && status == 0)
        status = last_error();
    return status == 0 || failed(path, status, error);
}

// Moves HANDLE's file pointer to OFFSET; 0 or the error number.
int seek(HANDLE handle, int64_t offset)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) ? 0 : last_error();
}

// Makes HANDLE's file LENGTH bytes long; 0 or the error number.
int cut(HANDLE handle, int64_t length)
{
    int status = seek(handle, length);
    return status != 0 ? status : SetEndOfFile(handle) ? 0 : last_error();
}

// Reads the first SIZE bytes of HANDLE's file into BYTES, fewer where it
// ends before; 0 or the error number.
int read_start(HANDLE handle, size_t size, std::vector<uint8_t> &bytes)
{
    bytes.resize(size);
    size_t done = 0;
    int status = seek(handle, 0);
    while (status == 0 && done < size) {
        DWORD chunk = size - done < (1u << 30) ? DWORD(size - done) : DWORD(1u << 30);
        DWORD got = 0;
        if (!ReadFile(handle, bytes.data() + done, chunk, &got, nullptr))
            status = last_error();
        else if (got == 0)
            break;
        done += got;
    }
    bytes.resize(done);
    return status;
}

// A file written where it stands, since it cannot be replaced (its folder
// takes no new file, a program holds it open): the new bytes over the old
// ones, then the file cut to their length. The old bytes that the new ones
// cover are read first, so that a write that fails part-way (a full disk)
// puts them and the old length back: the old file stays as it was.
bool rewrite_in_place(const std::string &path, const uint8_t *bytes, size_t size, std::string &error)
{
    HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool readable = handle != INVALID_HANDLE_VALUE;
    if (!readable && GetLastError() == ERROR_ACCESS_DENIED) // written but not read: not kept
        handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(path, last_error(), error);
    LARGE_INTEGER length = {};
    std::vector<uint8_t> old;
    int status = GetFileSizeEx(handle, &length) ? 0 : last_error();
    if (status == 0 && readable)
        status = read_start(handle, size_t(std::min<int64_t>(length.QuadPart, int64_t(size))), old);
    if (status == 0)
        status = seek(handle, 0);
    if (status == 0)
        status = write_all(handle, bytes, size);
    if (status == 0 && length.QuadPart > int64_t(size))
        status = cut(handle, int64_t(size));
    if (status != 0 && seek(handle, 0) == 0) {
        write_all(handle, old.data(), old.size()); // the old bytes' room is there already
        cut(handle, length.QuadPart);
    }
    if (!CloseHandle(handle) && status == 0)
        status = last_error();
    return status == 0 || failed(path, status, error);
}

// Whether PATH names a device rather than a file: one in the device space
// ("\\.\NUL", "\\.\pipe\NAME") or a name that Windows keeps for one in
// every folder (NUL, CON, AUX, PRN, COM1 to COM9, LPT1 to LPT9, with any
// extension). Opening it to ask would take a pipe's only connection.
bool is_device(const std::string &path)
{
    if (path.size() > 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
        path[2] == '.' && (path[3] == '\\' || path[3] == '/'))
        return true;
    size_t start = path.find_last_of("/\\:");
    std::string name = path.substr(start == std::string::npos ? 0 : start + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (char &c : name)
        c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (name == "NUL" || name == "CON" || name == "AUX" || name == "PRN" || name == "CONIN$" || name == "CONOUT$")
        return true;
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

// The folder part of PATH, with its separator: "" for a bare name, "C:" for "C:name".
std::string folder_of(const std::string &path)
{
    size_t end = path.find_last_of("/\\");
    if (end != std::string::npos)
        return path.substr(0, end + 1);
    if (path.size() >= 2 && path[1] == ':')
        return path.substr(0, 2);
    return "";
}

// What a symbolic link or junction at PATH leads to in the end, or PATH.
std::string final_path(const std::string &path)
{
    HANDLE handle = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return path;
    wchar_t name[32768];
    DWORD length = GetFinalPathNameByHandleW(handle, name, DWORD(sizeof name / sizeof name[0]), 0);
    CloseHandle(handle);
    if (length == 0 || length >= sizeof name / sizeof name[0])
        return path;
    return utf8_from_utf16(std::u16string(name, name + length));
}

// The temporary files made so far by this process, of every thread: each
// takes the next number, so that no two writers ever try the same name.
std::atomic<unsigned long> TEMPORARIES_MADE{0};

// Writes the bytes to a new file beside TARGET and moves it over TARGET.
// -1 when no file could be made beside TARGET or the move was refused
// (the old file is open without sharing), with the reason in ERROR.
int replace_by_move(const std::string &target, const uint8_t *bytes, size_t size, int &error)
{
    std::string folder = folder_of(target);
    std::wstring temp;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Kept from before it is made, so that the end of the run by Ctrl+C
    // removes it (see console.h); shared for deleting, so that it can.
    for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; attempt++) {
        std::string name = folder + ".quentar-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(TEMPORARIES_MADE++);
        temp = wide(name);
        console_on_end_remove(name.c_str());
        handle = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            error = last_error();
            console_on_end_remove(nullptr);
            return -1;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        console_on_end_remove(nullptr);
        error = EEXIST;
        return -1;
    }
    int status = write_all(handle, bytes, size);
    if (!CloseHandle(handle) && status == 0)
        status = last_error();
    bool refused = false;
    if (status == 0 && !MoveFileExW(temp.c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        status = last_error();
        refused = status == EACCES;
    }
    if (status != 0)
        DeleteFileW(temp.c_str());
    console_on_end_remove(nullptr);
    if (refused) {
        error = status;
        return -1;
    }
    return status;
}

} // namespace

bool replace_file(const char *path, const uint8_t *bytes, size_t size, std::string &error)
{
    // A device (NUL, CON, COM1) or a named pipe: written in place, never replaced.
    if (is_device(path))
        return write_in_place(path, bytes, size, error);
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failed(path, EISDIR, error);
    // The read-only attribute keeps a file as it is: neither replaced nor written.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY))
        return failed(path, EACCES, error);

    // A link is followed: the file it leads to is replaced, in its own folder.
    std::string target = path;
    if (exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        target = final_path(path);
    int made_error = 0;
    int status = replace_by_move(target, bytes, size, made_error);
    if (status < 0) {
        status = made_error;
        // A file that may be written where it cannot be replaced (a folder
        // that takes no new file, a program that holds it open): in place.
        if (exists && status == EACCES)
            return rewrite_in_place(path, bytes, size, error);
    }
    return status == 0 || failed(path, status, error);
}

void replace_file_fail_at_size_limit() {} // no file size limit here
