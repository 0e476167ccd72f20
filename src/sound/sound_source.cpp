// The decoded sound's samples, chunk by chunk as the picture reads them:
// frames read from the source, mixed down and rounded to 8 bits, and kept
// in slots whose number follows what is read, never the sound's length.
#include "sound/sound_source.h"

#include "platform/system/file_map.h"
#include "shared/block_shelf.h"

#include <algorithm>
#include <cstring>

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
int64_t read_frames(SoundSource &source, int64_t first, int64_t count, int16_t *to)
{
    if (source.sndfile.file)
        return sndfile_read(source.sndfile, first, count, to);
    int64_t frames = std::min(count, source.frames - first);
    VoiceBytes read = voice_samples(source.voice, source.bytes, first * source.channels, frames * source.channels, to);
    if (read.to > read.from) {
        source.read_from = source.read_to > source.read_from ? std::min(source.read_from, read.from) : read.from;
        source.read_to = std::max(source.read_to, read.to);
    }
    return frames;
}

uint8_t *slot_of(const SoundSource &source, int64_t c)
{
    return source.slots + c % source.slot_count * CHUNK_FRAMES;
}

} // namespace

int64_t decode_frames_into(SoundSource &source, int64_t first, int64_t count, uint8_t *to)
{
    int64_t got = read_frames(source, first, count, source.decoded.data());
    source.position = first + got;
    const int16_t *frame = source.decoded.data();
    if (source.channels == 1) // classic_sample of one channel: its value rounded half up to 8 bits
        for (int64_t i = 0; i < got; i++)
            to[i] = uint8_t(std::min(255, (frame[i] + 32896) >> 8));
    for (int64_t i = 0; i < got && source.channels > 1; i++, frame += source.channels) {
        int64_t sum = 0;
        for (int k = 0; k < source.channels; k++)
            sum += frame[k];
        to[i] = classic_sample(sum, source.channels);
    }
    return got;
}

void decode_chunk_into(SoundSource &source, int64_t c, uint8_t *to)
{
    int64_t first = c * CHUNK_FRAMES;
    int64_t count = std::min(CHUNK_FRAMES, source.frames - first);
    int64_t got = 0;
    if (source.exact_seek || source.position == first)
        got = decode_frames_into(source, first, count, to);
    source.position = first + got;
    if (got < count && source.ended_at < 0)
        source.ended_at = first + got;
    memset(to + got, got > 0 ? to[got - 1] : 128, size_t(count - got));
}

namespace {

// Decodes chunk C into its slot.
void decode_chunk(SoundSource &source, int64_t c)
{
    decode_chunk_into(source, c, slot_of(source, c));
    source.slot_chunk[size_t(c % source.slot_count)] = c;
}

// Chunk C's samples, decoded now if its slot holds another.
const uint8_t *chunk_samples(SoundSource &source, int64_t c)
{
    if (source.slot_chunk[size_t(c % source.slot_count)] != c) {
        if (!source.exact_seek) // a source read forward only decodes every chunk on the way
            for (int64_t k = source.position / CHUNK_FRAMES; k < c; k++)
                if (source.slot_chunk[size_t(k % source.slot_count)] != k)
                    decode_chunk(source, k);
        decode_chunk(source, c);
    }
    return slot_of(source, c);
}

} // namespace

uint8_t classic_sample(int64_t sum, int channels)
{
    int64_t mean = floor_div(2 * sum + channels, 2 * int64_t(channels));
    return uint8_t(std::min<int64_t>(255, floor_div(mean + 32896, 256)));
}

void read_samples(const Sound &sound, int64_t from, int64_t count, uint8_t *to)
{
    if (count <= 0)
        return;
    if (!sound.source) {
        memcpy(to, sound.sound_buf + sound.data_off + from, size_t(count));
        return;
    }
    SoundSource &source = *sound.source;
    while (count > 0 && from < source.frames) {
        int64_t c = from / CHUNK_FRAMES;
        int64_t within = from - c * CHUNK_FRAMES;
        int64_t taken = std::min({count, CHUNK_FRAMES - within, source.frames - from});
        memcpy(to, chunk_samples(source, c) + within, size_t(taken));
        to += taken;
        from += taken;
        count -= taken;
    }
    if (count > 0) { // the pad: copies of the last sample
        int64_t last = source.frames - 1;
        uint8_t pad = last < 0 ? 128 : chunk_samples(source, last / CHUNK_FRAMES)[last % CHUNK_FRAMES];
        memset(to, pad, size_t(count));
    }
}

LoadResult start_decoded_sound(Sound &sound, SoundSource *source, int32_t rate, int reso)
{
    sound.source = source;
    sound.sound_buf = nullptr;
    sound.rate = rate;
    sound.data_off = 0;
    sound.pad = reso;
    int64_t chunks = source->frames / CHUNK_FRAMES + 1;
    source->slot_count = source->exact_seek ? std::min(chunks, MOST_SLOTS) : chunks;
    source->slot_chunk.assign(size_t(source->slot_count), -1);
    source->decoded.resize(size_t(CHUNK_FRAMES * source->channels));
    source->slots = take_block(sound.shelf, source->slot_count * CHUNK_FRAMES);
    if (!source->slots)
        return LOAD_OUT_OF_MEMORY;
    // The first screen now: a file that gives fewer frames than it claims
    // ends where its frames end, and the captions say so.
    int64_t first_screen = std::min(source->frames, FIRST_SCREEN_FRAMES);
    for (int64_t c = 0; c * CHUNK_FRAMES < first_screen; c++)
        chunk_samples(*source, c);
    if (source->ended_at >= 0 && source->ended_at < FIRST_SCREEN_FRAMES)
        source->frames = source->ended_at;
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
    if (SoundSource *source = sound.source) {
        sndfile_close(source->sndfile);
        give_block(sound.shelf, source->slots, source->slot_count * CHUNK_FRAMES);
        give_block(sound.shelf, source->image, source->image_size);
        delete source;
        sound.source = nullptr;
    }
}
