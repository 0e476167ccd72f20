// Standard input and output and signals on POSIX systems: raw mode from the
// first key read to the end, restored on every end and around Ctrl-Z, resizes.
#include "platform/system/console.h"

#include "platform/system/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The signals that end the process: the terminal is given back first.
const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT};
// How long a handler waits for room in the output before each write: a
// terminal that nobody reads cannot hold the end or a stop.
const int HANDLER_WAIT_MS = 100;

// What the handlers read: flags of sig_atomic_t, set only once what they
// stand for is so (the modes written, tcsetattr done).
termios SAVED_MODE;
termios RAW_MODE;
volatile sig_atomic_t MODE_SAVED = 0; // SAVED_MODE and RAW_MODE hold the terminal's modes
volatile sig_atomic_t RAW = 0;        // the terminal is in raw mode now
volatile sig_atomic_t WANT_RAW = 0;   // from the first key read to the end
volatile sig_atomic_t RESIZED = 0;    // the terminal's screen is to be shown again
bool STOPS_LEFT = false;              // the ending signals but SIGABRT are the caller's
bool HANDLERS_SET = false;            // the handlers of the ends are in place

// A temporary file that an ending signal removes: its name is written
// while REMOVE is 0, and only then REMOVE set.
char REMOVE_NAME[PATH_MAX];
volatile sig_atomic_t REMOVE = 0;

// What a display that took the terminal's screen writes to give it back,
// and to take it again after a stop. LEAVE_TEXT is taken by an exchange,
// so that a handler and the code it stopped never write it both.
std::atomic<const char *> LEAVE_TEXT{nullptr};
std::atomic<const char *> ENTER_TEXT{nullptr};
static_assert(std::atomic<const char *>::is_always_lock_free, "the handlers need a lock-free pointer");

// FLAGS: SA_RESETHAND | SA_NODEFER for a handler of an end, so that the
// same signal again while it runs ends the process at once.
void set_handler(int number, void (*handler)(int), int flags = 0)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr); // no SA_RESTART: a wait ends on a resize
}

// Writes TEXT to FD from a signal handler as well: no stdio. WAIT_MS >= 0:
// each write only once poll has found room within that time, else the
// rest is dropped.
void write_text(int fd, const char *text, int wait_ms)
{
    if (!text)
        return;
    size_t left = strlen(text);
    while (left > 0) {
        pollfd request = {fd, POLLOUT, 0};
        if (wait_ms >= 0 && (poll(&request, 1, wait_ms) <= 0 || !(request.revents & POLLOUT)))
            return;
        ssize_t done = write(fd, text, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        text += done;
        left -= size_t(done);
    }
}

void restore_mode()
{
    if (RAW) {
        tcsetattr(0, TCSANOW, &SAVED_MODE);
        RAW = 0;
    }
}

// Every end of the run: the mode (tcsetattr does not wait for the output),
// then the screen given back, waiting WAIT_MS at most for room before each
// write (-1: as long as it takes).
void give_back_within(int wait_ms)
{
    WANT_RAW = 0;
    restore_mode();
    write_text(1, LEAVE_TEXT.exchange(nullptr), wait_ms);
}

void give_back()
{
    give_back_within(-1);
}

// Gives the terminal back, then ends as the signal would have ended it.
// The handler is SIG_DFL again from its start: the same signal once more
// ends the process at once, as a second signal of another end does.
void on_ending_signal(int number)
{
    int saved = errno;
    if (REMOVE)
        unlink(REMOVE_NAME);
    give_back_within(HANDLER_WAIT_MS);
    set_handler(number, SIG_DFL);
    raise(number);
    errno = saved;
}

// Ctrl-Z: the terminal is given back, the process stops; once continued
// the keys are read in raw mode again.
void on_stop(int)
{
    int saved = errno;
    restore_mode();
    write_text(1, LEAVE_TEXT.load(), HANDLER_WAIT_MS);
    set_handler(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP); // the process stops here; SIGCONT's handler takes the terminal again
    set_handler(SIGTSTP, on_stop);
    errno = saved;
}

// Continued after any stop (SIGSTOP too, which no handler sees): the shell
// has set the terminal as it likes it, so raw mode and the screen again.
void on_continue(int)
{
    int saved = errno;
    if (WANT_RAW && tcsetattr(0, TCSANOW, &RAW_MODE) == 0)
        RAW = 1;
    if (LEAVE_TEXT.load()) {
        write_text(1, ENTER_TEXT.load(), HANDLER_WAIT_MS);
        RESIZED = 1;
    }
    errno = saved;
}

void on_resize(int)
{
    RESIZED = 1;
}

bool ignored_from_the_start(int number)
{
    struct sigaction old = {};
    return sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

// The handlers that give the terminal back, once.
void set_ending_handlers()
{
    if (HANDLERS_SET)
        return;
    HANDLERS_SET = true;
    atexit(give_back);
    // A signal ignored from the start (nohup, a shell without job control)
    // stays ignored.
    for (int number : ENDING_SIGNALS)
        if (!ignored_from_the_start(number) && !(STOPS_LEFT && number != SIGABRT))
            set_handler(number, on_ending_signal, SA_RESETHAND | SA_NODEFER);
    if (!ignored_from_the_start(SIGTSTP)) {
        set_handler(SIGTSTP, on_stop);
        set_handler(SIGCONT, on_continue);
    }
}

void enter_raw()
{
    termios mode;
    if (MODE_SAVED || !isatty(0) || tcgetattr(0, &mode) != 0)
        return;
    SAVED_MODE = mode;
    RAW_MODE = mode;
    RAW_MODE.c_lflag &= tcflag_t(~(ICANON | ECHO));
    RAW_MODE.c_cc[VMIN] = 1;
    RAW_MODE.c_cc[VTIME] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst); // the modes are written before the flags say so
    MODE_SAVED = 1;
    WANT_RAW = 1;
    set_ending_handlers();
    if (tcsetattr(0, TCSANOW, &RAW_MODE) == 0)
        RAW = 1;
}

// Polls standard input for up to TIMEOUT_MS; EINTR ends the wait when
// RETRY is false.
bool poll_input(int timeout_ms, bool retry)
{
    pollfd request = {0, POLLIN, 0};
    int count;
    do
        count = poll(&request, 1, timeout_ms);
    while (count < 0 && errno == EINTR && retry);
    if (count < 0)
        return errno != EINTR; // an error is for the read to find out
    // A hang-up or an error is for the read to find out too.
    return (request.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

bool console_is_terminal()
{
    return isatty(0) == 1;
}

bool console_output_is_terminal()
{
    return isatty(1) == 1;
}

void console_raw_mode()
{
    enter_raw();
}

bool console_readable()
{
    enter_raw();
    return poll_input(0, true);
}

bool console_wait_readable(int timeout_ms)
{
    enter_raw();
    return poll_input(timeout_ms, false);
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
        poll_input(-1, true); // an input left non-blocking: wait here
    }
}

bool console_write(const char *bytes, size_t size, int *error)
{
    if (output_was_closed() && size > 0) {
        if (error)
            *error = EBADF; // as it was before /dev/null took its place
        return false;
    }
    while (size > 0) {
        ssize_t done = write(1, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd request = {1, POLLOUT, 0}; // an output left non-blocking
            poll(&request, 1, -1);
            continue;
        }
        if (done <= 0) {
            if (error)
                *error = done < 0 ? errno : ENOSPC; // nothing written and no error: no room
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

bool console_size(int &columns, int &rows, int &x_pixels, int &y_pixels)
{
    winsize size = {};
    if (ioctl(1, TIOCGWINSZ, &size) != 0 && ioctl(0, TIOCGWINSZ, &size) != 0)
        return false;
    columns = size.ws_col;
    rows = size.ws_row;
    x_pixels = size.ws_xpixel;
    y_pixels = size.ws_ypixel;
    return columns > 0 && rows > 0;
}

bool console_resized()
{
    if (!RESIZED)
        return false;
    RESIZED = 0;
    return true;
}

bool console_enable_escapes()
{
    return true; // a terminal reads them
}

const char *console_terminal_type()
{
    return getenv("TERM");
}

void console_on_end(const char *leave, const char *enter)
{
    ENTER_TEXT.store(enter);
    LEAVE_TEXT.store(leave);
    if (!leave)
        return;
    set_ending_handlers();
    set_handler(SIGWINCH, on_resize);
}

void console_restore()
{
    give_back();
}

void console_on_end_remove(const char *name)
{
    if (STOPS_LEFT) // a batch: its threads keep no name here, and none was kept before
        return;
    REMOVE = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst); // the name is not changed while a handler may read it
    if (!name || strlen(name) >= sizeof REMOVE_NAME)
        return;
    set_ending_handlers();
    memcpy(REMOVE_NAME, name, strlen(name) + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    REMOVE = 1;
}

void console_leave_stop_requests()
{
    STOPS_LEFT = true;
}
