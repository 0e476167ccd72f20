// Test helper, preloaded into the program: it is held for a moment right after
// it has asked the terminal its device attributes, as a busy machine may hold it.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace {
const char QUESTION[] = "\x1b[c";  // the device attributes, the last question
const useconds_t HOLD_US = 200000; // long enough for any terminal to answer
} // namespace

extern "C" ssize_t write(int fd, const void *bytes, size_t size)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    ssize_t done = real(fd, bytes, size);
    if (fd == 1 && done > 0 && memmem(bytes, size_t(done), QUESTION, sizeof QUESTION - 1))
        usleep(HOLD_US);
    return done;
}
