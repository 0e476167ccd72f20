// Files and large buffers on POSIX systems: the file is mapped, not copied,
// so only the pages that the picture reads are ever read; blocks are never zeroed.
#include "platform/system/file_map.h"

#include "platform/system/console.h"
#include "platform/system/streams.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

#ifndef O_BINARY
#define O_BINARY 0 // no text mode here: every file is read as bytes
#endif

namespace {

// The mapped file that a bus error is checked against, and what is said
// when a page of it cannot be read.
const char *FAULT_MESSAGE = nullptr;
// One mapping a thread (the batch's threads map a file each); a bus error
// is delivered to the thread that touched the page.
thread_local const char *volatile WATCH_START = nullptr;
thread_local volatile int64_t WATCH_LENGTH = 0;

// A page of the watched mapping that cannot be read: the file shrank or its
// device failed. Any other bus error, or one that was sent (si_code 0 or
// less), takes the default action: a fault's access is made again when the
// handler returns, a sent one is raised again.
void on_bus_error(int number, siginfo_t *info, void *)
{
    const char *address = static_cast<const char *>(info->si_addr);
    const char *start = WATCH_START;
    if (info->si_code > 0 && start && address >= start && address - start < WATCH_LENGTH) {
        console_restore();
        if (FAULT_MESSAGE) {
            ssize_t written = write(message_descriptor(), FAULT_MESSAGE, strlen(FAULT_MESSAGE));
            (void)written; // the end is the same either way
        }
        _exit(1);
    }
    signal(number, SIG_DFL);
    if (info->si_code <= 0)
        raise(number); // delivered when the handler returns: the signal is blocked here
}

// Unused where the buffers are checked: the file is read into them, not mapped.
[[maybe_unused]] void watch_mapping(const void *start, int64_t length)
{
    WATCH_LENGTH = length;
    WATCH_START = static_cast<const char *>(start);
    struct sigaction action = {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
}

// Reads the first LENGTH bytes of FD into TO, wherever its offset is (a
// temporary file is placed more than once); 0 or the error number. A file that
// ends early (it shrank while being read) counts as a failed read.
int read_all(int fd, uint8_t *to, int64_t length)
{
    int64_t done = 0;
    while (done < length) {
        int64_t chunk = length - done < (1 << 30) ? length - done : (1 << 30);
        ssize_t got = pread(fd, to + done, size_t(chunk), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return EIO;
        done += got;
    }
    return 0;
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

bool too_large(int64_t size)
{
    return size <= 0 || uint64_t(size) > uint64_t(PTRDIFF_MAX) / 2;
}

} // namespace

int file_open(const char *name, OpenFile &file)
{
    // Not blocking on open: a FIFO with no writer opens at once (and is
    // then as empty as any device).
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_BINARY);
    if (fd < 0)
        return errno;
    struct stat st;
    // Linux opens a folder; reading it would fail, and so it fails here.
    int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
        close(fd);
        return error;
    }
    file.handle = fd;
    file.length = S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
    file.stream = !S_ISREG(st.st_mode);
    return 0;
}

int file_open_standard_input(OpenFile &file)
{
    if (input_was_closed())
        return EBADF;
    int fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return errno;
    file.handle = fd;
    file.length = 0;
    file.stream = true;
    return 0;
}

int64_t file_read(const OpenFile &file, uint8_t *to, int64_t room, int &error)
{
    int fd = int(file.handle);
    // Opened without waiting for a FIFO's writer; its bytes are waited for.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    for (;;) {
        ssize_t got = read(fd, to, size_t(room < (1 << 30) ? room : (1 << 30)));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

void file_close(OpenFile &file)
{
    if (file.handle >= 0)
        close(int(file.handle));
    file.handle = -1;
}

bool file_exists(const char *name)
{
    return access(name, F_OK) == 0;
}

void file_on_fault(const char *message)
{
    FAULT_MESSAGE = message;
}

#ifdef CHECKED_BUFFERS

uint8_t *map_block(int64_t size)
{
    if (too_large(size))
        return nullptr;
    return new (std::nothrow) uint8_t[size_t(size)];
}

int file_place(const OpenFile &file, uint8_t *block)
{
    return read_all(int(file.handle), block, file.length);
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
    if (too_large(size))
        return nullptr;
    void *block = mmap(nullptr, size_t(round_up(size)), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<uint8_t *>(block);
}

int file_place(const OpenFile &file, uint8_t *block)
{
    int64_t length = file.length;
    if (length == 0)
        return 0;
    int fd = int(file.handle);
    int64_t file_pages = round_up(length);
    void *mapped = mmap(block, size_t(file_pages), PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
    if (mapped != MAP_FAILED) {
        // From here a page that the file has lost faults: the run ends
        // with a message instead of a crash.
        watch_mapping(block, file_pages);
        if (length == file_pages ||
            mprotect(block + file_pages - page_size(), size_t(page_size()), PROT_READ | PROT_WRITE) == 0)
            return 0;
        return errno;
    }
    // Not mappable (a pipe, some file systems): blank pages again, then read.
    void *blank = mmap(block, size_t(file_pages), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    if (blank == MAP_FAILED)
        return errno;
    return read_all(fd, block, length);
}

void unmap_block(uint8_t *block, int64_t size)
{
    if (!block)
        return;
    if (WATCH_START == reinterpret_cast<const char *>(block))
        WATCH_START = nullptr;
    munmap(block, size_t(round_up(size)));
}

#endif
