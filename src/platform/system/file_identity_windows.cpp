// A folder's identity on Windows: its volume's serial number and its file
// index, from GetFileInformationByHandle; names compared in upper case.
#include "platform/system/file_identity.h"

#include "platform/system/utf16.h"

#include <windows.h>

std::string folder_identity(const std::string &folder)
{
    std::u16string wide = utf16_from_utf8(folder);
    // FILE_FLAG_BACKUP_SEMANTICS: the only way to open a folder; no access asked.
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(wide.c_str()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return "";
    BY_HANDLE_FILE_INFORMATION info;
    bool folder_there = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(handle);
    if (!folder_there)
        return "";
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

std::string name_as_compared(const std::string &name)
{
    std::u16string wide = utf16_from_utf8(name);
    if (!wide.empty())
        CharUpperBuffW(reinterpret_cast<wchar_t *>(&wide[0]), DWORD(wide.size()));
    return utf8_from_utf16(wide);
}
