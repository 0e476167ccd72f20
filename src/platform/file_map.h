// Large buffers as mapped memory: blank blocks whose untouched pages cost
// nothing, and a file placed at the start of one by mapping, not copying.
#pragma once
#include <cstdint>

// A block of SIZE bytes whose contents are undefined until written; null
// when the memory is not there.
uint8_t *map_block(int64_t size);
// Puts the LENGTH bytes of the open file FD at the start of BLOCK (from
// map_block, at least LENGTH bytes): a private mapping, read only but for
// its last page, which the bytes behind the file share. A file that cannot
// be mapped is read instead. False with errno set when the file cannot be read.
bool place_file(int fd, uint8_t *block, int64_t length);
// Releases a block of SIZE bytes.
void unmap_block(uint8_t *block, int64_t size);
