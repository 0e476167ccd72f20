// The program's start on this system: its arguments and environment as
// UTF-8 text, standard output and error writing their bytes as they are,
// and the run's end.
#pragma once

// Called first in main: ARGC and ARGV become the command line in UTF-8, as
// the system gave it, and every console text is written byte for byte.
void start_program(int &argc, char **&argv);

// The environment variable NAME in UTF-8 as it is now, or null when it is
// not set. The text stays valid until the next call for the same name.
const char *environment(const char *name);

// Ends the run with STATUS, standard output written out first: the one
// way the program ends before main returns.
[[noreturn]] void end_run(int status);
