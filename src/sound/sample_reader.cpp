// A sound's samples read by a reader of its own: a decoded sound's frames
// decoded again by the reader's own decoder (just those asked for where the
// file reads from any frame, else chunk by chunk), exactly as a cursor
// gets them, and the file image's pages let go once read.
#include "sound/sample_reader.h"

#include "platform/system/file_map.h"
#include "sound/sndfile_reader.h"
#include "sound/sound_source.h"

#include <algorithm>
#include <cstring>

namespace {

// The image bytes let go in front of those a piece read too: the system maps
// a file's pages around the one read (and so some that an earlier piece
// let go), and no later piece reads them.
const int64_t RELEASED_BEHIND = int64_t(1) << 20;

// Chunk C of the reader's sound, decoded unless it is one of the last two.
// A sound read forward decodes every chunk from where it stands up to C.
const uint8_t *reader_chunk(SampleReader &reader, int64_t c)
{
    SoundDecoder &own = *reader.own;
    if (reader.chunk_index[c & 1] == c)
        return reader.chunk[c & 1].data();
    if (!own.source->exact_seek) {
        int64_t next = std::max(reader.chunk_index[0], reader.chunk_index[1]) + 1;
        for (int64_t k = next; k < c; k++) {
            decode_chunk_into(own, k, reader.chunk[k & 1].data());
            reader.chunk_index[k & 1] = k;
        }
    }
    decode_chunk_into(own, c, reader.chunk[c & 1].data());
    reader.chunk_index[c & 1] = c;
    return reader.chunk[c & 1].data();
}

} // namespace

bool reads_anywhere(const Sound &sound)
{
    return !sound.source || sound.source->exact_seek;
}

bool open_reader(const Sound &sound, SampleReader &reader)
{
    reader.sound = &sound;
    if (!sound.source)
        return true;
    SoundDecoder *own = new SoundDecoder;
    if (!open_decoder(*sound.source, *own)) {
        delete own;
        return false;
    }
    for (std::vector<uint8_t> &chunk : reader.chunk)
        chunk.resize(size_t(CHUNK_FRAMES));
    reader.own = own;
    return true;
}

void reader_samples(SampleReader &reader, int64_t from, int64_t count, uint8_t *to)
{
    const Sound &sound = *reader.sound;
    if (count <= 0)
        return;
    if (reader.borrowed) {
        read_samples(sound, *reader.borrowed, from, count, to);
        return;
    }
    if (!reader.own) { // the classic file's image itself
        int64_t at = sound.data_off + from;
        memcpy(to, sound.sound_buf + at, size_t(count));
        release_file_pages(sound.sound_buf, at - RELEASED_BEHIND, at + count);
        return;
    }
    SoundDecoder &own = *reader.own;
    // Where a read begins at any frame, the frames asked for alone: as the
    // chunks give them unless the file ends early, which the chunks then say.
    bool decoded = own.source->exact_seek;
    for (int64_t at = from, n; decoded && at < from + count; at += n) {
        n = std::min(CHUNK_FRAMES, from + count - at);
        decoded = decode_frames_into(own, at, n, to + (at - from)) == n;
    }
    for (int64_t at = from; !decoded && at < from + count;) {
        int64_t c = at / CHUNK_FRAMES;
        int64_t in_chunk = at - c * CHUNK_FRAMES;
        int64_t part = std::min(from + count - at, CHUNK_FRAMES - in_chunk);
        memcpy(to + (at - from), reader_chunk(reader, c) + in_chunk, size_t(part));
        at += part;
    }
    reader.ended_early = reader.ended_early || own.ended_at >= 0;
    // The image's pages that this read went through, libsndfile's or the blocks'.
    SndfileImage &image = own.sndfile;
    if (image.read_to > image.read_from)
        release_file_pages(own.source->bytes, image.read_from - RELEASED_BEHIND, image.read_to);
    image.read_from = image.read_to = 0;
    if (own.read_to > own.read_from)
        release_file_pages(own.source->bytes, own.read_from - RELEASED_BEHIND, own.read_to);
    own.read_from = own.read_to = 0;
}

void close_reader(SampleReader &reader)
{
    if (reader.own) {
        close_decoder(*reader.own);
        delete reader.own;
    }
    reader.own = nullptr;
}

void borrow_reader(const Sound &sound, SoundCursor &cursor, SampleReader &reader)
{
    close_reader(reader);
    reader.sound = &sound;
    reader.borrowed = &cursor;
}
