// Writing a whole file to a path the user named: a regular file is replaced
// whole or not at all; a device, FIFO or socket is written in place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the SIZE bytes at BYTES to PATH. A symbolic link is followed: its
// target is replaced and the link stays. On failure returns false with
// "PATH: <system text>" in ERROR.
bool replace_file(const char *path, const uint8_t *bytes, size_t size, std::string &error);
