// A folder's or a file's identity on POSIX systems: its device and inode,
// from stat.
#include "platform/system/file_identity.h"

#include <sys/stat.h>

namespace {

std::string identity(const struct stat &st)
{
    // The colon keeps pairs apart: device 1 with inode 23 gives "1:23" and device 12 with inode 3
    // gives "12:3", where both would otherwise read "123".
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

} // namespace

std::string folder_identity(const std::string &folder)
{
    struct stat st;
    // A failed stat also ends here, so two empty results do not mean one folder.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "";
    return identity(st);
}

std::string file_identity(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    return identity(st);
}

std::string standard_input_identity()
{
    struct stat st;
    if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    return identity(st);
}

std::string descriptor_identity(int descriptor)
{
    struct stat st;
    // A descriptor that is not open, such as -1, fails in fstat and gives the empty text too.
    if (fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    return identity(st);
}

std::string name_as_compared(const std::string &name)
{
    return name;
}
