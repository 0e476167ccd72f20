// The terminal's answers to the terminal display's questions, told apart
// from the keys typed meanwhile: bytes in, what was said out; no I/O.
#pragma once
#include <string>

// What one look at the bytes read so far found.
struct TerminalAnswers {
    bool kitty_graphics = false; // kitty graphics answered OK
    bool attributes = false;     // the primary device attributes came: the answers have ended
    bool sixel = false;          // and they name sixel graphics (4)
    std::string keys;            // the bytes typed meanwhile, in order
    std::string tail;            // an answer or a key cut short at the end: for the next look
};

// Reads BYTES: the last look's tail, then what came since. LAST: nothing
// more will come, so that a cut answer is dropped and a cut key is keys.
// Past the device attributes every byte is a key.
TerminalAnswers read_answers(const std::string &bytes, bool last);
