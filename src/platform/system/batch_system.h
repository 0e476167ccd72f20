// What the batch mode asks of the system: the folders of an output made,
// Ctrl-C and SIGTERM taken as a request to stop, and the number of cores.
#pragma once
#include <string>

// Makes every missing folder above the file PATH; 0, or the system's error
// number with the folder that could not be made in FOLDER.
int make_folders(const std::string &path, std::string &folder);

// From here on Ctrl-C (SIGINT), SIGTERM, SIGHUP and SIGQUIT (on Windows
// Ctrl+C, Ctrl+Break and the console closed) only note that the run is to
// stop; a second one ends the process at once. A signal ignored from the
// start stays ignored, and a closed pipe is a write's error (no SIGPIPE).
// Called once, before any thread is started.
void catch_stop_requests();
// Notes a request to stop with STATUS, as a signal does, unless one came first.
void request_stop(int status);
// The status that the noted request ends the run with: 128 + the signal's
// number (130 for SIGINT, 143 for SIGTERM), or request_stop's; 0 while none came.
int stop_status();

// The characters that end a folder's name in a path: "/" on POSIX systems,
// "/" and "\\" on Windows.
extern const char *const FOLDER_SEPARATORS;

// How many threads the process can run at once (the processors it may run
// on); at least 1.
int processor_count();
