// The block by block voice file reader: which reader each kind of file goes
// to, the stretches of the blocks, their samples decoded, and mangled files.
#include "sound/voice_blocks.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the parts in order, and an empty part adds no bytes. The other builders nest their calls
// to it, so a file's layout is the order of its braces.
Bytes joined(const std::vector<Bytes> &parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The file header with HEADER_SIZE at bytes 20-21 (padded with zeros when
// more than 26), then BLOCKS.
Bytes voc(const std::vector<Bytes> &blocks, uint16_t header_size = 26)
{
    // The size is stored low byte first. 0x11a becomes 0x1a, 0x01, so a reader that took byte 20
    // alone would see 26 and start inside the padding. The resize takes the larger of the two
    // sizes, so it can lengthen the header but never shorten it.
    Bytes file = voc_file_header();
    file[20] = uint8_t(header_size);
    file[21] = uint8_t(header_size >> 8);
    file.resize(std::max<size_t>(file.size(), header_size));
    return joined({file, joined(blocks)});
}

// A block of TYPE whose length field says LENGTH, whatever BODY's own.
Bytes block_claiming(uint8_t type, uint32_t length, const Bytes &body)
{
    // The length field has three bytes, low byte first, so the top byte of LENGTH is dropped.
    // Nothing compares LENGTH with BODY here: a claim of 500 before four bytes runs past the end
    // of the file, and a claim of 1 before two bytes leaves the second to be read as the next
    // block.
    return joined({{type, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)}, body});
}

// The honest form: the length field is the body's true size. Cases that need a wrong length call
// block_claiming themselves.
Bytes block(uint8_t type, const Bytes &body)
{
    return block_claiming(type, uint32_t(body.size()), body);
}

// The time constant and the codec count as body, so the length field says two more than the
// samples. The rate follows as 1000000 / (256 - TC): 156 gives 1000000 / 100 = 10000 Hz, and 165
// gives 1000000 / 91 = 10989 Hz, truncated.
Bytes type1(uint8_t tc, uint8_t codec, const Bytes &samples)
{
    return block(1, joined({{tc, codec}, samples}));
}

// A continuation carries samples alone. Its codec is that of the sound block before it, so the
// same bytes decode differently behind a type 1 and behind a 16-bit type 9.
Bytes type2(const Bytes &samples)
{
    return block(2, samples);
}

// The field stores the frame count less one, so 100 frames are written as 99. FRAMES must be at
// least 1: 0 would wrap to 0xffff and read as 65536 frames of silence.
Bytes type3(uint16_t frames, uint8_t tc)
{
    return block(3, {uint8_t(frames - 1), uint8_t((frames - 1) >> 8), tc});
}

// The 16-bit time constant gives the rate as 256000000 / (channels x (65536 - TC)). 55536 in mono
// is 256000000 / 10000 = 25600 Hz. MODE is 0 for mono and 1 for stereo.
Bytes type8(uint16_t tc16, uint8_t codec, uint8_t mode)
{
    return block(8, {uint8_t(tc16), uint8_t(tc16 >> 8), codec, mode});
}

// Twelve bytes, low bytes first: four of rate, one each of bits and channels, two of codec and
// four zeros. With the block's own 4-byte header before them, the samples start 16 bytes after the
// block does.
Bytes type9_header(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t codec)
{
    return {uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16), uint8_t(rate >> 24), bits, channels,
            uint8_t(codec), uint8_t(codec >> 8), 0, 0, 0, 0};
}

// CODEC and BITS are written as given, even pairs the reader refuses, such as 8 bits with codec 4,
// so the same builder serves the good and the bad cases.
Bytes type9(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t codec, const Bytes &samples)
{
    return block(9, joined({type9_header(rate, bits, channels, codec), samples}));
}

// A terminator is a lone type byte with no length field behind it, so it can't be made with
// block().
const Bytes END = {0};

// Steps of 37 modulo 256: 0, 37, 74 and so on. As 37 is odd, all 256 byte values come up before
// one repeats, so neighbouring samples differ.
Bytes ramp(size_t count, uint8_t start = 0)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; i++)
        bytes[i] = uint8_t(start + 37 * i);
    return bytes;
}

// Takes its own copy, so a builder's result can be cut in place. LENGTH counts from the start of
// the file, header included.
Bytes cut(Bytes file, size_t length)
{
    file.resize(length);
    return file;
}

// For an empty file the pointer may be null with a length of 0, and voice_kind has to answer
// VOICE_NONE without reading through it.
VoiceKind kind_of(const Bytes &file)
{
    return voice_kind(file.data(), int64_t(file.size()));
}

// The rows are grouped by the reader expected. A plain type 1, alone or right behind a mono 8-bit
// type 8, stays classic when a terminator, a type byte of 10 or 255, or a block that does not fit
// whole comes next. One whole block of a known type behind it, even an empty type 2, moves the
// file to the block reader. A header size other than 26 does so too, and a damaged signature gives
// VOICE_NONE.
TEST(VoiceBlocks, EachFileGoesToItsReader)
{
    // The cut lengths sit right at a limit. Type 1 with 10 samples ends at 26 + 4 + 2 + 10 = 42,
    // and the text block of two bytes ends at 48. Cut to 47 the text no longer fits and the file
    // is classic; at 48 it goes to the block reader. Cut to 31, the file has its TC byte but no
    // codec.
    struct Case {
        const char *what;
        Bytes file;
        VoiceKind kind;
    } cases[] = {
        {"type 1", voc({type1(156, 0, ramp(100))}), VOICE_CLASSIC},
        {"type 1, the tests' builder", voc_type1(156, ramp(100)), VOICE_CLASSIC},
        {"type 8 and 1", voc({type8(55536, 0, 0), type1(0, 0, ramp(100))}), VOICE_CLASSIC},
        {"type 8 and 1, the tests' builder", voc_type8(55536, ramp(100)), VOICE_CLASSIC},
        {"type 1 and a terminator", voc({type1(156, 0, ramp(100)), END}), VOICE_CLASSIC},
        {"type 1, a terminator and zeros", voc({type1(156, 0, ramp(10)), END, {0, 0, 0, 0}}), VOICE_CLASSIC},
        {"type 1, a terminator, then a block", voc({type1(156, 0, ramp(10)), END, type2(ramp(10))}), VOICE_CLASSIC},
        {"type 1 whose length runs past the end", voc({block_claiming(1, 500, {156, 0, 1, 2})}), VOICE_CLASSIC},
        {"type 1 with no room for its TC and codec", voc({block_claiming(1, 1, {156, 0}), type2(ramp(10))}),
         VOICE_CLASSIC},
        {"type 1 of length 0", voc({block_claiming(1, 0, {156, 0}), type2(ramp(10))}), VOICE_CLASSIC},
        {"type 1 of length 0 whose TC reads as a whole block", voc({block_claiming(1, 0, {2, 0, 0, 0}), {1, 2}}),
         VOICE_CLASSIC},
        {"type 1 then 3 whose body would not fit", voc({type1(156, 0, ramp(10)), {3, 10, 0, 0, 1, 2}}),
         VOICE_CLASSIC},
        {"type 1 then 3 whose header would not fit", voc({type1(156, 0, ramp(10)), {3, 3}}), VOICE_CLASSIC},
        {"type 1 then a byte 10", voc({type1(156, 0, ramp(10)), {10, 1, 0, 0, 1}}), VOICE_CLASSIC},
        {"type 1 then a byte 255", voc({type1(156, 0, ramp(10)), {255, 1, 0, 0, 1}}), VOICE_CLASSIC},
        {"type 1 then 5 one byte short", cut(voc({type1(156, 0, ramp(10)), block(5, {'a', 0})}), 47),
         VOICE_CLASSIC},
        {"type 1 then 5 that ends with the file", voc({type1(156, 0, ramp(10)), block(5, {'a', 0})}), VOICE_BLOCKS},
        {"type 1 then 2", voc({type1(156, 0, ramp(100)), type2(ramp(100))}), VOICE_BLOCKS},
        {"type 1 then an empty 2", voc({type1(156, 0, ramp(100)), type2({})}), VOICE_BLOCKS},
        {"type 1 then 9", voc({type1(156, 0, ramp(10)), type9(8000, 8, 1, 0, ramp(10))}), VOICE_BLOCKS},
        {"type 1 of ADPCM", voc({type1(156, 1, ramp(100))}), VOICE_BLOCKS},
        {"type 8 stereo", voc({type8(55536, 0, 1), type1(0, 0, ramp(100))}), VOICE_BLOCKS},
        {"type 8 of ADPCM", voc({type8(55536, 2, 0), type1(0, 0, ramp(100))}), VOICE_BLOCKS},
        {"type 8 whose length says 5", voc({block_claiming(8, 5, {0xf0, 0xd8, 0, 0}), type1(0, 0, ramp(100))}),
         VOICE_BLOCKS},
        {"type 8 then text", voc({type8(55536, 0, 0), block(5, {'a', 0}), type1(0, 0, ramp(100))}), VOICE_BLOCKS},
        {"type 8 and 1 then 2", voc({type8(55536, 0, 0), type1(0, 0, ramp(10)), type2(ramp(10))}), VOICE_BLOCKS},
        {"type 9", voc({type9(44100, 16, 2, 4, ramp(100))}), VOICE_BLOCKS},
        {"type 3 first", voc({type3(100, 156), type1(156, 0, ramp(10))}), VOICE_BLOCKS},
        {"type 1 cut before its codec", cut(voc({type1(156, 0, ramp(10))}), 31), VOICE_BLOCKS},
        {"header size 32", voc({type1(156, 0, ramp(100))}, 32), VOICE_BLOCKS},
        {"header size 0x11a", voc({type1(156, 0, ramp(100))}, 0x11a), VOICE_BLOCKS},
        {"the signature alone", cut(voc({}), 20), VOICE_BLOCKS},
        {"the signature and one byte", cut(voc({}), 21), VOICE_BLOCKS},
        {"the header alone", voc({}), VOICE_BLOCKS},
        {"empty", {}, VOICE_NONE},
        {"19 bytes of the signature", cut(voc({}), 19), VOICE_NONE},
        {"no 0x1a behind the words", [] { Bytes f = voc({type1(156, 0, ramp(10))}); f[19] = 0x1b; return f; }(),
         VOICE_NONE},
        {"a lowercase signature", [] { Bytes f = voc({type1(156, 0, ramp(10))}); f[0] = 'c'; return f; }(),
         VOICE_NONE},
        {"a file of samples", ramp(1000), VOICE_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kind_of(c.file), c.kind) << c.what;
}

// No real offset can be negative, so a row that uses this by mistake for a block with samples is
// the one way to lose a check.
const int64_t ANY = -1; // the offset of a silence, which is not used

// What one file should give. When ok is false the remaining fields are placeholders and are not
// compared.
struct ReadCase {
    const char *what;
    Bytes file;
    bool ok;
    int32_t rate;
    int channels;
    // Counts the samples of all channels together, not frames: 8 bytes of 16-bit stereo are 4
    // samples, and a silence of 3 frames in stereo is 6.
    int64_t samples;
    // Each is written as first sample, sample count, offset of its bytes in the file, codec. Empty
    // blocks have no entry.
    std::vector<VoiceStretch> stretches;
};

// A failed ASSERT leaves this helper alone, so the caller's loop goes on to the next row, and the
// trace names the row that failed.
void expect_read(const ReadCase &c)
{
    SCOPED_TRACE(c.what);
    VoiceSound sound;
    ASSERT_EQ(read_voice_blocks(c.file.data(), int64_t(c.file.size()), sound), c.ok);
    if (!c.ok)
        return;
    EXPECT_EQ(sound.rate, c.rate);
    EXPECT_EQ(sound.channels, c.channels);
    EXPECT_EQ(sound.samples, c.samples);
    // Must be an ASSERT: the loop below indexes the sound's stretches by the expected count and
    // would run off the end of a shorter list.
    ASSERT_EQ(sound.stretches->size(), c.stretches.size());
    for (size_t i = 0; i < c.stretches.size(); i++) {
        const VoiceStretch &got = (*sound.stretches)[i], &want = c.stretches[i];
        EXPECT_EQ(got.first, want.first) << "stretch " << i;
        EXPECT_EQ(got.count, want.count) << "stretch " << i;
        EXPECT_EQ(got.codec, want.codec) << "stretch " << i;
        // A silence has no bytes in the file, so its offset is left unchecked.
        if (want.offset != ANY) {
            EXPECT_EQ(got.offset, want.offset) << "stretch " << i;
        }
    }
}

// Offsets below: the header is 26 bytes; a block's body begins 4 bytes after
// it, a type-1 block's samples 6 bytes after it, a type-9 block's 16.
TEST(VoiceBlocks, BlocksGiveTheirStretches)
{
    const VoiceCodec U8 = VOICE_U8, S16 = VOICE_S16, SILENT = VOICE_SILENCE;
    // The first row, traced: the header ends at 26, type 1's samples start at 32 and end at 42;
    // the next block's body starts at 46 and, 7 bytes long, ends at 53; the last body starts at
    // 57. A walk steps by the length field, not by the samples used: an odd 16-bit body of 7 bytes
    // at 42 gives 3 samples, yet the next block is at 49 and its body at 53. A bad block behind
    // the first sound ends the sound there; a bad one before any sound refuses the file.
    const ReadCase cases[] = {
        {"ffmpeg's 8-bit kind: type 1 and continuations",
         voc({type1(156, 0, ramp(10)), type2(ramp(7)), type2(ramp(5)), END}), true, 10000, 1, 22,
         {{0, 10, 32, U8}, {10, 7, 46, U8}, {17, 5, 57, U8}}},
        {"the classic type 1", voc_type1(165, ramp(50)), true, 10989, 1, 50, {{0, 50, 32, U8}}},
        {"the classic type 8 and 1: the rate of type 8", voc({type8(55536, 0, 0), type1(0, 0, ramp(4))}), true,
         25600, 1, 4, {{0, 4, 40, U8}}},
        {"type 8 stereo: 256000000 / (2 x 5805), truncated",
         voc({type8(59731, 0, 1), type1(0, 0, ramp(6)), type3(3, 0), type2(ramp(4))}), true, 22049, 2, 16,
         {{0, 6, 40, U8}, {6, 6, ANY, SILENT}, {12, 4, 57, U8}}},
        {"type 8's codec counts, not type 1's", voc({type8(55536, 0, 0), type1(156, 3, ramp(2))}), true, 25600, 1,
         2, {{0, 2, 40, U8}}},
        {"type 8 forgotten behind a text", voc({type8(55536, 0, 1), block(5, {'x', 0}), type1(156, 0, ramp(2))}),
         true, 10000, 1, 2, {{0, 2, 46, U8}}},
        {"silence first: 8-bit mono at its own rate", voc({type3(100, 156), type1(131, 0, ramp(4))}), true, 10000,
         1, 104, {{0, 100, ANY, SILENT}, {100, 4, 39, U8}}},
        {"markers, text and repeats skipped",
         voc({type1(156, 0, ramp(3)), block(4, {1, 0}), block(5, {'h', 'i', 0}), block(6, {2, 0}), type2(ramp(2)),
              block(7, {}), type2(ramp(3))}),
         true, 10000, 1, 8, {{0, 3, 32, U8}, {3, 2, 58, U8}, {5, 3, 68, U8}}},
        {"type 9, 8-bit", voc({type9(44100, 8, 1, 0, ramp(5))}), true, 44100, 1, 5, {{0, 5, 42, U8}}},
        {"type 9, 16-bit stereo", voc({type9(22050, 16, 2, 4, ramp(8))}), true, 22050, 2, 4, {{0, 4, 42, S16}}},
        {"type 9, A-law", voc({type9(8000, 8, 1, 6, ramp(3))}), true, 8000, 1, 3, {{0, 3, 42, VOICE_ALAW}}},
        {"type 9, mu-law", voc({type9(8000, 8, 1, 7, ramp(3))}), true, 8000, 1, 3, {{0, 3, 42, VOICE_ULAW}}},
        {"odd 16-bit bodies, continued and silent in 16-bit stereo",
         voc({type9(48000, 16, 2, 4, ramp(7)), type2(ramp(5)), type3(2, 0)}), true, 48000, 2, 9,
         {{0, 3, 42, S16}, {3, 2, 53, S16}, {5, 4, ANY, SILENT}}},
        {"later blocks in their own codec, the first one's rate",
         voc({type1(156, 0, ramp(2)), type9(44100, 8, 1, 7, ramp(3)), type9(8000, 16, 2, 4, ramp(4))}), true,
         10000, 1, 7, {{0, 2, 32, U8}, {2, 3, 50, VOICE_ULAW}, {5, 2, 69, S16}}},
        {"a type 1 body past the end, cut there", voc({block_claiming(1, 1000, joined({{156, 0}, ramp(10)}))}),
         true, 10000, 1, 10, {{0, 10, 32, U8}}},
        {"a continuation past the end, cut there", voc({type1(156, 0, ramp(2)), block_claiming(2, 500, ramp(6))}),
         true, 10000, 1, 8, {{0, 2, 32, U8}, {2, 6, 38, U8}}},
        {"a 16-bit body past the end, cut at an odd byte",
         voc({block_claiming(9, 1000, joined({type9_header(8000, 16, 1, 4), ramp(5)}))}), true, 8000, 1, 2,
         {{0, 2, 42, S16}}},
        {"header size 30", voc({type1(156, 0, ramp(3))}, 30), true, 10000, 1, 3, {{0, 3, 36, U8}}},
        {"an empty type 1, then continuations", voc({type1(156, 0, {}), type2(ramp(3))}), true, 10000, 1, 3,
         {{0, 3, 36, U8}}},
        {"an empty continuation", voc({type1(156, 0, ramp(2)), type2({}), type2(ramp(1))}), true, 10000, 1, 3,
         {{0, 2, 32, U8}, {2, 1, 42, U8}}},
        // What ends the sound behind the first block.
        {"a terminator", voc({type1(156, 0, ramp(2)), END, type2(ramp(3))}), true, 10000, 1, 2, {{0, 2, 32, U8}}},
        {"a later ADPCM type 1", voc({type1(156, 0, ramp(2)), type1(156, 2, ramp(4)), type2(ramp(3))}), true, 10000,
         1, 2, {{0, 2, 32, U8}}},
        {"a later ADPCM type 8", voc({type1(156, 0, ramp(2)), type8(55536, 1, 0), type1(0, 0, ramp(4))}), true,
         10000, 1, 2, {{0, 2, 32, U8}}},
        {"a later type 9 of 8-bit codec 4", voc({type1(156, 0, ramp(2)), type9(8000, 8, 1, 4, ramp(2))}), true,
         10000, 1, 2, {{0, 2, 32, U8}}},
        {"a later type 10", voc({type1(156, 0, ramp(2)), block(10, {1, 2, 3}), type2(ramp(3))}), true, 10000, 1, 2,
         {{0, 2, 32, U8}}},
        {"a block header cut at the end", joined({voc({type1(156, 0, ramp(2))}), {2, 5, 0}}), true, 10000, 1, 2,
         {{0, 2, 32, U8}}},
        {"a later silence too short", voc({type1(156, 0, ramp(2)), block(3, {5, 0}), type2(ramp(3))}), true, 10000,
         1, 2, {{0, 2, 32, U8}}},
        // Files with no sound the program can show.
        {"the header alone", voc({}), false, 0, 0, 0, {}},
        {"the signature alone", cut(voc({}), 20), false, 0, 0, 0, {}},
        {"empty", {}, false, 0, 0, 0, {}},
        {"no sound block", voc({block(5, {'h', 'i', 0}), END}), false, 0, 0, 0, {}},
        {"type 9 at rate 0", voc({type9(0, 16, 1, 4, ramp(8))}), false, 0, 0, 0, {}},
        {"type 9 at a rate past 32-bit signed", voc({type9(0x80000000u, 16, 1, 4, ramp(8))}), false, 0, 0, 0, {}},
        {"type 9 of 0 channels", voc({type9(8000, 16, 0, 4, ramp(8))}), false, 0, 0, 0, {}},
        {"type 9 of 8-bit codec 4", voc({type9(8000, 8, 1, 4, ramp(8))}), false, 0, 0, 0, {}},
        {"type 9 of 16-bit codec 0", voc({type9(8000, 16, 1, 0, ramp(8))}), false, 0, 0, 0, {}},
        {"type 9 of 4-bit ADPCM", voc({type9(8000, 4, 1, 2, ramp(8))}), false, 0, 0, 0, {}},
        {"type 9 shorter than its header", voc({block(9, cut(type9_header(8000, 8, 1, 0), 11))}), false, 0, 0, 0,
         {}},
        {"type 1 of 2-bit ADPCM", voc({type1(156, 2, ramp(8))}), false, 0, 0, 0, {}},
        {"type 8 of ADPCM", voc({type8(55536, 1, 0), type1(0, 0, ramp(8))}), false, 0, 0, 0, {}},
        {"type 8 shorter than its body", voc({block(8, {0xf0, 0xd8, 0}), type1(156, 0, ramp(4))}), false, 0, 0, 0,
         {}},
        {"type 8 then nothing", voc({type8(55536, 0, 0), END}), false, 0, 0, 0, {}},
        {"a continuation first", voc({type2(ramp(4)), type1(156, 0, ramp(4))}), false, 0, 0, 0, {}},
        {"type 10 first", voc({block(10, {1, 2, 3}), type1(156, 0, ramp(4))}), false, 0, 0, 0, {}},
        {"type 1 shorter than its header", voc({block(1, {156}), type2(ramp(4))}), false, 0, 0, 0, {}},
        {"type 3 shorter than its body", voc({block(3, {5, 0}), type1(156, 0, ramp(4))}), false, 0, 0, 0, {}},
        {"type 1 cut before its codec", cut(voc({type1(156, 0, ramp(10))}), 31), false, 0, 0, 0, {}},
        {"a header size past the end", [] { Bytes f = voc({type1(156, 0, ramp(3))}); f[21] = 2; return f; }(), false,
         0, 0, 0, {}},
    };
    for (const ReadCase &c : cases)
        expect_read(c);
}

// One VoiceSound is used for both reads on purpose: the refused file must clear what the good one
// left, and its list of stretches must still be there to look at, though empty.
TEST(VoiceBlocks, RefusedFilesLeaveNoSound)
{
    Bytes good = voc({type1(156, 0, ramp(3))});
    Bytes bad = voc({type9(0, 16, 1, 4, ramp(8))});
    VoiceSound sound;
    ASSERT_TRUE(read_voice_blocks(good.data(), int64_t(good.size()), sound));
    ASSERT_FALSE(read_voice_blocks(bad.data(), int64_t(bad.size()), sound));
    EXPECT_EQ(sound.samples, 0);
    EXPECT_TRUE(sound.stretches->empty());
}

// Samples FIRST to FIRST + COUNT - 1 of the sound of FILE, with guard values
// on either side of them checked.
std::vector<int16_t> samples_of(const Bytes &file, const VoiceSound &sound, int64_t first, int64_t count)
{
    // The low byte is not zero, and 8-bit samples expand to multiples of 256, so none of them can
    // pass for an untouched guard.
    const int16_t GUARD = 0x5a5a;
    std::vector<int16_t> out(size_t(count) + 2, GUARD);
    // Writing starts one past the front guard. With a COUNT of 0 the pointer is at the back guard,
    // which must then stay as it was.
    voice_samples(sound, file.data(), first, count, out.data() + 1);
    EXPECT_EQ(out.front(), GUARD);
    EXPECT_EQ(out.back(), GUARD);
    return std::vector<int16_t>(out.begin() + 1, out.end() - 1);
}

TEST(VoiceBlocks, SamplesOfEveryCodecAcrossStretches)
{
    // Seven stretches that change codec at nearly each border. 16-bit samples are low byte first:
    // 0x34, 0x12 is 0x1234 = 4660. The 0x77 is half a sample and is dropped, and the type 2 behind
    // it still starts on a whole sample. 8-bit samples become (byte - 128) * 256, so 200 gives
    // 18432.
    Bytes file = voc({type1(156, 0, {0, 128, 255, 1}), type2({200}), type3(2, 0),
                      type9(8000, 16, 1, 4, {0x34, 0x12, 0xff, 0xff, 0x00, 0x80, 0x77}), type2({0xff, 0x7f}),
                      type9(8000, 8, 1, 7, {0x00, 0x80}), type9(8000, 8, 1, 6, {0xd5, 0x2a})});
    const std::vector<int16_t> expected = {
        -32768, 0, 32512, -32512, // 8-bit unsigned
        18432,                    // continued
        0, 0,                     // silence
        4660, -1, -32768,         // 16-bit, its odd last byte dropped
        32767,                    // continued in 16 bits
        -32124, 32124,            // mu-law
        8, -32256,                // A-law
    };
    VoiceSound sound;
    ASSERT_TRUE(read_voice_blocks(file.data(), int64_t(file.size()), sound));
    ASSERT_EQ(sound.samples, int64_t(expected.size()));
    // Tries each range of the 15 samples, 136 in all, so that reads start, end and cross at each
    // stretch border. The empty ranges are included, also the one just behind the last sample.
    for (int64_t first = 0; first <= sound.samples; first++)
        for (int64_t count = 0; first + count <= sound.samples; count++) {
            std::vector<int16_t> want(expected.begin() + first, expected.begin() + first + count);
            ASSERT_EQ(samples_of(file, sound, first, count), want) << first << " + " << count;
        }
}

TEST(VoiceBlocks, SamplesAtRandomPlacesOfManyBlocks)
{
    // 2000 continuations of 0 to 40 samples each (the empty ones give no
    // stretch), some of them silences; the expected sound built beside them.
    std::vector<Bytes> blocks = {type1(156, 0, {})};
    std::vector<int16_t> expected;
    // A fixed seed, so that a failure comes back on the next run. The generator's lowest bits
    // repeat after a few steps, which is why next() shifts them away before taking the remainder.
    uint32_t x = 12345;
    auto next = [&x](uint32_t below) {
        x = x * 1103515245 + 12345;
        return (x >> 8) % below;
    };
    for (int i = 0; i < 2000; i++) {
        uint16_t size = uint16_t(next(41));
        // An empty silence can't be written, since type3 would turn 0 into 65536 frames, so a size
        // of 0 falls through to an empty continuation.
        if (next(5) == 0 && size > 0) {
            blocks.push_back(type3(size, 0));
            // The first block is mono, so frames and samples are the same number here.
            expected.insert(expected.end(), size, 0);
            continue;
        }
        Bytes samples(size);
        for (uint8_t &sample : samples) {
            sample = uint8_t(next(256));
            expected.push_back(int16_t((sample - 128) * 256));
        }
        blocks.push_back(type2(samples));
    }
    Bytes file = voc(blocks);
    VoiceSound sound;
    ASSERT_TRUE(read_voice_blocks(file.data(), int64_t(file.size()), sound));
    ASSERT_EQ(sound.samples, int64_t(expected.size()));
    for (int i = 0; i < 3000; i++) {
        // The + 1 lets FIRST be the end of the sound, where the count can only be 0. Blocks
        // average 20 samples, so a range of up to 500 often crosses a dozen stretches or more.
        int64_t first = next(uint32_t(expected.size()) + 1);
        int64_t count = next(uint32_t(std::min<int64_t>(500, sound.samples - first)) + 1);
        std::vector<int16_t> want(expected.begin() + first, expected.begin() + first + count);
        ASSERT_EQ(samples_of(file, sound, first, count), want) << first << " + " << count;
    }
}

TEST(VoiceBlocks, G711ExpansionsMatchTheReference)
{
    // Python's audioop.alaw2lin and ulaw2lin: every segment of either sign.
    struct Spot {
        uint8_t code;
        int16_t value;
    };
    // In both codecs a set top bit means a positive value. A-law has no zero, its smallest values
    // being -8 at 0x55 and 8 at 0xD5, while mu-law has two, 0x7F and 0xFF. Mu-law 0x0F, worked
    // out: inverted it is 0xF0, negative, segment 7, step 0, so 132 * 128 - 132 = 16764 and the
    // value is -16764.
    struct Case {
        uint16_t codec;
        std::vector<Spot> spots;
    } cases[] = {
        {6, {{0x00, -5504}, {0x0F, -6784}, {0x10, -2752}, {0x23, -23040}, {0x2A, -32256}, {0x35, -8448},
             {0x47, -296},  {0x55, -8},    {0x5A, -248},  {0x6C, -1632},  {0x7F, -848},   {0x80, 5504},
             {0x8F, 6784},  {0x91, 2624},  {0xA4, 17920}, {0xAA, 32256},  {0xB6, 9984},   {0xC8, 472},
             {0xD5, 8},     {0xDB, 232},   {0xED, 1568},  {0xFF, 848}}},
        {7, {{0x00, -32124}, {0x0F, -16764}, {0x10, -15996}, {0x23, -7164}, {0x2A, -5372}, {0x35, -3260},
             {0x47, -1436},  {0x55, -716},   {0x5A, -556},   {0x6C, -180},  {0x7F, 0},     {0x80, 32124},
             {0x8F, 16764},  {0x91, 15484},  {0xA4, 6908},   {0xAA, 5372},  {0xB6, 3132},  {0xC8, 1372},
             {0xD5, 716},    {0xDB, 524},    {0xED, 164},    {0xFF, 0}}},
    };
    for (const Case &c : cases) {
        Bytes codes;
        std::vector<int16_t> values;
        for (const Spot &spot : c.spots) {
            codes.push_back(spot.code);
            values.push_back(spot.value);
        }
        // All codes of one codec go into a single block, so the sample at place i belongs to spot
        // i.
        Bytes file = voc({type9(8000, 8, 1, c.codec, codes)});
        VoiceSound sound;
        ASSERT_TRUE(read_voice_blocks(file.data(), int64_t(file.size()), sound));
        EXPECT_EQ(samples_of(file, sound, 0, sound.samples), values) << "codec " << c.codec;
    }
}

// The range starts two samples early and ends two late. Those places must be written as 0, not
// skipped: samples_of fills its buffer with the guard value first, so a skipped one would show as
// 0x5a5a.
TEST(VoiceBlocks, SamplesAskedForOutsideTheSoundAreSilent)
{
    Bytes file = voc({type1(156, 0, {255, 0})});
    VoiceSound sound;
    ASSERT_TRUE(read_voice_blocks(file.data(), int64_t(file.size()), sound));
    EXPECT_EQ(samples_of(file, sound, -2, 6), (std::vector<int16_t>{0, 0, 32512, -32768, 0, 0}));
}

// What a walk of a mangled file must still hold to: every stretch within the
// file, one behind the other from sample 0, none empty.
void check_sound(const VoiceSound &sound, int64_t length)
{
    // Rate and channels are checked before the stretches, as a mangled header can bring either to
    // 0. A failure here returns from this function only; the caller has to ask for it.
    ASSERT_GE(sound.rate, 1);
    ASSERT_GE(sound.channels, 1);
    int64_t first = 0;
    for (const VoiceStretch &stretch : *sound.stretches) {
        ASSERT_EQ(stretch.first, first);
        ASSERT_GE(stretch.count, 1);
        if (stretch.codec != VOICE_SILENCE) {
            // Only 16-bit samples take two bytes. The count times this width is the stretch's size
            // in the file, which must end at or before the file's last byte.
            int64_t width = stretch.codec == VOICE_S16 ? 2 : 1;
            ASSERT_GE(stretch.offset, 0);
            ASSERT_LE(stretch.offset + stretch.count * width, length);
        }
        first += stretch.count;
    }
    ASSERT_EQ(sound.samples, first);
}

TEST(VoiceBlocks, MangledFilesAreReadWithinTheirBytes)
{
    // Between them the three hold block types 1 to 5, 8 and 9, a terminator, and all the codecs
    // the reader decodes, so that changes can land in each kind of header.
    const Bytes valid[] = {
        voc({type1(156, 0, ramp(30)), type2(ramp(20)), type3(10, 0), block(5, {'a', 0}), type2(ramp(9)), END}),
        voc({type8(59731, 0, 1), type1(0, 0, ramp(20)), type9(8000, 16, 2, 4, ramp(21)), type2(ramp(7))}),
        voc({type3(5, 156), type9(8000, 8, 1, 6, ramp(10)), block(4, {1, 0}), type9(8000, 8, 1, 7, ramp(10))}),
    };
    uint32_t x = 2024;
    auto next = [&x](uint32_t below) {
        x = x * 1103515245 + 12345;
        return (x >> 8) % below;
    };
    int read = 0;
    for (int round = 0; round < 30000; round++) {
        Bytes file = valid[round % 3];
        // One to four bytes are changed. About a quarter of the new values are 0 to 11, close to
        // the real block types and codecs, because purely random bytes would seldom turn one block
        // into another.
        for (uint32_t changes = 1 + next(4); changes > 0; changes--)
            file[next(uint32_t(file.size()))] = uint8_t(next(4) == 0 ? next(12) : next(256));
        // One file in four is also cut, to any length from 0 to its full size.
        if (next(4) == 0)
            file.resize(next(uint32_t(file.size()) + 1));
        // A buffer of exactly the file's size, so that a read past it is a
        // read past the block (seen by the sanitizer build).
        int64_t length = int64_t(file.size());
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[file.size()]);
        // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
        if (!file.empty())
            memcpy(bytes.get(), file.data(), file.size());
        // The answer doesn't matter for a mangled file. The call is here so that its reads are
        // held to the exact buffer too.
        voice_kind(bytes.get(), length);
        VoiceSound sound;
        if (!read_voice_blocks(bytes.get(), length, sound))
            continue;
        read++;
        check_sound(sound, length);
        // An ASSERT that fails in check_sound doesn't stop this loop. Without this test the
        // samples would then be read from stretches already known to be wrong, and the round's
        // number would be lost.
        if (HasFatalFailure())
            FAIL() << "round " << round;
        // Limited because a few file bytes can stand for a very long sound: a changed silence
        // block can claim 65536 frames. Reading from both ends still reaches the first and last
        // stretches, and the two ranges overlap when the sound is short.
        int64_t count = std::min<int64_t>(sound.samples, 4096);
        std::vector<int16_t> out(size_t(count), 0);
        voice_samples(sound, bytes.get(), 0, count, out.data());
        voice_samples(sound, bytes.get(), sound.samples - count, count, out.data());
    }
    // Most mangled files still hold a sound: the walks went deep.
    EXPECT_GT(read, 10000);
}

} // namespace
