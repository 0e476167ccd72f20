// The program's start on Windows: the command line taken from its UTF-16
// form into UTF-8, settings read the same way, and no "\r\n" for "\n" on output.
#include "platform/system/start.h"

#include "platform/system/utf16.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

namespace {

std::vector<std::string> ARGUMENTS;
std::vector<char *> ARGV;
std::map<std::string, std::string> SETTINGS;

std::string utf8(const wchar_t *text)
{
    return utf8_from_utf16(reinterpret_cast<const char16_t *>(text));
}

} // namespace

void start_program(int &argc, char **&argv)
{
    // Text mode would write "\r\n" for every "\n" and Ctrl-Z would end
    // reading: the console texts are the same bytes as on other systems.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return; // the C runtime's own arguments, in the code page, stay
    ARGUMENTS.clear();
    for (int i = 0; i < count; i++)
        ARGUMENTS.push_back(utf8(wide[i]));
    LocalFree(wide);
    ARGV.clear();
    for (std::string &argument : ARGUMENTS)
        ARGV.push_back(&argument[0]);
    ARGV.push_back(nullptr);
    argc = count;
    argv = ARGV.data();
}

const char *environment(const char *name)
{
    std::u16string wide_name = utf16_from_utf8(name);
    const wchar_t *value = _wgetenv(reinterpret_cast<const wchar_t *>(wide_name.c_str()));
    if (!value)
        return nullptr;
    std::string &kept = SETTINGS[name];
    kept = utf8(value);
    return kept.c_str();
}

void end_run(int status)
{
    exit(status);
}
