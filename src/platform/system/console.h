// Standard input and the process's ends: whether keys come from a terminal,
// the terminal's raw mode while keys are read, and every signal handler.
#pragma once
#include <cstddef>
#include <cstdint>

// Whether standard input is a terminal, and whether standard output is one.
bool console_is_terminal();
bool console_output_is_terminal();

// Reads what standard input holds into TO (ROOM bytes): the count read, 0
// at its end (or when it fails), -1 when WAIT is false and nothing is there
// yet. A terminal is put into raw mode (no echo, no line editing) first.
int console_read(unsigned char *to, int room, bool wait);

// Puts a terminal on standard input into raw mode now, as the first key
// read does: before questions whose answers must not be echoed.
void console_raw_mode();

// Whether a read of standard input would return at once (a byte or the
// end). Puts a terminal into raw mode as console_read does.
bool console_readable();
// Waits up to TIMEOUT_MS for standard input to become readable; false when
// the time ran out or a signal came first (the terminal was resized).
bool console_wait_readable(int timeout_ms);

// Writes all SIZE bytes to standard output, past any buffer of stdio;
// false when they cannot be written (EBADF when standard output was closed
// as the run began), with the error number of <cerrno> in ERROR (if given).
bool console_write(const char *bytes, size_t size, int *error = nullptr);
// The terminal's size on standard output: character cells and, where the
// terminal tells, pixels (0 when it does not). False when it is no terminal.
bool console_size(int &columns, int &rows, int &x_pixels, int &y_pixels);
// True once after the terminal was resized, or continued after a stop
// (what it showed may be gone): the screen is to be shown again.
bool console_resized();

// Makes the terminal on standard output read the escape sequences of a
// terminal, until the end of the run (the Windows console's virtual-terminal
// processing, given back at every end). False when it cannot (a console of
// Windows before Windows 10 version 1511); true for one that reads them
// anyway, and for standard output that is no terminal.
bool console_enable_escapes();
// What kind of terminal standard output is, as TERM names it; the Windows
// console (which sets no TERM) is "windows-console". Null when not known.
const char *console_terminal_type();

// LEAVE is written to standard output at every end of the run (signals
// included) and before a stop, ENTER after one; null: nothing. For a
// display that takes the terminal's screen.
void console_on_end(const char *leave, const char *enter);

// NAME, a file of the run's own that is only half made (a temporary file),
// is removed when a signal ends the run while it is kept: from before the
// file is made until console_on_end_remove(nullptr), once it is renamed or
// removed. A name longer than the system's longest path is not kept.
void console_on_end_remove(const char *name);
// From here on the signals that end the run (SIGABRT aside) are the
// caller's to catch or ignore (a batch that finishes the files it began):
// the ends leave them alone, and no name is
// kept for removal, since every file begun is finished or removed by the run.
void console_leave_stop_requests();

// The terminal's mode as it was before raw mode; done by itself at exit,
// on the signals that end the process and before a stop (Ctrl-Z).
void console_restore();
