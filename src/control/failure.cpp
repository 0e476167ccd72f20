// The failure messages, their streams and statuses, printed by one function.
// A failure never ends with status 0: it is never reported as success.
#include "control/failure.h"

#include "platform/system/console.h"
#include "platform/system/error_text.h"
#include "platform/system/file_map.h"
#include "platform/system/start.h"
#include "platform/system/streams.h"

#include <cerrno>
#include <cstdio>
#include <new>

namespace {

enum Style {
    SYSTEM_ERROR, // "UhOh! : <system text>\n" on standard error, like perror("UhOh! ")
    OWN_MESSAGE,  // the text as it stands, on standard output (where the console's texts go)
    OWN_ERROR,    // the text as it stands, on standard error
    WITH_DETAIL,  // "UhOh! : <text><detail>\n" and the hint line, on standard error
    SAID_ALREADY, // nothing more: the console shows what went wrong
};

struct Message {
    Style style;
    const char *text;
    int status;
};

const Message MESSAGES[] = {
    {SYSTEM_ERROR, nullptr, 1},                                // FAIL_CANNOT_OPEN
    {OWN_MESSAGE, "UhOh! : Out of memory\n", 1},               // FAIL_OUT_OF_MEMORY
    {SYSTEM_ERROR, nullptr, 1},                                // FAIL_CANNOT_READ
    {OWN_MESSAGE, "UhOh! : Unrecognized file format\n", 1},    // FAIL_BAD_FORMAT
    {WITH_DETAIL, "Cannot open the graphics screen: ", 1},     // FAIL_GRAPHICS
    {WITH_DETAIL, "Cannot write ", 1},                         // FAIL_PICTURE_WRITE
    {OWN_ERROR, "UhOh! : Cannot read the file: it shrank or failed while in use\n", 1}, // FAIL_FILE_CHANGED
    {SAID_ALREADY, nullptr, 2},                                // FAIL_REJECTED_SWITCH
    {WITH_DETAIL, "Cannot decode the file: ", 1},              // FAIL_NO_DECODER
    {WITH_DETAIL, "Cannot write the standard output: ", 1},   // FAIL_OUTPUT_WRITE
    {WITH_DETAIL, "The span starts at or after the end: the sound is ", 1}, // FAIL_SPAN_PAST_END
    {WITH_DETAIL, "The readable view needs a rate of 100 Hz or more: the sound's is ", 1}, // FAIL_LOW_RATE
    {WITH_DETAIL, "Cannot ", 1},                               // FAIL_TEMPORARY_FILE
};
static_assert(sizeof MESSAGES / sizeof MESSAGES[0] == FAILURE_KINDS, "a message for every failure");

} // namespace

int print_failure(Failure failure, int error, const char *detail, const char *hint)
{
    const Message &message = MESSAGES[failure];
    switch (message.style) {
    case SYSTEM_ERROR:
        fflush(stdout);
        fprintf(message_stream(), "%s: %s\n", "UhOh! ", error_text(error).c_str());
        break;
    case OWN_MESSAGE: // on standard error where both streams are outputs
        fputs(message.text, texts_left_out() ? message_stream() : stdout);
        break;
    case OWN_ERROR:
        fflush(stdout);
        fputs(message.text, message_stream());
        break;
    case WITH_DETAIL:
        fflush(stdout);
        fprintf(message_stream(), "UhOh! : %s%s\n", message.text, detail ? detail : "");
        if (hint && *hint)
            fprintf(message_stream(), "%s\n", hint);
        break;
    case SAID_ALREADY: // unless the console's texts were left out
        if (texts_left_out())
            fputs("UhOh! : Invalid switch\n", message_stream());
        break;
    }
    return message.status;
}

void fail(Failure failure, int error, const char *detail, const char *hint)
{
    end_run(print_failure(failure, error, detail, hint));
}

void check_output()
{
    if (fflush(stdout) == 0 && !ferror(stdout) && !output_was_closed())
        return;
    int error = output_was_closed() ? EBADF : errno != 0 ? errno : EIO;
    fail(FAIL_OUTPUT_WRITE, 0, error_text(error).c_str());
}

Outcome failed(Failure failure, int error, const std::string &detail, const char *hint)
{
    Outcome outcome;
    outcome.ok = false;
    outcome.failure = failure;
    outcome.error = error;
    outcome.detail = detail;
    outcome.hint = hint;
    return outcome;
}

void fail(const Outcome &outcome)
{
    fail(outcome.failure, outcome.error, outcome.detail.c_str(), outcome.hint);
}

std::string failure_text(const Outcome &outcome)
{
    const Message &message = MESSAGES[outcome.failure];
    std::string text;
    switch (message.style) {
    case SYSTEM_ERROR:
        return error_text(outcome.error);
    case OWN_MESSAGE:
    case OWN_ERROR:
        text = message.text;
        break;
    case WITH_DETAIL:
        return std::string(message.text) + outcome.detail;
    case SAID_ALREADY:
        return "rejected switch";
    }
    const char mark[] = "UhOh! : ";
    if (text.compare(0, sizeof mark - 1, mark) == 0)
        text.erase(0, sizeof mark - 1);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

void watch_mapped_file()
{
    file_watch_faults();
}

int run_failing_out_of_memory(int (*run)(int argc, char **argv), int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        console_restore(); // the terminal given back before the message
        fail(FAIL_OUT_OF_MEMORY);
    }
}
