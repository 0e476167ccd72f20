// The batch mode: many sounds in one run, each to its own PNG file, with a
// JSON line for each on standard output.
#pragma once

// quentar --batch [--out TEMPLATE] [--jobs N] [--skip-existing] [--null]
// [--shard K/N] [switches] FILE...: the run's status, 0 when every input is
// ok or skipped, 1 when any failed, 2 for a refused command line, 130 or
// 143 when Ctrl-C or SIGTERM stopped it.
int run_batch(int argc, char **argv);
