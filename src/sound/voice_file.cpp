// The voice file reader: the whole file into memory, padded with copies of
// its last byte, and the rate and sample offset from the first data block.
//
// The bytes it looks at (multi-byte fields little-endian):
//   0   26 bytes  file header: signature, header length, version, check word (not read)
//   26  1         type of the first data block: 1 sound data, 8 extended
//   27  3         block length (not read)
//   type 1: 30 time constant TC, 31 packing code, 32 first sample
//   type 8: 30-31 time constant TC16, 32 packing, 33 mode, 34-39 the header
//           of the sound data block that follows (skipped), 40 first sample
// Every byte from the first sample to the end of the file is taken as a sample.
#include "sound/voice_file.h"

#include "platform/system/file_map.h"

#include <cstring>

namespace {

enum BlockType { VOC_SOUND_DATA = 1, VOC_EXTENDED = 8 };

const int BLOCK_TYPE_AT = 26;
const int TIME_CONSTANT_AT = 30;
const int16_t TYPE1_FIRST_SAMPLE = 32;
const int16_t TYPE8_FIRST_SAMPLE = 40;

int32_t type1_rate(uint8_t tc)
{
    return 1000000 / (256 - int32_t(tc));
}

int32_t type8_rate(uint16_t tc16)
{
    return 256000000 / (65536 - int32_t(tc16));
}

// Takes the rate and the first sample's offset from the image's first
// block; LOAD_BAD_FORMAT when the file is too short or of another kind.
LoadResult find_first_block(Sound &sound)
{
    const uint8_t *bytes = sound.sound_buf;
    if (sound.file_len <= BLOCK_TYPE_AT)
        return LOAD_BAD_FORMAT;
    if (bytes[BLOCK_TYPE_AT] == VOC_SOUND_DATA && sound.file_len >= TYPE1_FIRST_SAMPLE) {
        sound.rate = type1_rate(bytes[TIME_CONSTANT_AT]);
        sound.data_off = TYPE1_FIRST_SAMPLE;
        return LOAD_OK;
    }
    if (bytes[BLOCK_TYPE_AT] == VOC_EXTENDED && sound.file_len >= TYPE8_FIRST_SAMPLE) {
        sound.rate = type8_rate(uint16_t(bytes[TIME_CONSTANT_AT] | bytes[TIME_CONSTANT_AT + 1] << 8));
        sound.data_off = TYPE8_FIRST_SAMPLE;
        return LOAD_OK;
    }
    return LOAD_BAD_FORMAT;
}

// Pads the image with copies of its last byte, then reads the first block.
LoadResult finish_image(Sound &sound)
{
    if (sound.file_len > 0)
        memset(sound.sound_buf + sound.file_len, sound.sound_buf[sound.file_len - 1], size_t(sound.pad));
    return find_first_block(sound);
}

} // namespace

LoadResult load_voice_image(Sound &sound, int reso)
{
    sound.pad = reso;
    return finish_image(sound);
}
