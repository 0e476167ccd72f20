// A folder's identity on POSIX systems: its device and inode, from stat.
#include "platform/system/file_identity.h"

#include <sys/stat.h>

std::string folder_identity(const std::string &folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string name_as_compared(const std::string &name)
{
    return name;
}
