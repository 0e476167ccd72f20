// The sound at its own precision, one double a frame, for the readable view:
// a reader of its own on the sound's file image, beside the 8-bit readers.
#pragma once
#include "sound/sndfile_reader.h"
#include "sound/sound.h"
#include "sound/voice_blocks.h"

#include <cstdint>
#include <vector>

// What the frames are made from: a voice file's blocks (16-bit values /
// 32768), a classic file's bytes from its data offset ((u - 128) / 128),
// or libsndfile's normalised doubles. Channels are averaged, a value that
// is not finite counting as 0.
enum PreciseKind { PRECISE_VOICE, PRECISE_BYTES, PRECISE_DECODED };

struct PreciseReader {
    PreciseKind kind = PRECISE_BYTES;
    const uint8_t *bytes = nullptr; // the file's image
    int64_t length = 0;
    VoiceSound voice;               // PRECISE_VOICE: the walk of its blocks
    SndfileImage sndfile;           // PRECISE_DECODED: a handle of its own
    bool exact_seek = true;         // a read may begin at any frame
    int channels = 1;
    int64_t frames = 0;             // the sound's frames
    int64_t offset = 0;             // PRECISE_BYTES: the first sample's byte
    std::vector<int16_t> shorts;    // one read's values
    std::vector<double> doubles;
    // A decoded file's last frames read, from held_first on (KEEP of them at
    // most), so that a read that overlaps them goes on from there.
    std::vector<double> held;
    int64_t held_first = 0;
    int64_t keep = INT64_MAX; // at least what two reads in a row overlap
    int64_t unreleased_from = 0, unreleased_to = 0; // the image's bytes read and not let go yet
    bool ended_early = false; // a read met the end of the file's frames before the sound's count (damage)
};

// The frames that SOUND has at its own precision (a voice file's blocks
// walked, so that no header or terminator byte counts; a file read forward
// only decoded through, its header's count being no more than an estimate).
int64_t precise_frames(const Sound &sound);
// Opens READER on SOUND; false when libsndfile refuses the image again.
bool open_precise_reader(const Sound &sound, PreciseReader &reader);
// Frames FROM to FROM + COUNT - 1 (any, 0 outside the sound) into TO as
// the mean of their channels. A reader that reads forward only must be asked
// in order: each read begins at or after the last one's start, and overlaps
// the last one by no more than KEEP. The file image's pages read are let go again.
void precise_samples(PreciseReader &reader, int64_t from, int64_t count, double *to);
void close_precise_reader(PreciseReader &reader);
