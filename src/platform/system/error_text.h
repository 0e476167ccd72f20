// The system's errors as the program reports them: an error number of
// <cerrno> for each failure, and its text in the same words on every system.
#pragma once
#include <string>

// The error number for CODE, the system's own code of a failed call
// (errno on POSIX, GetLastError on Windows).
int error_number(unsigned long code);
// The text of the error number ERROR, as "No such file or directory".
std::string error_text(int error);
