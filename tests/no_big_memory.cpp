// Test helper, preloaded into the program: any malloc of more than 8 MiB
// fails, as on a machine that has no more memory (new throws std::bad_alloc);
// with NO_MEMORY_FOR=NAME set, so does every malloc and calloc that the code
// of a library whose file's name holds NAME makes (libsndfile's own).
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);

namespace {
const size_t LIMIT = size_t(8) << 20;

// Whether the code at ADDRESS, which asks for memory, is to get none.
bool refused_to(void *address)
{
    const char *name = getenv("NO_MEMORY_FOR");
    Dl_info info;
    return name && *name && dladdr(address, &info) != 0 && info.dli_fname && strstr(info.dli_fname, name);
}
} // namespace

extern "C" void *malloc(size_t size)
{
    if (size > LIMIT || refused_to(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size)
{
    if (refused_to(__builtin_return_address(0))) { // calloc of any size is left alone otherwise
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}
