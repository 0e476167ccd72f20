// Test helper, preloaded into the program: any malloc of more than 16 KiB
// on a thread other than the process's first fails, as when a worker meets
// a machine that has no more memory (new throws std::bad_alloc there).
#include <cerrno>
#include <cstddef>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" void *__libc_malloc(size_t size);

namespace {
const size_t LIMIT = size_t(16) << 10;
} // namespace

extern "C" void *malloc(size_t size)
{
    if (size > LIMIT && syscall(SYS_gettid) != getpid()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
