// Test helper, preloaded into the program: any malloc of more than 8 MiB
// fails, as on a machine that has no more memory (new throws std::bad_alloc).
#include <cerrno>
#include <cstddef>

extern "C" void *__libc_malloc(size_t size);

namespace {
const size_t LIMIT = size_t(8) << 20;
} // namespace

extern "C" void *malloc(size_t size)
{
    if (size > LIMIT) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
