// Files and large buffers: opening the voice file, placing its bytes in a
// buffer by mapping (or reading) them, blank blocks that cost nothing until used.
#pragma once
#include <cstdint>

// An open file: what the system knows it by, and its length in bytes
// (a regular file's size; 0 for a device, a pipe or a socket).
struct OpenFile {
    intptr_t handle = -1;
    int64_t length = 0;
    bool stream = false; // a pipe, FIFO, socket or device (or standard input): read as its bytes come
};

// Opens NAME for reading in binary mode, without waiting for the writer of
// a FIFO. Returns 0, or the system's error number (a folder gives the error
// that reading it would give).
int file_open(const char *name, OpenFile &file);
// Puts the file's bytes at the start of BLOCK (from map_block, at least
// length bytes): a private mapping, read-only but for its last page, which
// the bytes behind the file share; a file that cannot be mapped is read.
// Returns 0, or the system's error number. BLOCK may move (on Windows the
// address can be taken by another thread while the view is put there): it
// names the block to use and release from then on, null when it is gone.
int file_place(const OpenFile &file, uint8_t *&block);
// Reads the file's bytes into the start of BLOCK (at least length bytes),
// never mapping them there: the way into a block kept for one file after
// another (block_shelf.h). Returns 0, or the system's error number; SHRANK
// is set when the file ended before its length (it shrank since it was opened).
int file_copy(const OpenFile &file, uint8_t *block, bool &shrank);
void file_close(OpenFile &file);

// Standard input as the file to read, a stream whatever it is. Returns 0,
// or the system's error number.
int file_open_standard_input(OpenFile &file);
// Reads up to ROOM bytes of a stream into TO, waiting until some come: the
// count read, 0 at its end, or -1 with the system's error number in ERROR.
// A wait gives up when a stop is requested (stop_status): -1 with EINTR.
int64_t file_read(const OpenFile &file, uint8_t *to, int64_t room, int &error);

// From here on, a page of a file placed by file_place that can no longer
// be read (the file shrank under it, or its device failed) is no crash: the
// file's bytes there read as zeros from then on, and file_pages_lost says so.
// Set once, before the files are read.
void file_watch_faults();
// Whether a page of the file placed at BLOCK could not be read since it was
// placed; asked before BLOCK is released.
bool file_pages_lost(const uint8_t *block);

// Whether NAME names something that exists (where names ignore case, with
// its last part spelled as its folder spells it).
bool file_exists(const char *name);

// A block of SIZE bytes whose contents are undefined until written; null
// when the memory is not there.
uint8_t *map_block(int64_t size);
// Lets the system take back the pages of bytes FROM to TO - 1 of BLOCK
// (from map_block) that a file placed there by file_place is mapped to:
// read again, they come from the file again. Partly covered pages, the last
// page of the file and bytes read rather than mapped stay as they are.
void release_file_pages(const uint8_t *block, int64_t from, int64_t to);
// Releases a block of SIZE bytes from map_block.
void unmap_block(uint8_t *block, int64_t size);
