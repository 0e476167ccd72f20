// The batch's plan, worked out before any file is read: the names of the
// inputs, the picture each one goes to, the shard's part, and which
// outputs an earlier input or the input itself takes already (the only ones
// that ask the system, which folders and files exist); the others are pure
// functions of the names.
#pragma once
#include <string>
#include <vector>

// The names in TEXT, one a line or, with NUL_SEPARATED, ended by NUL bytes;
// empty names are left out.
std::vector<std::string> split_names(const std::string &text, bool nul_separated);

// Whether TEMPLATE names only {dir}, {stem} and {name}; else false with the
// field that is not known in BAD.
bool template_valid(const std::string &output_template, std::string &bad);
// Whether TEMPLATE names a field at all: one without names the same file
// for every input.
bool template_has_field(const std::string &output_template);
// TEMPLATE for the input NAME: {dir} its folder ("." for none), {name} its
// last part, {stem} that without its last extension.
std::string expand_template(const std::string &output_template, const std::string &name);

// PATH with its "." folders left out and each doubled separator made
// single, the separators as spelled: the same file, named plainly ("o/./x"
// is "o/x", "./x" is "x"). A leading pair of separators stays (a network
// path on Windows), and so does the "." of a Windows device (\\.\pipe\NAME).
std::string plain_path(const std::string &path);
// For each output, the index of the first earlier one that is the same
// file, or -1: the same folder on the disk, however spelled (through "..",
// a symbolic link, an absolute path; folders still to be made as named),
// and the same name there as the system compares names.
std::vector<long> earlier_same_output(const std::vector<std::string> &outputs);
// Why the outputs of each input may not be written, or "" where they may:
// input i's picture PICTURES[i] and its values VALUES[i] (each "" for none) are
// held against the outputs of every earlier input (as earlier_same_output
// compares them), against each other, and against every one of INPUTS (the
// same regular file however reached; "-" is the file of standard input),
// and against the regular files that the user's standard output (which
// takes the report) and standard error write to.
std::vector<std::string> output_conflicts(const std::vector<std::string> &inputs,
                                          const std::vector<std::string> &pictures,
                                          const std::vector<std::string> &values);

// Parses "K/N" with 0 <= K < N, each in decimal digits alone; false when
// it is not that or a number is beyond what a long holds.
bool parse_shard(const char *text, long &k, long &n);
// The shard of a task of a SLURM job array, from its variables as VARIABLE
// gives them (null for one not set): K = (SLURM_ARRAY_TASK_ID -
// SLURM_ARRAY_TASK_MIN) / SLURM_ARRAY_TASK_STEP, N = SLURM_ARRAY_TASK_COUNT.
// "" when they give one, else why not, naming the variable.
std::string slurm_shard(const char *(*variable)(const char *name), long &k, long &n);
