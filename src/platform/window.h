// The SDL2 window that shows the in-memory screen on a desktop.
// It only presents pixels and reports keys; the screen itself lives elsewhere.
#pragma once
#include <string>

// Opens the window titled TITLE, as large as whole-pixel scaling allows on
// the desktop; on failure returns false with the reason.
bool window_open(const char *title, std::string &reason);

// Key codes: ASCII for printable keys (Shift and Caps Lock make capitals,
// Ctrl+letter gives 1 to 26), 27 Esc, 13 Enter, 8 Backspace, 9 Tab, and 0
// for any other key. Modifiers alone, held-key repeats and releases give none.

// Handles pending window events and presents the screen when 1/30 s has
// passed since the last presentation. Returns the code of a key pressed in
// the window (27 for Esc or a close request), or -1 when none is waiting.
int window_poll_key();

// Presents the screen, then blocks until a key is pressed in the window
// (its code; 27 for a close request) or, when FD >= 0, until FD can be
// read (-2). Repaints the window whenever it is exposed or resized.
int window_wait_key(int fd);

// Closes the window and SDL; does nothing when no window is open.
void window_close();
