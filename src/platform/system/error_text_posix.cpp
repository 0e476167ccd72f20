// The system's errors on POSIX systems: a failed call's code is its errno
// already, and strerror gives its text.
#include "platform/system/error_text.h"

#include <cstring>

int error_number(unsigned long code)
{
    return int(code);
}

std::string error_text(int error)
{
    return strerror(error);
}
