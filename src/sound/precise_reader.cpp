// The readable view's samples: the same file image read again at its own
// precision, by a reader that each thread owns.
#include "sound/precise_reader.h"

#include "platform/system/file_map.h"
#include "sound/sound_source.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <string>

namespace {

const int64_t READ_FRAMES = 8192;                  // frames read from the file at a time
const int64_t RELEASED_BEHIND = int64_t(1) << 20; // as the 8-bit readers let pages go

const int64_t RELEASE_EVERY = int64_t(1) << 20; // image bytes read between two lets-go, at least

// The image's bytes FROM to TO - 1 were read: their pages, and those behind,
// let go once a MiB more than at the last time was read (a page at a time
// would cost the system more than the pages).
void read_bytes(PreciseReader &r, int64_t from, int64_t to)
{
    r.unreleased_from = r.unreleased_to > r.unreleased_from ? std::min(r.unreleased_from, from) : from;
    r.unreleased_to = std::max(r.unreleased_to, to);
    if (r.unreleased_to - r.unreleased_from < RELEASE_EVERY)
        return;
    release_file_pages(r.bytes, r.unreleased_from - RELEASED_BEHIND, r.unreleased_to);
    r.unreleased_from = r.unreleased_to = 0;
}

// A channel's value as the mean takes it: 0 when it is not finite.
double finite_or_zero(double x)
{
    return std::isfinite(x) ? x : 0.0;
}

// Frames FIRST to FIRST + COUNT - 1, all within the sound, from the file
// into TO: the count that the file gave (fewer where it ends early).
int64_t read_from_file(PreciseReader &r, int64_t first, int64_t count, double *to)
{
    const int c = r.channels;
    if (r.kind == PRECISE_BYTES) {
        const uint8_t *at = r.bytes + r.offset + first;
        for (int64_t i = 0; i < count; i++)
            to[i] = (int(at[i]) - 128) / 128.0;
        read_bytes(r, r.offset + first, r.offset + first + count);
        return count;
    }
    if (r.kind == PRECISE_VOICE) {
        r.shorts.resize(size_t(count * c));
        VoiceBytes read = voice_samples(r.voice, r.bytes, first * c, count * c, r.shorts.data());
        for (int64_t i = 0; i < count; i++) {
            double sum = 0;
            for (int k = 0; k < c; k++)
                sum += r.shorts[size_t(i * c + k)] / 32768.0;
            to[i] = sum / c;
        }
        if (read.to > read.from)
            read_bytes(r, read.from, read.to);
        return count;
    }
    r.doubles.resize(size_t(std::max(count, READ_FRAMES) * c));
    // A file read forward only is decoded up to FIRST, never sought.
    while (!r.exact_seek && r.sndfile.position < first) {
        int64_t n = std::min(READ_FRAMES, first - r.sndfile.position);
        if (sndfile_read_doubles(r.sndfile, r.sndfile.position, n, r.doubles.data()) < n)
            return 0;
    }
    int64_t got = sndfile_read_doubles(r.sndfile, first, count, r.doubles.data());
    if (c == 1) // the mean of one channel: 0 + x, divided by 1, which is itself
        for (int64_t i = 0; i < got; i++)
            to[i] = 0.0 + finite_or_zero(r.doubles[size_t(i)]);
    for (int64_t i = 0; i < got && c > 1; i++) {
        double sum = 0;
        for (int k = 0; k < c; k++)
            sum += finite_or_zero(r.doubles[size_t(i * c + k)]);
        to[i] = sum / c;
    }
    SndfileImage &image = r.sndfile;
    if (image.read_to > image.read_from)
        read_bytes(r, image.read_from, image.read_to);
    image.read_from = image.read_to = 0;
    return got;
}

// Frames FIRST to FIRST + COUNT - 1 within the sound into TO, read in
// pieces; those that the file does not give are 0.
void read_within(PreciseReader &r, int64_t first, int64_t count, double *to)
{
    for (int64_t done = 0; done < count;) {
        int64_t n = std::min(READ_FRAMES, count - done);
        int64_t got = read_from_file(r, first + done, n, to + done);
        if (got < n) {
            r.ended_early = true;
            std::fill(to + done + got, to + count, 0.0);
            return;
        }
        done += n;
    }
}

} // namespace

int64_t precise_frames(const Sound &sound)
{
    // A classic file: its voice blocks walked, or its bytes from the data offset.
    if (!sound.source) {
        VoiceSound voice;
        if (voice_kind(sound.sound_buf, sound.file_len) != VOICE_NONE &&
            read_voice_blocks(sound.sound_buf, sound.file_len, voice))
            return voice.samples / voice.channels;
        return sample_count(sound);
    }
    const SoundSource &source = *sound.source;
    if (!source.by_sndfile || source.exact_seek)
        return source.frames;
    // Read forward only (MP3, Ogg, Opus): the header's count may be an
    // estimate, so the frames are counted as libsndfile gives them.
    PreciseReader reader;
    if (!open_precise_reader(sound, reader))
        return source.frames;
    reader.doubles.resize(size_t(READ_FRAMES * reader.channels));
    int64_t frames = 0;
    for (int64_t got; (got = sndfile_read_doubles(reader.sndfile, frames, READ_FRAMES, reader.doubles.data())) > 0;)
        frames += got;
    close_precise_reader(reader);
    return frames;
}

bool open_precise_reader(const Sound &sound, PreciseReader &reader)
{
    reader = PreciseReader();
    if (!sound.source) {
        reader.bytes = sound.sound_buf;
        reader.length = sound.file_len;
        if (voice_kind(sound.sound_buf, sound.file_len) != VOICE_NONE &&
            read_voice_blocks(sound.sound_buf, sound.file_len, reader.voice)) {
            reader.kind = PRECISE_VOICE;
            reader.channels = reader.voice.channels;
            reader.frames = reader.voice.samples / reader.voice.channels;
        } else {
            reader.kind = PRECISE_BYTES;
            reader.offset = sound.data_off;
            reader.frames = sample_count(sound);
        }
        return true;
    }
    const SoundSource &from = *sound.source;
    reader.bytes = from.bytes;
    reader.length = from.length;
    reader.channels = from.channels;
    reader.frames = from.frames;
    if (!from.by_sndfile) {
        reader.kind = PRECISE_VOICE;
        reader.voice = from.voice;
        return true;
    }
    reader.kind = PRECISE_DECODED;
    reader.sndfile.bytes = from.bytes;
    reader.sndfile.length = reader.sndfile.claimed = from.length;
    int32_t rate = 0;
    std::string reason;
    if (sndfile_open(reader.sndfile, rate, reason, from.sndfile_frames) != SNDFILE_OPENED)
        return false;
    reader.channels = reader.sndfile.channels;
    reader.exact_seek = reader.sndfile.exact_seek;
    if (!reader.exact_seek) // the header's count may be short of the frames: read until the file ends
        reader.frames = INT64_MAX;
    return true;
}

void precise_samples(PreciseReader &reader, int64_t from, int64_t count, double *to)
{
    if (count <= 0)
        return;
    // Before the sound and after it: 0.
    int64_t first = std::max<int64_t>(from, 0), end = std::min(from + count, reader.frames);
    std::fill(to, to + std::min(count, std::max<int64_t>(0, first - from)), 0.0);
    if (end < from + count)
        std::fill(to + std::max<int64_t>(0, end - from), to + count, 0.0);
    if (first >= end)
        return;
    double *out = to + (first - from);
    if (reader.kind != PRECISE_DECODED) { // the file's image itself, read anywhere at no cost
        read_within(reader, first, end - first, out);
        return;
    }
    // A decoded file: what the last read kept is copied and the rest read on,
    // so that reads that overlap go forward without a seek (which a file read
    // forward only cannot make).
    int64_t held_end = reader.held_first + int64_t(reader.held.size());
    int64_t at = first;
    if (first >= reader.held_first && first < held_end) {
        int64_t n = std::min(end, held_end) - first;
        std::copy(reader.held.begin() + (first - reader.held_first),
                  reader.held.begin() + (first - reader.held_first + n), out);
        at += n;
    }
    if (at < end)
        read_within(reader, at, end - at, out + (at - first));
    int64_t kept = std::min(end - first, reader.keep);
    reader.held.assign(out + (end - first - kept), out + (end - first));
    reader.held_first = end - kept;
}

void close_precise_reader(PreciseReader &reader)
{
    sndfile_close(reader.sndfile);
}
