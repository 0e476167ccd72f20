// Sounds that libsndfile decodes: the library is loaded only when a file is
// not a voice file, so that a classic run never pays for it and its codecs.
#include "sound/sndfile_reader.h"

#include "platform/system/file_map.h"
#include "platform/system/library.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The functions the reader calls, one row each, found by their names.
#define SNDFILE_FUNCTIONS(ROW) \
    ROW(sf_open_virtual)       \
    ROW(sf_close)              \
    ROW(sf_command)            \
    ROW(sf_seek)               \
    ROW(sf_readf_short)        \
    ROW(sf_readf_double)       \
    ROW(sf_error)

struct {
#define SNDFILE_POINTER(name) decltype(&::name) name;
    SNDFILE_FUNCTIONS(SNDFILE_POINTER)
#undef SNDFILE_POINTER
    std::mutex one_open_at_a_time; // a failed open writes the library's one error state
} SF;

bool load_sndfile(std::string &reason, bool &not_found)
{
    static std::mutex once; // the batch's threads load it at most once
    std::lock_guard<std::mutex> hold(once);
    static bool loaded = false;
    static bool missing = false;
    static std::string failure;
    if (loaded || !failure.empty()) {
        reason = failure;
        not_found = missing;
        return loaded;
    }
    void *library = library_load(SNDFILE_LIBRARY, failure, &missing);
    if (!library) {
        reason = failure;
        not_found = missing;
        return false;
    }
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

// The image in memory as the file libsndfile reads; a read or seek that
// reaches past its bytes is noted (a stream's start may need more of it).
sf_count_t image_length(void *data)
{
    return static_cast<SndfileImage *>(data)->claimed;
}

sf_count_t image_seek(sf_count_t offset, int whence, void *data)
{
    SndfileImage &image = *static_cast<SndfileImage *>(data);
    sf_count_t base = whence == SEEK_CUR ? image.at : whence == SEEK_END ? image.claimed : 0;
    if (offset < -base || offset > image.claimed - base)
        return -1;
    image.at = base + offset;
    if (image.at > image.length)
        image.read_past = true;
    return image.at;
}

sf_count_t image_read(void *to, sf_count_t count, void *data)
{
    SndfileImage &image = *static_cast<SndfileImage *>(data);
    sf_count_t left = image.length - image.at;
    if (count > left) {
        image.read_past = true;
        count = left;
    }
    if (count > 0) {
        memcpy(to, image.bytes + image.at, size_t(count));
        if (image.read_to <= image.read_from)
            image.read_from = image.read_to = image.at;
        image.read_from = std::min<int64_t>(image.read_from, image.at);
        image.read_to = std::max<int64_t>(image.read_to, image.at + count);
    } else {
        count = 0;
    }
    image.at += count;
    return count;
}

sf_count_t image_write(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t image_tell(void *data)
{
    return static_cast<SndfileImage *>(data)->at;
}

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

// A float sample as 16 bits: full scale is 1.0 = 32768 (so a float file
// made from a 16-bit one gives its samples back), rounded to the nearest,
// clipped to the 16-bit range; not a number is silence.
int16_t float_sample(double x)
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

// Whether libsndfile's 16-bit read of FORMAT would take floats as they
// stand (1.0 as 1, not as full scale): such data is read as floats.
bool holds_floats(int format)
{
    int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

// A frame count that the header may claim: up to 1024 frames a byte of the
// file (compressed silence stays below that). Beyond, or a count that the
// header does not give, the frames are counted by reading them all.
const int64_t MOST_FRAMES_PER_BYTE = 1024;

// The frames that IMAGE's file yields from its start to its end, read in
// pieces, the image's pages let go behind them as a reader's are; the file
// is at its start again afterwards (or gives nothing more).
int64_t count_frames(SndfileImage &image, int channels)
{
    const int64_t RELEASED_BEHIND = int64_t(1) << 20; // as the readers let pages go
    std::vector<short> piece(size_t(1024) * size_t(channels));
    int64_t frames = 0;
    image.read_from = image.read_to = 0;
    for (sf_count_t got; (got = SF.sf_readf_short(image.file, piece.data(), 1024)) > 0;) {
        frames += got;
        if (image.read_to - image.read_from >= RELEASED_BEHIND) {
            release_file_pages(image.bytes, image.read_from - RELEASED_BEHIND, image.read_to);
            image.read_from = image.read_to = 0;
        }
    }
    if (image.read_to > image.read_from)
        release_file_pages(image.bytes, image.read_from - RELEASED_BEHIND, image.read_to);
    image.read_from = image.read_to = 0;
    SF.sf_seek(image.file, 0, SEEK_SET);
    return frames;
}

// libsndfile's own error number for an allocation that failed ("Internal
// malloc () failed."), beyond the few that sndfile.h names.
const int SNDFILE_MALLOC_FAILED = 17;

// libsndfile's open of the image; a failed one sets NO_MEMORY when it ran
// out of memory. A failed open writes the library's own error number and
// text, shared by the whole process: one open at a time, so that two that
// fail at once do not write them both.
SNDFILE *open_image(SF_INFO &info, SndfileImage &image, bool &no_memory)
{
    SF_VIRTUAL_IO io = {image_length, image_seek, image_read, image_write, image_tell}; // copied by the open
    std::lock_guard<std::mutex> hold(SF.one_open_at_a_time);
    SNDFILE *file = SF.sf_open_virtual(&io, SFM_READ, &info, &image);
    no_memory = !file && SF.sf_error(nullptr) == SNDFILE_MALLOC_FAILED;
    return file;
}

// Whether the memory that a FLAC file's first seek takes is there. The
// seek decodes the frame it lands in, and libsndfile keeps that frame in a
// buffer of FLAC's largest block for each channel, allocated there without
// a look whether it got it (it then copies into none: a crash); libFLAC
// allocates its own for the frame's block too. Asked just before the seek,
// as many such buffers and one more taken and given back at once, so that
// an address space too small fails here, as "Out of memory", and not inside
// the libraries.
bool room_to_seek(const SF_INFO &info)
{
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC)
        return true;
    const int MOST_CHANNELS = 8;        // FLAC's
    const size_t LARGEST_BLOCK = 65535; // FLAC's, in frames
    void *room[MOST_CHANNELS + 1] = {};
    int buffers = std::min(info.channels, MOST_CHANNELS) + 1;
    bool there = true;
    for (int i = 0; i < buffers && there; i++)
        there = (room[i] = std::malloc(LARGEST_BLOCK * sizeof(int32_t))) != nullptr;
    for (void *buffer : room)
        std::free(buffer);
    return there;
}

// Whether FILE gives its last frame, INFO.frames - 1, where it is read
// from: a file cut short or damaged near its end does not (and may then be
// read no further). NO_MEMORY is set where the seek there has not the
// memory it takes (room_to_seek), and false returned.
bool last_frame_there(SNDFILE *file, const SF_INFO &info, bool &no_memory)
{
    if (info.frames <= 0)
        return true;
    no_memory = !room_to_seek(info);
    if (no_memory)
        return false;
    std::vector<short> frame(size_t(info.channels));
    return SF.sf_seek(file, info.frames - 1, SEEK_SET) == info.frames - 1 &&
           SF.sf_readf_short(file, frame.data(), 1) == 1 && SF.sf_seek(file, 0, SEEK_SET) == 0;
}

// A big-endian 32-bit field.
uint32_t be32(const uint8_t *at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

// Whether the MP3 in the LENGTH bytes at BYTES counts itself: its first
// frame, after any ID3v2 tag, is a Xing or Info frame (LAME's and ffmpeg's)
// with its frame and byte counts, from which libsndfile takes the length,
// and the file holds every byte it counts (else it was cut short). Without
// one the length is a guess from the bit rate.
//   ID3v2: "ID3", version (2), flags (1: 0x10 a footer of 10 bytes), size in
//          4 bytes of 7 bits; 10 bytes and the size in all.
//   frame: 4 header bytes (sync 11 bits, version 2 bits: 3 MPEG-1; CRC bit
//          clear: 2 bytes of CRC follow; channel mode 2 bits: 3 mono), the
//          side information (MPEG-1: 17 bytes mono, 32 else; MPEG-2 and 2.5:
//          9 and 17), then "Xing" or "Info", flags (4: 1 frames, 2 bytes),
//          frames (4), bytes of the stream from this frame on (4).
bool mp3_counts_itself(const uint8_t *bytes, int64_t length)
{
    int64_t at = 0;
    if (length >= 10 && memcmp(bytes, "ID3", 3) == 0)
        at = 10 + (int64_t(bytes[6] & 0x7f) << 21 | int64_t(bytes[7] & 0x7f) << 14 | int64_t(bytes[8] & 0x7f) << 7 |
                   int64_t(bytes[9] & 0x7f)) +
             (bytes[5] & 0x10 ? 10 : 0);
    if (at + 4 > length || bytes[at] != 0xff || (bytes[at + 1] & 0xe0) != 0xe0)
        return false;
    bool mpeg1 = (bytes[at + 1] >> 3 & 3) == 3, crc = !(bytes[at + 1] & 1), mono = (bytes[at + 3] >> 6) == 3;
    int64_t tag = at + 4 + (crc ? 2 : 0) + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (tag + 16 > length || (memcmp(bytes + tag, "Xing", 4) != 0 && memcmp(bytes + tag, "Info", 4) != 0))
        return false;
    uint32_t flags = be32(bytes + tag + 4);
    return (flags & 3) == 3 && length - at >= int64_t(be32(bytes + tag + 12));
}

// The frames that IMAGE's file yields, as its first open (of an image all
// there) settles them once. The header's count where a read may begin at
// any frame and the last frame it counts is there, that of an Ogg file,
// which libsndfile takes from its last page, and that of an MP3 that
// counts itself; the frames read from the start to the end where the
// header gives none or more than could be there, where it is a guess (an
// MP3's without a Xing or Info frame, or with one that counts more bytes
// than the file holds) and where its last frame is not there (a FLAC cut
// short still says the whole stream's count). False when the file cannot
// be opened again, or there is not the memory to find out (NO_MEMORY set).
bool settle_frames(SndfileImage &image, SF_INFO &info, bool &no_memory)
{
    bool guessed = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !mp3_counts_itself(image.bytes, image.length);
    bool claimed = info.frames >= 0 && info.frames / MOST_FRAMES_PER_BYTE <= image.length;
    image.frames = info.frames;
    if (claimed && !guessed && !seeks_exactly(info.format))
        return true;
    if (claimed && !guessed && last_frame_there(image.file, info, no_memory))
        return true;
    if (no_memory)
        return false;
    if (claimed && !guessed) { // from its start again, on a decoder that met no end
        SF.sf_close(image.file);
        image.at = 0;
        image.file = open_image(info, image, no_memory);
        if (!image.file)
            return false;
        SF.sf_command(image.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    image.frames = count_frames(image, info.channels);
    return true;
}

} // namespace

SndfileOpen sndfile_open(SndfileImage &image, int32_t &rate, std::string &reason, int64_t known_frames)
{
    bool not_found = false;
    if (!load_sndfile(reason, not_found))
        return not_found ? SNDFILE_MISSING : SNDFILE_BROKEN;
    SF_INFO info = {};
    image.at = 0;
    bool no_memory = false;
    SNDFILE *file = open_image(info, image, no_memory);
    if (file)
        SF.sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE); // beyond full scale shows as full scale
    if (!file)
        return no_memory ? SNDFILE_NO_MEMORY : SNDFILE_UNKNOWN;
    image.file = file;
    if (info.channels <= 0 || info.samplerate <= 0) {
        sndfile_close(image);
        return SNDFILE_UNKNOWN;
    }
    image.channels = info.channels;
    image.frames = known_frames >= 0 ? known_frames : info.frames;
    if (known_frames < 0 && image.claimed == image.length && !settle_frames(image, info, no_memory)) {
        sndfile_close(image);
        return no_memory ? SNDFILE_NO_MEMORY : SNDFILE_UNKNOWN;
    }
    else if (known_frames < 0 && image.claimed != image.length &&
             (info.frames < 0 || info.frames / MOST_FRAMES_PER_BYTE > image.length))
        image.frames = count_frames(image, info.channels); // a stream's start, probed
    image.exact_seek = seeks_exactly(info.format);
    image.float_data = holds_floats(info.format);
    image.position = 0;
    rate = info.samplerate;
    return SNDFILE_OPENED;
}

int64_t sndfile_read(SndfileImage &image, int64_t first, int64_t count, int16_t *to)
{
    SNDFILE *file = image.file;
    int64_t got = 0;
    if (first != image.position && SF.sf_seek(file, first, SEEK_SET) != first) {
        got = 0;
    } else if (image.float_data) {
        image.floats.resize(size_t(count * image.channels));
        got = SF.sf_readf_double(file, image.floats.data(), count);
        for (int64_t i = 0; i < got * image.channels; i++)
            to[i] = float_sample(image.floats[size_t(i)]);
    } else {
        got = SF.sf_readf_short(file, to, count);
    }
    got = got < 0 ? 0 : got;
    image.position = first + got;
    return got;
}

int64_t sndfile_read_doubles(SndfileImage &image, int64_t first, int64_t count, double *to)
{
    SNDFILE *file = image.file;
    int64_t got = 0;
    if (first == image.position || SF.sf_seek(file, first, SEEK_SET) == first)
        got = SF.sf_readf_double(file, to, count);
    got = got < 0 ? 0 : got;
    image.position = first + got;
    return got;
}

void sndfile_close(SndfileImage &image)
{
    if (image.file)
        SF.sf_close(image.file);
    image.file = nullptr;
}
