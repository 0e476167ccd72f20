// The keyboard: a waiting-key test and a blocking read of one key.
// Keys come from the window, a terminal in raw mode, or a pipe's bytes.
#pragma once

constexpr int KEY_ESC = 27;

// Nonzero when a key is waiting; takes nothing away. Cheap enough to call
// once per analysis step: the sources are asked at most every few ms.
int kbhit();
// Waits for one key and returns its code (0 to 255) without echo. At the
// end of a piped input it returns Esc.
int getch();

// False when no key can come any more: none is waiting, no window is open,
// and standard input is no terminal and has ended.
bool keys_may_come();

// Puts a terminal on standard input into raw mode without echo; restores it
// at exit and on SIGINT, SIGTERM and SIGHUP. Does nothing for a pipe or file.
void keyboard_start();
void keyboard_restore();

// Takes the keys from KEYS (COUNT bytes) instead of standard input, as if
// they had been piped in: for tests and the fuzz target.
void keyboard_use_keys(const char *keys, int count);
