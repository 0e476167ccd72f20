// The terminal's answers to the terminal display's questions, told apart
// from the keys typed meanwhile.
#include "platform/screen/terminal_answers.h"

#include <algorithm>
#include <cstring>

namespace {

enum Kind { GRAPHICS, ATTRIBUTES };

// How each answer starts and ends.
const struct {
    const char *start;
    const char *end;
} ANSWERS[] = {
    {"\x1b_G", "\x1b\\"}, // GRAPHICS: kitty graphics, "ESC _ G i=31;OK ESC \" or an error
    {"\x1b[?", "c"},      // ATTRIBUTES: the primary device attributes, "ESC [ ? 62 ; 4 ; 22 c"
};
const char GRAPHICS_OK[] = "\x1b_Gi=31;OK";
const char SIXEL_ATTRIBUTE[] = ";4;"; // in the attributes' list, with ';' at both ends

} // namespace

TerminalAnswers read_answers(const std::string &bytes, bool last)
{
    TerminalAnswers answers;
    size_t at = 0;
    while (at < bytes.size() && !answers.attributes) {
        // The answer that starts at AT, if any, and where it ends; CUT when
        // the bytes end before it does (or before its start is whole).
        int kind = -1;
        size_t end = std::string::npos;
        bool cut = false;
        for (int i = 0; i < 2 && kind < 0 && !cut; i++) {
            size_t length = strlen(ANSWERS[i].start), have = std::min(length, bytes.size() - at);
            if (bytes.compare(at, have, ANSWERS[i].start, have) != 0)
                continue;
            cut = have < length;
            if (!cut) {
                kind = i;
                end = bytes.find(ANSWERS[i].end, at + length);
                cut = end == std::string::npos;
            }
        }
        if (cut) {
            if (!last)
                answers.tail = bytes.substr(at);
            else if (kind < 0)
                answers.keys += bytes.substr(at); // the start of a key's sequence
            return answers;
        }
        if (kind == GRAPHICS) {
            answers.kitty_graphics |= bytes.compare(at, strlen(GRAPHICS_OK), GRAPHICS_OK) == 0;
            at = end + strlen(ANSWERS[GRAPHICS].end);
        } else if (kind == ATTRIBUTES) {
            size_t from = at + strlen(ANSWERS[ATTRIBUTES].start);
            std::string list = ";" + bytes.substr(from, end - from) + ";";
            answers.attributes = true;
            answers.sixel = list.find(SIXEL_ATTRIBUTE) != std::string::npos;
            at = end + 1;
        } else {
            answers.keys += bytes[at++];
        }
    }
    answers.keys.append(bytes, at, std::string::npos); // past the attributes: keys
    return answers;
}
