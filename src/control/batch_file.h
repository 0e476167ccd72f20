// One input of the batch: its sound read, its stamp worked out, its picture
// drawn on the thread's screen and written; every failure becomes the
// file's report instead of the end of the run.
#pragma once
#include "control/batch_report.h"
#include "control/view_options.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "shared/block_shelf.h"
#include "shared/settings.h"

#include <memory>
#include <set>
#include <string>

// What one thread of the batch draws with, file after file: a screen in
// memory (made for its first picture), a keyboard without keys, and the
// blocks that a file's sound and view take, kept for the next file, and
// the folders it made.
struct BatchWorker {
    std::unique_ptr<Screen> screen;
    Keyboard keyboard;
    BlockShelf blocks;
    std::set<std::string> folders_made; // of its outputs, each asked of the system once
};
// Makes WORKER ready for its first file.
void start_batch_worker(BatchWorker &worker);
// Gives back what WORKER kept, after its last file.
void finish_batch_worker(BatchWorker &worker);

// Draws the sound READ_NAME (the input's name completed) at SETTINGS as
// VIEW chooses into the picture OUT with WORKER, and its values into
// REPORT.npy when that is not empty; with SKIP_EXISTING an OUT that carries
// the same stamp (and an NPY file that is there) is left alone.
// REPORT.in, .out and .npy are the caller's.
void draw_batch_file(BatchWorker &worker, const Settings &settings, const ViewOptions &view,
                     const std::string &read_name, const std::string &out, bool skip_existing, FileReport &report);
