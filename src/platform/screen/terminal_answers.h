// The terminal's answers, told apart from the keys typed among them for as
// long as the run lasts: bytes in, what was said and the keys out; no I/O.
#pragma once
#include <string>

// What one look at the bytes read so far found.
struct TerminalAnswers {
    bool kitty_graphics = false; // kitty graphics answered OK
    bool attributes = false;     // the primary device attributes came: the answers to the questions have ended
    bool sixel = false;          // and they name sixel graphics (4)
    int cell_width = 0;          // the size of a cell in pixels ("ESC [ 6 ; h ; w t"), 0: untold
    int cell_height = 0;
    int text_width = 0;          // the size of the text area in pixels ("ESC [ 4 ; h ; w t"), 0: untold
    int text_height = 0;
    std::string keys;            // the keys typed meanwhile, in order: one byte each
    std::string tail;            // an answer or a key cut short at the end: for the next look
};

// Reads BYTES: the last look's tail, then what came since. Every answer
// (CSI, OSC, DCS, APC, PM and SOS sequences) is dropped, whenever it
// comes; a CSI or SS3 sequence that a key sends (arrows, function keys:
// ESC [ A, ESC [ 1 5 ~, ESC O P) is one key, its last byte. QUIET: nothing
// came for a while, so that an Esc at the end is the Esc key and not the
// start of an answer (an answer cut short stays in the tail all the same).
TerminalAnswers read_answers(const std::string &bytes, bool quiet);
