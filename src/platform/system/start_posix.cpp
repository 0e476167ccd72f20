// The program's start on POSIX systems: the arguments and the environment
// are bytes already, and the standard streams write them as they are.
#include "platform/system/start.h"

#include <cstdlib>

void start_program(int &, char **&) {}

const char *environment(const char *name)
{
    return getenv(name);
}

void end_run(int status)
{
    exit(status);
}
