// The program's start on this system: its arguments and environment as
// UTF-8 text, and standard output and error writing their bytes as they are.
#pragma once

// Called first in main: ARGC and ARGV become the command line in UTF-8, as
// the system gave it, and every console text is written byte for byte.
void start_program(int &argc, char **&argv);

// The environment variable NAME in UTF-8 as it is now, or null when it is
// not set. The text stays valid until the next call for the same name.
const char *environment(const char *name);
