// Standard input and output and the process's ends on Windows: the console's keys
// raw from the first key read to the end, its text in UTF-16, its output
// reading escape sequences for a display; each mode restored on every end.
#include "platform/system/console.h"
#include "platform/system/error_text.h"
#include "platform/system/streams.h"

#include "platform/system/utf16.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

DWORD SAVED_MODE = 0;
volatile LONG RAW = 0;     // the console is in raw mode now
bool MODE_SAVED = false;   // SAVED_MODE holds the console's mode
bool STOPS_LEFT = false;   // Ctrl+C and the console's end are the caller's to catch
DWORD SAVED_OUTPUT_MODE = 0;
volatile LONG ESCAPES = 0; // the console's output reads escape sequences since console_enable_escapes
bool HANDLERS_SET = false; // the handlers of the ends are in place

// Key presses of the console turned into UTF-8 and not yet handed out.
unsigned char PENDING[64];
int PENDING_START = 0;
int PENDING_END = 0;
wchar_t HIGH_SURROGATE = 0; // the first half of a character typed as two

// A temporary file that an ending console event removes: its name is
// written while REMOVE is 0, and only then REMOVE set.
wchar_t REMOVE_NAME[32768];
volatile LONG REMOVE = 0;

// What a display that took the console's screen writes to give it back.
const char *volatile LEAVE_TEXT = nullptr;

HANDLE input()
{
    return GetStdHandle(STD_INPUT_HANDLE);
}

bool is_console(HANDLE handle)
{
    DWORD mode;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

HANDLE output()
{
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

bool write_all(HANDLE handle, const char *bytes, size_t size)
{
    while (size > 0) {
        DWORD done = 0;
        if (!WriteFile(handle, bytes, DWORD(size < (1u << 30) ? size : (1u << 30)), &done, nullptr) || done == 0)
            return false;
        bytes += done;
        size -= done;
    }
    return true;
}

// The start of a character that the last write to the console ended with.
std::string CUT_SHORT;

// The console takes text in UTF-16, whatever its code page: BYTES, in
// UTF-8, are written as their characters.
bool write_console(HANDLE handle, const char *bytes, size_t size)
{
    std::u16string units = utf16_from_utf8_piece(CUT_SHORT, bytes, size);
    const wchar_t *at = reinterpret_cast<const wchar_t *>(units.data());
    size_t left = units.size();
    while (left > 0) {
        // Old consoles refuse long writes; a pair of surrogates stays whole.
        DWORD count = DWORD(left < 8192 ? left : 8192);
        if (count < left && at[count - 1] >= 0xd800 && at[count - 1] <= 0xdbff)
            count--;
        DWORD done = 0;
        if (!WriteConsoleW(handle, at, count, &done, nullptr) || done == 0)
            return false;
        at += done;
        left -= done;
    }
    return true;
}

void restore_mode()
{
    const char *leave = static_cast<const char *>(InterlockedExchangePointer((void *volatile *)&LEAVE_TEXT, nullptr));
    if (leave)
        write_all(output(), leave, strlen(leave)); // ASCII: the same in any code page
    if (InterlockedExchange(&ESCAPES, 0))
        SetConsoleMode(output(), SAVED_OUTPUT_MODE);
    if (InterlockedExchange(&RAW, 0))
        SetConsoleMode(input(), SAVED_MODE);
}

// Ctrl+C, Ctrl+Break, the console window closed, the user logging off:
// the console is given back, and the system's own handler ends the process.
BOOL WINAPI on_console_event(DWORD)
{
    if (REMOVE)
        DeleteFileW(REMOVE_NAME); // shared for deleting: gone once its last handle closes
    restore_mode();
    return FALSE;
}

void restore_at_exit()
{
    restore_mode();
}

// The handlers that give the console back, once.
void set_ending_handlers()
{
    if (HANDLERS_SET)
        return;
    HANDLERS_SET = true;
    atexit(restore_at_exit);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// No line editing and no echo; Ctrl+C still ends the run.
void enter_raw()
{
    if (MODE_SAVED)
        return;
    HANDLE handle = input();
    DWORD mode;
    if (!is_console(handle) || !GetConsoleMode(handle, &mode))
        return;
    SAVED_MODE = mode;
    MODE_SAVED = true;
    set_ending_handlers();
    if (SetConsoleMode(handle, mode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)))
        RAW = 1;
}

void keep_utf8(unsigned code)
{
    unsigned char bytes[4];
    int count;
    if (code < 0x80) {
        bytes[0] = (unsigned char)code, count = 1;
    } else if (code < 0x800) {
        bytes[0] = (unsigned char)(0xc0 | code >> 6), bytes[1] = (unsigned char)(0x80 | (code & 0x3f)), count = 2;
    } else if (code < 0x10000) {
        bytes[0] = (unsigned char)(0xe0 | code >> 12), bytes[1] = (unsigned char)(0x80 | (code >> 6 & 0x3f));
        bytes[2] = (unsigned char)(0x80 | (code & 0x3f)), count = 3;
    } else {
        bytes[0] = (unsigned char)(0xf0 | code >> 18), bytes[1] = (unsigned char)(0x80 | (code >> 12 & 0x3f));
        bytes[2] = (unsigned char)(0x80 | (code >> 6 & 0x3f)), bytes[3] = (unsigned char)(0x80 | (code & 0x3f));
        count = 4;
    }
    if (PENDING_END + count > int(sizeof PENDING))
        return; // typed faster than read: the key is dropped
    memcpy(PENDING + PENDING_END, bytes, size_t(count));
    PENDING_END += count;
}

// The character of one key press, as a terminal would send it.
void keep_character(wchar_t unit)
{
    if (unit >= 0xd800 && unit <= 0xdbff) {
        HIGH_SURROGATE = unit;
        return;
    }
    if (unit >= 0xdc00 && unit <= 0xdfff && HIGH_SURROGATE) {
        keep_utf8(0x10000 + (unsigned(HIGH_SURROGATE - 0xd800) << 10) + unsigned(unit - 0xdc00));
    } else {
        keep_utf8(unit);
    }
    HIGH_SURROGATE = 0;
}

// Takes the console's waiting events without blocking and keeps the
// characters of the keys pressed; mouse, focus and key-up events are dropped.
// False when the console cannot be read.
bool take_console_events(HANDLE handle)
{
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(handle, &waiting))
            return false;
        if (waiting == 0 || PENDING_END > int(sizeof PENDING) - 16)
            return true;
        INPUT_RECORD records[16];
        DWORD got = 0;
        if (!ReadConsoleInputW(handle, records, waiting < 16 ? waiting : 16, &got))
            return false;
        for (DWORD i = 0; i < got; i++) {
            const KEY_EVENT_RECORD &key = records[i].Event.KeyEvent;
            if (records[i].EventType != KEY_EVENT || !key.bKeyDown || key.uChar.UnicodeChar == 0)
                continue;
            for (WORD n = 0; n < (key.wRepeatCount ? key.wRepeatCount : 1); n++)
                keep_character(key.uChar.UnicodeChar);
        }
    }
}

int hand_out(unsigned char *to, int room)
{
    int count = PENDING_END - PENDING_START < room ? PENDING_END - PENDING_START : room;
    memcpy(to, PENDING + PENDING_START, size_t(count));
    PENDING_START += count;
    if (PENDING_START == PENDING_END)
        PENDING_START = PENDING_END = 0;
    return count;
}

// A pipe, a file or a device other than the console: whether a read would
// return at once.
bool stream_readable(HANDLE handle)
{
    if (GetFileType(handle) != FILE_TYPE_PIPE)
        return true; // a file or a device answers a read at once
    DWORD available = 0;
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr))
        return true; // the writer is gone: the read finds the end
    return available > 0;
}

} // namespace

bool console_is_terminal()
{
    return is_console(input());
}

bool console_output_is_terminal()
{
    return is_console(output());
}

bool console_wait_readable(int timeout_ms)
{
    ULONGLONG give_up = GetTickCount64() + ULONGLONG(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        if (console_readable())
            return true;
        ULONGLONG now = GetTickCount64();
        if (timeout_ms >= 0 && now >= give_up)
            return false;
        HANDLE handle = input();
        DWORD slice = timeout_ms < 0 ? 50 : DWORD(give_up - now < 50 ? give_up - now : 50);
        if (is_console(handle))
            WaitForSingleObject(handle, slice); // a console event, maybe no key
        else
            Sleep(slice); // a pipe has no event to wait for
    }
}

bool console_write(const char *bytes, size_t size, int *error)
{
    if (output_was_closed() && size > 0) {
        if (error)
            *error = EBADF; // as it was before NUL took its place
        return false;
    }
    HANDLE handle = output();
    // A console gets the characters, a pipe or a file the bytes as they are.
    bool written = is_console(handle) ? write_console(handle, bytes, size) : write_all(handle, bytes, size);
    if (!written && error)
        *error = error_number(GetLastError());
    return written;
}

bool console_size(int &columns, int &rows, int &x_pixels, int &y_pixels)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output(), &info))
        return false;
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    x_pixels = y_pixels = 0; // the console does not tell its pixels
    return columns > 0 && rows > 0;
}

bool console_resized()
{
    return false; // no signal tells; the screen is shown at the size it had
}

const char *console_terminal_type()
{
    const char *type = getenv("TERM");
    if (type && *type)
        return type;
    return is_console(output()) ? "windows-console" : nullptr;
}

bool console_enable_escapes()
{
    HANDLE handle = output();
    DWORD mode;
    if (!is_console(handle) || !GetConsoleMode(handle, &mode))
        return true; // a pipe or a file takes the bytes as they are
    if (ESCAPES || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return true;
    set_ending_handlers();
    SAVED_OUTPUT_MODE = mode;
    if (!SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return false; // a console before Windows 10 version 1511
    InterlockedExchange(&ESCAPES, 1);
    return true;
}

void console_on_end(const char *leave, const char *)
{
    LEAVE_TEXT = leave;
    if (leave)
        set_ending_handlers();
}

void console_raw_mode()
{
    enter_raw();
}

bool console_readable()
{
    enter_raw();
    if (PENDING_START < PENDING_END)
        return true;
    HANDLE handle = input();
    if (!is_console(handle))
        return !handle || handle == INVALID_HANDLE_VALUE || stream_readable(handle);
    return !take_console_events(handle) || PENDING_START < PENDING_END;
}

int console_read(unsigned char *to, int room, bool wait)
{
    if (!wait && !console_readable())
        return -1;
    enter_raw();
    HANDLE handle = input();
    if (PENDING_START < PENDING_END)
        return hand_out(to, room);
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return 0;
    if (is_console(handle)) {
        for (;;) {
            if (!take_console_events(handle))
                return 0;
            if (PENDING_START < PENDING_END)
                return hand_out(to, room);
            if (WaitForSingleObject(handle, INFINITE) == WAIT_FAILED)
                return 0;
        }
    }
    DWORD got = 0;
    if (!ReadFile(handle, to, DWORD(room), &got, nullptr))
        return 0; // a broken pipe or a failing input ends like one that has ended
    return int(got);
}

void console_restore()
{
    restore_mode();
}

void console_on_end_remove(const char *name)
{
    if (STOPS_LEFT) // a batch: its threads keep no name here, and none was kept before
        return;
    InterlockedExchange(&REMOVE, 0);
    if (!name)
        return;
    std::u16string units = utf16_from_utf8(name);
    if (units.size() >= sizeof REMOVE_NAME / sizeof REMOVE_NAME[0])
        return;
    set_ending_handlers();
    std::copy(units.begin(), units.end(), REMOVE_NAME);
    REMOVE_NAME[units.size()] = 0;
    InterlockedExchange(&REMOVE, 1);
}

void console_leave_stop_requests()
{
    STOPS_LEFT = true; // the caller's handler, set after ours, is asked first
}
