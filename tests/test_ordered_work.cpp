// The pool of ordered pieces: every piece read once, the in-order hook and
// the calling thread's hook in order, whatever the count of threads the
// system starts (none included), a single worker on the calling thread,
// nothing started without work, and a worker's std::bad_alloc handed to the
// calling thread.
#include "sound/ordered_work.h"
#include "sound/sound_file.h"
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A sound that holds its samples: byte i is i mod 251.
struct HeldSound {
    std::vector<uint8_t> bytes;
    Sound sound;
    explicit HeldSound(int64_t count) : bytes(size_t(count) + 16)
    {
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = uint8_t(i % 251);
        sound.sound_buf = bytes.data();
        sound.file_len = count;
    }
};

// A thread starter that lets START_FIRST threads start and refuses the
// rest as a pids limit does, counting the calls.
ThreadStart refusing_after(int start_first, std::atomic<int> &calls)
{
    return [start_first, &calls](std::function<void()> body) {
        if (calls++ >= start_first)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(body);
    };
}

TEST(OrderedWork, EveryPieceOnceAndInOrderWhateverThreadsStart)
{
    const int64_t PIECES = 200, PIECE = 1000;
    HeldSound held(PIECES * PIECE);
    struct Case {
        int asked;
        int started; // the threads the system starts, the rest refused
    } cases[] = {{1, 1}, {8, 8}, {8, 3}, {8, 1}, {8, 0}, {1, 0}, {300, 300}};
    for (const Case &c : cases) {
        std::atomic<int> calls{0};
        OrderedWork work;
        work.pieces = PIECES;
        work.threads = c.asked;
        work.start = refusing_after(c.started, calls);
        const int workers = ordered_workers(work);
        std::vector<std::vector<uint8_t>> window = std::vector<std::vector<uint8_t>>(size_t(workers));
        std::vector<int> read_count(PIECES, 0);
        std::vector<int64_t> in_order, done;
        std::mutex lock;
        std::set<std::thread::id> readers;
        const std::thread::id caller = std::this_thread::get_id();
        work.read = [&](int w, int64_t p, SampleReader &reader) {
            window[size_t(w)].resize(size_t(PIECE));
            reader_samples(reader, p * PIECE, PIECE, window[size_t(w)].data());
            std::lock_guard<std::mutex> hold(lock);
            read_count[size_t(p)]++;
            readers.insert(std::this_thread::get_id());
        };
        bool samples_right = true;
        work.in_order = [&](int w, int64_t p) {
            for (int64_t i = 0; i < PIECE; i++)
                samples_right = samples_right && window[size_t(w)][size_t(i)] == uint8_t((p * PIECE + i) % 251);
            in_order.push_back(p);
        };
        bool done_on_caller = true;
        work.done = [&](int64_t p) {
            done_on_caller = done_on_caller && std::this_thread::get_id() == caller;
            done.push_back(p);
            return true;
        };
        EXPECT_EQ(run_ordered(held.sound, nullptr, work), ORDERED_DONE) << c.asked << " " << c.started;
        // A single worker works on the calling thread: no start is asked for it.
        const bool here = c.started == 0 || workers == 1;
        EXPECT_EQ(calls.load(), workers == 1 ? 0 : std::min(c.started + 1, workers)) << "starts asked for";
        std::vector<int64_t> all;
        for (int64_t p = 0; p < PIECES; p++)
            all.push_back(p);
        EXPECT_EQ(read_count, std::vector<int>(PIECES, 1)) << c.asked << " " << c.started;
        EXPECT_EQ(in_order, all) << c.asked << " " << c.started;
        EXPECT_EQ(done, all) << c.asked << " " << c.started;
        EXPECT_TRUE(samples_right) << c.asked << " " << c.started;
        EXPECT_TRUE(done_on_caller);
        // The pieces were read on the threads that started, or on the calling thread alone.
        if (here)
            EXPECT_EQ(readers, std::set<std::thread::id>{caller});
        else
            EXPECT_LE(readers.size(), size_t(std::min(c.started, workers)));
        EXPECT_EQ(readers.count(caller), here ? 1u : 0u);
    }
}

TEST(OrderedWork, NothingStartedOrReadWithoutPieces)
{
    HeldSound held(1000);
    std::atomic<int> calls{0};
    OrderedWork work;
    work.pieces = 0;
    work.threads = 8;
    work.start = refusing_after(8, calls);
    bool read = false, told = false;
    work.read = [&](int, int64_t, SampleReader &) { read = true; };
    work.done = [&](int64_t) { return told = true; };
    EXPECT_EQ(run_ordered(held.sound, nullptr, work), ORDERED_DONE);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_FALSE(read);
    EXPECT_FALSE(told);
}

TEST(OrderedWork, StopsWhenTheCallingThreadSaysSo)
{
    HeldSound held(100000);
    for (int started : {4, 0}) {
        std::atomic<int> calls{0};
        OrderedWork work;
        work.pieces = 100;
        work.threads = 4;
        work.start = refusing_after(started, calls);
        std::vector<int64_t> done;
        work.read = [&](int, int64_t, SampleReader &) {};
        work.done = [&](int64_t p) {
            done.push_back(p);
            return p < 9;
        };
        EXPECT_EQ(run_ordered(held.sound, nullptr, work), ORDERED_STOPPED) << started;
        EXPECT_EQ(done.size(), 10u) << started; // none told after the stop
    }
}

TEST(OrderedWork, MemoryThatIsNotThereOnAWorkerReachesTheCallingThread)
{
    HeldSound held(100000);
    for (int started : {4, 1, 0}) {
        std::atomic<int> calls{0};
        OrderedWork work;
        work.pieces = 100;
        work.threads = 4;
        work.start = refusing_after(started, calls);
        work.read = [&](int, int64_t, SampleReader &) {};
        work.work = [&](int, int64_t p) {
            if (p == 37)
                throw std::bad_alloc();
        };
        std::vector<int64_t> in_order;
        work.in_order = [&](int, int64_t p) { in_order.push_back(p); };
        EXPECT_THROW(run_ordered(held.sound, nullptr, work), std::bad_alloc) << started;
        for (size_t i = 0; i < in_order.size(); i++) // in order up to the failure, none after it
            EXPECT_EQ(in_order[i], int64_t(i)) << started;
        EXPECT_LE(in_order.size(), 37u) << started;
    }
}

TEST(OrderedWork, StartThreadsGoesOnWithThoseThatStarted)
{
    for (int started : {0, 1, 5, 12}) {
        std::atomic<int> calls{0}, ran{0};
        std::vector<std::thread> threads;
        start_threads(12, [&](int) { ran++; }, threads, refusing_after(started, calls));
        EXPECT_EQ(threads.size(), size_t(started));
        for (std::thread &t : threads)
            t.join();
        EXPECT_EQ(ran.load(), started);
    }
}

// A reader that borrows a cursor of its caller's (the pool's way when no
// reader of its own can be opened) reads what read_samples reads through
// that cursor, and what a reader of its own reads.
TEST(OrderedWork, ABorrowedReaderReadsAsTheCallersCursor)
{
    const int64_t FRAMES = 300000;
    std::vector<uint8_t> file = wav16(FRAMES, 2, 22050, [](int64_t i) { return int16_t((i * 7919) % 60000 - 30000); });
    Sound sound;
    std::string reason;
    ASSERT_EQ(load_sound_bytes(file.data(), int64_t(file.size()), 256, sound, reason), LOAD_OK) << reason;
    ASSERT_EQ(sample_count(sound), FRAMES);
    const int64_t from[] = {0, 100000, 299000, 5};
    SampleReader own, borrowed;
    ASSERT_TRUE(open_reader(sound, own));
    SoundCursor cursor, lent;
    ASSERT_TRUE(open_cursor(sound, cursor));
    ASSERT_TRUE(open_cursor(sound, lent));
    borrow_reader(sound, lent, borrowed);
    for (int64_t at : from) {
        const int64_t count = std::min<int64_t>(50000, FRAMES - at);
        std::vector<uint8_t> a(static_cast<size_t>(count)), b(a.size()), c(a.size());
        read_samples(sound, cursor, at, count, a.data());
        reader_samples(own, at, count, b.data());
        reader_samples(borrowed, at, count, c.data());
        EXPECT_TRUE(a == b) << "from " << at;
        EXPECT_TRUE(a == c) << "from " << at;
    }
    close_reader(own);
    close_reader(borrowed);
    close_cursor(cursor);
    close_cursor(lent);
    release_sound(sound);
}

} // namespace
