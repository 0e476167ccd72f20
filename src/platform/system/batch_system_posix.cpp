// The batch mode's system calls on POSIX systems: mkdir, sigaction, sysconf.
#include "platform/system/batch_system.h"

#include "platform/system/console.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Makes an output's folders from the top down and turns the first stop signal into an exit status
// that stop_status reports while the interrupted work carries on.
const char *const FOLDER_SEPARATORS = "/";

namespace {

volatile sig_atomic_t STOP_STATUS = 0;

void on_stop_request(int number)
{
    // The first signal decides: SIGINT (2) gives 130, and a later SIGTERM does not change it.
    if (STOP_STATUS == 0)
        STOP_STATUS = 128 + number;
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
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stop_status()
{
    return STOP_STATUS;
}

int processor_count()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}
