// The batch mode's system calls on Windows: CreateDirectoryW, the console's
// control handler, GetSystemInfo.
#include "platform/system/batch_system.h"

#include "platform/system/console.h"

#include "platform/system/error_text.h"
#include "platform/system/utf16.h"

#include <windows.h>

// Makes the folders above an output file and keeps one stop status for the run. The console
// handler and request_stop both set it by an exchange that succeeds only from 0, so the first
// request wins, and stop_status just reads it.
const char *const FOLDER_SEPARATORS = "/\\";

namespace {

volatile LONG STOP_STATUS = 0;

// Windows calls this on a thread of its own, hence the interlocked exchange.
BOOL WINAPI on_console_event(DWORD event)
{
    // Ctrl+C is SIGINT's; the rest end the process as SIGTERM would.
    InterlockedCompareExchange(&STOP_STATUS, event == CTRL_C_EVENT ? 130 : 143, 0);
    return TRUE;
}

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

int make_folders(const std::string &path, std::string &folder)
{
    for (size_t at = 1; at < path.size(); at++) {
        // For "C:\out\a.png" the separator after the colon is passed over, "C:\out" is made, and
        // the file's own name never is.
        if (!is_separator(path[at]) || path[at - 1] == ':')
            continue;
        folder = path.substr(0, at);
        std::u16string wide = utf16_from_utf8(folder);
        if (CreateDirectoryW(reinterpret_cast<const wchar_t *>(wide.c_str()), nullptr))
            continue;
        // Taken before GetFileAttributesW, which may overwrite it.
        DWORD code = GetLastError();
        DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t *>(wide.c_str()));
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        return error_number(code);
    }
    return 0;
}

void catch_stop_requests()
{
    console_leave_stop_requests();
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void request_stop(int status)
{
    InterlockedCompareExchange(&STOP_STATUS, status, 0);
}

int stop_status()
{
    return int(STOP_STATUS);
}

int processor_count()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? int(info.dwNumberOfProcessors) : 1;
}
