// Shared test helpers: running the real binary, reading its PNG back,
// and building voice files as byte arrays.
#pragma once

// Whether this is an AddressSanitizer build, by GCC's macro or clang's
// feature test: such builds read files into heap blocks instead of mapping them.
#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif
// Whether this is a ThreadSanitizer build, whose runtime is linked into the
// program: its functions come before those of a library preloaded into it.
#if defined(__SANITIZE_THREAD__)
#define THREAD_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_SANITIZED_BUILD 1
#endif
#endif
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct RunResult {
    int status = -1;        // exit status, or 128 + signal number
    std::string out;        // standard output
    std::string err;        // standard error
};

// What every run with a file name prints first on standard output.
extern const std::string BANNER;

// Runs the real binary with ARGS (program name excluded), INPUT as its
// standard input, and QUENTAR_DISPLAY set to DISPLAY (unset when empty).
RunResult run_quentar(const std::vector<std::string> &args, const std::string &input,
                      const std::string &display, int timeout_seconds = 60);
// The same run as USER, who is also the group and has no other groups.
// Status 126 when the rights cannot be changed to those.
RunResult run_quentar_as(int user, const std::vector<std::string> &args, const std::string &input,
                         const std::string &display, int timeout_seconds = 60);

// What run_quentar_with adds to a run. POSIX systems only: elsewhere a
// run with any of it is not started (status 126).
struct RunSetup {
    std::vector<std::string> environment; // "NAME=value" entries added
    std::string output;                   // standard output: empty, a pipe read back; "closed"; else this file's path
    bool input_stays_open = false;        // no end of standard input after INPUT while the run lasts
    std::function<bool(int)> ready;       // asked of the run's process number while it lasts; once true,
    int signal_number = 0;                // this signal is sent to it
};
RunResult run_quentar_with(const std::vector<std::string> &args, const std::string &input,
                           const std::string &display, const RunSetup &setup, int timeout_seconds = 60);
// Whether process PID sleeps in system call CALL (a SYS_ number) with
// FIRST as its first argument; false where the system does not tell.
bool sleeps_in(int pid, long call, long first);

// The user that tests run by root take on where root's rights would make
// a refusal impossible (a file it cannot read, a folder it cannot write).
const int NOBODY = 65534;

// CHECK's result, with CHECK run in a child process as USER (who is also
// the group and has no other groups); or a failure that says how the child
// ended. CHECK tells by its result alone: assertions in the child are not
// seen here. CAN_BECOME is false when the rights cannot be changed to those.
// The child ends by _exit, so that none of this process's exit handlers run.
testing::AssertionResult check_as(int user, const std::function<testing::AssertionResult()> &check,
                                  bool &can_become);

struct Picture {
    int width = 0;
    int height = 0;
    int bit_depth = 0;                           // of the file: 4 or 8
    std::vector<uint8_t> pixels;                 // palette indices, row by row
    std::vector<std::array<uint8_t, 3>> palette; // red, green, blue
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads an indexed PNG of 4 or 8 bits a pixel; false when it is missing or of another kind.
bool read_png(const std::string &path, Picture &picture);
// Whether PICTURE is the 4-bit 640 x 480 PNG of the 16 colours whose pixels
// are WANT's (row by row, as the model gives them); else the first difference.
testing::AssertionResult is_model_picture(const Picture &picture, const std::vector<uint8_t> &want);

// A fresh empty folder for this test program, removed when the process
// that made it exits (not by a child of that process).
std::string temp_dir();
// Makes DIR a new empty folder of MODE, in place of whatever was there: a
// test run again in the same process finds its own folder from before.
testing::AssertionResult fresh_dir(const std::string &dir, unsigned mode = 0755);
bool file_exists(const std::string &path);
void write_file(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> read_file(const std::string &path);
// fopen for a path in UTF-8, as the program takes its names.
FILE *open_file(const std::string &path, const char *mode);

// The environment variable NAME of this process, set or removed.
void set_env(const std::string &name, const std::string &value);
void unset_env(const std::string &name);
// Removes the file or empty folder PATH: 0, or the error number (ENOENT
// when nothing is there).
int remove_path(const std::string &path);
bool make_dir(const std::string &path);
std::string current_dir();
bool change_dir(const std::string &path);
// Makes PATH a sparse file of LENGTH bytes that begins with START; an empty
// text when that worked, else why not.
std::string make_sparse(const std::string &path, const std::vector<uint8_t> &start, int64_t length);

// Whether this is a POSIX system: FIFOs, device files, symbolic links that
// any user may make, file names of any bytes but '/' and NUL. Elsewhere
// make_fifo and make_symlink fail.
extern const bool POSIX_SYSTEM;
bool make_fifo(const std::string &path);
bool make_symlink(const std::string &target, const std::string &path);

// While one lives, standard input is a pipe whose other end this writes;
// after it, standard input is what it was. The keyboard starts afresh both times.
class PipedInput {
public:
    PipedInput();
    ~PipedInput();
    PipedInput(const PipedInput &) = delete;
    PipedInput &operator=(const PipedInput &) = delete;
    bool write(const std::string &bytes);
    // The input's end: a read after the bytes written finds it.
    void close_write();

private:
    intptr_t saved_ = -1;
    intptr_t write_end_ = -1;
};
// Standard input from the null device (empty at once) from here on.
bool input_from_null();

// A voice file header of 26 bytes ("Creative Voice File", 0x1a, ...).
std::vector<uint8_t> voc_file_header();
// A whole voice file: header, one type-1 block with time constant TC,
// then SAMPLES (taken as they are, no terminator added).
std::vector<uint8_t> voc_type1(uint8_t tc, const std::vector<uint8_t> &samples);
// The same with an extended block (type 8) of time constant TC16 in front.
std::vector<uint8_t> voc_type8(uint16_t tc16, const std::vector<uint8_t> &samples);

// The classic voice reader alone on FILE_NAME, the file placed as the
// program places it, for frames of RESO samples (already doubled in hi-res
// mode). On LOAD_CANNOT_OPEN and LOAD_CANNOT_READ, ERROR holds errno.
LoadResult load_voice(const char *file_name, int reso, Sound &sound, int &error);
// The same for a file image in memory (no file is touched).
LoadResult load_voice_bytes(const uint8_t *bytes, int64_t length, int reso, Sound &sound);

std::string sample_path(const std::string &name);
// The PNG of hello.voc with no keys, as a run into a fresh file writes it
// (made once, in this program's temporary folder).
const std::vector<uint8_t> &reference_png();

// Little-endian fields appended to TO.
void put16(std::vector<uint8_t> &to, uint32_t v);
void put32(std::vector<uint8_t> &to, uint32_t v);
// A 16-bit PCM WAV of FRAMES frames of CHANNELS channels at RATE; sample i
// of the whole file is VALUE(i). DATA_CLAIM: the data chunk's size field,
// 0 for the truth.
std::vector<uint8_t> wav16(int64_t frames, int channels, uint32_t rate, int16_t (*value)(int64_t),
                           uint32_t data_claim = 0);

// COUNT bytes of loud pseudo-random noise from SEED: every column of its
// spectrogram has colour.
std::vector<uint8_t> noise(size_t count, uint32_t seed = 12345);
