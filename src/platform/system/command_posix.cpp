// Running a small command on POSIX systems: posix_spawnp with its output on
// a pipe, read within a time limit, and the child always waited for.
#include "platform/system/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

// Runs a child with its standard output on a pipe, reads that until its end or a deadline, then
// reaps the child. Success needs the output read to its end, a normal exit and status 0.
extern char **environ;

namespace {

const size_t OUTPUT_ROOM = 4096;

// Reads FD into OUTPUT until its end or the time runs out; false then.
bool read_output(int fd, int timeout_ms, std::string &output)
{
    using clock = std::chrono::steady_clock;
    // One deadline for the whole read: output that trickles in does not extend it.
    clock::time_point give_up = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - clock::now()).count();
        if (left <= 0)
            return false;
        pollfd request = {fd, POLLIN, 0};
        int ready = poll(&request, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[512];
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        // Checked before a chunk is added, so OUTPUT can reach 4095 + 512 = 4607 bytes; what comes
        // later is read and dropped, so that the child does not block on a full pipe.
        if (output.size() < OUTPUT_ROOM)
            output.append(chunk, size_t(got));
    }
}

} // namespace

bool run_command(const char *const *arguments, int timeout_ms, std::string &output)
{
    output.clear();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy on 1 stays open across the exec; the pipe's own two ends close there by O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child;
    int spawned = posix_spawnp(&child, arguments[0], &actions, nullptr, const_cast<char *const *>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this end still open here, the read would never see the end of the output and would run
    // into the time limit.
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        return false;
    }
    bool read_all = read_output(ends[0], timeout_ms, output);
    close(ends[0]);
    if (!read_all)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
