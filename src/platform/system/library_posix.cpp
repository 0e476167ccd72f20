// Loading a shared library at run time on POSIX systems, with dlopen.
// Every lookup's failure is reported with the loader's own text.
#include "platform/system/library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

const char *const SDL2_LIBRARY = "libSDL2-2.0.so.0";
const char *const SNDFILE_HINT = "libsndfile is needed for this file: install it (Debian: sudo apt-get install libsndfile1).";
const char *const SNDFILE_LIBRARY = "libsndfile.so.1";

namespace {

void *failed(const char *name, std::string &reason)
{
    const char *error = dlerror();
    reason = std::string("cannot load ") + name + ": " + (error ? error : "no reason given");
    return nullptr;
}

} // namespace

void *library_load(const char *name, std::string &reason, bool *not_found)
{
    void *library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library)
        return library;
    failed(name, reason);
    // The loader says which file it did not find in the system's words:
    // "libsndfile.so.1: cannot open shared object file: No such file or directory".
    if (not_found)
        *not_found = reason.find(strerror(ENOENT)) != std::string::npos;
    return nullptr;
}

void *library_function(void *library, const char *name, std::string &reason)
{
    void *function = dlsym(library, name);
    return function ? function : failed(name, reason);
}
