// The system's errors on Windows: the codes of GetLastError as error numbers,
// and their texts in the words that the GNU C library gives them.
#include "platform/system/error_text.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

namespace {

// Two fixed tables, searched from the top, turn a Windows error code into words in two separate
// steps. The first step reduces the code to a <cerrno> number, which callers such as console_write
// can keep or pass on; the second finds the text for that number. ERROR_SHARING_VIOLATION, for
// example, becomes EACCES and then "Permission denied". Nothing here changes after start-up, so
// neither step depends on an earlier call.
struct CodeNumber {
    DWORD code;
    int number;
};

// Several codes may share one number, so the exact Windows code cannot be recovered from the
// result. Each code has one row, so the order of rows does not matter.
const CodeNumber CODE_NUMBERS[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},       {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},        {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},         {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},         {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES}, {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_COMMITMENT_LIMIT, ENOMEM},     {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DISK_FULL, ENOSPC},            {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILE_EXISTS, EEXIST},          {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DIRECTORY, ENOTDIR},           {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},               {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},  {ERROR_USER_MAPPED_FILE, EBUSY},
    {ERROR_BUSY, EBUSY},                  {ERROR_PIPE_BUSY, EBUSY},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_FILE_TOO_LARGE, EFBIG},
};

struct NumberText {
    int number;
    const char *text;
};

// The GNU C library's words, where the Windows runtime has others.
const NumberText TEXTS[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENODEV, "No such device"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {EMFILE, "Too many open files"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {EROFS, "Read-only file system"},
    {EPIPE, "Broken pipe"},
    {ENAMETOOLONG, "File name too long"},
};

} // namespace

int error_number(unsigned long code)
{
    for (const CodeNumber &row : CODE_NUMBERS)
        if (row.code == code)
            return row.number;
    // Code 0 has no row and lands here too, so the result is never 0, which callers could take for
    // success.
    return EIO; // a device's or a network's own failure
}

std::string error_text(int error)
{
    for (const NumberText &row : TEXTS)
        if (row.number == error)
            return row.text;
    // Numbers without a row keep the runtime's own wording; the returned string copies it out of
    // strerror's buffer, which a later call may overwrite.
    return strerror(error);
}
