// The samples' digest: xxHash's XXH3 of 128 bits, from its header alone
// (inlined: no library is loaded, and Windows builds the same code).
#include "sound/sound_digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <vector>

std::string sound_digest(const Sound &sound)
{
    return sound_digest(sound, 0, std::min(std::max<int64_t>(sound.file_len - sound.data_off, 0), PICTURE_SAMPLES));
}

std::string sound_digest(const Sound &sound, int64_t first, int64_t count)
{
    const int64_t PIECE = int64_t(1) << 20; // samples read at a time
    std::vector<uint8_t> samples(static_cast<size_t>(std::min(std::max<int64_t>(count, 0), PIECE)));
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    for (int64_t at = first; at < first + count; at += PIECE) {
        int64_t n = std::min(PIECE, first + count - at);
        read_samples(sound, at, n, samples.data());
        XXH3_128bits_update(&state, samples.data(), size_t(n));
    }
    XXH128_hash_t hash = XXH3_128bits_digest(&state);
    char hex[33];
    snprintf(hex, sizeof hex, "%016llx%016llx", (unsigned long long)hash.high64, (unsigned long long)hash.low64);
    return hex;
}
