// Which reader a sound file goes to, by its content: a voice file that the
// classic reader reads right goes there, any other voice file is read block
// by block, any other file that libsndfile knows is decoded by it, and what
// is left goes to the classic reader when its byte 26 names a sound block.
#include "sound/sound_file.h"

#include "platform/system/file_map.h"
#include "platform/system/temporary_file.h"
#include "shared/block_shelf.h"
#include "sound/sound_source.h"
#include "sound/voice_blocks.h"
#include "sound/voice_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

const int BLOCK_TYPE_AT = 26; // where the classic reader finds its block's type

// The load's result for a file that libsndfile did not open as OPENED says.
LoadResult unopened_result(SndfileOpen opened)
{
    if (opened == SNDFILE_NO_MEMORY)
        return LOAD_OUT_OF_MEMORY;
    return opened == SNDFILE_MISSING ? LOAD_NO_DECODER : opened == SNDFILE_BROKEN ? LOAD_DECODER_FAILED : LOAD_BAD_FORMAT;
}

// Whether the classic reader takes a file that no other reader knows.
bool classic_type_at_26(const uint8_t *image, int64_t length)
{
    return length > BLOCK_TYPE_AT && (image[BLOCK_TYPE_AT] == 1 || image[BLOCK_TYPE_AT] == 8);
}

LoadResult load_classic(uint8_t *image, int64_t length, int reso, Sound &sound)
{
    sound.sound_buf = image;
    sound.file_len = length;
    sound.pad = reso;
    return load_voice_image(sound, reso);
}

// Reads the file's IMAGE (LENGTH bytes and room for RESO more behind them),
// which the sound owns from here on.
LoadResult load_image(uint8_t *image, int64_t length, int reso, Sound &sound, std::string &reason)
{
    VoiceKind kind = voice_kind(image, length);
    if (kind == VOICE_CLASSIC)
        return load_classic(image, length, reso, sound);
    SoundSource *source = new SoundSource;
    source->bytes = image;
    source->length = length;
    SoundDecoder opening; // the load's own decoder: the file's open, then its first screen
    int32_t rate = 0;
    SndfileOpen opened = SNDFILE_UNKNOWN;
    if (kind == VOICE_BLOCKS && read_voice_blocks(image, length, source->voice, release_file_pages)) {
        source->channels = source->voice.channels;
        source->frames = source->voice.samples / source->voice.channels;
        source->exact_seek = true;
        rate = source->voice.rate;
        opened = SNDFILE_OPENED;
    } else if (kind == VOICE_NONE) {
        SndfileImage &decoded = opening.sndfile;
        decoded.bytes = image;
        decoded.length = decoded.claimed = length;
        opened = sndfile_open(decoded, rate, reason);
        source->by_sndfile = true;
        source->sndfile_frames = decoded.frames;
        source->channels = decoded.channels;
        source->frames = decoded.frames;
        source->exact_seek = decoded.exact_seek;
    }
    if (opened != SNDFILE_OPENED) {
        delete source;
        if (kind == VOICE_NONE && opened != SNDFILE_NO_MEMORY && classic_type_at_26(image, length))
            return load_classic(image, length, reso, sound);
        bool lost = file_pages_lost(image); // the bytes that were not known may not be the file's
        give_block(sound.shelf, image, buffer_size(length, 1, reso));
        return lost ? LOAD_FILE_CHANGED : unopened_result(opened);
    }
    source->image = image;
    source->image_size = length + reso;
    return start_decoded_sound(sound, source, opening, rate, reso);
}

// Places the file's bytes in a block of its own (with room for RESO more)
// and reads them: mapped there, or read into a block of the sound's shelf.
LoadResult load_placed(OpenFile &file, int reso, Sound &sound, int &error, std::string &reason)
{
    int64_t size = buffer_size(file.length, 1, reso);
    uint8_t *image = take_block(sound.shelf, size);
    if (!image) {
        file_close(file);
        return LOAD_OUT_OF_MEMORY;
    }
    // A file that shrinks before it is read is one that a mapping would
    // have lost.
    bool shrank = false;
    error = shelf_holds(sound.shelf, image) ? file_copy(file, image, shrank) : file_place(file, image);
    file_close(file);
    if (error != 0) {
        give_block(sound.shelf, image, size);
        return shrank ? LOAD_FILE_CHANGED : LOAD_CANNOT_READ;
    }
    LoadResult result = load_image(image, file.length, reso, sound, reason);
    return sound_file_lost(sound) ? LOAD_FILE_CHANGED : result;
}

// A stream's start is looked at once this much of it is there, and again at
// four times as much while libsndfile asks for more than there is (cover art
// and tags before the sound), up to the largest such header.
const int64_t FIRST_PROBE = 65536;
const int64_t LAST_PROBE = int64_t(1) << 30;
// What libsndfile is told of a stream's length while its start is probed.
const int64_t PROBED_LENGTH = int64_t(1) << 40;

// Whether a reader may take a file that begins with the LENGTH bytes at
// BYTES: a voice file, a file that libsndfile opens, or one whose byte 26
// names a sound block. LOAD_OK, LOAD_BAD_FORMAT or LOAD_NO_DECODER; MORE
// tells whether libsndfile asked for bytes beyond them.
LoadResult probe_start(const uint8_t *bytes, int64_t length, bool &more, std::string &reason)
{
    more = false;
    if (voice_kind(bytes, length) != VOICE_NONE || classic_type_at_26(bytes, length))
        return LOAD_OK;
    SndfileImage probe;
    probe.bytes = bytes;
    probe.length = length;
    probe.claimed = PROBED_LENGTH;
    int32_t rate = 0;
    SndfileOpen opened = sndfile_open(probe, rate, reason);
    sndfile_close(probe);
    more = probe.read_past;
    return opened == SNDFILE_OPENED ? LOAD_OK : unopened_result(opened);
}

// Probes what SPOOL holds so far, in a block of its own for the time of it.
LoadResult probe_spool(const OpenFile &spool, bool &more, int &error, std::string &reason)
{
    uint8_t *bytes = map_block(spool.length);
    if (!bytes)
        return LOAD_OUT_OF_MEMORY;
    error = file_place(spool, bytes);
    LoadResult start = error != 0 ? LOAD_CANNOT_READ : probe_start(bytes, spool.length, more, reason);
    unmap_block(bytes, spool.length);
    return start;
}

// Copies a stream to its end into SPOOL, a piece at a time; a start that
// no reader can take ends the copy there (a device such as /dev/zero never
// ends), as does one that needs more than any header holds.
LoadResult spool_stream(const OpenFile &stream, OpenFile &spool, int &error, std::string &reason)
{
    std::vector<uint8_t> piece;
    try {
        piece.resize(size_t(1) << 20);
    } catch (const std::bad_alloc &) {
        return LOAD_OUT_OF_MEMORY;
    }
    int64_t probe_at = FIRST_PROBE;
    for (;;) {
        int64_t got = file_read(stream, piece.data(), int64_t(piece.size()), error);
        if (got < 0)
            return LOAD_CANNOT_READ;
        if (got > 0 && (error = temporary_write(spool, piece.data(), got)) != 0) {
            reason = "write the temporary file in " + temporary_folder_named();
            return LOAD_TEMPORARY_FILE;
        }
        if (probe_at > 0 && spool.length > 0 && (got == 0 || spool.length >= probe_at)) {
            bool more = false;
            LoadResult start = probe_spool(spool, more, error, reason);
            if (start == LOAD_OK || got == 0)
                probe_at = 0; // taken, or the whole stream: the load decides
            else if (more && probe_at < LAST_PROBE)
                probe_at = std::max(probe_at * 4, spool.length + 1);
            else
                return start;
        }
        if (got == 0)
            return LOAD_OK;
    }
}

// Loads a stream: copied once into a temporary file, which is then read as
// any file is, so that only what the picture reads is ever in memory.
LoadResult load_stream(OpenFile &stream, int reso, Sound &sound, int &error, std::string &reason)
{
    OpenFile spool;
    error = temporary_open(spool);
    if (error != 0) {
        file_close(stream);
        reason = "make a temporary file in " + temporary_folder_named();
        return LOAD_TEMPORARY_FILE;
    }
    LoadResult result = spool_stream(stream, spool, error, reason);
    file_close(stream);
    if (result != LOAD_OK) {
        file_close(spool);
        return result;
    }
    return load_placed(spool, reso, sound, error, reason);
}

} // namespace

LoadResult load_sound(const char *file_name, int reso, Sound &sound, int &error, std::string &reason)
{
    OpenFile file;
    error = strcmp(file_name, "-") == 0 ? file_open_standard_input(file) : file_open(file_name, file);
    if (error != 0)
        return LOAD_CANNOT_OPEN;
    if (file.stream)
        return load_stream(file, reso, sound, error, reason);
    return load_placed(file, reso, sound, error, reason);
}

LoadResult load_sound_bytes(const uint8_t *bytes, int64_t length, int reso, Sound &sound,
                            std::string &reason)
{
    uint8_t *image = map_block(buffer_size(length, 1, reso));
    if (!image)
        return LOAD_OUT_OF_MEMORY;
    if (length > 0)
        memcpy(image, bytes, size_t(length));
    return load_image(image, length, reso, sound, reason);
}
