// Running a small command on Windows: not needed there (tmux is asked
// only on POSIX systems), so it never runs.
#include "platform/system/command.h"

bool run_command(const char *const *, int, std::string &output)
{
    output.clear();
    return false;
}
