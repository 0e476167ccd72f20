// The standard streams on POSIX systems: file descriptors 0, 1 and 2, a
// copy of 1 kept for the picture while 1 writes to standard error, and a
// copy of 2 for the program's messages while 2 itself goes to /dev/null.
#include "platform/system/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

// Where a sanitizer's reports go, when the program is built with one.
extern "C" void __sanitizer_set_report_fd(void *fd) __attribute__((weak));

namespace {

int ASIDE = -1;            // standard output's file, kept for the picture
bool INPUT_CLOSED = false;  // descriptor 0 was closed when the run began
bool OUTPUT_CLOSED = false; // descriptor 1 was closed when the run began
bool ERROR_CLOSED = false;  // descriptor 2 was closed when the run began
bool TEXTS_OUT = false;    // descriptor 1 points at /dev/null: no text may reach an output
int MESSAGES_FD = 2;       // the standard error that the user sees
FILE *MESSAGES = nullptr;  // the program's messages, on MESSAGES_FD; null: stderr
std::terminate_handler LIBRARY_TERMINATE = nullptr; // the C++ library's, which names the exception

// std::terminate (an exception nobody caught, a thread's end gone wrong)
// tells why on standard error: the user's again from here on, since the
// run ends.
[[noreturn]] void terminate_aloud()
{
    dup2(MESSAGES_FD, 2);
    if (LIBRARY_TERMINATE)
        LIBRARY_TERMINATE();
    abort();
}

} // namespace

void open_closed_streams()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        int nowhere = open("/dev/null", O_RDWR); // the lowest free number: FD itself
        if (nowhere >= 0 && nowhere != fd) {
            dup2(nowhere, fd);
            close(nowhere);
        }
        INPUT_CLOSED = INPUT_CLOSED || fd == 0;
        OUTPUT_CLOSED = OUTPUT_CLOSED || fd == 1;
        ERROR_CLOSED = ERROR_CLOSED || fd == 2;
    }
}

bool input_was_closed()
{
    return INPUT_CLOSED;
}

bool output_was_closed()
{
    return OUTPUT_CLOSED;
}

void quiet_library_errors()
{
    if (MESSAGES)
        return;
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    FILE *messages = saved >= 0 ? fdopen(saved, "w") : nullptr;
    if (nowhere < 0 || !messages || dup2(nowhere, 2) < 0) {
        if (messages)
            fclose(messages);
        else if (saved >= 0)
            close(saved);
        if (nowhere >= 0)
            close(nowhere);
        return; // standard error stays as it is, libraries' complaints and all
    }
    close(nowhere);
    setvbuf(messages, nullptr, _IONBF, 0); // as unbuffered as standard error
    MESSAGES = messages;
    MESSAGES_FD = saved;
    if (__sanitizer_set_report_fd)
        __sanitizer_set_report_fd(reinterpret_cast<void *>(intptr_t(saved)));
    LIBRARY_TERMINATE = std::set_terminate(terminate_aloud);
}

FILE *message_stream()
{
    return MESSAGES ? MESSAGES : stderr;
}

int read_standard_input(std::string &text)
{
    if (INPUT_CLOSED)
        return EBADF;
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
    return isatty(MESSAGES_FD) == 1;
}

int standard_stream_named(const char *path)
{
    // The names of each stream, as /dev and /proc lead to it.
    const struct {
        const char *name;
        int stream;
    } NAMES[] = {
        {"/dev/stdout", 1}, {"/dev/fd/1", 1}, {"/proc/self/fd/1", 1},
        {"/dev/stderr", 2}, {"/dev/fd/2", 2}, {"/proc/self/fd/2", 2},
    };
    std::string plain;
    for (const char *at = path; *at; at++) {
        if (*at == '/' && !plain.empty() && plain.back() == '/')
            continue; // a doubled separator
        if (*at == '.' && !plain.empty() && plain.back() == '/' && at[1] == '/') {
            at++; // a "." folder
            continue;
        }
        plain += *at;
    }
    for (const auto &n : NAMES)
        if (plain == n.name)
            return n.stream;
    return 0;
}

bool write_standard_stream(int stream, const char *path, const uint8_t *bytes, size_t size, std::string &error)
{
    bool closed = stream == 1 ? OUTPUT_CLOSED : ERROR_CLOSED;
    int fd = stream == 1 ? (ASIDE >= 0 ? ASIDE : 1) : MESSAGES_FD;
    while (size > 0) {
        ssize_t done = closed ? -1 : write(fd, bytes, size);
        if (done < 0 && errno == EINTR && !closed)
            continue;
        if (done <= 0) {
            error = std::string(path) + ": " + strerror(closed ? EBADF : done < 0 ? errno : EIO);
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

bool is_standard_output(const char *path)
{
    if (strcmp(path, "-") == 0 || standard_stream_named(path) == 1)
        return true;
    if (standard_stream_named(path) == 2)
        return false;
    struct stat target, out, nowhere;
    if (stat(path, &target) != 0 || fstat(1, &out) != 0 || target.st_dev != out.st_dev ||
        target.st_ino != out.st_ino)
        return false;
    return !(S_ISCHR(target.st_mode) && stat("/dev/null", &nowhere) == 0 && S_ISCHR(nowhere.st_mode) &&
             target.st_rdev == nowhere.st_rdev);
}

bool set_output_aside()
{
    if (ASIDE >= 0)
        return true; // set aside already
    fflush(stdout);
    ASIDE = fcntl(1, F_DUPFD_CLOEXEC, 3);
    return ASIDE >= 0 && dup2(MESSAGES_FD, 1) >= 0;
}

void leave_texts_out()
{
    if (ASIDE < 0 || TEXTS_OUT)
        return;
    fflush(stdout);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    TEXTS_OUT = nowhere >= 0 && dup2(nowhere, 1) >= 0;
    if (nowhere >= 0)
        close(nowhere);
}

bool texts_left_out()
{
    return TEXTS_OUT;
}

int user_stream_descriptor(int stream)
{
    return stream == 2 ? MESSAGES_FD : ASIDE >= 0 ? ASIDE : 1;
}

bool error_shares_output()
{
    struct stat aside, error;
    return fstat(ASIDE >= 0 ? ASIDE : 1, &aside) == 0 && fstat(MESSAGES_FD, &error) == 0 && !S_ISCHR(aside.st_mode) &&
           aside.st_dev == error.st_dev && aside.st_ino == error.st_ino;
}

bool write_aside(const uint8_t *bytes, size_t size, std::string &error, int *number)
{
    while (size > 0) {
        ssize_t done = OUTPUT_CLOSED ? -1 : write(ASIDE, bytes, size);
        if (done < 0 && errno == EINTR && !OUTPUT_CLOSED)
            continue;
        if (done <= 0) {
            int why = OUTPUT_CLOSED ? EBADF : done < 0 ? errno : EIO;
            error = std::string("standard output: ") + strerror(why);
            if (number)
                *number = why;
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}
