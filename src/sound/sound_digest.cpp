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
    int64_t count = std::min(std::max<int64_t>(sound.file_len - sound.data_off, 0), PICTURE_SAMPLES);
    std::vector<uint8_t> samples(static_cast<size_t>(count));
    read_samples(sound, 0, count, samples.data());
    XXH128_hash_t hash = XXH3_128bits(samples.data(), samples.size());
    char hex[33];
    snprintf(hex, sizeof hex, "%016llx%016llx", (unsigned long long)hash.high64, (unsigned long long)hash.low64);
    return hex;
}
