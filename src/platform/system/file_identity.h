// Which folder or file on the disk a path names, whatever its spelling, and
// how the system compares names within a folder: what tells that two
// outputs of a run are one file, or that an output is one of its inputs.
#pragma once
#include <string>

// A text that is the same for every spelling of the existing folder FOLDER
// (through "..", a symbolic link, an absolute path) and differs between two
// folders; empty when FOLDER is no folder that exists.
std::string folder_identity(const std::string &folder);

// The same for the existing regular file PATH (a symbolic link followed, a
// hard link the same file): empty when PATH is no regular file.
std::string file_identity(const std::string &path);
// The same for the regular file that standard input reads, or empty.
std::string standard_input_identity();
// The same for the regular file that the open DESCRIPTOR writes to, or empty.
std::string descriptor_identity(int descriptor);

// NAME as the system compares names within a folder: as it is on POSIX
// systems, in upper case on Windows, whose file systems ignore case.
std::string name_as_compared(const std::string &name);
