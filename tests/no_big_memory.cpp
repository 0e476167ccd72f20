// Test helper, preloaded into the program: any malloc of more than 8 MiB
// fails, as on a machine that has no more memory (new throws std::bad_alloc);
// with NO_MEMORY_FOR=NAME set, so does every malloc and calloc that the code
// of a library whose file's name holds NAME makes (libsndfile's own); with
// NO_MEMORY_ABOVE=BYTES set, every malloc and calloc of more than BYTES, from
// any code (an address space that has no room for one block that large).
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);

namespace {
const size_t LIMIT = size_t(8) << 20;

// The most bytes that one malloc or calloc gets, or 0 for no such limit.
size_t most_above()
{
    const char *most = getenv("NO_MEMORY_ABOVE");
    return most && *most ? size_t(strtoull(most, nullptr, 10)) : 0;
}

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
    size_t most = most_above();
    if (size > LIMIT || (most > 0 && size > most) || refused_to(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size)
{
    size_t most = most_above(); // calloc of any size is left alone otherwise
    if ((most > 0 && (size != 0 && count > most / size)) || refused_to(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}
