// Test helper, preloaded into the program: right after a file whose name
// ends with SHRINK_WHEN_MAPPED is mapped, or right before it is read with
// pread (a batch reads a small file into a block it keeps), the file
// SHRINK_PATH (that file itself when unset) is cut to SHRINK_TO bytes (0
// when unset).
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Cuts the file when FD is the one named.
void cut_when_named(int fd)
{
    const char *ending = getenv("SHRINK_WHEN_MAPPED");
    if (fd < 0 || !ending)
        return;
    char name[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t size = readlink(link.c_str(), name, sizeof name - 1);
    size_t n = strlen(ending);
    if (size < 0 || size_t(size) < n)
        return;
    name[size] = '\0';
    if (strcmp(name + size - n, ending) != 0)
        return;
    const char *path = getenv("SHRINK_PATH");
    const char *to = getenv("SHRINK_TO");
    if (truncate(path ? path : name, to ? atol(to) : 0) != 0)
        perror("shrink_mapped");
}

} // namespace

extern "C" void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    using Map = void *(*)(void *, size_t, int, int, int, off_t);
    static Map real = reinterpret_cast<Map>(dlsym(RTLD_NEXT, "mmap"));
    void *mapped = real(address, length, protection, flags, fd, offset);
    if (mapped != MAP_FAILED)
        cut_when_named(fd);
    return mapped;
}

extern "C" ssize_t pread(int fd, void *to, size_t count, off_t offset)
{
    using Read = ssize_t (*)(int, void *, size_t, off_t);
    static Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "pread"));
    cut_when_named(fd);
    return real(fd, to, count, offset);
}

extern "C" ssize_t pread64(int fd, void *to, size_t count, off_t offset)
{
    return pread(fd, to, count, offset);
}
