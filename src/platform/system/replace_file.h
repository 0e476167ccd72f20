// Writing a whole file to a path the user named: a regular file is replaced
// whole or not at all; a device, FIFO or socket is written in place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the SIZE bytes at BYTES to PATH. A symbolic link is followed: its
// target is replaced and the link stays. A name of a standard stream
// (/dev/stdout, /dev/stderr) is the stream that the user gave the program.
// On failure returns false with "PATH: <system text>" in ERROR.
bool replace_file(const char *path, const uint8_t *bytes, size_t size, std::string &error);

// Called once at the start, before any file is written: a write beyond the
// file size limit (ulimit -f) then fails with EFBIG, as one to a full disk
// fails, instead of ending the process (SIGXFSZ is ignored). Nothing to do
// where there is no such limit.
void replace_file_fail_at_size_limit();
