// Loading a shared library at run time and finding its functions by name.
// A library once loaded stays: threads and exit handlers it started may run its code.
#pragma once
#include <string>

// The library NAME, or null with the reason in REASON and, when asked,
// whether it failed because the library (or one it needs) was not found
// in NOT_FOUND, rather than for another reason (no memory to map it).
void *library_load(const char *name, std::string &reason, bool *not_found = nullptr);
// The function NAME in LIBRARY, or null with the reason in REASON.
void *library_function(void *library, const char *name, std::string &reason);

// The file names of the SDL2 library and of libsndfile on this system.
extern const char *const SDL2_LIBRARY;
extern const char *const SNDFILE_LIBRARY;
// What to do when libsndfile cannot be loaded.
extern const char *const SNDFILE_HINT;
