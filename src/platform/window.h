// The SDL2 window that shows the in-memory screen on a desktop.
// It only presents pixels and reports keys; the screen itself lives elsewhere.
#pragma once
#include <string>

// Opens the window titled TITLE; on failure returns false with the reason.
bool window_open(const char *title, std::string &reason);

// Handles pending window events and presents the screen when 1/30 s has
// passed since the last presentation. Returns the code of a key pressed in
// the window (27 for Esc or a close request), or -1 when none is waiting.
int window_poll_key();

// Presents the screen, then blocks until a key is pressed in the window
// (its code; 27 for a close request) or, when FD >= 0, until FD can be
// read (-2). Repaints the window whenever it is exposed or resized.
int window_wait_key(int fd);

void window_close();
