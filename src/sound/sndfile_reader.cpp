// Sounds that libsndfile decodes: the library is loaded only when a file is
// not a voice file, so that a classic run never pays for it and its codecs.
#include "sound/sndfile_reader.h"

#include "platform/system/console.h"
#include "platform/system/library.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>

namespace {

// The functions the reader calls, one row each, found by their names.
#define SNDFILE_FUNCTIONS(ROW) \
    ROW(sf_open_virtual)       \
    ROW(sf_close)              \
    ROW(sf_command)            \
    ROW(sf_seek)               \
    ROW(sf_readf_short)

struct {
#define SNDFILE_POINTER(name) decltype(&::name) name;
    SNDFILE_FUNCTIONS(SNDFILE_POINTER)
#undef SNDFILE_POINTER
} SF;

bool load_sndfile(std::string &reason)
{
    static bool loaded = false;
    static std::string failure;
    if (loaded || !failure.empty()) {
        reason = failure;
        return loaded;
    }
    void *library = library_load(SNDFILE_LIBRARY, failure);
    if (!library)
        return false;
#define SNDFILE_LOOK_UP(name)                                                                 \
    SF.name = reinterpret_cast<decltype(SF.name)>(library_function(library, #name, failure)); \
    if (!SF.name) {                                                                          \
        reason = failure;                                                                    \
        return false;                                                                        \
    }
    SNDFILE_FUNCTIONS(SNDFILE_LOOK_UP)
#undef SNDFILE_LOOK_UP
    loaded = true;
    return true;
}

// The image in memory as the file libsndfile reads.
sf_count_t image_length(void *data)
{
    return static_cast<SoundSource *>(data)->length;
}

sf_count_t image_seek(sf_count_t offset, int whence, void *data)
{
    SoundSource &source = *static_cast<SoundSource *>(data);
    sf_count_t base = whence == SEEK_CUR ? source.image_at : whence == SEEK_END ? source.length : 0;
    if (offset < -base || offset > source.length - base)
        return -1;
    source.image_at = base + offset;
    return source.image_at;
}

sf_count_t image_read(void *to, sf_count_t count, void *data)
{
    SoundSource &source = *static_cast<SoundSource *>(data);
    sf_count_t left = source.length - source.image_at;
    if (count > left)
        count = left;
    if (count > 0)
        memcpy(to, source.bytes + source.image_at, size_t(count));
    source.image_at += count;
    return count;
}

sf_count_t image_write(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t image_tell(void *data)
{
    return static_cast<SoundSource *>(data)->image_at;
}

SF_VIRTUAL_IO IMAGE_IO = {image_length, image_seek, image_read, image_write, image_tell};

// Whether a read may begin at any frame: the uncompressed kinds and FLAC.
// Elsewhere (Vorbis, Opus, MP3, ADPCM) a seek may land beside the frame.
bool seeks_exactly(int format)
{
    static const int EXACT[] = {
        SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_PCM_U8,
        SF_FORMAT_FLOAT,  SF_FORMAT_DOUBLE, SF_FORMAT_ULAW,   SF_FORMAT_ALAW,
    };
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        return true;
    for (int sub : EXACT)
        if ((format & SF_FORMAT_SUBMASK) == sub)
            return true;
    return false;
}

// No frame count beyond FLAC's largest (36 bits, a day at 768 kHz) is
// believed: a larger one is a lie of the header.
const int64_t MOST_FRAMES = int64_t(1) << 36;

} // namespace

SndfileOpen sndfile_open(SoundSource &source, int32_t &rate, std::string &reason)
{
    if (!load_sndfile(reason))
        return SNDFILE_MISSING;
    SF_INFO info = {};
    source.image_at = 0;
    console_quiet_errors(true); // libraries print their complaints: only ours are shown
    SNDFILE *file = SF.sf_open_virtual(&IMAGE_IO, SFM_READ, &info, &source);
    if (file)
        SF.sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE); // beyond full scale shows as full scale
    console_quiet_errors(false);
    if (!file)
        return SNDFILE_UNKNOWN;
    source.sndfile = file;
    if (info.channels <= 0 || info.samplerate <= 0) {
        sndfile_close(source);
        return SNDFILE_UNKNOWN;
    }
    source.channels = info.channels;
    source.frames = info.frames < 0 ? 0 : info.frames > MOST_FRAMES ? MOST_FRAMES : info.frames;
    source.exact_seek = seeks_exactly(info.format);
    rate = info.samplerate;
    return SNDFILE_OPENED;
}

int64_t sndfile_read(SoundSource &source, int64_t first, int64_t count, int16_t *to)
{
    SNDFILE *file = source.sndfile;
    console_quiet_errors(true);
    int64_t got = 0;
    if (first == source.position || SF.sf_seek(file, first, SEEK_SET) == first)
        got = SF.sf_readf_short(file, to, count);
    console_quiet_errors(false);
    return got < 0 ? 0 : got;
}

void sndfile_close(SoundSource &source)
{
    if (source.sndfile) {
        console_quiet_errors(true);
        SF.sf_close(source.sndfile);
        console_quiet_errors(false);
    }
    source.sndfile = nullptr;
}
