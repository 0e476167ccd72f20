// The samples' digest: xxHash's XXH3 of 128 bits, from its header alone
// (inlined: no library is loaded, and Windows builds the same code).
#include "sound/sound_digest.h"

#include "sound/sample_reader.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

std::string sound_digest(const Sound &sound)
{
    return sound_digest(sound, 0, std::min(std::max<int64_t>(sound.file_len - sound.data_off, 0), PICTURE_SAMPLES), 1);
}

namespace {

const int64_t PIECE = int64_t(1) << 20; // samples read at a time

// The digest of samples FIRST to FIRST + COUNT - 1 read by THREADS
// readers of their own (one when the sound is read forward), a piece each
// at a time, the pieces hashed in order.
struct DigestWork {
    const Sound *sound;
    int64_t first, count;
    std::mutex lock;              // over what follows
    std::condition_variable turn; // a piece hashed
    int64_t next = 0;             // the next piece handed out
    int64_t hashed = 0;           // the pieces hashed so far
    XXH3_state_t state;
    SampleReader *shared = nullptr; // the one reader of a sound read forward
    std::mutex shared_lock;         // held while a piece is handed out and read through it
};

void digest_pieces(DigestWork &w, SampleReader *own)
{
    std::vector<uint8_t> samples(static_cast<size_t>(PIECE));
    const int64_t pieces = (w.count + PIECE - 1) / PIECE;
    for (;;) {
        int64_t p;
        {
            std::unique_lock<std::mutex> reading(w.shared_lock, std::defer_lock);
            if (!own)
                reading.lock(); // handed out and read in order, so that the reader goes forward
            {
                std::lock_guard<std::mutex> hold(w.lock);
                if (w.next >= pieces)
                    return;
                p = w.next++;
            }
            int64_t n = std::min(PIECE, w.count - p * PIECE);
            reader_samples(own ? *own : *w.shared, w.first + p * PIECE, n, samples.data());
        }
        std::unique_lock<std::mutex> hold(w.lock);
        w.turn.wait(hold, [&] { return w.hashed == p; });
        XXH3_128bits_update(&w.state, samples.data(), size_t(std::min(PIECE, w.count - p * PIECE)));
        w.hashed++;
        w.turn.notify_all();
    }
}

std::string hex_of(XXH3_state_t &state)
{
    XXH128_hash_t hash = XXH3_128bits_digest(&state);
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
    XXH3_128bits_update(&digest.state, samples, size_t(count));
}

std::string digest_end(SampleDigest *digest)
{
    std::string hex = hex_of(digest->state);
    delete digest;
    return hex;
}

std::string sound_digest(const Sound &sound, int64_t first, int64_t count, int threads)
{
    if (count > PICTURE_SAMPLES) { // the whole sound: read by readers of their own, the sound's buffer untouched
        DigestWork w;
        w.sound = &sound;
        w.first = first;
        w.count = count;
        XXH3_128bits_reset(&w.state);
        const bool anywhere = reads_anywhere(sound);
        int64_t pieces = (count + PIECE - 1) / PIECE;
        size_t count_of_readers = anywhere ? size_t(std::max<int64_t>(1, std::min<int64_t>(threads, pieces))) : 1;
        std::vector<SampleReader> readers(count_of_readers);
        bool opened = true;
        for (SampleReader &reader : readers)
            opened = open_reader(sound, reader) && opened;
        if (!anywhere)
            w.shared = &readers[0];
        if (opened) {
            std::vector<std::thread> workers;
            for (size_t i = 0; i < readers.size(); i++)
                workers.emplace_back(digest_pieces, std::ref(w), anywhere ? &readers[i] : nullptr);
            for (std::thread &worker : workers)
                worker.join();
        }
        for (SampleReader &reader : readers)
            close_reader(reader);
        if (opened)
            return hex_of(w.state);
    }
    std::vector<uint8_t> samples(static_cast<size_t>(std::min(std::max<int64_t>(count, 0), PIECE)));
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    for (int64_t at = first; at < first + count; at += PIECE) {
        int64_t n = std::min(PIECE, first + count - at);
        read_samples(sound, at, n, samples.data());
        XXH3_128bits_update(&state, samples.data(), size_t(n));
    }
    return hex_of(state);
}
