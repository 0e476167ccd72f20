// The keyboard: keys from the display, from a terminal in raw mode, or the
// bytes of a piped standard input in order (its end reads as Esc).
#include "platform/screen/keyboard.h"

#include "platform/system/console.h"
#include "platform/screen/display.h"

#include <chrono>
#include <cstdint>

namespace {

const int NO_KEY = -1;
const int CALLS_PER_CLOCK_LOOK = 32; // kbhit calls between two looks at the clock
const int64_t ASK_EVERY_NS = 2000000; // the sources are asked at most every 2 ms
const int WAIT_SLICE_MS = 100;       // a wait for the display's key looks at the terminal this often

thread_local int PENDING = NO_KEY; // a key seen by kbhit and not yet taken by getch
thread_local bool ENDED = false;   // the last Esc of getch was the end of the input

// Standard input: what has been read and not taken, and whether it ended.
thread_local unsigned char INPUT[4096];
thread_local int INPUT_START = 0;
thread_local int INPUT_END = 0;
thread_local bool INPUT_ENDED = false;
thread_local bool GIVEN_KEYS = false; // the input is keyboard_use_keys's
thread_local int TERMINAL = -1;       // standard input is a terminal: 1, 0, or -1 not asked yet

thread_local int CALLS_UNTIL_CLOCK = 0;
thread_local bool ASKED = false; // the first look is at once, whatever the clock says
thread_local int64_t LAST_ASKED_NS = 0;

bool terminal()
{
    if (TERMINAL < 0)
        TERMINAL = !GIVEN_KEYS && console_is_terminal();
    return TERMINAL == 1;
}

// Whether the bytes of standard input are keys now: always before a
// display opens (the settings page); then as the display has it (a window
// takes a terminal's keys but not a pipe's, the PNG display a pipe's but
// not a terminal's, since nobody can see that a terminal is waited for).
bool input_counts()
{
    return display_takes_input(terminal());
}

bool input_waiting()
{
    return INPUT_START < INPUT_END;
}

// Reads what standard input holds into INPUT; marks its end.
void fill_input(bool wait)
{
    if (GIVEN_KEYS || INPUT_ENDED || input_waiting())
        return;
    int got = console_read(INPUT, int(sizeof INPUT), wait);
    INPUT_START = 0;
    INPUT_END = got > 0 ? got : 0;
    if (got == 0)
        INPUT_ENDED = true;
}

int take_input()
{
    return input_waiting() ? INPUT[INPUT_START++] : NO_KEY;
}

int64_t now_ns()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// True when enough time has passed to ask a source that may cost a system
// call. The clock itself is read only every few calls.
bool time_to_ask()
{
    if (--CALLS_UNTIL_CLOCK > 0)
        return false;
    CALLS_UNTIL_CLOCK = CALLS_PER_CLOCK_LOOK;
    int64_t now = now_ns();
    if (ASKED && now - LAST_ASKED_NS < ASK_EVERY_NS)
        return false;
    ASKED = true;
    LAST_ASKED_NS = now;
    return true;
}

// Looks for a key without waiting and keeps it in PENDING.
void look_for_key()
{
    bool counts = input_counts();
    if (counts && input_waiting()) {
        PENDING = take_input();
        return;
    }
    if (!time_to_ask())
        return;
    if (display_has_keys())
        PENDING = display_poll_key();
    if (PENDING != NO_KEY || !counts || INPUT_ENDED)
        return;
    fill_input(false);
    PENDING = take_input();
}

} // namespace

bool keys_may_come()
{
    return PENDING != NO_KEY || display_has_keys() || (input_counts() && (input_waiting() || !INPUT_ENDED));
}

int kbhit()
{
    // Between two looks at the clock, with nothing read ahead, no source
    // is asked: the plot polls once per step, millions of times.
    if (PENDING == NO_KEY && !input_waiting() && CALLS_UNTIL_CLOCK > 1) {
        CALLS_UNTIL_CLOCK--;
        return 0;
    }
    if (PENDING == NO_KEY)
        look_for_key();
    return PENDING != NO_KEY;
}

namespace {

// getch, and with POINTER set getch_or_pointer.
int read_key(bool pointer)
{
    ENDED = false;
    if (PENDING != NO_KEY) {
        int key = PENDING;
        PENDING = NO_KEY;
        return key;
    }
    if (input_counts() && input_waiting())
        return take_input();
    if (display_has_keys()) {
        // The display's keys, and between them a look at the terminal.
        for (;;) {
            int timeout_ms = input_counts() ? WAIT_SLICE_MS : -1;
            int key = pointer ? display_wait_input(timeout_ms) : display_wait_key(timeout_ms);
            if (key != NO_KEY)
                return key;
            if (input_counts() && console_readable())
                break;
        }
    }
    if (!input_counts())
        return KEY_ESC; // nothing can give a key: the end does not wait
    fill_input(true);
    if (!input_waiting()) {
        ENDED = true; // the input has ended: nobody is left to press a key
        return KEY_ESC;
    }
    return take_input();
}

} // namespace

int getch()
{
    return read_key(false);
}

int getch_or_pointer()
{
    return read_key(true);
}

bool keys_ended()
{
    return ENDED;
}

void keyboard_use_keys(const char *keys, int count)
{
    keyboard_reset();
    GIVEN_KEYS = true;
    TERMINAL = 0;
    INPUT_END = count < 0 ? 0 : count > int(sizeof INPUT) ? int(sizeof INPUT) : count;
    for (int i = 0; i < INPUT_END; i++)
        INPUT[i] = static_cast<unsigned char>(keys[i]);
    INPUT_ENDED = true; // nothing follows these keys
}

void keyboard_reset()
{
    PENDING = NO_KEY;
    ENDED = false;
    INPUT_START = INPUT_END = 0;
    INPUT_ENDED = false;
    GIVEN_KEYS = false;
    TERMINAL = -1;
    CALLS_UNTIL_CLOCK = 0;
    ASKED = false;
    LAST_ASKED_NS = 0;
}
