// The failure messages and their streams, printed by one function.
// A failure ends the process with status 1: it is never reported as success.
#include "control/failure.h"

#include "platform/keyboard.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Style {
    SYSTEM_ERROR, // "UhOh! : <system text>\n" on standard error, like perror("UhOh! ")
    OWN_MESSAGE,  // the text as it stands, on standard output
    OWN_ERROR,    // the text as it stands, on standard error
    WITH_DETAIL,  // "UhOh! : <text><detail>\n" and the hint line, on standard error
};

struct Message {
    Style style;
    const char *text;
};

const Message MESSAGES[] = {
    {SYSTEM_ERROR, nullptr},                                // FAIL_CANNOT_OPEN
    {OWN_MESSAGE, "UhOh! : Out of memory\n"},               // FAIL_OUT_OF_MEMORY
    {SYSTEM_ERROR, nullptr},                                // FAIL_CANNOT_READ
    {OWN_MESSAGE, "UhOh! : Unrecognized file format\n"},    // FAIL_BAD_FORMAT
    {WITH_DETAIL, "Cannot open the graphics screen: "},     // FAIL_GRAPHICS
    {WITH_DETAIL, "Cannot write "},                         // FAIL_PICTURE_WRITE
    {OWN_ERROR, "UhOh! : Cannot read the file: it shrank or failed while in use\n"}, // FAIL_FILE_CHANGED
};

// A signal handler may not use stdio: the message goes out by write().
void file_changed(int)
{
    keyboard_restore();
    const char *text = MESSAGES[FAIL_FILE_CHANGED].text;
    ssize_t ignored = write(2, text, strlen(text));
    (void)ignored;
    _exit(1);
}

} // namespace

void fail(Failure failure, int error, const char *detail, const char *hint)
{
    const Message &message = MESSAGES[failure];
    switch (message.style) {
    case SYSTEM_ERROR:
        fflush(stdout);
        fprintf(stderr, "%s: %s\n", "UhOh! ", strerror(error));
        break;
    case OWN_MESSAGE:
        fputs(message.text, stdout);
        break;
    case OWN_ERROR:
        fflush(stdout);
        fputs(message.text, stderr);
        break;
    case WITH_DETAIL:
        fflush(stdout);
        fprintf(stderr, "UhOh! : %s%s\n", message.text, detail ? detail : "");
        if (hint && *hint)
            fprintf(stderr, "%s\n", hint);
        break;
    }
    exit(1);
}

void watch_mapped_file()
{
    struct sigaction action = {};
    action.sa_handler = file_changed;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
}
