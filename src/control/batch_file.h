// One input of the batch: its sound read, its stamp worked out, its picture
// drawn on this thread's screen and written; every failure becomes the
// file's report instead of the end of the run.
#pragma once
#include "control/batch_report.h"

#include <string>

// Makes this thread's screen a screen in memory with no keys: called once
// by each thread of the batch before its first file.
void batch_thread_start();
// What a thread that drew gives back before it ends.
void batch_thread_end();

// Draws the sound READ_NAME (the input's name completed) into the picture
// OUT; with SKIP_EXISTING an OUT that carries the same stamp is left alone.
// REPORT.in and .out are the caller's.
void draw_batch_file(const std::string &read_name, const std::string &out, bool skip_existing, FileReport &report);
