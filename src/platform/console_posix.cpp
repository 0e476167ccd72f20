// Standard input and signals on POSIX systems: raw mode from the first key
// read to the end, restored on every end, around Ctrl-Z, and a mapped file's fault.
#include "platform/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The signals that end the process: the terminal is given back first.
const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT};

termios SAVED_MODE;
termios RAW_MODE;
volatile sig_atomic_t RAW = 0;      // the terminal is in raw mode now
volatile sig_atomic_t WANT_RAW = 0; // from the first key read to the end
bool HANDLERS_SET = false;          // the handlers of raw mode are in place

const char *FAULT_MESSAGE = nullptr;
const char *volatile WATCH_START = nullptr;
volatile int64_t WATCH_LENGTH = 0;

void set_handler(int number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

void restore_mode()
{
    if (RAW) {
        tcsetattr(0, TCSANOW, &SAVED_MODE);
        RAW = 0;
    }
}

// Gives the terminal back, then ends as the signal would have ended it.
void on_ending_signal(int number)
{
    int saved = errno;
    WANT_RAW = 0;
    restore_mode();
    set_handler(number, SIG_DFL);
    raise(number); // delivered when the handler returns: the signal is blocked here
    errno = saved;
}

// Ctrl-Z: the terminal is given back, the process stops; once continued
// the keys are read in raw mode again.
void on_stop(int)
{
    int saved = errno;
    restore_mode();
    set_handler(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP); // the process stops here; SIGCONT's handler puts raw mode back
    set_handler(SIGTSTP, on_stop);
    errno = saved;
}

// Continued after any stop (SIGSTOP too, which no handler sees): the shell
// has set the terminal as it likes it, so raw mode again.
void on_continue(int)
{
    int saved = errno;
    if (WANT_RAW && tcsetattr(0, TCSANOW, &RAW_MODE) == 0)
        RAW = 1;
    errno = saved;
}

bool ignored_from_the_start(int number)
{
    struct sigaction old = {};
    return sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void restore_at_exit()
{
    WANT_RAW = 0;
    restore_mode();
}

void enter_raw()
{
    if (RAW || HANDLERS_SET || !isatty(0) || tcgetattr(0, &SAVED_MODE) != 0)
        return;
    RAW_MODE = SAVED_MODE;
    RAW_MODE.c_lflag &= tcflag_t(~(ICANON | ECHO));
    RAW_MODE.c_cc[VMIN] = 1;
    RAW_MODE.c_cc[VTIME] = 0;
    HANDLERS_SET = true;
    WANT_RAW = 1;
    atexit(restore_at_exit);
    // A signal ignored from the start (nohup, a shell without job control)
    // stays ignored.
    for (int number : ENDING_SIGNALS)
        if (!ignored_from_the_start(number))
            set_handler(number, on_ending_signal);
    if (!ignored_from_the_start(SIGTSTP)) {
        set_handler(SIGTSTP, on_stop);
        set_handler(SIGCONT, on_continue);
    }
    if (tcsetattr(0, TCSANOW, &RAW_MODE) == 0)
        RAW = 1;
}

// A page of the watched mapping that cannot be read: the file shrank or its
// device failed. Any other bus error, or one that was sent, is the fault it is.
void on_bus_error(int number, siginfo_t *info, void *)
{
    const char *address = static_cast<const char *>(info->si_addr);
    const char *start = WATCH_START;
    if (info->si_code > 0 && start && address >= start && address - start < WATCH_LENGTH) {
        WANT_RAW = 0;
        restore_mode();
        if (FAULT_MESSAGE) {
            ssize_t ignored = write(2, FAULT_MESSAGE, strlen(FAULT_MESSAGE));
            (void)ignored;
        }
        _exit(1);
    }
    set_handler(number, SIG_DFL); // the access is made again and ends the process
}

} // namespace

bool console_is_terminal()
{
    return isatty(0) == 1;
}

bool console_readable()
{
    enter_raw();
    pollfd request = {0, POLLIN, 0};
    int count;
    do
        count = poll(&request, 1, 0);
    while (count < 0 && errno == EINTR);
    // An error or a hang-up is for the read to find out.
    return count < 0 || (request.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int console_read(unsigned char *to, int room, bool wait)
{
    if (!wait && !console_readable())
        return -1;
    enter_raw();
    for (;;) {
        ssize_t got = read(0, to, size_t(room));
        if (got >= 0)
            return int(got);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return 0; // a failing input ends like one that has ended
        if (!wait)
            return -1;
        pollfd request = {0, POLLIN, 0}; // an input left non-blocking: wait here
        poll(&request, 1, -1);
    }
}

void console_restore()
{
    restore_at_exit();
}

void console_on_file_fault(const char *message)
{
    FAULT_MESSAGE = message;
}

void console_watch_mapping(const void *start, int64_t length)
{
    WATCH_LENGTH = length;
    WATCH_START = static_cast<const char *>(start);
    struct sigaction action = {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
}

void console_unwatch_mapping(const void *start)
{
    if (WATCH_START == start)
        WATCH_START = nullptr;
}
