// The standard streams in a pipeline or a batch: the names on standard
// input, the picture on standard output with the texts moved to standard
// error, and whether standard error is a terminal (for a progress line).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Reads standard input to its end into TEXT; 0, or the system's error number.
int read_standard_input(std::string &text);
// Whether standard error is a terminal.
bool error_is_terminal();

// Whether PATH names the file that standard output writes to; "-" does.
bool is_standard_output(const char *path);
// Keeps standard output's file for the picture alone: from here on what is
// written to standard output goes to standard error. False when it cannot.
// Once set aside it stays so: a second call changes nothing.
bool set_output_aside();
// Writes the SIZE bytes at BYTES to the file kept aside; false with the
// reason in ERROR.
bool write_aside(const uint8_t *bytes, size_t size, std::string &error);
