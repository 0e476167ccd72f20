// The blocks that one batch thread keeps from one file to the next (a file's
// image, its decoded samples, its spectrum history), taken from the heap.
// Without them a batch would make and remove mappings for every file: in a
// process whose threads run on many cores, each removal stops every one of
// them to forget the old addresses, and mappings change under one lock.
#pragma once
#include <cstdint>

// The largest block a shelf keeps: a larger one is made and released each
// time, so that a thread that met one long file does not hold its memory.
constexpr int64_t SHELF_BLOCK_MOST = int64_t(1) << 20;

struct BlockShelf {
    struct Kept {
        uint8_t *block = nullptr;
        int64_t size = 0;
        bool taken = false;
    };
    Kept kept[3]; // as many as one file takes at once
};

// A block of SIZE bytes whose contents are undefined: from SHELF when it
// keeps one (made, or made larger, when none of its free ones is that
// large), else from map_block (no shelf, no free place, or too large a
// block). Null when the memory is not there.
uint8_t *take_block(BlockShelf *shelf, int64_t size);
// Whether BLOCK is one that SHELF (null: none) keeps: a file's bytes are read
// into it, never mapped there.
bool shelf_holds(const BlockShelf *shelf, const uint8_t *block);
// Gives back BLOCK (null: none), taken from SHELF for SIZE bytes: kept for
// the next take, or released by unmap_block.
void give_block(BlockShelf *shelf, uint8_t *block, int64_t size);
// Frees the blocks that SHELF keeps, none of them taken.
void clear_shelf(BlockShelf &shelf);
