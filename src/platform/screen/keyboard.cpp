// The keyboard: keys from the display, from a terminal in raw mode, or the
// bytes of a piped standard input in order (its end reads as Esc).
#include "platform/screen/keyboard.h"

#include "platform/system/console.h"

#include <chrono>
#include <cstdint>

namespace {

const int NO_KEY = -1;
const int CALLS_PER_CLOCK_LOOK = 32; // kbhit calls between two looks at the clock
const int64_t ASK_EVERY_NS = 2000000; // the sources are asked at most every 2 ms
const int WAIT_SLICE_MS = 100;       // a wait for the display's key looks at the terminal this often

bool terminal(Keyboard &k)
{
    if (k.terminal < 0)
        k.terminal = !k.given_keys && console_is_terminal();
    return k.terminal == 1;
}

// Whether the bytes of standard input are keys now, as the key source has it.
bool input_counts(const Keyboard &k)
{
    return k.source.input_counts;
}

bool input_waiting(const Keyboard &k)
{
    return k.input_start < k.input_end;
}

// Reads what standard input holds into the keyboard's input; marks its end.
void fill_input(Keyboard &k, bool wait)
{
    if (k.given_keys || k.input_ended || input_waiting(k))
        return;
    int got = console_read(k.input, int(sizeof k.input), wait);
    k.input_start = 0;
    k.input_end = got > 0 ? got : 0;
    if (got == 0)
        k.input_ended = true;
}

int take_input(Keyboard &k)
{
    return input_waiting(k) ? k.input[k.input_start++] : NO_KEY;
}

int64_t now_ns()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// True when enough time has passed to ask a source that may cost a system
// call. The clock itself is read only every few calls.
bool time_to_ask(Keyboard &k)
{
    if (--k.calls_until_clock > 0)
        return false;
    k.calls_until_clock = CALLS_PER_CLOCK_LOOK;
    int64_t now = now_ns();
    if (k.asked && now - k.last_asked_ns < ASK_EVERY_NS)
        return false;
    k.asked = true;
    k.last_asked_ns = now;
    return true;
}

// Looks for a key without waiting and keeps it as the pending one.
void look_for_key(Keyboard &k)
{
    bool counts = input_counts(k);
    if (counts && input_waiting(k)) {
        k.pending = take_input(k);
        return;
    }
    if (!time_to_ask(k))
        return;
    if (k.source.poll_key)
        k.pending = k.source.poll_key(k.source.state);
    if (k.pending != NO_KEY || !counts || k.input_ended)
        return;
    fill_input(k, false);
    k.pending = take_input(k);
}

} // namespace

bool keys_may_come(const Keyboard &k)
{
    return k.pending != NO_KEY || k.source.poll_key || (input_counts(k) && (input_waiting(k) || !k.input_ended));
}

int kbhit(Keyboard &k)
{
    // Between two looks at the clock, with nothing read ahead, no source
    // is asked: the plot polls once per step, millions of times.
    if (k.pending == NO_KEY && !input_waiting(k) && k.calls_until_clock > 1) {
        k.calls_until_clock--;
        return 0;
    }
    if (k.pending == NO_KEY)
        look_for_key(k);
    return k.pending != NO_KEY;
}

namespace {

// getch, and with POINTER set getch_or_pointer.
int read_key(Keyboard &k, bool pointer)
{
    k.ended = false;
    if (k.pending != NO_KEY) {
        int key = k.pending;
        k.pending = NO_KEY;
        return key;
    }
    if (input_counts(k) && input_waiting(k))
        return take_input(k);
    if (k.source.poll_key) {
        // The display's keys, and between them a look at the terminal.
        for (;;) {
            int timeout_ms = input_counts(k) ? WAIT_SLICE_MS : -1;
            int key = pointer && k.source.wait_input ? k.source.wait_input(k.source.state, timeout_ms)
                                                : k.source.wait_key(k.source.state, timeout_ms);
            if (key != NO_KEY)
                return key;
            if (input_counts(k) && console_readable())
                break;
        }
    }
    if (!input_counts(k))
        return KEY_ESC; // nothing can give a key: the end does not wait
    fill_input(k, true);
    if (!input_waiting(k)) {
        k.ended = true; // the input has ended: nobody is left to press a key
        return KEY_ESC;
    }
    return take_input(k);
}

} // namespace

int getch(Keyboard &keyboard)
{
    return read_key(keyboard, false);
}

int getch_or_pointer(Keyboard &keyboard)
{
    return read_key(keyboard, true);
}

bool keys_ended(const Keyboard &keyboard)
{
    return keyboard.ended;
}

bool input_is_terminal(Keyboard &keyboard)
{
    return terminal(keyboard);
}

void keyboard_use_keys(Keyboard &keyboard, const char *keys, int count)
{
    KeySource source = keyboard.source;
    keyboard = Keyboard();
    keyboard.source = source;
    keyboard.given_keys = true;
    keyboard.terminal = 0;
    keyboard.input_end = count < 0 ? 0 : count > int(sizeof keyboard.input) ? int(sizeof keyboard.input) : count;
    for (int i = 0; i < keyboard.input_end; i++)
        keyboard.input[i] = static_cast<unsigned char>(keys[i]);
    keyboard.input_ended = true; // nothing follows these keys
}
