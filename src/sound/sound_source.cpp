// The decoded sound's buffer, filled chunk by chunk as the picture asks for
// samples: frames read from the source, mixed down and rounded to 8 bits.
#include "sound/sound_source.h"

#include "platform/system/file_map.h"
#include "sound/sndfile_reader.h"

#include <algorithm>
#include <cstring>

namespace {

const int64_t CHUNK_FRAMES = 8192; // decoded at a time
const int64_t FIRST_SCREEN_FRAMES = PICTURE_SAMPLES; // decoded at the start

int64_t floor_div(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Frames FIRST to FIRST + COUNT - 1 into TO (interleaved, 16-bit signed):
// the count read, fewer where the file ends before its frame count.
int64_t read_frames(SoundSource &source, int64_t first, int64_t count, int16_t *to)
{
    if (source.sndfile)
        return sndfile_read(source, first, count, to);
    int64_t frames = std::min(count, source.frames - first);
    voice_samples(source.voice, source.bytes, first * source.channels, frames * source.channels, to);
    return frames;
}

// Decodes chunk C into the sound's buffer; a chunk that the file cannot
// give whole repeats the last sample it gave (128 when it gave none).
void decode_chunk(const Sound &sound, int64_t c)
{
    SoundSource &source = *sound.source;
    int64_t first = c * CHUNK_FRAMES;
    int64_t count = std::min(CHUNK_FRAMES, source.frames - first);
    int64_t got = 0;
    if (source.exact_seek || source.position == first)
        got = read_frames(source, first, count, source.decoded.data());
    source.position = first + got;
    if (got < count && source.ended_at < 0)
        source.ended_at = first + got;
    uint8_t *to = sound.sound_buf + sound.data_off + first;
    const int16_t *frame = source.decoded.data();
    for (int64_t i = 0; i < got; i++, frame += source.channels) {
        int64_t sum = 0;
        for (int k = 0; k < source.channels; k++)
            sum += frame[k];
        to[i] = classic_sample(sum, source.channels);
    }
    memset(to + got, got > 0 ? to[got - 1] : 128, size_t(count - got));
    if (first + count == source.frames) // the pad behind the last sample
        memset(to + count, to[count - 1], size_t(sound.reso));
    source.chunk_there[size_t(c)] = 1;
}

} // namespace

uint8_t classic_sample(int64_t sum, int channels)
{
    int64_t mean = floor_div(2 * sum + channels, 2 * int64_t(channels));
    return uint8_t(std::min<int64_t>(255, floor_div(mean + 32896, 256)));
}

void need_samples(const Sound &sound, int64_t from, int64_t to)
{
    SoundSource *source = sound.source;
    if (!source || source->frames == 0 || to <= from)
        return;
    // The pad comes with the last chunk.
    int64_t first = std::min(std::max<int64_t>(from, 0), source->frames - 1) / CHUNK_FRAMES;
    int64_t last = (std::min(to, source->frames) - 1) / CHUNK_FRAMES;
    for (int64_t c = first; c <= last; c++) {
        if (source->chunk_there[size_t(c)])
            continue;
        if (!source->exact_seek) // a source read forward only decodes every chunk on the way
            for (int64_t k = source->position / CHUNK_FRAMES; k < c; k++)
                if (!source->chunk_there[size_t(k)])
                    decode_chunk(sound, k);
        decode_chunk(sound, c);
    }
}

LoadResult start_decoded_sound(Sound &sound, SoundSource *source, int32_t rate, int reso, bool)
{
    sound.source = source;
    sound.rate = rate;
    sound.data_off = 0;
    sound.reso = reso;
    source->chunk_there.assign(size_t(source->frames / CHUNK_FRAMES + 1), 0);
    source->decoded.resize(size_t(CHUNK_FRAMES * source->channels));
    source->buffer_size = buffer_size(source->frames, 1, reso);
    sound.sound_buf = map_block(source->buffer_size);
    if (!sound.sound_buf)
        return LOAD_OUT_OF_MEMORY;
    // The first screen now: a file that gives fewer frames than it claims
    // ends where its frames end, and the captions say so.
    need_samples(sound, 0, std::min(source->frames, FIRST_SCREEN_FRAMES));
    if (source->ended_at >= 0 && source->ended_at < FIRST_SCREEN_FRAMES)
        source->frames = source->ended_at;
    sound.file_len = source->frames;
    uint8_t last = source->frames > 0 ? sound.sound_buf[source->frames - 1] : 128;
    memset(sound.sound_buf + source->frames, last, size_t(reso));
    return LOAD_OK;
}

void release_sound(Sound &sound)
{
    unmap_block(sound.sound_buf, sound.source ? sound.source->buffer_size : buffer_size(sound.file_len, 1, sound.reso));
    sound.sound_buf = nullptr;
    if (SoundSource *source = sound.source) {
        if (source->sndfile)
            sndfile_close(*source);
        unmap_block(source->image, source->image_size);
        delete source;
        sound.source = nullptr;
    }
}
