// The blocks a batch thread keeps: the smallest free one that is large
// enough is taken, else a free one is made larger; a miss maps a block as before.
#include "shared/block_shelf.h"

#include "platform/system/file_map.h"

#include <algorithm>
#include <new>

namespace {

BlockShelf::Kept *kept_block(BlockShelf *shelf, const uint8_t *block)
{
    if (shelf && block)
        for (BlockShelf::Kept &k : shelf->kept)
            if (k.block == block)
                return &k;
    return nullptr;
}

// The free place that a block of SIZE bytes takes: the smallest that holds
// it, else the largest (to be made larger), or null when all are taken.
BlockShelf::Kept *free_place(BlockShelf &shelf, int64_t size)
{
    BlockShelf::Kept *fits = nullptr, *largest = nullptr;
    for (BlockShelf::Kept &k : shelf.kept) {
        if (k.taken)
            continue;
        if (k.size >= size && (!fits || k.size < fits->size))
            fits = &k;
        if (!largest || k.size > largest->size)
            largest = &k;
    }
    return fits ? fits : largest;
}

} // namespace

uint8_t *take_block(BlockShelf *shelf, int64_t size)
{
    BlockShelf::Kept *place = shelf && size > 0 && size <= SHELF_BLOCK_MOST ? free_place(*shelf, size) : nullptr;
    if (!place)
        return map_block(size);
    if (place->size < size) {
        // An eighth more, so that files a little longer each time do not
        // make it again each time.
        int64_t made = std::min(SHELF_BLOCK_MOST, size + size / 8);
        delete[] place->block;
        place->block = new (std::nothrow) uint8_t[size_t(made)];
        place->size = place->block ? made : 0;
        if (!place->block)
            return nullptr;
    }
    place->taken = true;
    return place->block;
}

bool shelf_holds(const BlockShelf *shelf, const uint8_t *block)
{
    return kept_block(const_cast<BlockShelf *>(shelf), block) != nullptr;
}

void give_block(BlockShelf *shelf, uint8_t *block, int64_t size)
{
    if (BlockShelf::Kept *k = kept_block(shelf, block))
        k->taken = false;
    else
        unmap_block(block, size);
}

void clear_shelf(BlockShelf &shelf)
{
    for (BlockShelf::Kept &k : shelf.kept) {
        delete[] k.block;
        k = BlockShelf::Kept();
    }
}
