// Writing a whole file on POSIX systems: a regular or missing file by a
// temporary file beside it and a rename; anything else in place, never unlinked.
#include "platform/system/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef O_BINARY
#define O_BINARY 0 // no text mode here: every file is written as bytes
#endif

namespace {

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

// Writes the bytes into what PATH names as it stands: a device, a FIFO, or
// a file in a folder that cannot take a temporary file. FLAGS add O_TRUNC
// or O_CREAT for a file; a FIFO without a reader is refused at once.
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

// Writes the bytes to a new file beside TARGET and renames it over TARGET.
// OLD is the file replaced, whose owner and mode the new one takes (as far
// as this user may give them), or null. Returns -1 when no file could be
// made beside TARGET, with the reason in errno.
int replace_by_rename(const std::string &target, const struct stat *old, const uint8_t *bytes, size_t size)
{
    // A short name of its own, so that a target's name of any length fits.
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string temp = folder + ".quentar-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return -1;
    mode_t mode;
    if (old) {
        int ignored = fchown(fd, old->st_uid, old->st_gid); // only root may give the file away
        (void)ignored;
        mode = old->st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    int status = fchmod(fd, mode) == 0 ? write_all(fd, bytes, size) : errno;
    if (close(fd) != 0 && status == 0 && errno != EINTR)
        status = errno;
    if (status == 0 && rename(name.data(), target.c_str()) != 0)
        status = errno;
    if (status != 0)
        unlink(name.data());
    return status;
}

} // namespace

bool replace_file(const char *path, const uint8_t *bytes, size_t size, std::string &error)
{
    struct stat st;
    bool exists = stat(path, &st) == 0; // through a symbolic link to its target
    if (!exists && errno != ENOENT)
        return failed(path, errno, error);
    if (exists && !S_ISREG(st.st_mode))
        return write_in_place(path, 0, bytes, size, error);
    struct stat link;
    if (!exists && lstat(path, &link) == 0) // a link to nothing: create its target through it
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
        status = errno;
        // A file that may be written in a folder that may not: in place.
        if (exists && (status == EACCES || status == EPERM || status == EROFS))
            return write_in_place(path, O_TRUNC, bytes, size, error);
    }
    return status == 0 || failed(path, status, error);
}
