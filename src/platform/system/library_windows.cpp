// Loading a DLL at run time on Windows, from the program's own folder or the
// system's, never the working folder; failures in the system's own words.
#include "platform/system/library.h"

#include "platform/system/utf16.h"

#include <windows.h>

// Both lookups return a pointer, or pass through failed, which turns the thread's last error into
// REASON and gives null; REASON is left untouched on success.
const char *const SDL2_LIBRARY = "SDL2.dll";
const char *const SNDFILE_HINT = "libsndfile is needed for this file: libsndfile-1.dll belongs beside quentar.exe, as the zip has it.";
const char *const SNDFILE_LIBRARY = "libsndfile-1.dll";

namespace {

// Reads the last error before anything else, as later calls may overwrite it. NAME is a library or
// a function, whichever lookup failed.
void *failed(const char *name, std::string &reason)
{
    DWORD code = GetLastError();
    wchar_t *text = nullptr;
    std::string words = "error " + std::to_string(code);
    // The system allocates the text, hence the pointer's address passed in its place and LocalFree
    // below; without a text, "error 126" or the like stays.
    if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr) &&
        text) {
        words = utf8_from_utf16(reinterpret_cast<const char16_t *>(text));
        LocalFree(text);
        // System messages end in a full stop and line break: "Access denied.\r\n" becomes "Access
        // denied".
        while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                                  words.back() == '.'))
            words.pop_back();
    }
    reason = std::string("cannot load ") + name + ": " + words;
    return nullptr;
}

} // namespace

void *library_load(const char *name, std::string &reason, bool *not_found)
{
    std::u16string wide = utf16_from_utf8(name);
    HMODULE library = LoadLibraryExW(reinterpret_cast<const wchar_t *>(wide.c_str()), nullptr,
                                     LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (library)
        return reinterpret_cast<void *>(library);
    DWORD code = GetLastError(); // before failed's own calls
    // Set on failure only; a missing dependency gives this code too.
    if (not_found)
        *not_found = code == ERROR_MOD_NOT_FOUND;
    // Puts the code back for failed to read.
    SetLastError(code);
    return failed(name, reason);
}

void *library_function(void *library, const char *name, std::string &reason)
{
    FARPROC function = GetProcAddress(static_cast<HMODULE>(library), name);
    return function ? reinterpret_cast<void *>(function) : failed(name, reason);
}
