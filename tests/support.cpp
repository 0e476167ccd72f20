// Shared test helpers: the real binary in a child process, PNG reading
// with libpng, and voice files built byte by byte.
#include "support.h"

#include <png.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

const std::string BANNER =
    "\nPC QUENTAR : FFT Spectrogram display\n"
    "Sound Analysis Software for Sound Blaster and compatibles.\n";

namespace {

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
    return setgroups(0, nullptr) == 0 && setgid(gid_t(user)) == 0 && setuid(uid_t(user)) == 0;
}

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
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        return {};
    // The keys are in the pipe before the program starts, as when printf
    // has written them; what the program leaves unread is dropped.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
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
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        if (display.empty())
            unsetenv("QUENTAR_DISPLAY");
        else
            setenv("QUENTAR_DISPLAY", display.c_str(), 1);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(QUENTAR_BINARY));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (RUN_AS >= 0 && !become_user(RUN_AS))
            _exit(126);
        execv(QUENTAR_BINARY, argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[1]);

    RunResult result;
    bool out_open = true, err_open = true;
    double deadline = now_seconds() + timeout_seconds;
    while (out_open || err_open) {
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        int ready = poll(fds, 2, 200);
        if (ready > 0) {
            if (out_open && (fds[0].revents & (POLLIN | POLLHUP)))
                append_from(out_pipe[0], result.out, out_open);
            if (err_open && (fds[1].revents & (POLLIN | POLLHUP)))
                append_from(err_pipe[0], result.err, err_open);
        }
        if (now_seconds() > deadline) {
            kill(child, SIGKILL);
            break;
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    return result;
}

RunResult run_quentar_as(int user, const std::vector<std::string> &args, const std::string &input,
                         const std::string &display, int timeout_seconds)
{
    RUN_AS = user;
    RunResult result = run_quentar(args, input, display, timeout_seconds);
    RUN_AS = -1;
    return result;
}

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

bool read_png(const std::string &path, Picture &picture)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8) {
            picture.width = int(png_get_image_width(png, info));
            picture.height = int(png_get_image_height(png, info));
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &colours, &count);
            picture.palette.clear();
            for (int i = 0; i < count; i++)
                picture.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
            picture.pixels.assign(size_t(picture.width) * size_t(picture.height), 0);
            std::vector<png_bytep> rows(size_t(picture.height));
            for (int y = 0; y < picture.height; y++)
                rows[size_t(y)] = &picture.pixels[size_t(y) * size_t(picture.width)];
            png_read_image(png, rows.data());
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return ok;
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
    if (TEMP_DIR.empty()) {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quentar-test-XXXXXX";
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

testing::AssertionResult fresh_dir(const std::string &dir, unsigned mode)
{
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0)
        return testing::AssertionFailure() << "cannot remove " << dir;
    if (mkdir(dir.c_str(), mode_t(mode)) != 0)
        return testing::AssertionFailure() << "cannot make " << dir << ": " << strerror(errno);
    return testing::AssertionSuccess();
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        abort();
    fclose(file);
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    int c;
    while ((c = fgetc(file)) != EOF)
        bytes.push_back(uint8_t(c));
    fclose(file);
    return bytes;
}

std::vector<uint8_t> voc_file_header()
{
    const char signature[] = "Creative Voice File\x1a";
    std::vector<uint8_t> header(signature, signature + 20);
    // header length 26, version 1.10, check word 0x1129 (~version + 0x1234)
    for (uint8_t b : {0x1a, 0x00, 0x0a, 0x01, 0x29, 0x11})
        header.push_back(b);
    return header;
}

std::vector<uint8_t> voc_type1(uint8_t tc, const std::vector<uint8_t> &samples)
{
    std::vector<uint8_t> file = voc_file_header();
    size_t length = samples.size() + 2;
    for (uint8_t b : {uint8_t(1), uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), tc, uint8_t(0)})
        file.push_back(b);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

std::vector<uint8_t> voc_type8(uint16_t tc16, const std::vector<uint8_t> &samples)
{
    std::vector<uint8_t> file = voc_file_header();
    size_t length = samples.size() + 2;
    for (uint8_t b : {uint8_t(8), uint8_t(4), uint8_t(0), uint8_t(0), uint8_t(tc16), uint8_t(tc16 >> 8),
                      uint8_t(0), uint8_t(0), uint8_t(1), uint8_t(length), uint8_t(length >> 8),
                      uint8_t(length >> 16)})
        file.push_back(b);
    // the sound data block's own time constant and packing code
    file.push_back(uint8_t(256 - 1000000 / 11025));
    file.push_back(0);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

std::string sample_path(const std::string &name)
{
    return std::string(QUENTAR_SAMPLES) + "/" + name;
}

std::vector<uint8_t> noise(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t x = seed;
    for (uint8_t &b : bytes) {
        x = x * 1103515245 + 12345;
        b = uint8_t(x >> 24);
    }
    return bytes;
}
