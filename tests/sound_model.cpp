// The model's account of reading a sound: which reading a file gets, and the
// 8-bit stream that voice file blocks or libsndfile turn it into.
#include "picture_model.h"

#ifdef QUENTAR_MODEL_SNDFILE
#include <sndfile.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char SIGNATURE[] = "Creative Voice File\x1a"; // the first 20 bytes of a voice file
constexpr size_t SIGNATURE_SIZE = 20;

uint64_t u16_at(const std::vector<uint8_t> &f, size_t at) { return f[at] | uint64_t(f[at + 1]) << 8; }
uint64_t u24_at(const std::vector<uint8_t> &f, size_t at) { return u16_at(f, at) | uint64_t(f[at + 2]) << 16; }
uint64_t u32_at(const std::vector<uint8_t> &f, size_t at) { return u24_at(f, at) | uint64_t(f[at + 3]) << 24; }

bool has_signature(const std::vector<uint8_t> &file)
{
    return file.size() >= SIGNATURE_SIZE && std::memcmp(file.data(), SIGNATURE, SIGNATURE_SIZE) == 0;
}

int64_t floor_div(int64_t a, int64_t b) // b > 0
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Today's reading: byte 26 names block one, type 1 (rate from byte 30,
// samples from 32) or type 8 (rate from bytes 30-31, samples from 40).
ModelSound classic(const std::vector<uint8_t> &file)
{
    ModelSound sound;
    bool extended = file.size() > 26 && file[26] == 8;
    sound.data_off = extended ? 40 : 32;
    if (file.size() < size_t(sound.data_off))
        return sound;
    sound.reader = ModelReader::CLASSIC;
    sound.bytes = file;
    sound.length = int64_t(file.size());
    sound.rate = extended ? 256000000 / (65536 - int64_t(u16_at(file, 30))) : 1000000 / (256 - int64_t(file[30]));
    sound.pad = file.back();
    return sound;
}

// A voice file with one block of 8-bit unsigned mono samples (type 1, or
// type 8 then type 1), of header size 26, followed by nothing that can be a block.
bool plainly_classic(const std::vector<uint8_t> &file)
{
    const size_t size = file.size();
    if (size < 27 || u16_at(file, 20) != 26)
        return false;
    size_t start;
    if (file[26] == 1) {
        if (size < 32 || file[31] != 0)
            return false;
        start = 26;
    } else if (file[26] == 8) {
        if (size < 40 || u24_at(file, 27) != 4 || file[32] != 0 || file[33] != 0 || file[34] != 1 || file[39] != 0)
            return false;
        start = 34;
    } else {
        return false;
    }
    uint64_t length = u24_at(file, start + 1);
    if (length < 2)
        return true;
    uint64_t end = start + 4 + length;
    if (end >= size || file[size_t(end)] == 0 || file[size_t(end)] > 9)
        return true;
    return end + 4 > size || end + 4 + u24_at(file, size_t(end) + 1) > size;
}

// How a block's samples are coded.
enum Coding { U8, S16, ALAW, ULAW, REFUSED };

// What a walk through the blocks found: the samples of every sound block in
// turn, and the rate and channels that the first one said.
struct Walk {
    bool any = false;      // a sound block was met
    bool refused = false;  // the first sound block cannot be read
    int64_t rate = 0;      // of the first sound block
    int channels = 0;      // of the first sound block
    Coding coding = U8;    // of the last sound block
    int current = 0;       // the channels of the last sound block
    std::vector<int16_t> samples;
};

void append(Walk &walk, Coding coding, const uint8_t *p, size_t n)
{
    if (coding == S16) {
        for (size_t i = 0; i + 1 < n; i += 2)
            walk.samples.push_back(int16_t(uint16_t(p[i] | p[i + 1] << 8)));
        return;
    }
    for (size_t i = 0; i < n; i++)
        walk.samples.push_back(coding == U8 ? int16_t((p[i] - 128) * 256)
                               : coding == ALAW ? model_alaw(p[i]) : model_ulaw(p[i]));
}

// A sound block of CODING: false when the walk ends at it.
bool sound_block(Walk &walk, Coding coding, int channels, int64_t rate, const uint8_t *p, size_t n)
{
    if (coding == REFUSED || (!walk.any && (channels == 0 || rate == 0))) {
        walk.refused = !walk.any;
        return false;
    }
    if (!walk.any) {
        walk.any = true;
        walk.rate = rate;
        walk.channels = channels;
    }
    walk.coding = coding;
    walk.current = channels;
    append(walk, coding, p, n);
    return true;
}

// The block types of a voice file; the rest end the walk.
enum BlockType {
    END = 0,          // no length, no body
    SOUND = 1,        // TC, codec, samples
    MORE = 2,         // samples in the last sound block's coding
    SILENCE = 3,      // 16-bit frames - 1, TC
    MARKER = 4,       // 4 to 7 are skipped: marker, text, repeat, end of repeat
    REPEAT_END = 7,
    EXTENDED = 8,     // TC16, codec, mode, for the type-1 block just behind it
    NEW_SOUND = 9,    // 32-bit rate, bits, channels, 16-bit codec, 4 reserved, samples
};

Walk walk_blocks(const std::vector<uint8_t> &file)
{
    Walk walk;
    const uint64_t size = file.size();
    if (size < 22)
        return walk;
    bool extended = false; // the block just before was type 8
    uint64_t tc16 = 0, codec8 = 0, mode8 = 0;
    for (uint64_t at = u16_at(file, 20); at < size && file[size_t(at)] != END;) {
        const int type = file[size_t(at)];
        const uint64_t length = at + 4 <= size ? u24_at(file, size_t(at) + 1) : 0;
        const uint64_t begin = std::min(at + 4, size);
        const uint64_t n = std::min(at + 4 + length, size) - begin;
        const uint8_t *body = file.data() + begin;
        const bool after8 = extended;
        extended = false;
        bool going = true;
        if (type == SOUND && n >= 2) {
            int channels = after8 ? (mode8 == 0 ? 1 : 2) : 1;
            int64_t rate = after8 ? int64_t(256000000 / (uint64_t(channels) * (65536 - tc16)))
                                  : int64_t(1000000 / (256 - body[0]));
            going = sound_block(walk, (after8 ? codec8 : body[1]) == 0 ? U8 : REFUSED, channels, rate, body + 2,
                                size_t(n - 2));
        } else if (type == MORE && walk.any) {
            append(walk, walk.coding, body, size_t(n));
        } else if (type == SILENCE && n >= 3) {
            uint64_t frames = u16_at(file, size_t(begin)) + 1;
            if (!walk.any)
                sound_block(walk, U8, 1, 1000000 / (256 - body[2]), body, 0);
            walk.samples.insert(walk.samples.end(), size_t(frames) * size_t(walk.current), int16_t(0));
        } else if (type >= MARKER && type <= REPEAT_END) {
        } else if (type == EXTENDED && n >= 4) {
            extended = true;
            tc16 = u16_at(file, size_t(begin));
            codec8 = body[2];
            mode8 = body[3];
        } else if (type == NEW_SOUND && n >= 12) {
            uint64_t codec = u16_at(file, size_t(begin) + 6);
            int bits = body[4];
            Coding coding = codec == 0 && bits == 8    ? U8
                            : codec == 4 && bits == 16 ? S16
                            : codec == 6 && bits == 8  ? ALAW
                            : codec == 7 && bits == 8  ? ULAW
                                                       : REFUSED;
            going = sound_block(walk, coding, body[5], int64_t(u32_at(file, size_t(begin))), body + 12, size_t(n - 12));
        } else {
            going = false; // another type, a body shorter than its header, or more before any sound
        }
        if (!going)
            break;
        at += 4 + length;
    }
    return walk;
}

// SAMPLES in frames of CHANNELS, each frame mixed into one 8-bit sample.
ModelSound stream_of(ModelReader reader, const std::vector<int16_t> &samples, int channels, int64_t rate)
{
    ModelSound sound;
    sound.reader = reader;
    sound.rate = rate;
    for (size_t at = 0; at + size_t(channels) <= samples.size(); at += size_t(channels)) {
        int64_t sum = 0;
        for (int c = 0; c < channels; c++)
            sum += samples[at + size_t(c)];
        sound.bytes.push_back(model_mix(sum, channels));
    }
    sound.length = int64_t(sound.bytes.size());
    sound.pad = sound.bytes.empty() ? 128 : sound.bytes.back();
    return sound;
}

#ifdef QUENTAR_MODEL_SNDFILE
// libsndfile's reads from the file's bytes in memory.
struct Memory {
    const std::vector<uint8_t> *file;
    sf_count_t at;
};

sf_count_t memory_length(void *user) { return sf_count_t(static_cast<Memory *>(user)->file->size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void *user)
{
    Memory &m = *static_cast<Memory *>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : sf_count_t(m.file->size());
    if (base + offset < 0)
        return -1;
    m.at = base + offset;
    return m.at;
}

sf_count_t memory_read(void *to, sf_count_t count, void *user)
{
    Memory &m = *static_cast<Memory *>(user);
    sf_count_t size = sf_count_t(m.file->size());
    sf_count_t n = m.at >= size ? 0 : std::min(count, size - m.at);
    if (n > 0)
        std::memcpy(to, m.file->data() + m.at, size_t(n));
    m.at += n;
    return n;
}

sf_count_t memory_write(const void *, sf_count_t, void *) { return 0; }

sf_count_t memory_tell(void *user) { return static_cast<Memory *>(user)->at; }

// A float sample as 16 bits: full scale is 1.0 = 32768, rounded to the
// nearest, clipped to the 16-bit range (not a number: 0).
int16_t model_float_sample(double x)
{
    double scaled = x * 32768.0;
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32768.0)
        return -32768;
    return int16_t(std::nearbyint(scaled));
}

// The file decoded by libsndfile, as 16-bit samples with clipping (float
// data read as doubles and scaled to full scale); false when libsndfile
// does not know it.
bool sndfile_decode(const std::vector<uint8_t> &file, std::vector<int16_t> &samples, int &channels, int64_t &rate)
{
    SF_VIRTUAL_IO io = {memory_length, memory_seek, memory_read, memory_write, memory_tell};
    Memory memory = {&file, 0};
    SF_INFO info = {};
    SNDFILE *sf = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!sf)
        return false;
    sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    channels = info.channels;
    rate = info.samplerate;
    int sub = info.format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
        std::vector<double> chunk(size_t(4096) * size_t(channels));
        for (sf_count_t got; (got = sf_readf_double(sf, chunk.data(), 4096)) > 0;)
            for (sf_count_t i = 0; i < got * channels; i++)
                samples.push_back(model_float_sample(chunk[size_t(i)]));
    } else {
        std::vector<short> chunk(size_t(4096) * size_t(channels));
        for (sf_count_t got; (got = sf_readf_short(sf, chunk.data(), 4096)) > 0;)
            samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * channels);
    }
    sf_close(sf);
    return true;
}
#endif

} // namespace

uint8_t model_mix(int64_t sum, int channels)
{
    int64_t mean = floor_div(2 * sum + channels, 2 * int64_t(channels));
    return uint8_t(std::min<int64_t>(255, floor_div(mean + 32896, 256)));
}

// A-law: the code with its even bits inverted is sign (1: positive),
// segment (3 bits) and step (4 bits); the level is the middle of the step,
// in 13-bit units, times 8.
int16_t model_alaw(uint8_t code)
{
    int flipped = code ^ 0x55;
    int segment = (flipped >> 4) & 7;
    int step = flipped & 15;
    int level = segment == 0 ? 2 * step + 1 : (2 * step + 33) << (segment - 1);
    return int16_t(flipped & 0x80 ? 8 * level : -8 * level);
}

// u-law: the inverted code is sign (1: negative), segment (3 bits) and step
// (4 bits); the level, in 14-bit units, is ((2 step + 33) << segment) - 33, times 4.
int16_t model_ulaw(uint8_t code)
{
    int inverted = code ^ 0xff;
    int segment = (inverted >> 4) & 7;
    int step = inverted & 15;
    int level = ((2 * step + 33) << segment) - 33;
    return int16_t(inverted & 0x80 ? -4 * level : 4 * level);
}

ModelSound model_sound(const std::vector<uint8_t> &file)
{
    if (has_signature(file)) {
        if (plainly_classic(file))
            return classic(file);
        Walk walk = walk_blocks(file);
        if (!walk.any || walk.refused)
            return ModelSound();
        return stream_of(ModelReader::BLOCKS, walk.samples, walk.channels, walk.rate);
    }
#ifdef QUENTAR_MODEL_SNDFILE
    std::vector<int16_t> samples;
    int channels = 0;
    int64_t rate = 0;
    if (sndfile_decode(file, samples, channels, rate)) {
        if (channels < 1 || rate < 1)
            return ModelSound();
        return stream_of(ModelReader::SNDFILE, samples, channels, rate);
    }
#else
    ModelSound unknown;
    unknown.reader = ModelReader::NO_SNDFILE;
    return unknown;
#endif
    if (file.size() > 26 && (file[26] == 1 || file[26] == 8))
        return classic(file);
    return ModelSound();
}
