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
#include <new>
#include <vector>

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

// A stream's first bytes, looked at before the rest is read: enough for
// every header that the readers know.
const int64_t PROBE_BYTES = 65536;

// Whether a reader may take a file that begins with the LENGTH bytes at
// BYTES: a voice file, a file that libsndfile opens, or one whose byte 26
// names a sound block. LOAD_OK, LOAD_BAD_FORMAT or LOAD_NO_DECODER.
LoadResult probe_start(const uint8_t *bytes, int64_t length, std::string &reason)
{
    if (voice_kind(bytes, length) != VOICE_NONE || classic_type_at_26(bytes, length))
        return LOAD_OK;
    SoundSource probe;
    probe.bytes = bytes;
    probe.length = length;
    int32_t rate = 0;
    SndfileOpen opened = sndfile_open(probe, rate, reason);
    sndfile_close(probe);
    return opened == SNDFILE_OPENED ? LOAD_OK : opened == SNDFILE_MISSING ? LOAD_NO_DECODER : LOAD_BAD_FORMAT;
}

// Reads a stream to its end into BYTES, once; a start that no reader can
// take ends the read there (a device such as /dev/zero never ends).
LoadResult read_stream(const OpenFile &file, std::vector<uint8_t> &bytes, int &error, std::string &reason)
{
    try {
        bool probed = false;
        size_t length = 0;
        bytes.resize(size_t(PROBE_BYTES));
        for (;;) {
            if (length == bytes.size())
                bytes.resize(bytes.size() * 2);
            int64_t got = file_read(file, bytes.data() + length, int64_t(bytes.size() - length), error);
            if (got < 0)
                return LOAD_CANNOT_READ;
            length += size_t(got);
            if (!probed && (got == 0 || length >= size_t(PROBE_BYTES))) {
                probed = true;
                LoadResult start = probe_start(bytes.data(), int64_t(length), reason);
                if (start != LOAD_OK && length > 0)
                    return start;
            }
            if (got == 0)
                break;
        }
        bytes.resize(length);
    } catch (const std::bad_alloc &) {
        return LOAD_OUT_OF_MEMORY;
    }
    return LOAD_OK;
}

// Loads a stream: read whole, then read as a file image in memory.
LoadResult load_stream(OpenFile &file, int reso, bool hi_res, Sound &sound, int &error, std::string &reason)
{
    std::vector<uint8_t> bytes;
    LoadResult result = read_stream(file, bytes, error, reason);
    file_close(file);
    if (result != LOAD_OK)
        return result;
    return load_sound_bytes(bytes.data(), int64_t(bytes.size()), reso, hi_res, sound, reason);
}

} // namespace

LoadResult load_sound(const char *file_name, int reso, bool hi_res, Sound &sound, int &error, std::string &reason)
{
    OpenFile file;
    error = strcmp(file_name, "-") == 0 ? file_open_standard_input(file) : file_open(file_name, file);
    if (error != 0)
        return LOAD_CANNOT_OPEN;
    if (file.stream)
        return load_stream(file, reso, hi_res, sound, error, reason);
    uint8_t *image = map_block(buffer_size(file.length, 1, reso));
    if (!image) {
        file_close(file);
        return LOAD_OUT_OF_MEMORY;
    }
    error = file_place(file, image);
    file_close(file);
    if (error != 0) {
        unmap_block(image, buffer_size(file.length, 1, reso));
        return LOAD_CANNOT_READ;
    }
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
