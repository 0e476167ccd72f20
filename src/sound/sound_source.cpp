// The decoded sound's samples, chunk by chunk as the picture reads them:
// frames read from the source, mixed down and rounded to 8 bits, and kept
// in slots whose number follows what is read, never the sound's length.
#include "sound/sound_source.h"

#include "platform/system/file_map.h"
#include "shared/block_shelf.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

const int64_t FIRST_SCREEN_FRAMES = PICTURE_SAMPLES; // decoded at the start
// The slots of a sound read at any frame: 4 MiB of samples, a hundred
// screens and more. A sound of fewer chunks gives each its own slot.
const int64_t MOST_SLOTS = 512;

int64_t floor_div(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Frames FIRST to FIRST + COUNT - 1 into TO (interleaved, 16-bit signed):
// the count read, fewer where the file ends before its frame count.
int64_t read_frames(SoundDecoder &decoder, int64_t first, int64_t count, int16_t *to)
{
    const SoundSource &source = *decoder.source;
    if (decoder.sndfile.file)
        return sndfile_read(decoder.sndfile, first, count, to);
    int64_t frames = std::min(count, decoder.frames - first);
    VoiceBytes read = voice_samples(source.voice, source.bytes, first * source.channels, frames * source.channels, to);
    if (read.to > read.from) {
        decoder.read_from = decoder.read_to > decoder.read_from ? std::min(decoder.read_from, read.from) : read.from;
        decoder.read_to = std::max(decoder.read_to, read.to);
    }
    return frames;
}

uint8_t *slot_of(const SoundCursor &cursor, int64_t c)
{
    return cursor.slots + c % cursor.slot_count * CHUNK_FRAMES;
}

} // namespace

bool open_decoder(const SoundSource &source, SoundDecoder &decoder)
{
    decoder = SoundDecoder();
    decoder.source = &source;
    decoder.frames = source.frames;
    if (source.by_sndfile) {
        decoder.sndfile.bytes = source.bytes;
        decoder.sndfile.length = decoder.sndfile.claimed = source.length;
        int32_t rate = 0;
        std::string reason;
        // The count that the load's open found (reading the whole file
        // where the header gives none) is every later decoder's too.
        if (sndfile_open(decoder.sndfile, rate, reason, source.sndfile_frames) != SNDFILE_OPENED)
            return false;
    }
    decoder.decoded.resize(size_t(CHUNK_FRAMES * source.channels));
    return true;
}

void close_decoder(SoundDecoder &decoder)
{
    sndfile_close(decoder.sndfile);
}

int64_t decode_frames_into(SoundDecoder &decoder, int64_t first, int64_t count, uint8_t *to)
{
    const int channels = decoder.source->channels;
    int64_t got = read_frames(decoder, first, count, decoder.decoded.data());
    decoder.position = first + got;
    const int16_t *frame = decoder.decoded.data();
    if (channels == 1) // classic_sample of one channel: its value rounded half up to 8 bits
        for (int64_t i = 0; i < got; i++)
            to[i] = uint8_t(std::min(255, (frame[i] + 32896) >> 8));
    for (int64_t i = 0; i < got && channels > 1; i++, frame += channels) {
        int64_t sum = 0;
        for (int k = 0; k < channels; k++)
            sum += frame[k];
        to[i] = classic_sample(sum, channels);
    }
    return got;
}

void decode_chunk_into(SoundDecoder &decoder, int64_t c, uint8_t *to)
{
    int64_t first = c * CHUNK_FRAMES;
    int64_t count = std::min(CHUNK_FRAMES, decoder.frames - first);
    int64_t got = 0;
    if (decoder.source->exact_seek || decoder.position == first)
        got = decode_frames_into(decoder, first, count, to);
    decoder.position = first + got;
    if (got < count && decoder.ended_at < 0)
        decoder.ended_at = first + got;
    memset(to + got, got > 0 ? to[got - 1] : 128, size_t(count - got));
}

namespace {

// Decodes chunk C into its slot.
void decode_chunk(SoundCursor &cursor, int64_t c)
{
    decode_chunk_into(*cursor.decoder, c, slot_of(cursor, c));
    cursor.slot_chunk[size_t(c % cursor.slot_count)] = c;
}

// Chunk C's samples, decoded now if its slot holds another.
const uint8_t *chunk_samples(SoundCursor &cursor, int64_t c)
{
    if (cursor.slot_chunk[size_t(c % cursor.slot_count)] != c) {
        if (!cursor.decoder->source->exact_seek) // a source read forward only decodes every chunk on the way
            for (int64_t k = cursor.decoder->position / CHUNK_FRAMES; k < c; k++)
                if (cursor.slot_chunk[size_t(k % cursor.slot_count)] != k)
                    decode_chunk(cursor, k);
        decode_chunk(cursor, c);
    }
    return slot_of(cursor, c);
}

} // namespace

uint8_t classic_sample(int64_t sum, int channels)
{
    int64_t mean = floor_div(2 * sum + channels, 2 * int64_t(channels));
    return uint8_t(std::min<int64_t>(255, floor_div(mean + 32896, 256)));
}

bool open_cursor(const Sound &sound, SoundCursor &cursor)
{
    close_cursor(cursor);
    if (!sound.source)
        return true;
    const SoundSource &source = *sound.source;
    int64_t chunks = source.frames / CHUNK_FRAMES + 1;
    cursor.slot_count = source.exact_seek ? std::min(chunks, MOST_SLOTS) : chunks;
    cursor.slot_chunk.assign(size_t(cursor.slot_count), -1);
    cursor.slots = take_block(cursor.shelf, cursor.slot_count * CHUNK_FRAMES);
    SoundDecoder *decoder = cursor.slots ? new SoundDecoder : nullptr;
    if (decoder && open_decoder(source, *decoder)) {
        cursor.decoder = decoder;
        return true;
    }
    delete decoder;
    close_cursor(cursor);
    return false;
}

void close_cursor(SoundCursor &cursor)
{
    if (cursor.decoder) {
        close_decoder(*cursor.decoder);
        delete cursor.decoder;
    }
    cursor.decoder = nullptr;
    give_block(cursor.shelf, cursor.slots, cursor.slot_count * CHUNK_FRAMES);
    cursor.slots = nullptr;
    cursor.slot_count = 0;
    cursor.slot_chunk = std::vector<int64_t>();
}

void read_samples(const Sound &sound, SoundCursor &cursor, int64_t from, int64_t count, uint8_t *to)
{
    if (count <= 0)
        return;
    if (!sound.source) {
        memcpy(to, sound.sound_buf + sound.data_off + from, size_t(count));
        return;
    }
    const int64_t frames = sound.source->frames;
    while (count > 0 && from < frames) {
        int64_t c = from / CHUNK_FRAMES;
        int64_t within = from - c * CHUNK_FRAMES;
        int64_t taken = std::min({count, CHUNK_FRAMES - within, frames - from});
        memcpy(to, chunk_samples(cursor, c) + within, size_t(taken));
        to += taken;
        from += taken;
        count -= taken;
    }
    if (count > 0) { // the pad: copies of the last sample
        int64_t last = frames - 1;
        uint8_t pad = last < 0 ? 128 : chunk_samples(cursor, last / CHUNK_FRAMES)[last % CHUNK_FRAMES];
        memset(to, pad, size_t(count));
    }
}

LoadResult start_decoded_sound(Sound &sound, SoundSource *source, SoundDecoder &decoded, int32_t rate, int reso)
{
    sound.source = source;
    sound.sound_buf = nullptr;
    sound.rate = rate;
    sound.data_off = 0;
    sound.pad = reso;
    // The first screen now: a file that gives fewer frames than it claims
    // ends where its frames end, and the captions say so.
    decoded.source = source;
    decoded.frames = source->frames;
    decoded.decoded.resize(size_t(CHUNK_FRAMES * source->channels));
    std::vector<uint8_t> chunk;
    bool room = true;
    try {
        chunk.resize(size_t(CHUNK_FRAMES));
    } catch (const std::bad_alloc &) {
        room = false;
    }
    int64_t first_screen = std::min(source->frames, FIRST_SCREEN_FRAMES);
    for (int64_t c = 0; room && c * CHUNK_FRAMES < first_screen; c++)
        decode_chunk_into(decoded, c, chunk.data());
    close_decoder(decoded);
    if (!room)
        return LOAD_OUT_OF_MEMORY;
    if (decoded.ended_at >= 0 && decoded.ended_at < FIRST_SCREEN_FRAMES)
        source->frames = decoded.ended_at;
    sound.file_len = source->frames;
    return LOAD_OK;
}

bool sound_file_lost(const Sound &sound)
{
    return file_pages_lost(sound.source ? sound.source->image : sound.sound_buf);
}

void release_sound(Sound &sound)
{
    if (!sound.source)
        give_block(sound.shelf, sound.sound_buf, buffer_size(sound.file_len, 1, sound.pad));
    sound.sound_buf = nullptr;
    if (const SoundSource *source = sound.source) {
        give_block(sound.shelf, source->image, source->image_size);
        delete source;
        sound.source = nullptr;
    }
}
