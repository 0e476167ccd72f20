// The options that choose what a picture shows: --whole, a span --from S
// --to T (seconds, "12.25" or "m:ss.fff" or "h:mm:ss.fff"), and --npy FILE
// for the plotted values; read alike by the single run and the batch.
#pragma once
#include <cstdint>
#include <string>

#include "display/readable_view.h"
#include "display/span.h"

// A time in seconds exactly as written: whole seconds and the digits of the fraction.
struct Seconds {
    bool given = false;
    uint64_t whole = 0;   // UINT64_MAX for as many or more: any such span is beyond any sound
    std::string digits;   // the whole seconds exactly, in decimal without leading zeros ("" for 0)
    std::string fraction; // decimal digits after the point, without trailing zeros
};

struct ViewOptions {
    bool whole = false;
    Seconds from, to;
    std::string npy; // the values' file, or the batch's template for it; empty: none
    int threads = 1; // that work out the whole view of one sound (whole_threads)
    ReadableOptions readable; // --readable, and --fmax, --log, --range, --dbfs that imply it
    std::string output;       // -o FILE, --output FILE: the picture as a PNG there; empty: none
};

// The threads for the whole view of one sound: VALUE (QUENTAR_THREADS),
// plain digits from 1 to 1024, at most PROCESSORS; unset or empty,
// PROCESSORS shared among the JOBS files that a batch draws at once (at
// least one each). Any other VALUE: 0, and why in WHY.
int whole_threads(const char *value, int processors, int jobs, std::string &why);

// Reads TEXT as seconds; false when it is none of the forms.
bool parse_seconds(const char *text, Seconds &seconds);
// floor(SECONDS * RATE), exactly, as large as 63 bits hold.
int64_t sample_at(const Seconds &seconds, int32_t rate);

// Reads the option at ARGV[I] (and its value after it, or after "="),
// -o FILE among them:
// 1 when it was one of these, I on its last argument; 0 when it is none of
// them; -1 when its value is wrong, with why in WHY.
int read_view_option(int argc, char **argv, int &i, ViewOptions &options, std::string &why);
// Once every option is read: false, with why, when the span is empty (S >= T,
// S 0 without --from).
bool view_options_valid(const ViewOptions &options, std::string &why);

// The span of a sound of COUNT samples at RATE; false when --from puts its
// start at or after the end.
bool span_of(const ViewOptions &options, int64_t count, int32_t rate, Span &span);
