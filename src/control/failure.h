// Every way the run can fail, and the one place that reports a failure.
// Stages return a result; only the control layer calls fail(), which ends
// the process (through end_run), and never from a worker's thread.
#pragma once
#include <string>

enum Failure {
    FAIL_CANNOT_OPEN,    // the sound file cannot be opened
    FAIL_OUT_OF_MEMORY,  // memory that the run asks for cannot be had
    FAIL_CANNOT_READ,    // the sound file cannot be read
    FAIL_BAD_FORMAT,     // no reader knows the file, or it holds no sound
    FAIL_GRAPHICS,       // the graphics screen cannot be opened
    FAIL_PICTURE_WRITE,  // the PNG picture cannot be written
    FAIL_FILE_CHANGED,   // the mapped file shrank or failed under the run
    FAIL_REJECTED_SWITCH, // a switch was rejected and no key can come to go on
    FAIL_NO_DECODER,     // the file needs libsndfile, which cannot be loaded
    FAIL_OUTPUT_WRITE,   // standard output cannot take the text written to it
    FAIL_SPAN_PAST_END,  // --from is at or after the end of the sound
    FAIL_LOW_RATE,       // the readable view of a sound below 100 Hz
    FAIL_TEMPORARY_FILE, // a stream's temporary file cannot be made or written
    FAILURE_KINDS,       // the count of the failures above, not one
};

// Prints the failure's message on its stream and ends with its status:
// 2 for a rejected switch, as for any command-line error, else 1.
// ERROR is the system's error number where one is involved; DETAIL and
// HINT are texts for the graphics failures.
[[noreturn]] void fail(Failure failure, int error = 0, const char *detail = nullptr,
                       const char *hint = nullptr);
// fail() without the end: prints the message and returns its status, for a
// run that decides itself when to end.
int print_failure(Failure failure, int error = 0, const char *detail = nullptr, const char *hint = nullptr);

// Writes out what standard output holds; when it cannot be written, ends
// the run with FAIL_OUTPUT_WRITE.
void check_output();

// What a stage that may fail returns: success, or the failure with the
// texts that go with it.
struct Outcome {
    bool ok = true;
    Failure failure = FAIL_CANNOT_OPEN;
    int error = 0;          // the system's error number, where one is involved
    std::string detail;     // what the system or a library said
    const char *hint = nullptr;
};
Outcome failed(Failure failure, int error = 0, const std::string &detail = "", const char *hint = nullptr);
// fail() for an outcome that did not succeed.
[[noreturn]] void fail(const Outcome &outcome);
// The failure's message as one line without its "UhOh! : " (the hint left
// out), for a report that goes on after it.
std::string failure_text(const Outcome &outcome);

// From here on, a mapped page of a file that cannot be read any more
// (SIGBUS) is no crash: the load or the stage that reads the sound finds
// it (sound_file_lost) and returns FAIL_FILE_CHANGED for that file.
void watch_mapped_file();

// RUN(ARGC, ARGV)'s status. Memory that a request of the program cannot
// have throws std::bad_alloc on whatever thread asked; on a worker, the pool
// of ordered pieces hands it to the thread that owns the work. Here it ends
// the run with FAIL_OUT_OF_MEMORY, the terminal given back first; the
// batch's files each have theirs as that file's failure.
int run_failing_out_of_memory(int (*run)(int argc, char **argv), int argc, char **argv);

