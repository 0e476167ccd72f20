// The sound as the picture reads it: 8-bit unsigned mono samples, read from
// the file's image or made by a decoder as they are read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum LoadResult {
    LOAD_OK,
    LOAD_CANNOT_OPEN,   // the system's error is in the error number
    LOAD_OUT_OF_MEMORY,
    LOAD_CANNOT_READ,   // the system's error is in the error number
    LOAD_BAD_FORMAT,    // no reader knows the file
    LOAD_NO_DECODER,    // the file needs libsndfile, which is not found
    LOAD_FILE_CHANGED,  // a page of the mapped file could not be read: it shrank or failed
    LOAD_DECODER_FAILED, // the file needs libsndfile, which is there but cannot be loaded
    LOAD_TEMPORARY_FILE, // a stream's temporary file could not be made or written: the error number, and the reason says which
    LOAD_RESULTS,       // the count of the results above, not one
};

// The samples that the first screen reads in any mode, counted from the
// first: 640 columns of at most 64 samples, and the longest frame behind the last.
constexpr int64_t PICTURE_SAMPLES = 640 * 64 + 2048;

struct SoundSource;  // what a decoded sound's frames are made from (sound_source.h)
struct SoundDecoder; // a decoder of one consumer's own on a source (sound_source.h)
struct BlockShelf;   // blocks kept from one file to the next (shared/block_shelf.h)

struct Sound {
    uint8_t *sound_buf = nullptr; // a classic file's image: the samples from data_off on, then pad bytes
    int64_t file_len = 0;         // data_off + the count of samples
    int16_t data_off = 0;         // offset of the first sample: 32 or 40 in a classic voice file, else 0
    int32_t rate = 0;             // sample rate in Hz
    int pad = 0;                  // the bytes behind the samples (copies of the last): a frame's RESO
    const SoundSource *source = nullptr; // null: sound_buf holds every sample; else sound_buf is null
    // Set before the load by its owner (a batch thread), or null: where the
    // sound's blocks come from and go back to, a small file read, not mapped.
    BlockShelf *shelf = nullptr;
};

// The sound's samples: its file_len less the offset of the first.
inline int64_t sample_count(const Sound &sound)
{
    return sound.file_len - sound.data_off;
}

// COUNT times TIMES plus PAD bytes, or -1 when that is more than 63 bits
// hold (no block is that large: its request fails as memory that is not there).
inline int64_t buffer_size(int64_t count, int times, int pad)
{
    if (count < 0 || count > (INT64_MAX - pad) / times)
        return -1;
    return count * times + pad;
}

// The size of the spectrum history for COUNT samples: a row of RESO / 2
// bytes for each analysis step (four times as many in hi-res mode), at most
// HISTORY_ROWS rows. A longer sound's rows share them (spectrum_rows.cpp).
constexpr int64_t HISTORY_ROWS = 16384;
inline int64_t history_size(int64_t count, int reso, bool hi_res)
{
    int64_t size = buffer_size(count, hi_res ? 4 : 1, reso);
    int64_t most = HISTORY_ROWS * (reso / 2);
    return size < 0 || size > most ? most : size;
}

// One consumer's reading of a sound (the view's, the digest's): a decoded
// sound's decoder of its own and the 8-bit samples it worked out so far, a
// chunk a slot. The sound itself does not change after its load; each
// reader of it on each thread owns a cursor and hands it to every read.
struct SoundCursor {
    SoundDecoder *decoder = nullptr; // null where the sound holds every sample
    // Every chunk has its own slot where the frames can only be read
    // forward or are few; elsewhere chunks share the slots, and one read
    // again is decoded again.
    uint8_t *slots = nullptr;
    int64_t slot_count = 0;
    std::vector<int64_t> slot_chunk; // the chunk in each slot, -1 for none
    // Set before open_cursor by its owner (a batch thread), or null: where
    // the slots come from and go back to.
    BlockShelf *shelf = nullptr;
};

// Opens CURSOR on SOUND (which must outlive it); false when its slots cannot
// be had or libsndfile refuses the image again.
bool open_cursor(const Sound &sound, SoundCursor &cursor);
void close_cursor(SoundCursor &cursor);

// Samples FROM to FROM + COUNT - 1 (counted from the first, the pad of
// copies of the last one behind them) into TO; a decoded sound's are
// decoded by CURSOR where it does not hold them now.
void read_samples(const Sound &sound, SoundCursor &cursor, int64_t from, int64_t count, uint8_t *to);

// Whether a page of the sound's file, mapped where the sound reads it, could
// not be read since the load (the file shrank or its device failed): what
// was read from there since is zeros, not the file's bytes.
bool sound_file_lost(const Sound &sound);

// Releases sound_buf, and the decoder with what it holds.
void release_sound(Sound &sound);
