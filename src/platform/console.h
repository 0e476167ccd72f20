// Standard input and the process's ends: whether keys come from a terminal,
// the terminal's raw mode while keys are read, and every signal handler.
#pragma once
#include <cstdint>

// Whether standard input is a terminal.
bool console_is_terminal();

// Reads what standard input holds into TO (ROOM bytes): the count read, 0
// at its end (or when it fails), -1 when WAIT is false and nothing is there
// yet. A terminal is put into raw mode (no echo, no line editing) first.
int console_read(unsigned char *to, int room, bool wait);

// Whether a read of standard input would return at once (a byte or the
// end). Puts a terminal into raw mode as console_read does.
bool console_readable();

// The terminal's mode as it was before raw mode; done by itself at exit,
// on the signals that end the process and before a stop (Ctrl-Z).
void console_restore();

// MESSAGE (on standard error) and status 1 end the run when a page of the
// watched mapping can no longer be read (the file shrank under it).
void console_on_file_fault(const char *message);
void console_watch_mapping(const void *start, int64_t length);
void console_unwatch_mapping(const void *start);
