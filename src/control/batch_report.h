// The batch's report: one JSON object a line for each input, and the
// progress line for a terminal. Pure functions of what each file gave.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum FileStatus { FILE_OK, FILE_SKIPPED, FILE_ERROR };

// What one input gave.
struct FileReport {
    size_t index = 0;        // the input's position in the whole list, from 0
    std::string in;          // the name as given
    std::string out;         // the picture's path
    std::string npy;         // the values' path; empty: none asked for
    FileStatus status = FILE_ERROR;
    std::string error;       // for FILE_ERROR: the failure's message
    bool sound_known = false; // the sound was read: its rate and length are known
    int32_t rate = 0;
    double seconds = 0;      // the sound's length
    double ms = 0;           // the time this input took
};

// BYTES as a JSON string with its quotes. Valid UTF-8 stays as it is; each
// byte that is not part of a valid UTF-8 sequence becomes \udc80 to \udcff
// (the byte plus 0xdc00, as Python's "surrogateescape" reads file names).
std::string json_string(const std::string &bytes);
// The report's line for REPORT, with its newline:
// {"index": 0, "in": ..., "out": ..., "status": "ok", "rate": 8000, "seconds": 1.234, "ms": 2.345}
// ("npy": ... after "out" when the values are written too)
// "error" only for an error; "rate" and "seconds" null when the sound was not read.
std::string report_line(const FileReport &report);

// "quentar: 12 of 1000 files, 1 failed, 250 files/s, 4 s left" (no newline).
std::string progress_text(long done, long total, long failures, double elapsed_s);
