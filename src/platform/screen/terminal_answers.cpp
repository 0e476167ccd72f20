// The terminal's answers, told apart from the keys typed among them: every
// escape sequence is read whole, then dropped as an answer or kept as a key.
#include "platform/screen/terminal_answers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char ESC = '\x1b';
const char BEL = '\x07';

// What the byte after ESC starts.
enum Kind { NONE, CSI, SS3, STRING, OSC };
const struct {
    char introducer;
    Kind kind;
} SEQUENCES[] = {
    {'[', CSI},    // control sequence: ESC [ parameters intermediates final
    {'O', SS3},    // a key of the keypad or F1 to F4: ESC O final
    {']', OSC},    // operating system command: ends with ESC \ or BEL
    {'P', STRING}, // device control string, "ESC P ... ESC \" (tmux, DECRQSS)
    {'_', STRING}, // application program command: kitty graphics, "ESC _ G i=31;OK ESC \"
    {'^', STRING}, // privacy message
    {'X', STRING}, // start of string
};
const int NUMBER_LIMIT = 1000000; // a larger parameter counts as this: no overflow
const char GRAPHICS_OK[] = "\x1b_Gi=31;OK";
const char SIXEL_ATTRIBUTE[] = ";4;"; // in the attributes' list, with ';' at both ends
// The finals of the control sequences that keys send: arrows, Home, End,
// F1 to F4, Shift-Tab, "ESC [ n ~" for the rest. 'R' is F3 only without
// a row and a column: "ESC [ row ; col R" is the cursor's position.
const char KEY_FINALS[] = "ABCDEFGHPQRSZ~";

Kind kind_of(char introducer)
{
    for (const auto &row : SEQUENCES)
        if (row.introducer == introducer)
            return row.kind;
    return NONE;
}

// The numbers of a control sequence's parameters "n ; n ; ...", empty ones 0.
std::vector<int> numbers(const std::string &parameters)
{
    std::vector<int> values(1, 0);
    for (char c : parameters) {
        if (c == ';')
            values.push_back(0);
        else if (c >= '0' && c <= '9')
            values.back() = std::min(values.back() * 10 + (c - '0'), NUMBER_LIMIT);
    }
    return values;
}

// A whole control sequence: what it says, or the key it is.
void read_control(const std::string &parameters, char final, TerminalAnswers &answers)
{
    bool marked = !parameters.empty() && strchr("?>=<", parameters[0]); // only answers have a marker
    if (!marked && final != '\0' && strchr(KEY_FINALS, final) && (final != 'R' || parameters.find(';') == std::string::npos)) {
        answers.keys += final;
        return;
    }
    if (final == 'c' && parameters[0] == '?') { // "ESC [ ? 62 ; 4 ; 22 c"
        answers.attributes = true;
        answers.sixel = (";" + parameters.substr(1) + ";").find(SIXEL_ATTRIBUTE) != std::string::npos;
    }
    std::vector<int> values = numbers(parameters);
    if (final == 't' && !marked && values.size() == 3 && values[1] > 0 && values[2] > 0) {
        if (values[0] == 4) { // "ESC [ 4 ; height ; width t": the text area
            answers.text_height = values[1];
            answers.text_width = values[2];
        } else if (values[0] == 6) { // "ESC [ 6 ; height ; width t": a cell
            answers.cell_height = values[1];
            answers.cell_width = values[2];
        }
    }
}

// Where the sequence that starts with ESC at AT ends (the index past it),
// or 0 when BYTES end first. A control sequence broken by a byte that it
// cannot hold ends before that byte, with FINAL '\0'.
size_t sequence_end(const std::string &bytes, size_t at, char &final)
{
    final = '\0';
    if (at + 1 >= bytes.size())
        return 0;
    Kind kind = kind_of(bytes[at + 1]);
    size_t next = at + 2;
    if (kind == SS3) {
        if (next >= bytes.size())
            return 0;
        final = bytes[next];
        return next + 1;
    }
    if (kind == CSI) {
        for (; next < bytes.size(); next++) {
            unsigned char c = static_cast<unsigned char>(bytes[next]);
            if (c >= 0x40 && c <= 0x7e) {
                final = char(c);
                return next + 1;
            }
            if (c < 0x20 || c > 0x3f)
                return next; // neither a parameter nor an intermediate: broken
        }
        return 0;
    }
    // A string: up to ESC \ (or BEL for an operating system command).
    for (; next < bytes.size(); next++) {
        if (bytes[next] == BEL && kind == OSC)
            return next + 1;
        if (bytes[next] == ESC) {
            if (next + 1 >= bytes.size())
                return 0;
            if (bytes[next + 1] == '\\')
                return next + 2;
        }
    }
    return 0;
}

} // namespace

TerminalAnswers read_answers(const std::string &bytes, bool quiet)
{
    TerminalAnswers answers;
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes[at] != ESC) {
            answers.keys += bytes[at++];
            continue;
        }
        if (at + 1 == bytes.size() && quiet) {
            answers.keys += ESC; // Esc alone, nothing after it
            return answers;
        }
        if (at + 1 < bytes.size() && kind_of(bytes[at + 1]) == NONE) {
            answers.keys += ESC; // Esc, then another key
            at++;
            continue;
        }
        char final;
        size_t end = sequence_end(bytes, at, final);
        if (end == 0) {
            answers.tail = bytes.substr(at);
            return answers;
        }
        char introducer = bytes[at + 1];
        if (introducer == '[' && final != '\0')
            read_control(bytes.substr(at + 2, end - at - 3), final, answers);
        else if (introducer == 'O')
            answers.keys += final;
        else if (introducer == '_')
            answers.kitty_graphics |= bytes.compare(at, strlen(GRAPHICS_OK), GRAPHICS_OK) == 0;
        at = end;
    }
    return answers;
}
