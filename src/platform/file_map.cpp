// Large buffers as mapped memory: the file is mapped, not copied, so only the
// pages that the picture reads are ever read; blank blocks are never zeroed.
#include "platform/file_map.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <new>

namespace {

// Reads LENGTH bytes of FD into TO; false with errno set. A file that ends
// early (it shrank while being read) counts as a failed read.
bool read_all(int fd, uint8_t *to, int64_t length)
{
    int64_t done = 0;
    while (done < length) {
        int64_t chunk = length - done < (1 << 30) ? length - done : (1 << 30);
        ssize_t got = read(fd, to + done, size_t(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        done += got;
    }
    return true;
}

// A sanitizer checks the bounds of heap blocks to the byte but of mapped
// pages only to the page: its builds take the buffers from the heap and
// read the file into them.
#if defined(__SANITIZE_ADDRESS__)
#define CHECKED_BUFFERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHECKED_BUFFERS 1
#endif
#endif

} // namespace

#ifdef CHECKED_BUFFERS

uint8_t *map_block(int64_t size)
{
    if (size <= 0 || uint64_t(size) > uint64_t(PTRDIFF_MAX) / 2)
        return nullptr;
    return new (std::nothrow) uint8_t[size_t(size)];
}

bool place_file(int fd, uint8_t *block, int64_t length)
{
    return read_all(fd, block, length);
}

void unmap_block(uint8_t *block, int64_t)
{
    delete[] block;
}

#else

namespace {

int64_t page_size()
{
    static const int64_t PAGE = sysconf(_SC_PAGESIZE);
    return PAGE;
}

int64_t round_up(int64_t size)
{
    return (size + page_size() - 1) / page_size() * page_size();
}

} // namespace

uint8_t *map_block(int64_t size)
{
    if (size <= 0 || uint64_t(size) > uint64_t(PTRDIFF_MAX) / 2)
        return nullptr;
    void *block = mmap(nullptr, size_t(round_up(size)), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<uint8_t *>(block);
}

bool place_file(int fd, uint8_t *block, int64_t length)
{
    if (length == 0)
        return true;
    int64_t file_pages = round_up(length);
    void *mapped = mmap(block, size_t(file_pages), PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
    if (mapped != MAP_FAILED)
        return length == file_pages ||
               mprotect(block + file_pages - page_size(), size_t(page_size()), PROT_READ | PROT_WRITE) == 0;
    // Not mappable (a pipe, some file systems): blank pages again, then read.
    void *blank = mmap(block, size_t(file_pages), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    if (blank == MAP_FAILED)
        return false;
    return read_all(fd, block, length);
}

void unmap_block(uint8_t *block, int64_t size)
{
    if (block)
        munmap(block, size_t(round_up(size)));
}

#endif
