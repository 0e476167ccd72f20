// The block by block voice file reader: a walk over the blocks that notes
// where each stretch of samples lies, and the decoding of any range of them.
//
// The bytes it looks at (multi-byte fields little-endian):
//   0   20 bytes  signature "Creative Voice File" and 0x1A
//   20  2         header size: where the first block begins (26 in every known file)
//   then blocks, each a type (1 byte) and its body's length (3 bytes), then the body;
//   type 0 ends the file and has neither length nor body.
//   type 1 sound data:   time constant TC, codec (0 = 8-bit unsigned), samples
//   type 2 continuation: samples in the format of the last sound block
//   type 3 silence:      frames - 1 (2 bytes), TC
//   type 4 marker (2 bytes), 5 text, 6 repeat start (count), 7 repeat end: skipped
//   type 8 extended:     TC16 (2 bytes), codec, mode (0 mono, 1 stereo); it sets the
//                        format of the type-1 block right behind it
//   type 9 sound data:   rate (4 bytes), bits, channels, codec (2 bytes), 4 bytes
//                        reserved, samples
// A rate and channel count are those of the first sound block; the samples of
// later blocks are appended in their own format. A packed (ADPCM) first block
// is refused; a packed or unknown later block ends the sound there.
#include "sound/voice_blocks.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

enum BlockType {
    VOC_TERMINATOR = 0,
    VOC_SOUND_DATA = 1,
    VOC_SOUND_CONTINUE = 2,
    VOC_SILENCE = 3,
    VOC_MARKER = 4,
    VOC_TEXT = 5,
    VOC_REPEAT_START = 6,
    VOC_REPEAT_END = 7,
    VOC_EXTENDED = 8,
    VOC_NEW_SOUND_DATA = 9,
};

const char SIGNATURE[] = "Creative Voice File\x1a";
const int64_t SIGNATURE_LENGTH = 20;
const int64_t HEADER_SIZE_AT = 20;
const uint32_t CLASSIC_HEADER_SIZE = 26;
const int64_t BLOCK_HEADER = 4;       // type and 24-bit body length
const int64_t SOUND_DATA_HEADER = 2;  // type 1: TC and codec
const int64_t SILENCE_BODY = 3;       // type 3: frames - 1 and TC
const int64_t EXTENDED_BODY = 4;      // type 8: TC16, codec and mode
const int64_t NEW_SOUND_HEADER = 12;  // type 9: rate, bits, channels, codec, reserved
// The walk's caller hears of the bytes walked past every WALKED_STEP bytes,
// each time from WALKED_STEP before the last it heard of, so that a page
// that straddles two steps is in one of them whole.
const int64_t WALKED_STEP = int64_t(1) << 20;

uint32_t le16(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t le24(const uint8_t *p)
{
    return le16(p) | uint32_t(p[2]) << 16;
}

uint32_t le32(const uint8_t *p)
{
    return le24(p) | uint32_t(p[3]) << 24;
}

// The rates of a type-1 (or type-3) time constant and of a type-8 one for
// CHANNELS channels.
int32_t sound_data_rate(uint8_t tc)
{
    return 1000000 / (256 - int32_t(tc));
}

int32_t extended_rate(uint32_t tc16, int channels)
{
    return 256000000 / (channels * (65536 - int32_t(tc16)));
}

// The offset of the one type-1 block that voice_file.cpp reads right, or
// -1: 8-bit mono at 26, or at 34 behind a type-8 block of 8-bit mono.
int64_t classic_sound_block(const uint8_t *bytes, int64_t length)
{
    if (length < HEADER_SIZE_AT + 2 || le16(bytes + HEADER_SIZE_AT) != CLASSIC_HEADER_SIZE)
        return -1;
    if (length >= 32 && bytes[26] == VOC_SOUND_DATA && bytes[31] == 0)
        return 26;
    if (length >= 40 && bytes[26] == VOC_EXTENDED && le24(bytes + 27) == EXTENDED_BODY && bytes[32] == 0 &&
        bytes[33] == 0 && bytes[34] == VOC_SOUND_DATA && bytes[39] == 0)
        return 34;
    return -1;
}

// Whether a block of a known type starts at AT and ends within the file.
bool whole_block_at(const uint8_t *bytes, int64_t length, int64_t at)
{
    if (at + BLOCK_HEADER > length || bytes[at] < VOC_SOUND_DATA || bytes[at] > VOC_NEW_SOUND_DATA)
        return false;
    return at + BLOCK_HEADER + int64_t(le24(bytes + at + 1)) <= length;
}

// The format that a type-8 block gives the type-1 block right behind it.
struct Extended {
    bool given = false;
    uint32_t tc16 = 0;
    uint8_t codec = 0;
    uint8_t mode = 0;
};

struct Walk {
    const uint8_t *bytes;
    VoiceSound &sound;
    std::vector<VoiceStretch> stretches = {}; // the sound's, once the walk is done
    bool started = false;        // a sound block has been read
    VoiceCodec codec = VOICE_U8; // the format of the last sound block
    int channels = 1;
    Extended extended = {};      // of a type-8 block just before
};

// Takes RATE and CHANNELS for the whole sound if this is its first sound
// block, and CODEC and CHANNELS for the continuations and silences behind it.
void begin_sound(Walk &walk, int32_t rate, int channels, VoiceCodec codec)
{
    if (!walk.started) {
        walk.sound.rate = rate;
        walk.sound.channels = channels;
        walk.started = true;
    }
    walk.codec = codec;
    walk.channels = channels;
}

void append(Walk &walk, int64_t offset, int64_t count, VoiceCodec codec)
{
    if (count <= 0)
        return;
    walk.stretches.push_back({walk.sound.samples, count, offset, codec});
    walk.sound.samples += count;
}

int64_t samples_in(int64_t bytes, VoiceCodec codec)
{
    return codec == VOICE_S16 ? bytes / 2 : bytes;
}

// The readers of the blocks return whether the walk goes on behind them. A
// first sound block that the program cannot show ends it with no sound read.

// Type 1, in the format of a type-8 block just before it if there was one.
bool sound_data(Walk &walk, int64_t body, int64_t size, const Extended &extended)
{
    if (size < SOUND_DATA_HEADER)
        return false;
    const uint8_t *at = walk.bytes + body;
    int32_t rate = sound_data_rate(at[0]);
    int channels = 1;
    uint8_t codec = at[1];
    if (extended.given) {
        channels = extended.mode == 1 ? 2 : 1;
        rate = extended_rate(extended.tc16, channels);
        codec = extended.codec;
    }
    if (codec != 0) // packed
        return false;
    begin_sound(walk, rate, channels, VOICE_U8);
    append(walk, body + SOUND_DATA_HEADER, size - SOUND_DATA_HEADER, VOICE_U8);
    return true;
}

// Type 3: silent frames of the current channel count; the first sound block
// if none came before it, then 8-bit mono.
bool silence(Walk &walk, int64_t body, int64_t size)
{
    if (size < SILENCE_BODY)
        return false;
    const uint8_t *at = walk.bytes + body;
    if (!walk.started)
        begin_sound(walk, sound_data_rate(at[2]), 1, VOICE_U8);
    int64_t frames = int64_t(le16(at)) + 1;
    append(walk, body, frames * walk.channels, VOICE_SILENCE);
    return true;
}

// The pairs of type-9 codec and bits per sample that the program decodes.
struct NewFormat {
    uint32_t codec;
    uint8_t bits;
    VoiceCodec voice;
};
const NewFormat NEW_FORMATS[] = {
    {0, 8, VOICE_U8},   // 8-bit unsigned
    {4, 16, VOICE_S16}, // 16-bit signed
    {6, 8, VOICE_ALAW}, // G.711 A-law
    {7, 8, VOICE_ULAW}, // G.711 mu-law
};

// Type 9. A first block with no channels, or a rate of 0 or one past the
// 32-bit signed range, leaves no sound.
bool new_sound_data(Walk &walk, int64_t body, int64_t size)
{
    if (size < NEW_SOUND_HEADER)
        return false;
    const uint8_t *at = walk.bytes + body;
    uint32_t rate = le32(at);
    uint8_t bits = at[4];
    uint8_t channels = at[5];
    uint32_t codec = le16(at + 6);
    const NewFormat *format = nullptr;
    for (const NewFormat &row : NEW_FORMATS)
        if (row.codec == codec && row.bits == bits)
            format = &row;
    if (!format || (!walk.started && (channels == 0 || rate == 0 || rate > uint32_t(INT32_MAX))))
        return false;
    begin_sound(walk, int32_t(rate), channels, format->voice);
    append(walk, body + NEW_SOUND_HEADER, samples_in(size - NEW_SOUND_HEADER, format->voice), format->voice);
    return true;
}

// One block of TYPE whose body (cut at the end of the file) is SIZE bytes at BODY.
bool read_block(Walk &walk, uint8_t type, int64_t body, int64_t size)
{
    Extended extended = walk.extended;
    walk.extended = Extended();
    switch (type) {
    case VOC_SOUND_DATA:
        return sound_data(walk, body, size, extended);
    case VOC_SOUND_CONTINUE:
        if (!walk.started)
            return false;
        append(walk, body, samples_in(size, walk.codec), walk.codec);
        return true;
    case VOC_SILENCE:
        return silence(walk, body, size);
    case VOC_MARKER:
    case VOC_TEXT:
    case VOC_REPEAT_START:
    case VOC_REPEAT_END:
        return true;
    case VOC_EXTENDED:
        if (size < EXTENDED_BODY)
            return false;
        walk.extended = {true, le16(walk.bytes + body), walk.bytes[body + 2], walk.bytes[body + 3]};
        return true;
    case VOC_NEW_SOUND_DATA:
        return new_sound_data(walk, body, size);
    }
    return false;
}

// G.711's expansions to 16 bits, written here from the recommendation's
// rules; they give the ITU-T reference code's values.
int16_t alaw_value(uint8_t code)
{
    code ^= 0x55;
    int32_t value = (int32_t(code & 0x0f) << 4) + 8;
    int segment = (code & 0x70) >> 4;
    if (segment > 0)
        value = (value + 0x100) << (segment - 1);
    return int16_t((code & 0x80) ? value : -value);
}

int16_t ulaw_value(uint8_t code)
{
    code = uint8_t(~code);
    int32_t value = ((int32_t(code & 0x0f) << 3) + 0x84) << ((code & 0x70) >> 4);
    return int16_t((code & 0x80) ? 0x84 - value : value - 0x84);
}

// COUNT samples of STRETCH from its sample FROM on.
void decode(const VoiceStretch &stretch, const uint8_t *bytes, int64_t from, int64_t count, int16_t *to)
{
    const uint8_t *at = bytes + stretch.offset;
    switch (stretch.codec) {
    case VOICE_U8:
        for (int64_t i = 0; i < count; i++)
            to[i] = int16_t((int32_t(at[from + i]) - 128) * 256);
        break;
    case VOICE_S16:
        for (int64_t i = 0; i < count; i++)
            to[i] = int16_t(uint16_t(le16(at + 2 * (from + i))));
        break;
    case VOICE_ALAW:
        for (int64_t i = 0; i < count; i++)
            to[i] = alaw_value(at[from + i]);
        break;
    case VOICE_ULAW:
        for (int64_t i = 0; i < count; i++)
            to[i] = ulaw_value(at[from + i]);
        break;
    case VOICE_SILENCE:
        std::fill(to, to + count, int16_t(0));
        break;
    }
}

} // namespace

VoiceKind voice_kind(const uint8_t *bytes, int64_t length)
{
    if (length < SIGNATURE_LENGTH || memcmp(bytes, SIGNATURE, size_t(SIGNATURE_LENGTH)) != 0)
        return VOICE_NONE;
    int64_t block = classic_sound_block(bytes, length);
    if (block < 0)
        return VOICE_BLOCKS;
    int64_t body = le24(bytes + block + 1);
    // Too short for its own TC and codec: voice_file.cpp shows it as ever.
    if (body < SOUND_DATA_HEADER)
        return VOICE_CLASSIC;
    // Behind it the end of the file, a terminator, or a byte that is no whole
    // block (a length that lies: voice_file.cpp takes the rest as samples).
    int64_t end = block + BLOCK_HEADER + body;
    if (!whole_block_at(bytes, length, end))
        return VOICE_CLASSIC;
    return VOICE_BLOCKS;
}

bool read_voice_blocks(const uint8_t *bytes, int64_t length, VoiceSound &sound,
                       void (*walked)(const uint8_t *bytes, int64_t from, int64_t to))
{
    sound = VoiceSound();
    if (length < HEADER_SIZE_AT + 2)
        return false;
    Walk walk{bytes, sound};
    int64_t at = le16(bytes + HEADER_SIZE_AT);
    int64_t told = 0; // the walked bytes the caller has heard of end here
    bool going = true;
    while (going && at + BLOCK_HEADER <= length && bytes[at] != VOC_TERMINATOR) {
        int64_t body = at + BLOCK_HEADER;
        int64_t declared = le24(bytes + at + 1);
        going = read_block(walk, bytes[at], body, std::min(declared, length - body));
        at = body + declared;
        if (walked && at - told >= WALKED_STEP) {
            walked(bytes, told - WALKED_STEP, std::min(at, length));
            told = std::min(at, length);
        }
    }
    if (walked)
        walked(bytes, told - WALKED_STEP, std::min(at + BLOCK_HEADER, length));
    if (!walk.started) {
        sound = VoiceSound();
        return false;
    }
    sound.stretches = std::make_shared<const std::vector<VoiceStretch>>(std::move(walk.stretches));
    return true;
}

VoiceBytes voice_samples(const VoiceSound &sound, const uint8_t *bytes, int64_t first, int64_t count, int16_t *to)
{
    VoiceBytes read;
    const std::vector<VoiceStretch> &stretches = *sound.stretches;
    int64_t before = std::min(count, std::max<int64_t>(0, -first));
    std::fill(to, to + before, int16_t(0));
    to += before;
    first += before;
    count -= before;
    // The last stretch that begins at FIRST or before.
    auto after = std::upper_bound(stretches.begin(), stretches.end(), first,
                                  [](int64_t index, const VoiceStretch &stretch) { return index < stretch.first; });
    size_t i = after == stretches.begin() ? 0 : size_t(after - stretches.begin()) - 1;
    for (; count > 0 && i < stretches.size(); i++) {
        int64_t within = first - stretches[i].first;
        int64_t taken = std::min(count, stretches[i].count - within);
        if (taken <= 0)
            continue;
        decode(stretches[i], bytes, within, taken, to);
        const int64_t size = stretches[i].codec == VOICE_S16 ? 2 : stretches[i].codec == VOICE_SILENCE ? 0 : 1;
        if (size > 0) {
            int64_t start = stretches[i].offset + within * size, end = start + taken * size;
            read.from = read.to > read.from ? std::min(read.from, start) : start;
            read.to = std::max(read.to, end);
        }
        to += taken;
        first += taken;
        count -= taken;
    }
    std::fill(to, to + std::max<int64_t>(0, count), int16_t(0));
    return read;
}
