// Test helper, preloaded into the program: its rename is held until a
// signal comes, as a signal may find it there, after one byte written to
// the file descriptor that HELD_RENAME_FD names tells the test so.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" int rename(const char *from, const char *to)
{
    using Rename = int (*)(const char *, const char *);
    static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (const char *fd = getenv("HELD_RENAME_FD")) {
        if (write(atoi(fd), "h", 1) == 1)
            pause();
    }
    return real(from, to);
}
