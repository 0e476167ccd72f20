// Which folder on the disk a path names, whatever its spelling, and how
// the system compares names within a folder: what tells that two outputs
// of a batch are one file.
#pragma once
#include <string>

// A text that is the same for every spelling of the existing folder FOLDER
// (through "..", a symbolic link, an absolute path) and differs between two
// folders; empty when FOLDER is no folder that exists.
std::string folder_identity(const std::string &folder);

// NAME as the system compares names within a folder: as it is on POSIX
// systems, in upper case on Windows, whose file systems ignore case.
std::string name_as_compared(const std::string &name);
