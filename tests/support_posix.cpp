// Shared test helpers on POSIX systems: the real binary in a child process
// by fork and exec, other users, folders, FIFOs, links and standard input.
#include "support.h"

#include "platform/screen/keyboard.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Takes one read of up to 4096 bytes per call, so a caller loops while OPEN stays true. End of
// file or a real error sets OPEN to false; EINTR and EAGAIN leave it true, and the caller simply
// comes back.
void append_from(int fd, std::string &into, bool &open)
{
    char chunk[4096];
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0)
        into.append(chunk, size_t(got));
    else if (got == 0 || (errno != EINTR && errno != EAGAIN))
        open = false;
}

// The user (and group) that run_quentar_as wants the program run as.
int RUN_AS = -1;

// Takes on USER as the user and the group, with no other groups.
bool become_user(int user)
{
    // The order matters: setgroups and setgid need the privilege that setuid gives away, so the
    // user changes last. A failure part way leaves the process half changed, which is why the
    // callers run this in a forked child that exits when it returns false.
    return setgroups(0, nullptr) == 0 && setgid(gid_t(user)) == 0 && setuid(uid_t(user)) == 0;
}

// The monotonic clock keeps a deadline steady when the wall clock is set during a run.
double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

RunResult run_quentar(const std::vector<std::string> &args, const std::string &input,
                      const std::string &display, int timeout_seconds)
{
    return run_quentar_with(args, input, display, RunSetup(), timeout_seconds);
}

// The child sets up its descriptors, environment and user and then becomes the program, while the
// parent gathers both output streams until they end or the time is up. Status 126 means the setup
// in the child failed, 127 that execv failed.
RunResult run_quentar_with(const std::vector<std::string> &args, const std::string &input,
                           const std::string &display, const RunSetup &setup, int timeout_seconds)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        return {};
    // The keys are in the pipe before the program starts, as when printf
    // has written them; what the program leaves unread is dropped.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    // Nobody reads the pipe yet, so a blocking write would hang once it is full. Now write returns
    // -1 instead and the loop stops with what fitted. Only the write end is changed; the program
    // still gets a blocking standard input.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    while (written < input.size()) {
        ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    pid_t child = fork();
    if (child == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must drop its own copy of in_pipe[1] above all: while it held one, its
        // standard input could never reach end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        if (setup.output == "closed") {
            close(1);
        } else if (!setup.output.empty()) {
            // Neither O_CREAT nor O_TRUNC is given, so the file must exist already and keeps its
            // old bytes until they are written over.
            int fd = open(setup.output.c_str(), O_WRONLY);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(126);
            close(fd);
        }
        if (display.empty())
            unsetenv("QUENTAR_DISPLAY");
        else
            setenv("QUENTAR_DISPLAY", display.c_str(), 1);
        // putenv keeps the pointer rather than a copy; the strings belong to SETUP, which lives
        // until execv. Coming after the display, an entry here can also replace QUENTAR_DISPLAY.
        for (const std::string &entry : setup.environment)
            putenv(const_cast<char *>(entry.c_str()));
        // The pointers borrow from ARGS, and execv needs the null pointer at the end.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(QUENTAR_BINARY));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        // The user changes only after the output file is open, so that file is opened with the
        // rights of the test process, and the program itself with those of the new user.
        if (RUN_AS >= 0 && !become_user(RUN_AS))
            _exit(126);
        execv(QUENTAR_BINARY, argv.data());
        // _exit, not exit: the handlers and unflushed stdio buffers copied from the test process
        // must not run or be written here.
        _exit(127);
    }
    close(in_pipe[0]);
    // While the parent held these write ends, the pipes would never report their end and the loop
    // below would run until the deadline.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (!setup.input_stays_open)
        close(in_pipe[1]);

    RunResult result;
    bool out_open = true, err_open = true;
    // Without a ready function there is no signal to send, so it counts as sent from the start.
    bool signalled = !setup.ready;
    double deadline = now_seconds() + timeout_seconds;
    while (out_open || err_open) {
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        // The wait is bounded so that the deadline is checked even when the program prints
        // nothing. It is 5 ms while the ready function still has to be asked, to catch a
        // short-lived state, and 200 ms afterwards.
        int ready = poll(fds, 2, signalled ? 200 : 5);
        if (ready > 0) {
            // POLLHUP alone must lead to a read too: the read that returns 0 is what marks the
            // stream as ended.
            if (out_open && (fds[0].revents & (POLLIN | POLLHUP)))
                append_from(out_pipe[0], result.out, out_open);
            if (err_open && (fds[1].revents & (POLLIN | POLLHUP)))
                append_from(err_pipe[0], result.err, err_open);
        }
        // Asked again in each round until it says yes; the signal is then sent once.
        if (!signalled && setup.ready(child)) {
            kill(child, setup.signal_number);
            signalled = true;
        }
        if (now_seconds() > deadline) {
            kill(child, SIGKILL);
            break;
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (setup.input_stays_open)
        close(in_pipe[1]);
    // The child is reaped on the timeout path too. An exit code is kept as it is and a signal
    // becomes 128 plus its number, as in a shell: SIGINT (2) gives 130, and the SIGKILL (9) of a
    // timeout gives 137.
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    return result;
}

// Tells from /proc whether process PID sleeps inside system call number CALL with FIRST as its
// first argument. A process that is gone or running gives false, so a caller can poll with it.
bool sleeps_in(int pid, long call, long first)
{
    std::string base = "/proc/" + std::to_string(pid);
    std::vector<uint8_t> stat = read_file(base + "/stat");
    std::string text(stat.begin(), stat.end());
    // The state letter follows the command name in parentheses. The name may itself hold a
    // parenthesis, so the last one is searched for.
    size_t end = text.rfind(')');
    if (end == std::string::npos || text.compare(end, 3, ") S") != 0)
        return false; // not asleep, or gone
    std::vector<uint8_t> syscall = read_file(base + "/syscall");
    long number = -1;
    unsigned long argument = 0;
    // The call number is decimal and the arguments are hexadecimal. For a running process the file
    // holds a word instead of numbers, so fewer than two values are read and the answer is false.
    return sscanf(std::string(syscall.begin(), syscall.end()).c_str(), "%ld %lx", &number, &argument) == 2 &&
           number == call && argument == (unsigned long)first;
}

RunResult run_quentar_as(int user, const std::vector<std::string> &args, const std::string &input,
                         const std::string &display, int timeout_seconds)
{
    // The user reaches the forked child through this global, and it goes back to -1 so that later
    // runs keep the test's own user. Two runs at once would share it.
    RUN_AS = user;
    RunResult result = run_quentar(args, input, display, timeout_seconds);
    RUN_AS = -1;
    return result;
}

// CHECK runs in a forked child, so the test process keeps its own user. Only the returned result
// comes back: its message through a pipe, its outcome as exit status 0 or 1, with 126 for a user
// that could not be taken on.
testing::AssertionResult check_as(int user, const std::function<testing::AssertionResult()> &check,
                                  bool &can_become)
{
    can_become = true;
    int message_pipe[2];
    if (pipe(message_pipe) != 0)
        return testing::AssertionFailure() << "no pipe: " << strerror(errno);
    fflush(nullptr); // nothing buffered here is written twice
    pid_t child = fork();
    if (child < 0)
        return testing::AssertionFailure() << "no child process: " << strerror(errno);
    if (child == 0) {
        close(message_pipe[0]);
        if (!become_user(user))
            _exit(126);
        testing::AssertionResult result = check();
        std::string message = result.message();
        size_t written = 0;
        while (written < message.size()) {
            ssize_t n = write(message_pipe[1], message.data() + written, message.size() - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
        _exit(result ? 0 : 1);
    }
    close(message_pipe[1]);
    std::string message;
    bool open = true;
    // The pipe is drained before waitpid: a message larger than the pipe holds would otherwise
    // block the child while the parent waits for it.
    while (open)
        append_from(message_pipe[0], message, open);
    close(message_pipe[0]);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
        return testing::AssertionSuccess();
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 1)
        return testing::AssertionFailure() << "as user " << user << ": " << message;
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 126) {
        can_become = false;
        return testing::AssertionFailure() << "cannot become user " << user;
    }
    if (WIFSIGNALED(wstatus))
        return testing::AssertionFailure() << "the child as user " << user << " ended by signal "
                                           << WTERMSIG(wstatus);
    return testing::AssertionFailure() << "the child as user " << user << " ended with status "
                                       << WEXITSTATUS(wstatus);
}

namespace {
std::string TEMP_DIR;
pid_t TEMP_DIR_OWNER = 0; // the process that made TEMP_DIR

// Only the process that made the folder removes it: a child forked later
// (a death test) that ends by exit() runs this handler too.
void remove_temp_dir()
{
    if (!TEMP_DIR.empty() && getpid() == TEMP_DIR_OWNER) {
        std::string command = "rm -rf '" + TEMP_DIR + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", TEMP_DIR.c_str());
    }
}
} // namespace

std::string temp_dir()
{
    // The folder is made at the first call and shared by the later ones; the handler is registered
    // just once with it. An empty TMPDIR counts as unset.
    if (TEMP_DIR.empty()) {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quentar-test-XXXXXX";
        // mkdtemp replaces the X letters in place, so it needs a writable copy that ends in a null
        // byte.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr)
            abort();
        TEMP_DIR = name.data();
        TEMP_DIR_OWNER = getpid();
        atexit(remove_temp_dir);
    }
    return TEMP_DIR;
}

// A DIR that does not exist yet is fine, since rm -rf succeeds on it, but its parent must exist.
// MODE is still narrowed by the umask.
testing::AssertionResult fresh_dir(const std::string &dir, unsigned mode)
{
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0)
        return testing::AssertionFailure() << "cannot remove " << dir;
    if (mkdir(dir.c_str(), mode_t(mode)) != 0)
        return testing::AssertionFailure() << "cannot make " << dir << ": " << strerror(errno);
    return testing::AssertionSuccess();
}

// True for folders as well. stat follows links, so a link whose target is missing gives false.
bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

FILE *open_file(const std::string &path, const char *mode)
{
    return fopen(path.c_str(), mode);
}

void set_env(const std::string &name, const std::string &value)
{
    setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string &name)
{
    unsetenv(name.c_str());
}

// Gives 0 or the errno of the failure. A folder must be empty to be removed.
int remove_path(const std::string &path)
{
    return remove(path.c_str()) == 0 ? 0 : errno;
}

bool make_dir(const std::string &path)
{
    return mkdir(path.c_str(), 0755) == 0;
}

std::string current_dir()
{
    char here[4096];
    return getcwd(here, sizeof here) ? here : "";
}

bool change_dir(const std::string &path)
{
    return chdir(path.c_str()) == 0;
}

// Writes START, then stretches the file to LENGTH with a hole. Returns an empty string on success,
// else the reason, and leaves no file behind when the hole took up real space.
std::string make_sparse(const std::string &path, const std::vector<uint8_t> &start, int64_t length)
{
    // Keeps the last slash: "/tmp/d/a.voc" gives "/tmp/d/". A PATH without a slash gives an empty
    // folder, which statvfs refuses.
    std::string folder = path.substr(0, path.rfind('/') + 1);
    struct statvfs room;
    if (statvfs(folder.c_str(), &room) != 0)
        return "cannot ask the file system of " + folder + " for its room";
    // Asks for twice the start plus 64 KiB: a start of 1000 bytes needs 67536 bytes free.
    if (uint64_t(room.f_bavail) * room.f_frsize < 2 * start.size() + 65536)
        return "no room in " + folder + " for the start of a sparse file";
    write_file(path, start);
    struct stat st;
    // st_blocks counts units of 512 bytes. More than 16 MiB in use, that is over 32768 blocks,
    // means the file system filled the hole.
    if (truncate(path.c_str(), off_t(length)) != 0 || stat(path.c_str(), &st) != 0 ||
        int64_t(st.st_blocks) * 512 > int64_t(16) << 20) {
        unlink(path.c_str());
        return "the file system of " + folder + " has no sparse files";
    }
    return "";
}

const bool POSIX_SYSTEM = true;

bool make_fifo(const std::string &path)
{
    return mkfifo(path.c_str(), 0644) == 0;
}

bool make_symlink(const std::string &target, const std::string &path)
{
    return symlink(target.c_str(), path.c_str()) == 0;
}

PipedInput::PipedInput()
{
    int ends[2];
    saved_ = dup(0);
    if (saved_ < 0 || pipe(ends) != 0)
        abort();
    // Descriptor 0 becomes the pipe's read end, and the spare copy is closed so that 0 is the only
    // one left. The old input waits in saved_.
    dup2(ends[0], 0);
    close(ends[0]);
    write_end_ = ends[1];
}

PipedInput::~PipedInput()
{
    close_write();
    // dup2 closes the pipe's read end as it puts the old input back.
    dup2(int(saved_), 0);
    close(int(saved_));
}

bool PipedInput::write(const std::string &bytes)
{
    // The call needs its leading colons, as the member of the same name hides the system's write.
    // A partly taken string counts as a failure.
    return write_end_ >= 0 && ::write(int(write_end_), bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// May be called repeatedly: -1 marks the end as closed, so the destructor does not close it a
// second time.
void PipedInput::close_write()
{
    if (write_end_ >= 0)
        close(int(write_end_));
    write_end_ = -1;
}

bool input_from_null()
{
    return freopen("/dev/null", "rb", stdin) != nullptr;
}
