// Sounds that libsndfile decodes (WAV, FLAC, Ogg, MP3, AIFF and the rest):
// the library loaded at run time, fed from the file's image in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

// A file's image as libsndfile reads it, and what it found there.
struct SndfileImage {
    const uint8_t *bytes = nullptr; // the image
    int64_t length = 0;             // its size in bytes
    int64_t claimed = 0;            // the size that libsndfile is told: more than LENGTH while a stream's start is probed
    bool read_past = false;         // libsndfile asked for a byte at LENGTH or beyond
    int64_t at = 0;                 // libsndfile's read position in the image
    int64_t read_from = 0, read_to = 0; // the bytes read since they were last let go (sample_reader.cpp)
    sf_private_tag *file = nullptr;
    bool exact_seek = false;        // a read may begin at any frame
    bool float_data = false;        // libsndfile reads floats: scaled to 16 bits here
    int channels = 1;
    int64_t frames = 0;             // the sound's frames, as far as they are known
    int64_t position = 0;           // the next frame that a read gives
    std::vector<double> floats;     // one read's frames as floats, for float data
};

enum SndfileOpen {
    SNDFILE_OPENED,  // the image reads through libsndfile from here
    SNDFILE_UNKNOWN, // libsndfile does not know the file, or it holds no sound
    SNDFILE_MISSING, // libsndfile (or a library it needs) is not found; REASON says so
    SNDFILE_BROKEN,  // libsndfile is there but cannot be loaded; REASON says why
    SNDFILE_NO_MEMORY, // libsndfile's open ran out of memory: whether it knows the file is not known
};

// Opens IMAGE (bytes, length and claimed set) through libsndfile: its
// channels, frames and how it seeks, its rate into RATE. KNOWN_FRAMES, where
// not -1, is the count that an earlier open of the same image found: the
// file is not read through again to count them.
SndfileOpen sndfile_open(SndfileImage &image, int32_t &rate, std::string &reason, int64_t known_frames = -1);
// Frames FIRST to FIRST + COUNT - 1 into TO (interleaved 16-bit, clipped
// at full scale): the count read, fewer where the file ends early.
int64_t sndfile_read(SndfileImage &image, int64_t first, int64_t count, int16_t *to);
// The same frames as libsndfile's normalised doubles (sf_readf_double:
// 16-bit values / 32768 and so on), interleaved.
int64_t sndfile_read_doubles(SndfileImage &image, int64_t first, int64_t count, double *to);
void sndfile_close(SndfileImage &image);
