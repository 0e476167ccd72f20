// Writing a whole file on POSIX systems: a regular or missing file by a
// temporary file beside it and a rename; anything else in place, never unlinked.
#include "platform/system/replace_file.h"

#include "platform/system/console.h"
#include "platform/system/streams.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef O_BINARY
#define O_BINARY 0 // no text mode here: every file is written as bytes
#endif

namespace {

// The process's file mode creation mask, as the program found it.
mode_t creation_mask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Read once, as the program is loaded: before main and before any thread,
// so that no folder or file made while it is read gets the mask of 0.
const mode_t CREATION_MASK = creation_mask();

bool failed(const std::string &path, int error, std::string &text)
{
    text = path + ": " + strerror(error);
    return false;
}

// Writes all SIZE bytes to FD; 0 or the error number.
int write_all(int fd, const uint8_t *bytes, size_t size)
{
    while (size > 0) {
        ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? errno : EIO;
        bytes += done;
        size -= size_t(done);
    }
    return 0;
}

// Writes all SIZE bytes to FD from its start on; 0 or the error number.
// (Not pwrite: files such as those of /proc take only write.)
int write_from_start(int fd, const uint8_t *bytes, size_t size)
{
    return lseek(fd, 0, SEEK_SET) < 0 ? errno : write_all(fd, bytes, size);
}

// Reads the first SIZE bytes of FD into BYTES, fewer where the file ends
// before; 0 or the error number.
int read_start(int fd, size_t size, std::vector<uint8_t> &bytes)
{
    bytes.resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, bytes.data() + done, size - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        done += size_t(got);
    }
    bytes.resize(done);
    return 0;
}

// Writes the bytes into what PATH names as it stands: a device, a FIFO, or
// the file that a link to nothing names (FLAGS add O_CREAT | O_TRUNC for
// it). A FIFO without a reader is refused at once.
bool write_in_place(const char *path, int flags, const uint8_t *bytes, size_t size, std::string &error)
{
    int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_BINARY | flags, 0666);
    if (fd < 0) {
        if (errno == ENXIO) {
            error = std::string(path) + ": nothing is reading from it";
            return false;
        }
        return failed(path, errno, error);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int status = write_all(fd, bytes, size);
    if (close(fd) != 0 && status == 0 && errno != EINTR)
        status = errno;
    return status == 0 || failed(path, status, error);
}

// EFBIG when SIZE bytes from the start go beyond the file size limit: a
// write in place that would fail part-way is not begun.
int within_size_limit(size_t size)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return uint64_t(size) > uint64_t(limit.rlim_cur) ? EFBIG : 0;
}

// Writes FD's new bytes over its old ones, then cuts it to their length;
// 0 or the error number. A write that fails part-way puts the first bytes
// that it wrote over (OLD) and the old LENGTH back, so the old file stays.
int overwrite(int fd, const uint8_t *bytes, size_t size, const std::vector<uint8_t> &old, off_t length)
{
    int status = write_from_start(fd, bytes, size);
    struct stat st;
    if (status == 0 && fstat(fd, &st) != 0)
        status = errno;
    if (status == 0 && st.st_size > off_t(size) && ftruncate(fd, off_t(size)) != 0)
        status = errno;
    if (status != 0) {
        int ignored = write_from_start(fd, old.data(), old.size()); // the old bytes' room is there already
        (void)ignored;
        if (fstat(fd, &st) == 0 && st.st_size != length) {
            ignored = ftruncate(fd, length);
            (void)ignored;
        }
    }
    return status;
}

// A regular file written where it stands, since its folder takes no new
// file: the old bytes that the new ones cover are read first, so that a
// failed write (a full disk, a file size limit) leaves the old file as it
// was. A file that may be written but not read cannot be kept so.
bool rewrite_in_place(const char *path, const uint8_t *bytes, size_t size, std::string &error)
{
    int fd = open(path, O_RDWR | O_NOCTTY | O_BINARY);
    bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = open(path, O_WRONLY | O_NOCTTY | O_BINARY);
    if (fd < 0)
        return failed(path, errno, error);
    struct stat st;
    std::vector<uint8_t> old;
    int status = fstat(fd, &st) != 0 ? errno : 0;
    if (status == 0)
        status = within_size_limit(size);
    if (status == 0 && readable)
        status = read_start(fd, std::min(size_t(st.st_size), size), old);
    if (status == 0)
        status = overwrite(fd, bytes, size, old, st.st_size);
    if (close(fd) != 0 && status == 0 && errno != EINTR)
        status = errno;
    return status == 0 || failed(path, status, error);
}

// The temporary files made so far by this process, of every thread: each
// takes the next number, so that no two writers ever try the same name.
std::atomic<unsigned long> TEMPORARIES_MADE{0};

// Makes a new file beside TARGET, of a name of its own: a short one, so
// that a target's name of any length fits. Kept in NAME from before it is
// made, so that a signal that ends the run removes it (see console.h).
// The file's descriptor, or -1 with the reason in errno.
int make_temporary(const std::string &target, std::string &name)
{
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // The process's number in the name: no live process makes the same.
    std::string start = folder + ".quentar-" + std::to_string(getpid()) + "-";
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        name = start + std::to_string(TEMPORARIES_MADE++);
        console_on_end_remove(name.c_str());
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_BINARY, 0600);
        int error = errno;
        if (fd >= 0)
            return fd;
        console_on_end_remove(nullptr);
        if (error != EEXIST) { // one left by an earlier process of this number: the next name
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Writes the bytes to a new file beside TARGET and renames it over TARGET.
// OLD is the file replaced, whose owner and mode the new one takes (as far
// as this user may give them), or null. Returns -1 when no file could be
// made beside TARGET, with the reason in errno.
int replace_by_rename(const std::string &target, const struct stat *old, const uint8_t *bytes, size_t size)
{
    std::string name;
    int fd = make_temporary(target, name);
    if (fd < 0)
        return -1;
    mode_t mode;
    if (old) {
        int ignored = fchown(fd, old->st_uid, old->st_gid); // only root may give the file away
        (void)ignored;
        mode = old->st_mode & 07777;
    } else {
        mode = 0666 & ~CREATION_MASK;
    }
    int status = fchmod(fd, mode) == 0 ? write_all(fd, bytes, size) : errno;
    if (close(fd) != 0 && status == 0 && errno != EINTR)
        status = errno;
    if (status == 0 && rename(name.c_str(), target.c_str()) != 0)
        status = errno;
    if (status != 0)
        unlink(name.c_str());
    console_on_end_remove(nullptr);
    return status;
}

// Why no new file can be made beside TARGET, as ERROR says; but a folder
// that is there and says it has no such file (as /proc does) is one that
// takes no new file: the user may not write it, or it makes none (EPERM).
int refusal(const std::string &target, int error)
{
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    struct stat st;
    if (error != ENOENT || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return error;
    return access(folder.c_str(), W_OK) != 0 ? errno : EPERM;
}

} // namespace

bool replace_file(const char *path, const uint8_t *bytes, size_t size, std::string &error)
{
    if (int stream = standard_stream_named(path)) // the user's, not what descriptor 1 or 2 is now
        return write_standard_stream(stream, path, bytes, size, error);
    // What PATH names itself, then through a symbolic link to its target
    // (nothing there, the usual new output, is one question).
    struct stat st;
    bool exists = lstat(path, &st) == 0;
    bool link = exists && S_ISLNK(st.st_mode);
    if (link)
        exists = stat(path, &st) == 0;
    if (!exists && errno != ENOENT)
        return failed(path, errno, error);
    if (exists && !S_ISREG(st.st_mode))
        return write_in_place(path, 0, bytes, size, error);
    if (!exists && link) // a link to nothing: create its target through it
        return write_in_place(path, O_CREAT | O_TRUNC, bytes, size, error);

    // The file replaced is the link's target, in the target's folder.
    std::string target = path;
    if (exists) {
        char *real = realpath(path, nullptr);
        if (!real)
            return failed(path, errno, error);
        target = real;
        free(real);
    }
    int status = replace_by_rename(target, exists ? &st : nullptr, bytes, size);
    if (status < 0) {
        // A file there in a folder that takes no new one: in place, and
        // what that meets is the reason.
        if (exists)
            return rewrite_in_place(path, bytes, size, error);
        status = refusal(target, errno);
    }
    return status == 0 || failed(path, status, error);
}

void replace_file_fail_at_size_limit()
{
    signal(SIGXFSZ, SIG_IGN);
}
