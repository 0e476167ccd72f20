// The standard streams in a pipeline or a batch: descriptors 0 to 2 made
// sure of, the names on standard input, the picture on standard output with
// the texts moved to standard error, and the program's messages kept apart
// from the libraries' complaints.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Once, first in main: each of descriptors 0, 1 and 2 that is closed is
// opened on /dev/null, so that no file of the run takes its number.
void open_closed_streams();
// Whether standard input was closed when the run began: reading it fails
// with EBADF, as before it was opened on /dev/null.
bool input_was_closed();
// Whether standard output was closed when the run began: a picture or a
// report asked for on it cannot be delivered (writing it fails with EBADF).
bool output_was_closed();

// Once, before any library is used and any thread started: descriptor 2 is
// pointed at /dev/null for the whole run, so that no library's complaint
// reaches the user, and message_stream() is the standard error that was.
// What tells why the run ends at once still reaches it: a sanitizer's
// report, and std::terminate's (standard error is the user's again then).
void quiet_library_errors();
// Where every message of the program and the progress line go: the user's
// standard error (stderr itself until quiet_library_errors).
FILE *message_stream();

// Reads standard input to its end into TEXT; 0, or the system's error number.
int read_standard_input(std::string &text);
// Whether the user's standard error (message_stream) is a terminal.
bool error_is_terminal();

// Which of the user's standard streams PATH names by its spelling (doubled
// and "." folders aside): 1 for /dev/stdout, /dev/fd/1 and /proc/self/fd/1,
// 2 for /dev/stderr, /dev/fd/2 and /proc/self/fd/2; else 0, as on Windows,
// whose names lead to no standard stream. Inside the program descriptors 1
// and 2 go elsewhere (set_output_aside, quiet_library_errors): such a name
// means the stream that the user gave the program, never what is there now.
int standard_stream_named(const char *path);
// Writes the SIZE bytes at BYTES to the user's standard stream STREAM (1 or
// 2): standard output's file (kept aside or not), or the standard error of
// message_stream(). False with "PATH: <system text>" in ERROR; a stream that
// was closed when the run began fails with EBADF.
bool write_standard_stream(int stream, const char *path, const uint8_t *bytes, size_t size, std::string &error);

// Whether PATH names the file that standard output writes to; "-" does, and
// so does a name of standard output, but not one of standard error, nor the
// null device, which keeps nothing that a text could spoil.
bool is_standard_output(const char *path);
// Keeps standard output's file for the picture alone: from here on what is
// written to standard output goes to standard error. False when it cannot.
// Once set aside it stays so: a second call changes nothing.
bool set_output_aside();
// When standard output is kept aside and the user's standard error is an
// output too, or writes to the same file (2>&1): from here on what is written
// to standard output (the console's texts) goes nowhere, message_stream()
// staying the user's standard error. Nothing changes while standard output
// is not kept aside.
void leave_texts_out();
// Whether leave_texts_out() took the console's texts away.
bool texts_left_out();
// The descriptor of the user's standard output (STREAM 1: its file, kept
// aside or not) or standard error (2: message_stream's).
int user_stream_descriptor(int stream);
// Whether standard output's file (kept aside or not) is the one the user's
// standard error writes to (2>&1 into a file or pipe; a terminal or other
// device aside), so that a text on one would land in an output on the other.
bool error_shares_output();
// Writes the SIZE bytes at BYTES to the file kept aside; false with the
// reason in ERROR ("standard output: <system text>") and, if asked, the
// system's error number in NUMBER.
bool write_aside(const uint8_t *bytes, size_t size, std::string &error, int *number = nullptr);
