// What the batch mode asks of the system: the folders of an output made,
// Ctrl-C and SIGTERM taken as a request to stop, and the number of cores.
#pragma once
#include <string>

// Makes every missing folder above the file PATH; 0, or the system's error
// number with the folder that could not be made in FOLDER.
int make_folders(const std::string &path, std::string &folder);

// From here on Ctrl-C (SIGINT) and SIGTERM (on Windows Ctrl+C, Ctrl+Break
// and the console closed) only note that the run is to stop.
void catch_stop_requests();
// The status that the noted request ends the run with: 130 for SIGINT,
// 143 for SIGTERM; 0 while none came.
int stop_status();

// The characters that end a folder's name in a path: "/" on POSIX systems,
// "/" and "\\" on Windows.
extern const char *const FOLDER_SEPARATORS;

// How many threads the machine runs at once; at least 1.
int processor_count();
