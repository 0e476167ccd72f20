// Temporary files on POSIX systems: made in $TMPDIR (or /tmp) with no name
// at all where the system can (O_TMPFILE), else unlinked as soon as made.
#include "platform/system/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

const char *temporary_folder()
{
    const char *folder = getenv("TMPDIR");
    // An empty TMPDIR counts as unset; temporary_folder_named must keep the same rule to name the
    // right folder.
    return folder && *folder ? folder : "/tmp";
}

int open_unnamed(const char *folder)
{
#ifdef O_TMPFILE
    // With O_TMPFILE, O_EXCL forbids linking the file to a name later.
    int fd = open(folder, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // These three errors mean O_TMPFILE is unsupported here, so the named way is tried; any other
    // leaves errno for temporary_open.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
#endif
    std::string name = std::string(folder) + "/.quentar-XXXXXX";
    // Replaces the X's within name itself, so unlink gets the name really made.
    int named = mkostemp(&name[0], O_CLOEXEC);
    if (named >= 0)
        unlink(name.c_str());
    return named;
}

} // namespace

std::string temporary_folder_named()
{
    const char *folder = getenv("TMPDIR");
    return folder && *folder ? std::string(folder) + " (TMPDIR)" : "/tmp";
}

int temporary_open(OpenFile &file)
{
    int fd = open_unnamed(temporary_folder());
    if (fd < 0)
        return errno;
    file.handle = fd;
    file.length = 0;
    file.stream = false;
    return 0;
}

int temporary_write(OpenFile &file, const uint8_t *bytes, int64_t count)
{
    while (count > 0) {
        // Written at file.length, not the descriptor's offset, so a short write resumes where it
        // ended.
        ssize_t done = pwrite(int(file.handle), bytes, size_t(count < (1 << 30) ? count : (1 << 30)), file.length);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return errno;
        bytes += done;
        count -= done;
        // Grows with each partial write: after an error it still counts the bytes written.
        file.length += done;
    }
    return 0;
}
