// The console on Windows: the terminal display's UTF-8 shown as its characters
// whatever the code page, pipes given the bytes, and every console mode given back.
// Wine gives a console only to a program started on a terminal (see tests/CMakeLists.txt).
#include "platform/system/console.h"
#include "platform/system/utf16.h"
#include "support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

const DWORD ESCAPES = ENABLE_VIRTUAL_TERMINAL_PROCESSING;
const DWORD LINE_MODE = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
const UINT OEM_US = 437; // the code page of a console of Windows in the United States

std::wstring wide(const std::string &text)
{
    std::u16string units = utf16_from_utf8(text);
    return std::wstring(units.begin(), units.end());
}

// The console's input (CONIN$) or its screen (CONOUT$), inherited by a
// child; null when this process has no console.
HANDLE open_console(const wchar_t *name)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);
    DWORD mode;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode))
        return handle;
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return nullptr;
}

const char NO_CONSOLE[] = "no console: Wine gives one only to a program started on a terminal";

// Standard output is HANDLE while one lives.
class OutputTo {
public:
    explicit OutputTo(HANDLE handle) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) { SetStdHandle(STD_OUTPUT_HANDLE, handle); }
    ~OutputTo() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }
    OutputTo(const OutputTo &) = delete;
    OutputTo &operator=(const OutputTo &) = delete;

private:
    HANDLE saved_;
};

// The half blocks and accents reach the console as characters, in a code
// page that is not UTF-8, also when a write ends inside a character.
TEST(Console, Utf8IsShownAsItsCharactersWhateverTheCodePage)
{
    HANDLE screen = open_console(L"CONOUT$");
    if (!screen)
        GTEST_SKIP() << NO_CONSOLE;
    UINT code_page = GetConsoleOutputCP();
    ASSERT_TRUE(SetConsoleOutputCP(OEM_US));
    struct Case {
        std::vector<std::string> writes;
        std::u16string shown;
    } cases[] = {
        {{"\xe2\x96\x80\xe2\x96\x84"}, u"\u2580\u2584"},            // upper and lower half blocks
        {{"\xe2\x96", "\x80\xe2", "\x96\x84"}, u"\u2580\u2584"},    // each cut inside
        {{"caf\xc3", "\xa9 ", "\xe2\x82", "\xac!"}, u"caf\u00e9 \u20ac!"},
    };
    {
        OutputTo to(screen);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.writes));
            CONSOLE_SCREEN_BUFFER_INFO info;
            ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
            COORD start = {0, info.dwCursorPosition.Y};
            DWORD count;
            FillConsoleOutputCharacterW(screen, L' ', DWORD(info.dwSize.X), start, &count);
            SetConsoleCursorPosition(screen, start);
            for (const std::string &write : c.writes)
                EXPECT_TRUE(console_write(write.data(), write.size()));
            std::wstring shown(c.shown.size() + 1, L'?');
            DWORD read = 0;
            ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, &shown[0], DWORD(shown.size()), start, &read));
            EXPECT_TRUE(shown == std::wstring(c.shown.begin(), c.shown.end()) + L" ")
                << testing::PrintToString(utf8_from_utf16(std::u16string(shown.begin(), shown.end())));
            console_write("\r\n", 2);
        }
    }
    SetConsoleOutputCP(code_page);
    CloseHandle(screen);
}

// A pipe gets the bytes as they are, a character cut by a write included.
TEST(Console, PipeGetsTheBytesAsTheyAre)
{
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16));
    {
        OutputTo to(write_end);
        EXPECT_TRUE(console_write("\x1b[0m\xe2\x96", 6));
        EXPECT_TRUE(console_write("\x80\xff", 2));
    }
    CloseHandle(write_end);
    char bytes[16];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(read_end, bytes, sizeof bytes, &got, nullptr));
    EXPECT_EQ(std::string(bytes, got), "\x1b[0m\xe2\x96\x80\xff");
    CloseHandle(read_end);
}

// Key presses put into the console's input, as if typed.
void type_keys(HANDLE keyboard, const std::u16string &keys)
{
    std::vector<INPUT_RECORD> records;
    for (char16_t key : keys)
        for (BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD record = {};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent.bKeyDown = down;
            record.Event.KeyEvent.wRepeatCount = 1;
            record.Event.KeyEvent.wVirtualKeyCode = key == 27 ? VK_ESCAPE : 0;
            record.Event.KeyEvent.uChar.UnicodeChar = wchar_t(key);
            records.push_back(record);
        }
    DWORD written = 0;
    WriteConsoleInputW(keyboard, records.data(), DWORD(records.size()), &written);
}

// Whether the run has taken the console: its output reads escape sequences
// and its keys are raw.
bool console_taken(HANDLE keyboard, HANDLE screen)
{
    DWORD in_mode = 0, out_mode = 0;
    GetConsoleMode(keyboard, &in_mode);
    GetConsoleMode(screen, &out_mode);
    return (out_mode & ESCAPES) && !(in_mode & ENABLE_LINE_INPUT);
}

// Ctrl+C is only the child's: this process takes it and goes on.
BOOL WINAPI keep_running(DWORD event)
{
    return event == CTRL_C_EVENT;
}

// The terminal display run on this console to its end: by the keys typed
// ahead, by a failure, by Ctrl+C once it has taken the console. Before and
// after, the console has the same modes and code page. (Wine sends Ctrl+C
// to the whole console, and no Ctrl+Break to a group of processes.)
TEST(Console, EveryEndGivesTheConsoleBack)
{
    HANDLE keyboard = open_console(L"CONIN$");
    HANDLE screen = open_console(L"CONOUT$");
    if (!keyboard || !screen)
        GTEST_SKIP() << NO_CONSOLE;
    DWORD in_mode = 0, out_mode = 0;
    ASSERT_TRUE(GetConsoleMode(keyboard, &in_mode));
    ASSERT_TRUE(GetConsoleMode(screen, &out_mode));
    struct Case {
        const char *name;
        const char *display;
        std::u16string typed; // before the run
        bool ctrl_c;          // once the console is taken
        DWORD status;         // on Ctrl+C Windows says STATUS_CONTROL_C_EXIT, Wine 0
        std::string error;    // the start of standard error
    } cases[] = {
        {"keys", "terminal:blocks", u"\x1bxx", false, 0, ""},
        {"failure", "terminal:nonsense", u"", false, 1,
         "UhOh! : Cannot open the graphics screen: unknown terminal mode \"nonsense\""},
        {"ctrl-c", "terminal:blocks", u"", true, STATUS_CONTROL_C_EXIT, ""},
    };
    std::string error_path = temp_dir() + "/errors.txt";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A console as a Command Prompt has it: lines, echo, no escape sequences.
        ASSERT_TRUE(SetConsoleMode(keyboard, in_mode | LINE_MODE));
        ASSERT_TRUE(SetConsoleMode(screen, out_mode & ~ESCAPES));
        DWORD in_before = 0, out_before = 0;
        GetConsoleMode(keyboard, &in_before);
        GetConsoleMode(screen, &out_before);
        UINT code_page = GetConsoleOutputCP();
        FlushConsoleInputBuffer(keyboard);
        type_keys(keyboard, c.typed);

        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE errors = CreateFileW(wide(error_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(errors, INVALID_HANDLE_VALUE);
        set_env("QUENTAR_DISPLAY", c.display);
        std::wstring command = L"quentar \"" + wide(sample_path("hello.voc")) + L"\"";
        STARTUPINFOW start = {};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = keyboard;
        start.hStdOutput = screen;
        start.hStdError = errors;
        PROCESS_INFORMATION process;
        BOOL started = CreateProcessW(wide(QUENTAR_BINARY).c_str(), &command[0], nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &start, &process);
        unset_env("QUENTAR_DISPLAY");
        CloseHandle(errors);
        ASSERT_TRUE(started) << GetLastError();
        if (c.ctrl_c) {
            while (!console_taken(keyboard, screen) && WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
            }
            EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), DWORD(WAIT_TIMEOUT)) << "the run ended by itself";
            SetConsoleCtrlHandler(keep_running, TRUE);
            EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
        }
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            ADD_FAILURE() << "the run did not end";
        }
        SetConsoleCtrlHandler(keep_running, FALSE);
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        std::vector<uint8_t> error_bytes = read_file(error_path);
        std::string error(error_bytes.begin(), error_bytes.end());
        if (c.ctrl_c && status == 0)
            status = STATUS_CONTROL_C_EXIT;
        EXPECT_EQ(status, c.status) << error;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);

        DWORD in_after = 0, out_after = 0;
        GetConsoleMode(keyboard, &in_after);
        GetConsoleMode(screen, &out_after);
        EXPECT_EQ(in_after, in_before) << "the input mode was not given back";
        EXPECT_EQ(out_after, out_before) << "the output mode was not given back";
        EXPECT_EQ(GetConsoleOutputCP(), code_page);
    }
    FlushConsoleInputBuffer(keyboard);
    SetConsoleMode(keyboard, in_mode);
    SetConsoleMode(screen, out_mode);
    CloseHandle(keyboard);
    CloseHandle(screen);
}

} // namespace
