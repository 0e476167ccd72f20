// Files and large buffers on POSIX systems: the file is mapped, not copied,
// so only the pages that the picture reads are ever read; blocks are never zeroed.
#include "platform/system/file_map.h"

#include "platform/system/batch_system.h"
#include "platform/system/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

#ifndef O_BINARY
#define O_BINARY 0 // no text mode here: every file is read as bytes
#endif

namespace {

// The files placed by mapping, one row each while they are mapped: a bus
// error at an address inside a row is a page of that file that can no
// longer be read. Rows are taken and given back by the thread that maps;
// the handler, in any thread, only reads them and marks one lost.
struct Watch {
    std::atomic<int> taken{0};
    std::atomic<const char *> start{nullptr};
    std::atomic<int64_t> length{0};
    std::atomic<int> lost{0}; // its pages are blank pages from the bus error on
};
// Two files a batch thread at most (its sound and an output read back),
// for as many threads as a batch has; a mapping beyond is read instead.
const int MOST_WATCHES = 2 * 4096 + 16;
Watch WATCHES[MOST_WATCHES];
std::atomic<int> ROWS_USED{0}; // no row from here on was ever taken: searches end here
static_assert(std::atomic<const char *>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the bus error's handler reads the rows: lock-free atomics only");

Watch *find_watch(const void *start)
{
    for (int row = 0, used = ROWS_USED.load(); row < used; row++)
        if (WATCHES[row].start.load() == start)
            return &WATCHES[row];
    return nullptr;
}

// A row for LENGTH bytes at START, or null when every row is taken. The
// rows in use are counted before the row shows its start, so that every
// search that could find it looks that far.
[[maybe_unused]] Watch *watch_mapping(const void *start, int64_t length)
{
    for (int row = 0; row < MOST_WATCHES; row++) {
        Watch &watch = WATCHES[row];
        int free_row = 0;
        if (!watch.taken.compare_exchange_strong(free_row, 1))
            continue;
        for (int used = ROWS_USED.load(); used <= row && !ROWS_USED.compare_exchange_weak(used, row + 1);) {
        }
        watch.length = length;
        watch.lost = 0;
        watch.start = static_cast<const char *>(start);
        return &watch;
    }
    return nullptr;
}

[[maybe_unused]] void stop_watching(const void *start)
{
    if (Watch *watch = start ? find_watch(start) : nullptr) {
        watch->start = nullptr;
        watch->taken = 0;
    }
}

// A page of a watched mapping that cannot be read: the file shrank or its
// device failed. The whole mapping becomes blank pages, the access is made
// again and reads zeros, and the row says so to the thread that reads the
// file (file_pages_lost). Any other bus error, or one that was sent
// (si_code 0 or less), takes the default action: a fault's access is made
// again when the handler returns, a sent one is raised again.
void on_bus_error(int number, siginfo_t *info, void *)
{
    int saved = errno;
    const char *address = static_cast<const char *>(info->si_addr);
    for (int row = 0, used = ROWS_USED.load(); row < used; row++) {
        Watch &watch = WATCHES[row];
        const char *start = watch.start.load();
        if (info->si_code <= 0 || !start || address < start || address - start >= watch.length.load())
            continue;
        void *blank = mmap(const_cast<char *>(start), size_t(watch.length.load()), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        if (blank == MAP_FAILED)
            break; // no memory for the blank pages: the crash it is
        watch.lost = 1;
        errno = saved;
        return;
    }
    signal(number, SIG_DFL);
    if (info->si_code <= 0)
        raise(number); // delivered when the handler returns: the signal is blocked here
    errno = saved;
}

// How long a read of a stream waits before it asks again whether a stop
// was requested.
const int STOP_CHECK_MS = 100;

// Reads the first LENGTH bytes of FD into TO, wherever its offset is (a
// temporary file is placed more than once); 0 or the error number. A file that
// ends early (it shrank while being read) counts as a failed read, and sets
// *ENDED_EARLY when given.
int read_all(int fd, uint8_t *to, int64_t length, bool *ended_early = nullptr)
{
    int64_t done = 0;
    while (done < length) {
        int64_t chunk = length - done < (1 << 30) ? length - done : (1 << 30);
        ssize_t got = pread(fd, to + done, size_t(chunk), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0) {
            if (ended_early)
                *ended_early = true;
            return EIO;
        }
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
    // A FIFO opened without waiting for its writer stays so: a read gives
    // what is there, its end, or EAGAIN. Standard input, whose mode other
    // processes share, is read once poll finds something there.
    int flags = fcntl(fd, F_GETFL);
    bool never_blocks = flags >= 0 && (flags & O_NONBLOCK);
    for (bool ready = never_blocks;;) {
        if (ready) {
            ssize_t got = read(fd, to, size_t(room < (1 << 30) ? room : (1 << 30)));
            if (got >= 0)
                return got;
            if (errno != EINTR && errno != EAGAIN) {
                error = errno;
                return -1;
            }
        }
        if (stop_status() != 0) {
            error = EINTR;
            return -1;
        }
        pollfd request = {fd, POLLIN, 0};
        int found = poll(&request, 1, STOP_CHECK_MS);
        if (found < 0 && errno != EINTR) {
            error = errno;
            return -1;
        }
        ready = never_blocks || found > 0;
    }
}

void file_close(OpenFile &file)
{
    if (file.handle >= 0)
        close(int(file.handle));
    file.handle = -1;
}

int file_copy(const OpenFile &file, uint8_t *block, bool &shrank)
{
    shrank = false;
    return read_all(int(file.handle), block, file.length, &shrank);
}

bool file_exists(const char *name)
{
    return access(name, F_OK) == 0;
}

void file_watch_faults()
{
    struct sigaction action = {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
}

bool file_pages_lost(const uint8_t *block)
{
    Watch *watch = block ? find_watch(block) : nullptr;
    return watch && watch->lost.load();
}

#ifdef CHECKED_BUFFERS

uint8_t *map_block(int64_t size)
{
    if (too_large(size))
        return nullptr;
    return new (std::nothrow) uint8_t[size_t(size)];
}

int file_place(const OpenFile &file, uint8_t *&block)
{
    return read_all(int(file.handle), block, file.length);
}

void release_file_pages(const uint8_t *, int64_t, int64_t) {}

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

void release_file_pages(const uint8_t *block, int64_t from, int64_t to)
{
    const Watch *watch = find_watch(block); // a file mapped there, not read
    int64_t pages = watch ? watch->length.load() : 0;
    // Whole pages within the bytes, before the file's last page (which the pad shares).
    int64_t first = (std::max<int64_t>(from, 0) + page_size() - 1) / page_size() * page_size();
    int64_t end = std::min(to, pages - page_size()) / page_size() * page_size();
    if (end <= first)
        return;
    madvise(const_cast<uint8_t *>(block) + first, size_t(end - first), MADV_DONTNEED);
}

uint8_t *map_block(int64_t size)
{
    if (too_large(size))
        return nullptr;
    void *block = mmap(nullptr, size_t(round_up(size)), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<uint8_t *>(block);
}

int file_place(const OpenFile &file, uint8_t *&block)
{
    int64_t length = file.length;
    if (length == 0)
        return 0;
    int fd = int(file.handle);
    int64_t file_pages = round_up(length);
    // From here a page that the file has lost is blank, and its row says
    // so; with no row free, the file is read instead.
    Watch *watch = watch_mapping(block, file_pages);
    void *mapped = watch ? mmap(block, size_t(file_pages), PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) : MAP_FAILED;
    if (mapped != MAP_FAILED) {
        if (length == file_pages ||
            mprotect(block + file_pages - page_size(), size_t(page_size()), PROT_READ | PROT_WRITE) == 0)
            return 0;
        return errno;
    }
    stop_watching(block);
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
    stop_watching(block);
    munmap(block, size_t(round_up(size)));
}

#endif
