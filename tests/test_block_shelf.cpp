// The blocks a batch thread keeps from one file to the next: which takes
// the shelf keeps and which it leaves to map_block, and sounds loaded
// through a shelf, read rather than mapped, the same as the mapped ones.
#include "shared/block_shelf.h"
#include "sound/sound_file.h"
#include "sound/sound_source.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Takes and gives in turn, each one checked against what the shelf should
// do with it: SIZE > 0 takes a block of that size into SLOT, SIZE 0 gives
// back the block in SLOT.
struct Step {
    int64_t size;
    int slot;
    bool kept;   // a take: whether the shelf keeps the block
    int same_as; // a take: the slot whose block, given back, it must be; -1 for any
};

struct Case {
    const char *what;
    std::vector<Step> steps;
};

const int64_t MOST = SHELF_BLOCK_MOST;

TEST(BlockShelf, KeepsSmallBlocksForTheNextTake)
{
    const Case cases[] = {
        {"a block given back is taken again", {{1000, 0, true, -1}, {0, 0, false, -1}, {1000, 1, true, 0}}},
        {"a smaller take reuses it", {{5000, 0, true, -1}, {0, 0, false, -1}, {10, 1, true, 0}}},
        {"the largest block kept", {{MOST, 0, true, -1}, {0, 0, false, -1}, {MOST, 1, true, 0}}},
        {"a larger one is made and released each time",
         {{MOST + 1, 0, false, -1}, {0, 0, false, -1}, {MOST + 1, 1, false, -1}}},
        {"three kept at once, the fourth mapped",
         {{100, 0, true, -1}, {100, 1, true, -1}, {100, 2, true, -1}, {100, 3, false, -1}}},
        {"the smallest free block that holds the take",
         {{100000, 0, true, -1}, {1000, 1, true, -1}, {0, 0, false, -1}, {0, 1, false, -1}, {500, 2, true, 1},
          {50000, 3, true, 0}}},
        {"a block taken is not taken again before it is given back",
         {{1000, 0, true, -1}, {1000, 1, true, -1}, {0, 1, false, -1}, {1000, 2, true, 1}}},
        {"a free block too small is made larger", {{100, 0, true, -1}, {0, 0, false, -1}, {200000, 1, true, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BlockShelf shelf;
        std::vector<uint8_t *> out(4, nullptr), given(4, nullptr);
        std::vector<int64_t> sizes(4, 0);
        for (size_t s = 0; s < c.steps.size(); s++) {
            const Step &step = c.steps[s];
            size_t slot = size_t(step.slot);
            SCOPED_TRACE("step " + std::to_string(s));
            if (step.size == 0) {
                give_block(&shelf, out[slot], sizes[slot]);
                given[slot] = out[slot];
                out[slot] = nullptr;
                continue;
            }
            uint8_t *block = take_block(&shelf, step.size);
            ASSERT_NE(block, nullptr);
            for (uint8_t *other : out) {
                EXPECT_NE(block, other) << "a block that is out";
            }
            memset(block, 0x5a, size_t(step.size)); // every byte of it is there
            EXPECT_EQ(shelf_holds(&shelf, block), step.kept);
            if (step.same_as >= 0) {
                EXPECT_EQ(block, given[size_t(step.same_as)]);
            }
            out[slot] = block;
            sizes[slot] = step.size;
        }
        for (size_t i = 0; i < out.size(); i++)
            give_block(&shelf, out[i], sizes[i]);
        clear_shelf(shelf);
    }
}

TEST(BlockShelf, NoShelfMapsEveryBlock)
{
    uint8_t *block = take_block(nullptr, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(shelf_holds(nullptr, block));
    memset(block, 1, 1000);
    give_block(nullptr, block, 1000);
}

// Every sample of SOUND as the picture reads it.
std::vector<uint8_t> samples_of(const Sound &sound)
{
    std::vector<uint8_t> samples(size_t(sample_count(sound)));
    SoundCursor cursor;
    EXPECT_TRUE(open_cursor(sound, cursor));
    read_samples(sound, cursor, 0, int64_t(samples.size()), samples.data());
    close_cursor(cursor);
    return samples;
}

// Small files of each reader loaded through a shelf, one after another:
// the same sound as mapped, and the blocks back on the shelf for the next.
TEST(BlockShelf, SoundsReadThroughAShelfAreTheMappedOnes)
{
    const std::string files[] = {
        sample_path("hello.voc"),                                        // the classic reader
        std::string(QUENTAR_TEST_SOUNDS) + "/voc_blocks_mono.voc",       // the block reader
        std::string(QUENTAR_TEST_SOUNDS) + "/wav_s16_mono_22k.wav",      // libsndfile
        sample_path("words22k.voc"),
    };
    BlockShelf shelf;
    for (int round = 0; round < 2; round++)
        for (const std::string &file : files) {
            SCOPED_TRACE(file);
            Sound mapped, read;
            read.shelf = &shelf;
            int error = 0;
            std::string reason;
            ASSERT_EQ(load_sound(file.c_str(), 256, mapped, error, reason), LOAD_OK) << reason;
            ASSERT_EQ(load_sound(file.c_str(), 256, read, error, reason), LOAD_OK) << reason;
            EXPECT_EQ(read.rate, mapped.rate);
            EXPECT_EQ(read.data_off, mapped.data_off);
            EXPECT_EQ(samples_of(read), samples_of(mapped));
            EXPECT_FALSE(sound_file_lost(read));
            EXPECT_TRUE(shelf_holds(&shelf, read.source ? read.source->image : read.sound_buf)) << "read, not mapped";
            EXPECT_FALSE(shelf_holds(&shelf, mapped.source ? mapped.source->image : mapped.sound_buf));
            release_sound(mapped);
            release_sound(read);
            for (const BlockShelf::Kept &k : shelf.kept)
                EXPECT_FALSE(k.taken) << "a block of the sound still out";
        }
    int kept = 0;
    for (const BlockShelf::Kept &k : shelf.kept)
        kept += k.block != nullptr;
    EXPECT_GE(kept, 1);
    clear_shelf(shelf);
}

} // namespace
