// The keyboard: keys from the window, from a terminal in raw mode, or the
// bytes of a piped standard input in order (its end reads as Esc).
#include "platform/keyboard.h"

#include "platform/graphics.h"
#include "platform/window.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

const int NO_KEY = -1;
const int CALLS_PER_CLOCK_LOOK = 32; // kbhit calls between two looks at the clock
const long ASK_EVERY_NS = 2000000;   // the sources are asked at most every 2 ms

bool TERMINAL = false;     // standard input is a terminal, now in raw mode
bool STARTED = false;
termios SAVED_MODE;
int PENDING = NO_KEY;      // a key seen by kbhit and not yet taken by getch

// A piped or redirected standard input: what has been read and not taken.
unsigned char INPUT[4096];
int INPUT_START = 0;
int INPUT_END = 0;
bool INPUT_ENDED = false;

int CALLS_UNTIL_CLOCK = 0;
timespec LAST_ASKED = {0, 0};

void restore_on_signal(int number)
{
    keyboard_restore();
    signal(number, SIG_DFL);
    raise(number);
}

bool readable_now(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// Reads what standard input holds now into INPUT; marks its end or error.
void fill_input(bool wait)
{
    if (INPUT_ENDED || INPUT_START < INPUT_END)
        return;
    if (!wait && !readable_now(0))
        return;
    ssize_t got;
    do
        got = read(0, INPUT, sizeof INPUT);
    while (got < 0 && errno == EINTR);
    INPUT_START = 0;
    INPUT_END = got > 0 ? int(got) : 0;
    if (got <= 0)
        INPUT_ENDED = true;
}

int take_input()
{
    return INPUT_START < INPUT_END ? INPUT[INPUT_START++] : NO_KEY;
}

// True when enough time has passed to ask a source that may cost a system
// call. The clock itself is read only every few calls.
bool time_to_ask()
{
    if (--CALLS_UNTIL_CLOCK > 0)
        return false;
    CALLS_UNTIL_CLOCK = CALLS_PER_CLOCK_LOOK;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - LAST_ASKED.tv_sec) * 1000000000L + (now.tv_nsec - LAST_ASKED.tv_nsec);
    if (elapsed < ASK_EVERY_NS)
        return false;
    LAST_ASKED = now;
    return true;
}

// Whether the bytes of standard input are keys now: always before a window
// opens; with a window open only when they come from a terminal.
bool input_counts()
{
    return TERMINAL || !graph_in_window();
}

// Looks for a key without waiting and keeps it in PENDING.
void look_for_key()
{
    if (input_counts() && INPUT_START < INPUT_END) {
        PENDING = take_input();
        return;
    }
    if (graph_in_window()) {
        if (!time_to_ask())
            return;
        PENDING = window_poll_key();
        if (PENDING == NO_KEY && TERMINAL) {
            fill_input(false);
            PENDING = take_input();
        }
        return;
    }
    // The first look is at once; an input that had nothing is asked again
    // only now and then.
    if (INPUT_ENDED || !time_to_ask())
        return;
    fill_input(false);
    PENDING = take_input();
}

} // namespace

bool keys_may_come()
{
    return PENDING != NO_KEY || INPUT_START < INPUT_END || !INPUT_ENDED || TERMINAL || graph_in_window();
}

void keyboard_start()
{
    if (STARTED)
        return;
    STARTED = true;
    CALLS_UNTIL_CLOCK = 0;
    if (!isatty(0) || tcgetattr(0, &SAVED_MODE) != 0)
        return;
    termios raw = SAVED_MODE;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &raw) != 0)
        return;
    TERMINAL = true;
    atexit(keyboard_restore);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        signal(number, restore_on_signal);
}

void keyboard_restore()
{
    if (TERMINAL) {
        tcsetattr(0, TCSANOW, &SAVED_MODE);
        TERMINAL = false;
    }
}

int kbhit()
{
    // Between two looks at the clock, with nothing read ahead, no source
    // is asked: the plot polls once per step, millions of times.
    if (PENDING == NO_KEY && INPUT_START == INPUT_END && CALLS_UNTIL_CLOCK > 1) {
        CALLS_UNTIL_CLOCK--;
        return 0;
    }
    if (PENDING == NO_KEY)
        look_for_key();
    return PENDING != NO_KEY;
}

int getch()
{
    if (PENDING != NO_KEY) {
        int key = PENDING;
        PENDING = NO_KEY;
        return key;
    }
    if (input_counts() && INPUT_START < INPUT_END)
        return take_input();
    if (graph_in_window()) {
        int key = window_wait_key(TERMINAL ? 0 : -1);
        if (key != -2)
            return key;
    }
    fill_input(true);
    if (INPUT_START == INPUT_END)
        return KEY_ESC; // the input has ended: nobody is left to press a key
    return take_input();
}

void keyboard_use_keys(const char *keys, int count)
{
    STARTED = true;
    TERMINAL = false;
    PENDING = NO_KEY;
    INPUT_START = 0;
    INPUT_END = count < 0 ? 0 : count > int(sizeof INPUT) ? int(sizeof INPUT) : count;
    for (int i = 0; i < INPUT_END; i++)
        INPUT[i] = static_cast<unsigned char>(keys[i]);
    INPUT_ENDED = true; // nothing follows these keys
}
