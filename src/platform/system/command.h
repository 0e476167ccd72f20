// Running a small command of the system and reading what it prints: for a
// question that only another program can answer (tmux's options).
#pragma once
#include <string>

// Runs ARGUMENTS (a program looked up in PATH, then its arguments, ending
// with null) with nothing on its standard input and its errors dropped;
// its standard output (up to a few KiB) in OUTPUT. False when it cannot
// run, fails, or takes longer than TIMEOUT_MS (it is then killed).
bool run_command(const char *const *arguments, int timeout_ms, std::string &output);
