// A file of the system's temporary folder that no name leads to: what a
// stream gave, kept on disk instead of in memory, gone however the run ends.
#pragma once
#include "platform/system/file_map.h"

#include <string>

// Opens a new, empty temporary file as FILE (a file, not a stream, of
// length 0), readable by its owner alone. Returns 0, or the system's error number.
int temporary_open(OpenFile &file);
// Appends the COUNT bytes at BYTES to the temporary FILE, whose length
// grows by them. Returns 0, or the system's error number (ENOSPC: the disk is full).
int temporary_write(OpenFile &file, const uint8_t *bytes, int64_t count);
// The folder where temporary files are made, as a message names it:
// "/tmp", or the folder and the variable that chose it ("/x (TMPDIR)").
std::string temporary_folder_named();
