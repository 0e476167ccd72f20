// What the terminal display learns around it: whether the terminal's type
// takes escape sequences, whether it runs inside tmux, whether tmux passes
// escape sequences through to the terminal around it, and how.
#pragma once
#include <string>

// Why the terminal cannot show the screen at all, by its type: empty when it can.
std::string plain_terminal();

bool inside_tmux();
// Whether tmux passes escape sequences through to the terminal around it:
// its option allow-passthrough (off: "0", or "off" as some versions say);
// a tmux older than the option (it tells nothing) passes them, as one that
// cannot be asked is taken to.
bool tmux_passes_through();
// TEXT as tmux passes it through to the terminal it runs in.
std::string through_tmux(const std::string &text);
