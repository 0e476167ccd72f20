// The keyboard: a waiting-key test and a blocking read of one key.
// Keys come from the display (a window), a terminal in raw mode, or a pipe's bytes.
#pragma once

constexpr int KEY_ESC = 27;

// Nonzero when a key is waiting; takes nothing away. Cheap enough to call
// once per analysis step: the sources are asked at most every few ms.
int kbhit();
// Waits for one key and returns its code (0 to 255) without echo. At the
// end of a piped input it returns Esc; so it does at once when nothing can
// give a key (a display without keys of its own and a terminal on input).
int getch();

// The same wait as getch's, but it also ends, with POINTER_MOVED (from
// platform/display.h), when the display's pointer did something.
int getch_or_pointer();

// Whether the last Esc that getch returned was no key but the end of the
// input: nobody is left to press one.
bool keys_ended();

// False when no key can come any more: none is waiting, the display has no
// keys of its own, and standard input has ended or does not count.
bool keys_may_come();

// Takes the keys from KEYS (COUNT bytes) instead of standard input, as if
// they had been piped in: for tests and the fuzz target.
void keyboard_use_keys(const char *keys, int count);
// Forgets every key and source: standard input is asked afresh.
void keyboard_reset();
