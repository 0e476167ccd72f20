// Where the PNG display writes, through the real binary: a regular file is
// replaced by a rename, a link followed, devices and FIFOs written in place.
#include "support.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

namespace {

const int NOBODY = 65534;
const std::string CANNOT_WRITE = "UhOh! : Cannot write ";

RunResult run_into(const std::string &target, int timeout_seconds = 60)
{
    return run_quentar({sample_path("hello.voc")}, "", "png:" + target, timeout_seconds);
}

// The names in DIR, without "." and "..".
std::set<std::string> names_in(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(d);
    }
    return names;
}

std::string fresh_dir(const std::string &name)
{
    std::string dir = temp_dir() + "/" + name;
    EXPECT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
    return dir;
}

std::vector<uint8_t> junk(size_t count)
{
    return std::vector<uint8_t>(count, 'j');
}

// Device nodes of the test's own, in its own folder: the null device takes
// every byte, the zero device as well, the full device none. Each is
// written in place, never replaced by a file; through a link as well.
TEST(PngTarget, DeviceIsWrittenInPlaceAndStaysADevice)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root makes device nodes";
    std::string dir = fresh_dir("devices");
    struct Case {
        std::string name;
        unsigned major, minor;
        bool via_link;
        int status;
        std::string error; // after the path on standard error; empty: none
    } cases[] = {
        {"null", 1, 3, false, 0, ""},
        {"zero", 1, 5, false, 0, ""},
        {"full", 1, 7, false, 1, ": No space left on device\n"},
        {"null-linked", 1, 3, true, 0, ""},
        {"full-linked", 1, 7, true, 1, ": No space left on device\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string node = dir + "/" + c.name;
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(c.major, c.minor)), 0) << strerror(errno);
        std::string target = node;
        if (c.via_link) {
            target = node + ".png";
            ASSERT_EQ(symlink(node.c_str(), target.c_str()), 0);
        }
        struct stat before;
        ASSERT_EQ(stat(node.c_str(), &before), 0);
        RunResult run = run_into(target);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.error.empty() ? "" : CANNOT_WRITE + target + c.error);
        struct stat after;
        ASSERT_EQ(lstat(node.c_str(), &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << "the device was replaced";
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (c.via_link) {
            ASSERT_EQ(lstat(target.c_str(), &after), 0);
            EXPECT_TRUE(S_ISLNK(after.st_mode)) << "the link was replaced";
        }
    }
    std::set<std::string> left = names_in(dir);
    EXPECT_EQ(left.size(), std::size(cases) + 2) << "a temporary file was left";
}

// A FIFO whose reader is there from before the run to its end, and slow:
// it reads nothing until the FIFO is full, so the program must wait for it.
// It reads the same bytes as a regular file gets, and the FIFO stays a FIFO.
TEST(PngTarget, FifoWithASlowReaderGetsTheWholePicture)
{
    const std::vector<uint8_t> &expected = reference_png();
    std::string dir = fresh_dir("fifo-read");
    std::string fifo = dir + "/picture.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct stat before;
    ASSERT_EQ(stat(fifo.c_str(), &before), 0);
    // Opened without waiting, the reader is there before the program looks;
    // poll tells nothing until a writer has come, then the bytes, then its end.
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    int room = fcntl(fd, F_SETPIPE_SZ, 4096);
    ASSERT_GT(room, 0);
    ASSERT_LT(size_t(room), expected.size()) << "the picture fits in the FIFO at once";
    std::vector<uint8_t> got;
    std::atomic<bool> run_over{false};
    std::thread reader([&] {
        // Until the FIFO is full or its writer has gone, nothing is taken.
        for (;;) {
            pollfd request = {fd, POLLIN, 0};
            int ready = poll(&request, 1, 100);
            int held = 0;
            if ((ready > 0 && (request.revents & POLLHUP)) || (ready == 0 && run_over))
                break;
            if (ready > 0 && ioctl(fd, FIONREAD, &held) == 0 && held >= room)
                break;
            if (ready > 0)
                usleep(1000);
        }
        for (;;) {
            pollfd request = {fd, POLLIN, 0};
            int ready = poll(&request, 1, 100);
            if (ready == 0 && run_over)
                return; // the program never opened it
            if (ready <= 0)
                continue;
            uint8_t chunk[4096];
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n == 0)
                return;
            if (n > 0)
                got.insert(got.end(), chunk, chunk + n);
        }
    });
    RunResult run = run_into(fifo);
    run_over = true;
    reader.join();
    close(fd);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the FIFO's bytes are not the picture";
    struct stat after;
    ASSERT_EQ(lstat(fifo.c_str(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"picture.png"});
}

// Nobody reads the FIFO: the run fails at once, naming it, and leaves it.
TEST(PngTarget, FifoWithoutAReaderFailsAndStays)
{
    std::string dir = fresh_dir("fifo-alone");
    std::string fifo = dir + "/picture.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    RunResult run = run_into(fifo, 30);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(CANNOT_WRITE + fifo + ": ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    struct stat after;
    ASSERT_EQ(lstat(fifo.c_str(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"picture.png"});
}

// A link is followed: the file it names gets the picture, in that file's
// folder, and the link stays as it was. Relative texts are the link's
// folder's, not the working folder's; a chain of links is followed to its end.
TEST(PngTarget, LinkIsFollowedAndStaysALink)
{
    const std::vector<uint8_t> &expected = reference_png();
    std::string links = fresh_dir("links");
    std::string files = fresh_dir("linked");
    struct Case {
        std::string link;
        std::string text;
        std::string file; // what the link leads to in the end
        size_t old_size;  // of that file before the run; 0: none there
    } cases[] = {
        {links + "/absolute.png", files + "/absolute.png", files + "/absolute.png", expected.size() * 2},
        {links + "/relative.png", "../linked/relative.png", files + "/relative.png", 10},
        {links + "/missing.png", "../linked/new.png", files + "/new.png", 0},
        {links + "/chain.png", "relative.png", files + "/relative.png", expected.size() + 1},
    };
    for (const Case &c : cases)
        ASSERT_EQ(symlink(c.text.c_str(), c.link.c_str()), 0) << c.link;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        if (c.old_size > 0)
            write_file(c.file, junk(c.old_size));
        RunResult run = run_into(c.link);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(read_file(c.file) == expected) << "the linked file does not hold the picture alone";
        for (const Case &each : cases) {
            struct stat st;
            ASSERT_EQ(lstat(each.link.c_str(), &st), 0) << each.link;
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << each.link << " is no longer a link";
            char text[4096] = {};
            EXPECT_GT(readlink(each.link.c_str(), text, sizeof text - 1), 0);
            EXPECT_EQ(std::string(text), each.text);
        }
    }
    EXPECT_EQ(names_in(links).size(), std::size(cases)) << "something was left beside the links";
    EXPECT_EQ(names_in(files), (std::set<std::string>{"absolute.png", "relative.png", "new.png"}));
}

// A folder its user may not write, with a file in it: a writable file is
// written in place (whole, nothing of the old bytes left); no temporary
// file is made; a missing or read-only file is refused.
TEST(PngTarget, FileInAFolderItsUserMayNotWrite)
{
    const std::vector<uint8_t> &expected = reference_png();
    bool as_root = geteuid() == 0;
    std::string dir = fresh_dir("shut");
    struct Case {
        std::string name;
        int mode; // of the file before the run; 0: none there
        int status;
        std::string error; // after the path on standard error; empty: none
    } cases[] = {
        {"writable.png", 0666, 0, ""},
        {"missing.png", 0, 1, ": Permission denied\n"},
        {"read-only.png", 0444, 1, ": Permission denied\n"},
    };
    const std::vector<uint8_t> old_bytes = junk(expected.size() + 100);
    std::set<std::string> there;
    for (const Case &c : cases) {
        if (c.mode == 0)
            continue;
        std::string path = dir + "/" + c.name;
        write_file(path, old_bytes);
        ASSERT_EQ(chmod(path.c_str(), mode_t(c.mode)), 0);
        if (as_root) {
            ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
        }
        there.insert(c.name);
    }
    if (as_root) {
        ASSERT_EQ(chown(dir.c_str(), NOBODY, NOBODY), 0);
    }
    // The folders' modes are given back however the test ends.
    struct Modes {
        std::string dir;
        ~Modes()
        {
            chmod(temp_dir().c_str(), 0700);
            chmod(dir.c_str(), 0755);
        }
    } restore{dir};
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    ASSERT_EQ(chmod(temp_dir().c_str(), 0755), 0); // the user may reach the folder
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        struct stat before = {};
        if (c.mode != 0) {
            ASSERT_EQ(stat(path.c_str(), &before), 0);
        }
        std::vector<std::string> args = {sample_path("hello.voc")};
        RunResult run = as_root ? run_quentar_as(NOBODY, args, "", "png:" + path) : run_quentar(args, "", "png:" + path);
        if (run.status == 126 || run.status == 127)
            GTEST_SKIP() << "cannot run " << QUENTAR_BINARY << " as user " << NOBODY;
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.error.empty() ? "" : CANNOT_WRITE + path + c.error);
        if (c.status == 0) {
            EXPECT_TRUE(read_file(path) == expected) << "the file does not hold the picture alone";
        } else if (c.mode != 0) {
            EXPECT_TRUE(read_file(path) == old_bytes) << "a refused file was changed";
        }
        if (c.mode != 0) {
            struct stat after;
            ASSERT_EQ(stat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
        }
        EXPECT_EQ(names_in(dir), there) << "the folder's names changed";
    }
}

// What makes the write of a file in place fail part-way.
enum Shortage {
    FULL_DISK,  // a small file system of its own, filled up
    SIZE_LIMIT, // the file size limit (ulimit -f) of the run, SIGXFSZ ignored
    SIZE_LIMIT_SIGNAL, // the same with SIGXFSZ at its default, which ends the process
};

const size_t LIMIT_BYTES = 4096; // the size limit, and the room the old files below take on the full disk

// A small tmpfs on DIR, in a mount namespace of this process's own; an
// empty text when it is there, else why not. Unmounted by the destructor.
struct SmallDisk {
    std::string dir;
    std::string failure;
    explicit SmallDisk(const std::string &folder) : dir(folder)
    {
        static int unshared = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                                  ? 0
                                  : errno;
        if (unshared != 0 || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            failure = std::string("cannot mount a small tmpfs: ") + strerror(unshared != 0 ? unshared : errno);
    }
    ~SmallDisk()
    {
        if (failure.empty())
            umount2(dir.c_str(), MNT_DETACH);
    }
};

// The run's file size limit, and SIGXFSZ ignored or at its default, both
// inherited by the run; given back by the destructor.
struct SizeLimit {
    rlimit old = {};
    void (*old_handler)(int);
    explicit SizeLimit(bool ignored) : old_handler(signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL))
    {
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = {LIMIT_BYTES, old.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0) << strerror(errno);
    }
    ~SizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, old_handler);
    }
};

// Fills the file system of DIR with FILE until it takes no more.
void fill_up(const std::string &file)
{
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> page(4096, 'f');
    while (fwrite(page.data(), 1, page.size(), f) == page.size() && fflush(f) == 0) {
    }
    fclose(f);
}

// A file written in place, as its folder may not be written, whose new
// bytes do not all fit: the write fails part-way, and the file keeps its
// old bytes and length (never a torn picture) while the run says why. On a
// full disk a picture that fits in the old file's room is written whole.
TEST(PngTarget, FileWrittenInPlaceIsKeptWhenTheWriteFails)
{
    const std::vector<uint8_t> &expected = reference_png();
    ASSERT_GT(expected.size(), LIMIT_BYTES);
    bool as_root = geteuid() == 0;
    struct Case {
        std::string name;
        Shortage shortage;
        size_t old_size;
        int status;
        std::string error; // after the path on standard error; empty: none
    } cases[] = {
        {"size-limit", SIZE_LIMIT, 1000, 1, ": File too large\n"},
        {"size-limit-empty", SIZE_LIMIT, 0, 1, ": File too large\n"},
        {"size-limit-signal", SIZE_LIMIT_SIGNAL, 1000, 1, ": File too large\n"},
        {"size-limit-old-beyond", SIZE_LIMIT_SIGNAL, LIMIT_BYTES + 3000, 1, ": File too large\n"},
        {"full-disk", FULL_DISK, 1000, 1, ": No space left on device\n"},
        {"full-disk-room-enough", FULL_DISK, expected.size() + 5000, 0, ""},
    };
    std::string top = fresh_dir("kept");
    struct Modes {
        ~Modes() { chmod(temp_dir().c_str(), 0700); }
    } restore;
    ASSERT_EQ(chmod(temp_dir().c_str(), 0755), 0); // the user may reach the folders
    std::string skipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = top + "/" + c.name;
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::unique_ptr<SmallDisk> disk;
        if (c.shortage == FULL_DISK) {
            if (!as_root) {
                skipped = "only root mounts a small file system";
                continue;
            }
            disk = std::make_unique<SmallDisk>(dir);
            if (!disk->failure.empty()) {
                skipped = disk->failure;
                continue;
            }
        }
        std::string path = dir + "/picture.png";
        const std::vector<uint8_t> old_bytes = junk(c.old_size);
        write_file(path, old_bytes);
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        if (c.shortage == FULL_DISK)
            fill_up(dir + "/filler");
        if (as_root) {
            ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
            ASSERT_EQ(chown(dir.c_str(), NOBODY, NOBODY), 0);
        }
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
        std::set<std::string> there = names_in(dir);
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        std::vector<std::string> args = {sample_path("hello.voc")};
        RunResult run;
        {
            std::unique_ptr<SizeLimit> limit;
            if (c.shortage != FULL_DISK)
                limit = std::make_unique<SizeLimit>(c.shortage == SIZE_LIMIT);
            run = as_root ? run_quentar_as(NOBODY, args, "", "png:" + path) : run_quentar(args, "", "png:" + path);
        }
        chmod(dir.c_str(), 0755);
        if (run.status == 126 || run.status == 127)
            GTEST_SKIP() << "cannot run " << QUENTAR_BINARY << " as user " << NOBODY;
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.error.empty() ? "" : CANNOT_WRITE + path + c.error);
        if (c.status == 0) {
            EXPECT_TRUE(read_file(path) == expected) << "the file does not hold the picture alone";
        } else {
            std::vector<uint8_t> now = read_file(path);
            EXPECT_EQ(now.size(), old_bytes.size()) << "the old file's length is gone";
            EXPECT_TRUE(now == old_bytes) << "the old file's bytes are gone";
        }
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(names_in(dir), there) << "the folder's names changed";
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the full disk's cases: " << skipped;
}

// A picture beyond the file size limit (ulimit -f), whatever SIGXFSZ is set
// to: the run fails with the reason, as on a full disk, and no temporary
// file is left beside the target; an old picture there stays whole.
TEST(PngTarget, PictureBeyondTheSizeLimitFails)
{
    struct Case {
        const char *what;
        bool ignored; // SIGXFSZ
        size_t old_size; // of the picture there before; 0: none
    } cases[] = {
        {"a new picture", false, 0},
        {"a new picture, the signal ignored", true, 0},
        {"an old picture replaced", false, 1000},
        {"an old picture beyond the limit replaced", false, LIMIT_BYTES + 3000},
    };
    std::string dir = fresh_dir("limit");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/picture.png";
        unlink(path.c_str());
        const std::vector<uint8_t> old_bytes = junk(c.old_size);
        if (c.old_size > 0)
            write_file(path, old_bytes);
        std::set<std::string> there = names_in(dir);
        RunResult run;
        {
            SizeLimit limit(c.ignored);
            run = run_quentar({sample_path("hello.voc")}, "", "png:" + path);
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, CANNOT_WRITE + path + ": File too large\n");
        EXPECT_EQ(names_in(dir), there) << "a temporary file is left";
        if (c.old_size > 0) {
            EXPECT_TRUE(read_file(path) == old_bytes) << "the old picture is gone";
        }
    }
}

// A signal that ends the run while the picture is put in place (held in
// its rename by held_rename): the temporary file beside the target is
// removed, the old file (if any) stays as it was, and the run ends by
// that signal.
TEST(PngTarget, SignalAtTheRenameLeavesNoTemporaryFile)
{
    struct Case {
        std::string name;
        int signal_number;
        bool old_file; // a file there before the run
    } cases[] = {
        {"sigterm", SIGTERM, true},
        {"sigterm-new-file", SIGTERM, false},
        {"sigint", SIGINT, true},
        {"sighup", SIGHUP, true},
    };
    const char *asan = getenv("ASAN_OPTIONS");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh_dir("held-" + c.name);
        std::string path = dir + "/picture.png";
        const std::vector<uint8_t> old_bytes = junk(1000);
        std::set<std::string> there;
        if (c.old_file) {
            write_file(path, old_bytes);
            there.insert("picture.png");
        }
        int held[2];
        ASSERT_EQ(pipe(held), 0);
        RunSetup setup;
        setup.environment = {std::string("LD_PRELOAD=") + HELD_RENAME, "HELD_RENAME_FD=" + std::to_string(held[1]),
                             std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
        setup.ready = [&](int) {
            pollfd request = {held[0], POLLIN, 0};
            return poll(&request, 1, 0) > 0;
        };
        setup.signal_number = c.signal_number;
        RunResult run = run_quentar_with({sample_path("hello.voc")}, "", "png:" + path, setup);
        pollfd request = {held[0], POLLIN, 0};
        bool was_held = poll(&request, 1, 0) > 0;
        close(held[0]);
        close(held[1]);
        ASSERT_TRUE(was_held) << "the rename was never held: " << run.err;
        EXPECT_EQ(run.status, 128 + c.signal_number) << run.err;
        EXPECT_EQ(names_in(dir), there) << "a temporary file was left";
        if (c.old_file) {
            EXPECT_TRUE(read_file(path) == old_bytes) << "the old file was changed";
        }
    }
}

// Targets where the system makes no file and takes no picture (/proc): the
// run fails with the reason of the write or the folder, never "No such
// file or directory". Rows for root run only when the tests run as root;
// the others run as NOBODY under root.
TEST(PngTarget, ProcTargetsAreRefusedWithTheirOwnReason)
{
    bool as_root = geteuid() == 0;
    struct Case {
        std::string path;
        bool root; // run as root, else as a user
        std::string error; // after the path on standard error
    } cases[] = {
        {"/proc/version", true, ": Input/output error\n"},        // opened for writing, the write refused
        {"/proc/version", false, ": Permission denied\n"},        // read-only by its mode
        {"/proc/self/foo", true, ": Operation not permitted\n"},  // a folder that makes no new file
        {"/proc/self/foo", false, ": Operation not permitted\n"}, // for anyone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + (c.root ? " as root" : " as a user"));
        if (c.root && !as_root)
            continue;
        std::vector<std::string> args = {sample_path("hello.voc")};
        RunResult run = as_root && !c.root ? run_quentar_as(NOBODY, args, "", "png:" + c.path)
                                           : run_quentar(args, "", "png:" + c.path);
        if (run.status == 126 || run.status == 127)
            GTEST_SKIP() << "cannot run " << QUENTAR_BINARY << " as user " << NOBODY;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, CANNOT_WRITE + c.path + c.error);
    }
}

// A regular file is replaced whole by another (a new inode, the old one
// keeps its bytes) with the old file's mode, whatever the umask says; a
// new file takes the umask's mode.
TEST(PngTarget, RegularFileIsReplacedWithItsMode)
{
    const std::vector<uint8_t> &expected = reference_png();
    std::string dir = fresh_dir("regular");
    struct Mask {
        mode_t old = umask(027); // the program's as well
        ~Mask() { umask(old); }
    } mask;
    const std::string LONGEST = std::string(251, 'n') + ".png"; // NAME_MAX: 255
    struct Case {
        std::string name;
        int mode; // 0: no file there before the run
        int expected_mode;
        bool others; // the file belongs to another user (root only: the run keeps the owner)
    } cases[] = {
        {"open.png", 0666, 0666, false},
        {"private.png", 0600, 0600, false},
        {"group.png", 0640, 0640, false},
        {"odd.png", 0604, 0604, false},
        {"new.png", 0, 0640, false},
        {"theirs.png", 0644, 0644, true},
        {LONGEST, 0, 0640, false},
        {LONGEST, 0644, 0644, false},
    };
    std::set<std::string> names;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        names.insert(c.name);
        int old = -1;
        struct stat before = {};
        if (c.mode != 0) {
            write_file(path, junk(expected.size() * 2));
            if (c.others && geteuid() == 0) {
                ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(chmod(path.c_str(), mode_t(c.mode)), 0);
            old = open(path.c_str(), O_RDONLY);
            ASSERT_GE(old, 0);
            ASSERT_EQ(fstat(old, &before), 0);
        }
        RunResult run = run_into(path);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(read_file(path) == expected) << "the file does not hold the picture alone";
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, mode_t(c.expected_mode));
        if (old >= 0) {
            EXPECT_EQ(after.st_uid, before.st_uid) << "the file changed hands";
            EXPECT_EQ(after.st_gid, before.st_gid) << "the file changed groups";
        }
        if (old >= 0) {
            EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
            struct stat kept;
            ASSERT_EQ(fstat(old, &kept), 0);
            EXPECT_EQ(kept.st_size, before.st_size) << "the old file was written to";
            close(old);
        }
        EXPECT_EQ(names_in(dir), names) << "a temporary file was left";
    }
}

} // namespace

// A target that names a standard stream (/dev/stdout, /dev/stderr,
// /dev/fd/1, /dev/fd/2, however spelled) is the stream the user gave the
// program, though the program points descriptors 1 and 2 elsewhere inside
// (standard error at /dev/null against the libraries' complaints, standard
// output onto standard error in a batch): the picture or the values land
// there, or the run fails saying why where they cannot (a stream closed;
// standard output in a batch, which the report takes); never anywhere else.
// No text goes into an output: where one stream is the picture and the other
// the values, the banner and the settings page are left out, and a failure's
// message goes to standard error; the null device is no standard output,
// though a closed standard output is opened on it.
TEST(PngTarget, StandardStreamNamesAreTheUsers)
{
    std::string dir = temp_dir() + "/streams";
    ASSERT_TRUE(::fresh_dir(dir));
    std::string hello = sample_path("hello.voc");
    const std::vector<uint8_t> &png = reference_png();
    ASSERT_EQ(run_quentar({hello, "--npy", dir + "/values.npy"}, "", "png:" + dir + "/p.png").status, 0);
    const std::vector<uint8_t> npy = read_file(dir + "/values.npy");
    ASSERT_GT(npy.size(), 128u);
    const std::vector<uint8_t> nothing;
    const std::string junk = dir + "/junk.voc";
    write_file(junk, std::vector<uint8_t>(64, 'x'));
    // ON_OUTPUT and ON_ERROR: the bytes on that stream, the texts on the
    // other; SPLIT: the picture on standard output and the values on
    // standard error, SPLIT_SWAPPED the other way, no text on either.
    enum Lands { ON_OUTPUT, ON_ERROR, SPLIT, SPLIT_SWAPPED, FAILS };
    struct Case {
        const char *what;
        std::vector<std::string> args; // "@" for hello.voc
        std::string display;
        std::string output;            // RunSetup's: "" a pipe, "closed"
        const std::vector<uint8_t> *bytes; // what lands
        Lands lands;
        int status;
        std::string message;           // a part of standard error, when it FAILS
    };
    const Case CASES[] = {
        {"the picture on standard error", {"@"}, "png:/dev/stderr", "", &png, ON_ERROR, 0, ""},
        {"the picture on /dev/fd/2", {"@"}, "png:/dev//fd/./2", "", &png, ON_ERROR, 0, ""},
        {"the values on standard error", {"@", "--npy", "/dev/stderr"}, "png:" + dir + "/p.png", "", &npy, ON_ERROR, 0, ""},
        {"the values on standard output", {"@", "--npy", "/dev/stdout"}, "png:" + dir + "/p.png", "", &npy, ON_OUTPUT, 0, ""},
        {"the values on /dev/fd/1", {"@", "--npy=/dev/fd/1"}, "png:" + dir + "/p.png", "", &npy, ON_OUTPUT, 0, ""},
        {"the values on standard output, named before the file", {"--npy", "/dev/stdout", "@"}, "png:" + dir + "/p.png",
         "", &npy, ON_OUTPUT, 0, ""},
        {"the picture of -o on standard error", {"@", "-o", "/dev/stderr"}, "", "", &png, ON_ERROR, 0, ""},
        {"the values on a closed standard output", {"@", "--npy", "/dev/stdout"}, "png:" + dir + "/p.png", "closed",
         nullptr, FAILS, 1, "UhOh! : Cannot write /dev/stdout: Bad file descriptor\n"},
        {"the picture and the values on standard output", {"@", "--npy", "/dev/stdout"}, "png:-", "", nullptr, FAILS,
         2, "the picture and the values are one file"},
        {"a batch's picture on standard error", {"--batch", "--out", "/dev/stderr", "@"}, "", "", &png, ON_ERROR, 0, ""},
        {"a batch's picture on standard output", {"--batch", "--out", "/dev/stdout", "@"}, "", "", nullptr, FAILS, 2,
         "--out /dev/stdout: standard output takes the batch's report"},
        {"a batch's values on standard output", {"--batch", "--npy", "/dev/fd/1", "@"}, "", "", nullptr, FAILS, 2,
         "--npy /dev/fd/1: standard output takes the batch's report"},
        {"a batch's values on standard error", {"--batch", "--out", dir + "/b/{stem}.png", "--npy", "/dev/stderr", "@"},
         "", "", &npy, ON_ERROR, 0, ""},
        {"the picture of -o on standard output, the values on standard error",
         {"@", "-o", "/dev/stdout", "--npy", "/dev/stderr"}, "", "", nullptr, SPLIT, 0, ""},
        {"the values on standard output, the picture of -o on standard error",
         {"@", "-o", "/dev/stderr", "--npy", "/dev/stdout"}, "", "", nullptr, SPLIT_SWAPPED, 0, ""},
        {"png:/dev/stdout, the values on standard error", {"@", "--npy", "/dev/stderr"}, "png:/dev/stdout", "",
         nullptr, SPLIT, 0, ""},
        {"png:-, the values on /dev/fd/2", {"@", "--npy=/dev/fd/2"}, "png:-", "", nullptr, SPLIT, 0, ""},
        {"png:/dev/fd/2, the values on standard output", {"--npy", "/dev/stdout", "@"}, "png:/dev/fd/2", "", nullptr,
         SPLIT_SWAPPED, 0, ""},
        {"both streams outputs, the settings page of a rejected switch", {"@", "/Q", "-o", "-", "--npy", "/dev/stderr"},
         "", "", nullptr, SPLIT, 0, ""},
        {"both streams outputs, a rejected switch and no key", {"@", "/Q", "--npy", "/dev/stderr"}, "png:-", "",
         nullptr, FAILS, 2, "UhOh! : Invalid switch\n"},
        {"both streams outputs, a file of no format", {junk, "-o", "/dev/stdout", "--npy", "/dev/stderr"}, "", "",
         nullptr, FAILS, 1, "UhOh! : Unrecognized file format\n"},
        {"-o /dev/null as standard output is, the values on standard error",
         {"@", "-o", "/dev/null", "--npy", "/dev/stderr"}, "", "/dev/null", &npy, ON_ERROR, 0, ""},
        {"-o /dev/null, standard output closed", {"@", "-o", "/dev/null"}, "", "closed", &nothing, ON_ERROR, 0, ""},
        {"png:/dev/null, standard output closed", {"@"}, "png:/dev/null", "closed", &nothing, ON_ERROR, 0, ""},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        for (const std::string &a : c.args)
            args.push_back(a == "@" ? hello : a);
        RunSetup setup;
        setup.output = c.output;
        RunResult run = run_quentar_with(args, "", c.display, setup);
        EXPECT_EQ(run.status, c.status) << run.err;
        bool batch = args[0] == "--batch";
        if (c.lands == FAILS) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            continue;
        }
        if (c.lands == SPLIT || c.lands == SPLIT_SWAPPED) {
            const std::string picture(png.begin(), png.end()), values(npy.begin(), npy.end());
            EXPECT_TRUE(run.out == (c.lands == SPLIT ? picture : values)) << "standard output: " << run.out.size()
                                                                          << " bytes, " << run.out.substr(0, 64);
            EXPECT_TRUE(run.err == (c.lands == SPLIT ? values : picture)) << "standard error: " << run.err.size()
                                                                          << " bytes, " << run.err.substr(0, 64);
            continue;
        }
        const std::string &landed = c.lands == ON_ERROR ? run.err : run.out;
        const std::string &texts = c.lands == ON_ERROR ? run.out : run.err;
        EXPECT_EQ(landed, std::string(c.bytes->begin(), c.bytes->end()));
        if (batch) { // the report on standard output, or the texts on standard error
            EXPECT_NE(texts.find("\"status\": \"ok\""), std::string::npos) << texts;
        } else if (setup.output.empty()) { // the texts where the test can read them
            EXPECT_EQ(texts, BANNER);
        }
    }
}
