// The samples' digest: xxHash's XXH3 of 128 bits, from its header alone
// (inlined: no library is loaded, and Windows builds the same code).
#include "sound/sound_digest.h"

#include "sound/ordered_work.h"
#include "sound/sample_reader.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Hashes 8-bit samples into a 32-digit hex string in two ways. A caller can push runs through a
// SampleDigest, from digest_begin to digest_end, or have sound_digest read the range itself. Long
// ranges are read by several workers but hashed in piece order, since the hash depends on it. If
// that run does not finish, the range is read again through the caller's cursor.
const int64_t PIECE = int64_t(1) << 20; // samples read at a time

std::string hex_of(XXH3_state_t &state)
{
    XXH128_hash_t hash = XXH3_128bits_digest(&state);
    // 32 hex digits and the terminating zero; each half is padded to 16 digits, so leading zeros
    // stay.
    char hex[33];
    snprintf(hex, sizeof hex, "%016llx%016llx", (unsigned long long)hash.high64, (unsigned long long)hash.low64);
    return hex;
}

} // namespace

struct SampleDigest {
    XXH3_state_t state;
};

SampleDigest *digest_begin()
{
    SampleDigest *digest = new SampleDigest;
    XXH3_128bits_reset(&digest->state);
    return digest;
}

void digest_add(SampleDigest &digest, const uint8_t *samples, int64_t count)
{
    // Where the runs are split does not change the digest, only the order of the bytes.
    XXH3_128bits_update(&digest.state, samples, size_t(count));
}

void digest_restart(SampleDigest &digest)
{
    XXH3_128bits_reset(&digest.state);
}

std::string digest_end(SampleDigest *digest)
{
    std::string hex = hex_of(digest->state);
    delete digest;
    return hex;
}

std::string sound_digest(const Sound &sound, SoundCursor &cursor, int64_t first, int64_t count, int threads)
{
    if (count > PICTURE_SAMPLES) { // the whole sound: read by readers of their own
        XXH3_state_t state;
        XXH3_128bits_reset(&state);
        OrderedWork work;
        // Rounded up: 1048577 samples make 2 pieces, the second of 1 sample.
        work.pieces = (count + PIECE - 1) / PIECE;
        work.threads = threads;
        std::vector<std::vector<uint8_t>> samples(size_t(ordered_workers(work)));
        auto size_of = [&](int64_t p) { return std::min(PIECE, count - p * PIECE); };
        work.read = [&](int w, int64_t p, SampleReader &reader) {
            samples[size_t(w)].resize(size_t(PIECE));
            reader_samples(reader, first + p * PIECE, size_of(p), samples[size_t(w)].data());
        };
        work.in_order = [&](int w, int64_t p) {
            XXH3_128bits_update(&state, samples[size_t(w)].data(), size_t(size_of(p)));
        };
        bool damaged = false;
        OrderedEnd end = run_ordered(sound, &cursor, work, &damaged);
        if (end == ORDERED_DONE && damaged && ordered_workers(work) > 1) { // the samples as one reader reads them forward
            // The state has already taken the first pass's pieces, so it must start afresh.
            XXH3_128bits_reset(&state);
            work.threads = 1;
            end = run_ordered(sound, &cursor, work);
        }
        if (end == ORDERED_DONE)
            return hex_of(state);
    }
    // A negative count gives an empty buffer; the loop is then skipped and the digest is that of
    // no samples.
    std::vector<uint8_t> samples(static_cast<size_t>(std::min(std::max<int64_t>(count, 0), PIECE)));
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    for (int64_t at = first; at < first + count; at += PIECE) {
        int64_t n = std::min(PIECE, first + count - at);
        read_samples(sound, cursor, at, n, samples.data());
        XXH3_128bits_update(&state, samples.data(), size_t(n));
    }
    return hex_of(state);
}
