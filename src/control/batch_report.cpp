// The report's JSON lines: strings escaped byte by byte, numbers written in
// the C locale's way, and the progress line's words.
#include "control/batch_report.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at P (LEFT bytes there), or 0:
// no overlong form, no surrogate, nothing beyond U+10FFFF.
size_t utf8_length(const unsigned char *p, size_t left)
{
    unsigned char c = p[0];
    // The bytes 0x80 to 0xbf only continue a sequence, and 0xc0 and 0xc1 could only begin overlong
    // forms, so none of them counts as a first byte.
    size_t length = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    // Must come before the loop below, which reads up to p[length - 1]: a sequence cut off by the
    // end of the string gives 0 instead of a read past it.
    if (length == 0 || length > left)
        return 0;
    for (size_t i = 1; i < length; i++)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    // These four first bytes narrow the range of the second: e0 and f0 would otherwise allow
    // overlong forms, ed surrogates, f4 values above U+10FFFF.
    if ((c == 0xe0 && p[1] < 0xa0) || (c == 0xed && p[1] >= 0xa0) || (c == 0xf0 && p[1] < 0x90) ||
        (c == 0xf4 && p[1] >= 0x90))
        return 0;
    return length;
}

const char *status_word(FileStatus status)
{
    return status == FILE_OK ? "ok" : status == FILE_SKIPPED ? "skipped" : "error";
}

} // namespace

std::string json_string(const std::string &bytes)
{
    std::string out = "\"";
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t size = bytes.size();
    for (size_t at = 0; at < size;) {
        unsigned char c = p[at];
        size_t length = utf8_length(p + at, size - at);
        char escape[8];
        if (length == 0) {
            snprintf(escape, sizeof escape, "\\udc%02x", c);
            out += escape;
            at++;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20) {
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out.append(bytes, at, length);
        }
        at += length;
    }
    return out + "\"";
}

std::string report_line(const FileReport &report)
{
    std::string line = "{\"index\": " + std::to_string(report.index) + ", \"in\": " + json_string(report.in) +
                       ", \"out\": " + json_string(report.out);
    if (!report.npy.empty())
        line += ", \"npy\": " + json_string(report.npy);
    line += std::string(", \"status\": \"") + status_word(report.status) + "\"";
    if (report.status == FILE_ERROR)
        line += ", \"error\": " + json_string(report.error);
    char numbers[128];
    if (report.sound_known)
        snprintf(numbers, sizeof numbers, ", \"rate\": %ld, \"seconds\": %.3f", long(report.rate), report.seconds);
    else
        snprintf(numbers, sizeof numbers, ", \"rate\": null, \"seconds\": null");
    line += numbers;
    snprintf(numbers, sizeof numbers, ", \"ms\": %.3f}\n", report.ms);
    return line + numbers;
}

std::string progress_text(long done, long total, long failures, double elapsed_s)
{
    // Stays 0 until a file is done and time has passed, which keeps the division below from a zero
    // rate. With 250 of 1000 files after 2 s it is 125 files/s, leaving 750 / 125 = 6 s.
    double rate = elapsed_s > 0 ? done / elapsed_s : 0;
    char text[160];
    if (rate > 0)
        snprintf(text, sizeof text, "quentar: %ld of %ld files, %ld failed, %.0f files/s, %.0f s left", done, total,
                 failures, rate, (total - done) / rate);
    else
        snprintf(text, sizeof text, "quentar: %ld of %ld files, %ld failed", done, total, failures);
    return text;
}
