// Test helper, preloaded into the program: right after a file whose name
// ends with SHRINK_WHEN_MAPPED is mapped, the file SHRINK_PATH (that file
// itself when unset) is cut to SHRINK_TO bytes (0 when unset).
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    using Map = void *(*)(void *, size_t, int, int, int, off_t);
    static Map real = reinterpret_cast<Map>(dlsym(RTLD_NEXT, "mmap"));
    void *mapped = real(address, length, protection, flags, fd, offset);
    const char *ending = getenv("SHRINK_WHEN_MAPPED");
    if (mapped == MAP_FAILED || fd < 0 || !ending)
        return mapped;
    char name[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t size = readlink(link.c_str(), name, sizeof name - 1);
    size_t n = strlen(ending);
    if (size < 0 || size_t(size) < n)
        return mapped;
    name[size] = '\0';
    if (strcmp(name + size - n, ending) != 0)
        return mapped;
    const char *path = getenv("SHRINK_PATH");
    const char *to = getenv("SHRINK_TO");
    if (truncate(path ? path : name, to ? atol(to) : 0) != 0)
        perror("shrink_mapped");
    return mapped;
}
