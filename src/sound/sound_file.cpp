// Which reader a sound file goes to, by its content: a voice file that the
// classic reader reads right goes there, any other voice file is read block
// by block, any other file that libsndfile knows is decoded by it, and what
// is left goes to the classic reader when its byte 26 names a sound block.
#include "sound/sound_file.h"

#include "platform/system/file_map.h"
#include "sound/sndfile_reader.h"
#include "sound/sound_source.h"
#include "sound/voice_blocks.h"
#include "sound/voice_file.h"

#include <cstring>

namespace {

const int BLOCK_TYPE_AT = 26; // where the classic reader finds its block's type

// Whether the classic reader takes a file that no other reader knows.
bool classic_type_at_26(const uint8_t *image, int64_t length)
{
    return length > BLOCK_TYPE_AT && (image[BLOCK_TYPE_AT] == 1 || image[BLOCK_TYPE_AT] == 8);
}

LoadResult load_classic(uint8_t *image, int64_t length, int reso, bool hi_res, Sound &sound)
{
    sound.sound_buf = image;
    sound.file_len = length;
    sound.reso = reso;
    return load_voice_image(sound, reso, hi_res);
}

// Reads the file's IMAGE (LENGTH bytes and room for RESO more behind them),
// which the sound owns from here on.
LoadResult load_image(uint8_t *image, int64_t length, int reso, bool hi_res, Sound &sound, std::string &reason)
{
    VoiceKind kind = voice_kind(image, length);
    if (kind == VOICE_CLASSIC)
        return load_classic(image, length, reso, hi_res, sound);
    SoundSource *source = new SoundSource;
    source->bytes = image;
    source->length = length;
    int32_t rate = 0;
    SndfileOpen opened = SNDFILE_UNKNOWN;
    if (kind == VOICE_BLOCKS && read_voice_blocks(image, length, source->voice)) {
        source->channels = source->voice.channels;
        source->frames = source->voice.samples / source->voice.channels;
        source->exact_seek = true;
        rate = source->voice.rate;
        opened = SNDFILE_OPENED;
    } else if (kind == VOICE_NONE) {
        opened = sndfile_open(*source, rate, reason);
    }
    if (opened != SNDFILE_OPENED) {
        delete source;
        if (kind == VOICE_NONE && classic_type_at_26(image, length))
            return load_classic(image, length, reso, hi_res, sound);
        unmap_block(image, buffer_size(length, 1, reso));
        return opened == SNDFILE_MISSING ? LOAD_NO_DECODER : LOAD_BAD_FORMAT;
    }
    source->image = image;
    source->image_size = length + reso;
    return start_decoded_sound(sound, source, rate, reso, hi_res);
}

} // namespace

LoadResult load_sound(const char *file_name, int reso, bool hi_res, Sound &sound, int &error, std::string &reason)
{
    OpenFile file;
    error = file_open(file_name, file);
    if (error != 0)
        return LOAD_CANNOT_OPEN;
    uint8_t *image = map_block(buffer_size(file.length, 1, reso));
    if (!image) {
        file_close(file);
        return LOAD_OUT_OF_MEMORY;
    }
    error = file_place(file, image);
    file_close(file);
    if (error != 0)
        return LOAD_CANNOT_READ;
    return load_image(image, file.length, reso, hi_res, sound, reason);
}

LoadResult load_sound_bytes(const uint8_t *bytes, int64_t length, int reso, bool hi_res, Sound &sound,
                            std::string &reason)
{
    uint8_t *image = map_block(buffer_size(length, 1, reso));
    if (!image)
        return LOAD_OUT_OF_MEMORY;
    if (length > 0)
        memcpy(image, bytes, size_t(length));
    return load_image(image, length, reso, hi_res, sound, reason);
}
