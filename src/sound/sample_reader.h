// Readers of a sound's samples of their own: any number of threads read one
// sound at once, each through its own reader; only a borrowed reader (no
// decoder of its own to be had) reads through a cursor of its caller's, on
// the one thread that owns that cursor.
#pragma once
#include "sound/sound.h"

#include <cstdint>
#include <vector>

// A reader: its own decoder on the sound's file image (its own libsndfile
// handle, or its own walk of the voice file's blocks), and the two chunks it
// decoded last, for a sound read forward; the image bytes each read went
// through are let go again at its end (its decoder keeps where they lie).
struct SampleReader {
    const Sound *sound = nullptr;
    SoundDecoder *own = nullptr; // null for a sound that holds every sample already
    std::vector<uint8_t> chunk[2]; // chunk k is in chunk[k & 1]
    int64_t chunk_index[2] = {-1, -1};
    bool ended_early = false; // a read met the end of the file's frames before the sound's count (damage)
    SoundCursor *borrowed = nullptr; // reads through a cursor of its caller's (borrow_reader)
};

// Whether readers of SOUND may read anywhere in it at once: it holds its
// samples already, or its file's frames can be read from any frame on.
// Elsewhere one reader reads the sound from its start forward.
bool reads_anywhere(const Sound &sound);
// Opens READER on SOUND; false when its decoder cannot be opened again
// (libsndfile now refuses the image).
bool open_reader(const Sound &sound, SampleReader &reader);
// Samples FROM to FROM + COUNT - 1 of the sound (counted from the first,
// within its samples) into TO, as read_samples gives them; the pages of
// the file image read for them are let go again.
void reader_samples(SampleReader &reader, int64_t from, int64_t count, uint8_t *to);
void close_reader(SampleReader &reader);
// Makes READER read through CURSOR, where open_reader cannot give it a
// decoder of its own: the samples read_samples gives, on the one thread
// that owns the cursor.
void borrow_reader(const Sound &sound, SoundCursor &cursor, SampleReader &reader);
