// The batch mode's system calls on POSIX systems: mkdir, sigaction, sysconf.
#include "platform/system/batch_system.h"

#include "platform/system/console.h"

#include <signal.h>
#include <sys/stat.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

// Makes an output's folders from the top down and turns the first stop signal into an exit status
// that stop_status reports while the interrupted work carries on.
const char *const FOLDER_SEPARATORS = "/";

namespace {

// The signals that end a batch: each is a request to stop, whose status is
// 128 + its number.
const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Set by the handler, read by every thread: a lock-free atomic, which both may touch.
std::atomic<int> STOP_STATUS{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free status");

// The first request notes its status; a second one (Ctrl-C pressed again)
// ends the process at once, as the signal does by default.
void on_stop_request(int number)
{
    int none = 0;
    if (STOP_STATUS.compare_exchange_strong(none, 128 + number))
        return;
    signal(number, SIG_DFL);
    raise(number); // delivered as the handler returns
}

} // namespace

int make_folders(const std::string &path, std::string &folder)
{
    // Starting at 1 skips the root's slash: "/a/b/c.png" makes "/a", then "/a/b", never the file.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            // Kept because stat may overwrite errno.
            int error = errno;
            struct stat st;
            if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                continue; // there already (made by another thread, or not ours to make)
            return error;
        }
    }
    return 0;
}

void catch_stop_requests()
{
    console_leave_stop_requests();
    struct sigaction action = {};
    action.sa_handler = on_stop_request;
    sigemptyset(&action.sa_mask);
    for (int number : STOP_SIGNALS)
        sigaddset(&action.sa_mask, number); // one handler at a time
    action.sa_flags = SA_RESTART;
    for (int number : STOP_SIGNALS) {
        struct sigaction old = {};
        // A signal ignored from the start (nohup, a background job of a
        // shell without job control) stays ignored.
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(number, &action, nullptr);
    }
    // A report that nobody reads any more is a failed write, not the end.
    signal(SIGPIPE, SIG_IGN);
}

void request_stop(int status)
{
    int none = 0;
    STOP_STATUS.compare_exchange_strong(none, status);
}

int stop_status()
{
    return STOP_STATUS;
}

int processor_count()
{
#ifdef __linux__
    cpu_set_t allowed; // those that the process may run on (taskset, a job's share)
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
#endif
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}
