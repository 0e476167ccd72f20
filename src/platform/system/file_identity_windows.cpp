// A folder's or a file's identity on Windows: its volume's serial number
// and its file index, from GetFileInformationByHandle; names compared in
// upper case.
#include "platform/system/file_identity.h"

#include "platform/system/utf16.h"

#include <io.h>
#include <windows.h>

namespace {

// The identity of the open HANDLE when it is a folder (FOLDER) or else a
// file that is no folder, or empty.
std::string handle_identity(HANDLE handle, bool folder)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return "";
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

std::string path_identity(const std::string &path, bool folder)
{
    std::u16string wide = utf16_from_utf8(path);
    // FILE_FLAG_BACKUP_SEMANTICS: the only way to open a folder; no access asked.
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(wide.c_str()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return "";
    std::string identity = folder || GetFileType(handle) == FILE_TYPE_DISK ? handle_identity(handle, folder) : "";
    CloseHandle(handle);
    return identity;
}

} // namespace

std::string folder_identity(const std::string &folder)
{
    return path_identity(folder, true);
}

std::string file_identity(const std::string &path)
{
    // A device is no file of a disk, and opening one to ask would take its
    // connection ("\\.\pipe\NAME" has one for each writer).
    if (path.compare(0, 4, "\\\\.\\") == 0 || path.compare(0, 4, "//./") == 0)
        return "";
    return path_identity(path, false);
}

std::string standard_input_identity()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr || GetFileType(input) != FILE_TYPE_DISK)
        return "";
    return handle_identity(input, false);
}

std::string descriptor_identity(int descriptor)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK)
        return "";
    return handle_identity(handle, false);
}

std::string name_as_compared(const std::string &name)
{
    std::u16string wide = utf16_from_utf8(name);
    if (!wide.empty())
        CharUpperBuffW(reinterpret_cast<wchar_t *>(&wide[0]), DWORD(wide.size()));
    return utf8_from_utf16(wide);
}
