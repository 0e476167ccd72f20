// Temporary files on Windows: made in the user's temporary folder, marked to
// be deleted when their handle closes, which the system does at any end
// (OpenFile is also a function of windows.h: the struct is named as one).
#include "platform/system/temporary_file.h"

#include "platform/system/error_text.h"
#include "platform/system/utf16.h"

#include <windows.h>

#include <cerrno>

namespace {

int last_error()
{
    return error_number(GetLastError());
}

} // namespace

std::string temporary_folder_named()
{
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return "the temporary folder";
    return utf8_from_utf16(reinterpret_cast<const char16_t *>(folder));
}

int temporary_open(struct OpenFile &file)
{
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return length == 0 ? last_error() : ENAMETOOLONG;
    if (GetTempFileNameW(folder, L"qnt", 0, name) == 0)
        return last_error();
    HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        int error = last_error();
        DeleteFileW(name);
        return error;
    }
    file.handle = reinterpret_cast<intptr_t>(handle);
    file.length = 0;
    file.stream = false;
    return 0;
}

int temporary_write(struct OpenFile &file, const uint8_t *bytes, int64_t count)
{
    HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
    while (count > 0) {
        // At the end: placing the file's bytes moves its pointer.
        OVERLAPPED at = {};
        at.Offset = DWORD(uint64_t(file.length) & 0xffffffffu);
        at.OffsetHigh = DWORD(uint64_t(file.length) >> 32);
        DWORD done = 0;
        DWORD chunk = count < (1 << 30) ? DWORD(count) : DWORD(1 << 30);
        if (!WriteFile(handle, bytes, chunk, &done, &at))
            return last_error();
        bytes += done;
        count -= done;
        file.length += done;
    }
    return 0;
}
