// The view options: seconds read digit by digit, so that a sample position
// is worked out from the decimal exactly, without binary floating point.
#include "control/view_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>

namespace {

const long MOST_THREADS = 1024;                 // QUENTAR_THREADS' largest value

// Digits from TEXT up to a character that is not one, into DIGITS; the count read.
int read_digits(const char *&text, std::string &digits)
{
    digits.clear();
    for (; isdigit((unsigned char)*text); text++)
        digits += *text;
    return int(digits.size());
}

// The decimal number DIGITS (without leading zeros) times MULTIPLIER plus
// ADD, each below 100: exactly, however many digits.
std::string multiply_add(const std::string &digits, unsigned multiplier, unsigned add)
{
    std::string out;
    unsigned carry = add;
    for (size_t i = digits.size(); i-- > 0;) {
        unsigned v = unsigned(digits[i] - '0') * multiplier + carry;
        out.insert(out.begin(), char('0' + v % 10));
        carry = v / 10;
    }
    for (; carry > 0; carry /= 10)
        out.insert(out.begin(), char('0' + carry % 10));
    size_t first = out.find_first_not_of('0');
    return first == std::string::npos ? "" : out.substr(first);
}

// Whether A is less than B.
bool earlier(const Seconds &a, const Seconds &b)
{
    if (a.digits.size() != b.digits.size()) // numbers without leading zeros
        return a.digits.size() < b.digits.size();
    if (a.digits != b.digits)
        return a.digits < b.digits;
    return a.fraction < b.fraction; // digit strings without trailing zeros compare as fractions
}

} // namespace

int whole_threads(const char *value, int processors, int jobs, std::string &why)
{
    if (!value || !*value)
        return std::max(1, processors / std::max(1, jobs));
    // Plain digits, as --shard takes them: no sign, no space.
    long given = 0;
    const char *at = value;
    for (; *at >= '0' && *at <= '9' && given <= MOST_THREADS; at++)
        given = given * 10 + (*at - '0');
    if (*at != '\0' || given < 1 || given > MOST_THREADS) {
        why = std::string("QUENTAR_THREADS is \"") + value + "\", not a number from 1 to " +
              std::to_string(MOST_THREADS);
        return 0;
    }
    // More threads than processors would only wait for each other (and
    // hold a reader each): as many as there are processors start.
    return int(std::min<long>(given, std::max(1, processors)));
}

bool parse_seconds(const char *text, Seconds &seconds)
{
    // Up to three parts separated by ":", the later ones of two digits below
    // 60; a fraction only after the last. The first part has any number of
    // digits: every such value is a time, however far beyond any sound.
    std::string parts[3];
    int count = 0;
    const char *at = text;
    for (;;) {
        int digits = read_digits(at, parts[count]);
        bool later = count > 0;
        if ((later && (digits != 2 || parts[count] >= "60")) || (!later && digits == 0 && *at != '.'))
            return false;
        count++;
        if (*at != ':')
            break;
        if (count == 3)
            return false;
        at++;
    }
    std::string fraction;
    if (*at == '.') {
        at++;
        for (; isdigit((unsigned char)*at); at++)
            fraction += *at;
        if (fraction.empty() && at - text == 1) // "." alone
            return false;
    }
    if (*at != '\0')
        return false;
    std::string whole = multiply_add(parts[0], 1, 0);
    for (int p = 1; p < count; p++)
        whole = multiply_add(whole, 60, unsigned(std::stoul(parts[p])));
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    seconds.given = true;
    seconds.digits = whole;
    seconds.whole = whole.size() > 19 ? UINT64_MAX : whole.empty() ? 0 : std::stoull(whole);
    seconds.fraction = fraction;
    return true;
}

int64_t sample_at(const Seconds &seconds, int32_t rate)
{
    // floor(0.d1 d2 ... dn * rate) is the carry out of the product of the
    // digits and the rate, multiplied from the last digit on.
    uint64_t carry = 0;
    for (size_t i = seconds.fraction.size(); i-- > 0;)
        carry = (uint64_t(seconds.fraction[i] - '0') * uint64_t(uint32_t(rate)) + carry) / 10;
    const uint64_t r = uint64_t(uint32_t(rate));
    if (r != 0 && seconds.whole > (uint64_t(INT64_MAX) - carry) / r)
        return INT64_MAX;
    return int64_t(seconds.whole * r + carry);
}

namespace {

// The readable view's options without a value.
struct Flag {
    const char *name;
    bool ReadableOptions::*flag;
};
const Flag READABLE_FLAGS[] = {
    {"--readable", &ReadableOptions::on}, // the view itself
    {"--log", &ReadableOptions::log},     // a logarithmic frequency axis
    {"--dbfs", &ReadableOptions::dbfs},   // the top level 0 dB, not the loudest cell's
};

// A whole number from LEAST to MOST, all of TEXT.
bool read_integer(const char *text, long least, long most, long &value)
{
    char *end = nullptr;
    if (!isdigit((unsigned char)*text))
        return false;
    errno = 0;
    value = strtol(text, &end, 10);
    return *end == '\0' && errno == 0 && value >= least && value <= most;
}

// The readable view's options with a value: --fmax HZ, --range DB.
int read_readable_value(const char *name, const char *value, ViewOptions &options, std::string &why)
{
    long v = 0;
    if (strcmp(name, "--fmax") == 0) {
        // Any run of digits: above half of any rate it is the same as half the rate.
        std::string digits;
        const char *at = value;
        if (read_digits(at, digits) == 0 || *at != '\0' || digits.find_first_not_of('0') == std::string::npos) {
            why = std::string("--fmax takes a whole number of hertz from 1 on, not \"") + value + "\"";
            return -1;
        }
        uint64_t hz = 0;
        for (char d : digits)
            hz = std::min<uint64_t>(UINT32_MAX, hz * 10 + uint64_t(d - '0'));
        options.readable.fmax = uint32_t(hz);
    } else {
        if (!read_integer(value, 10, 200, v)) {
            why = std::string("--range takes a whole number of decibels from 10 to 200, not \"") + value + "\"";
            return -1;
        }
        options.readable.range = int(v);
    }
    options.readable.on = true;
    return 1;
}

} // namespace

int read_view_option(int argc, char **argv, int &i, ViewOptions &options, std::string &why)
{
    const char *a = argv[i];
    if (strcmp(a, "--whole") == 0) {
        options.whole = true;
        return 1;
    }
    for (const Flag &f : READABLE_FLAGS)
        if (strcmp(a, f.name) == 0) {
            options.readable.*f.flag = true;
            options.readable.on = true;
            return 1;
        }
    const char *NAMES[] = {"--from", "--to", "--npy", "--fmax", "--range", "--output", "-o"};
    for (const char *name : NAMES) {
        size_t n = strlen(name);
        if (strncmp(a, name, n) != 0 || (a[n] != '\0' && a[n] != '='))
            continue;
        const char *value = a[n] == '=' ? a + n + 1 : i + 1 < argc ? argv[++i] : "";
        if (strcmp(name, "--fmax") == 0 || strcmp(name, "--range") == 0)
            return read_readable_value(name, value, options, why);
        if (strcmp(name, "--output") == 0 || strcmp(name, "-o") == 0) {
            if (!*value) {
                why = std::string(name) + " needs a file";
                return -1;
            }
            options.output = value;
            return 1;
        }
        if (strcmp(name, "--npy") == 0) {
            if (!*value) {
                why = "--npy needs a file";
                return -1;
            }
            options.npy = value;
            return 1;
        }
        Seconds &seconds = strcmp(name, "--from") == 0 ? options.from : options.to;
        if (!parse_seconds(value, seconds)) {
            why = std::string(name) + " takes seconds (12.25, 1:02.5 or 1:00:02.5), not \"" + value + "\"";
            return -1;
        }
        return 1;
    }
    return 0;
}

bool view_options_valid(const ViewOptions &options, std::string &why)
{
    if (options.from.given && options.to.given && !earlier(options.from, options.to)) {
        why = "--from must come before --to";
        return false;
    }
    if (!options.from.given && options.to.given && !earlier(Seconds(), options.to)) {
        why = "--to must come after the start (0 without --from)";
        return false;
    }
    return true;
}

bool span_of(const ViewOptions &options, int64_t count, int32_t rate, Span &span)
{
    int64_t a = options.from.given ? sample_at(options.from, rate) : 0;
    int64_t b = options.to.given ? sample_at(options.to, rate) : count;
    if (b > count)
        b = count;
    if (options.from.given && a >= count)
        return false;
    span.first = a;
    span.count = b > a ? b - a : 0;
    return true;
}
