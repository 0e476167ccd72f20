// The standard streams on POSIX systems: file descriptors 0, 1 and 2, and
// a copy of 1 kept for the picture while 1 writes to standard error.
#include "platform/system/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int ASIDE = -1; // standard output's file, kept for the picture

} // namespace

int read_standard_input(std::string &text)
{
    char piece[65536];
    for (;;) {
        ssize_t got = read(0, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        text.append(piece, size_t(got));
    }
}

bool error_is_terminal()
{
    return isatty(2) == 1;
}

bool is_standard_output(const char *path)
{
    if (strcmp(path, "-") == 0)
        return true;
    struct stat target, out;
    return stat(path, &target) == 0 && fstat(1, &out) == 0 && target.st_dev == out.st_dev &&
           target.st_ino == out.st_ino;
}

bool set_output_aside()
{
    if (ASIDE >= 0)
        return true; // set aside already
    fflush(stdout);
    ASIDE = fcntl(1, F_DUPFD_CLOEXEC, 3);
    return ASIDE >= 0 && dup2(2, 1) >= 0;
}

bool write_aside(const uint8_t *bytes, size_t size, std::string &error)
{
    while (size > 0) {
        ssize_t done = write(ASIDE, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            error = std::string("standard output: ") + strerror(done < 0 ? errno : EIO);
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}
