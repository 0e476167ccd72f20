// The keyboard: a waiting-key test and a blocking read of one key.
// Keys come from the display (a window), a terminal in raw mode, or a pipe's bytes.
#pragma once
#include "platform/screen/display.h"

#include <cstdint>

constexpr int KEY_ESC = 27;
constexpr int KEY_BACKSPACE = 8;

// One reader of keys: where they come from (its owner sets SOURCE when a
// display opens), and what has been read and not yet taken.
struct Keyboard {
    KeySource source;
    int pending = -1;         // a key seen by kbhit and not yet taken by getch
    bool ended = false;       // the last Esc of getch was the end of the input
    unsigned char input[4096]; // standard input: what has been read and not taken
    int input_start = 0;
    int input_end = 0;
    bool input_ended = false;
    bool given_keys = false;  // the input is keyboard_use_keys's
    int terminal = -1;        // standard input is a terminal: 1, 0, or -1 not asked yet
    int calls_until_clock = 0;
    bool asked = false;       // the first look is at once, whatever the clock says
    int64_t last_asked_ns = 0;
};

// Whether KEYBOARD's standard input is a terminal (keys given by
// keyboard_use_keys are not): what key_source is told.
bool input_is_terminal(Keyboard &keyboard);

// Nonzero when a key is waiting; takes nothing away. Cheap enough to call
// once per analysis step: the sources are asked at most every few ms.
int kbhit(Keyboard &keyboard);
// Waits for one key and returns its code (0 to 255, or a KEY_ code above
// them) without echo. At the
// end of a piped input it returns Esc; so it does at once when nothing can
// give a key (a display without keys of its own and a terminal on input).
int getch(Keyboard &keyboard);

// The same wait as getch's, but it also ends, with POINTER_MOVED, when the
// display's pointer did something.
int getch_or_pointer(Keyboard &keyboard);

// Whether the last Esc that getch returned was no key but the end of the
// input: nobody is left to press one.
bool keys_ended(const Keyboard &keyboard);

// False when no key can come any more: none is waiting, the display has no
// keys of its own, and standard input has ended or does not count.
bool keys_may_come(const Keyboard &keyboard);

// Takes the keys from KEYS (COUNT bytes) instead of standard input, as if
// they had been piped in: for tests, the fuzz target and a sound read from
// standard input. Every key read before is forgotten; the source stays.
void keyboard_use_keys(Keyboard &keyboard, const char *keys, int count);
