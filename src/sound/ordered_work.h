// The one pool of threads: pieces of a sound's work handed out in order to
// threads that each read through a reader of their own, and the one place
// where threads start (a thread the system refuses is done without).
#pragma once
#include "sound/sample_reader.h"
#include "sound/sound.h"

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// Starts a thread that runs BODY; throws std::system_error when the system
// cannot start one, as std::thread does. Null: std::thread itself (a test
// hands in one that refuses).
using ThreadStart = std::function<std::thread(std::function<void()> body)>;

// Starts up to COUNT threads through START, thread I running BODY(I), into
// THREADS: as many as the system would start (the first refusal, or memory
// that is not there for one, ends the starting).
void start_threads(int count, const std::function<void(int)> &body, std::vector<std::thread> &threads,
                   const ThreadStart &start = nullptr);

// A sound's work in PIECES pieces, 0 to PIECES - 1, handed out in order.
// W is the worker that a call is on: 0 to ordered_workers() - 1, each
// worker one thread at a time, so that W indexes the caller's per-worker
// buffers.
struct OrderedWork {
    int64_t pieces = 0;
    int threads = 1;           // asked for: at most one a piece start
    ThreadStart start = nullptr;
    // Piece P's samples through READER, on worker W: where the sound is
    // read forward, every worker's through the one reader, in the pieces'
    // order and one at a time.
    std::function<void(int w, int64_t p, SampleReader &reader)> read;
    // Then, on the same worker, piece P worked out (any order, at once on
    // several workers); may be empty.
    std::function<void(int w, int64_t p)> work;
    // Then, on the same worker, in the pieces' order and one at a time; may be empty.
    std::function<void(int w, int64_t p)> in_order;
    // On the calling thread, in the pieces' order, once P and every piece
    // before it are through: false stops the work. May be empty.
    std::function<bool(int64_t p)> done;
    // On the calling thread now and then while it waits (about every 10
    // ms, and after each piece it works itself): false stops the work. May be empty.
    std::function<bool()> keep_going;
};

// The workers that WORK would have at most: its threads asked for, at most
// one a piece, at least one.
int ordered_workers(const OrderedWork &work);

enum OrderedEnd {
    ORDERED_DONE,      // every piece through
    ORDERED_STOPPED,   // done or keep_going said stop: the pieces handed out are through, no other
    ORDERED_NO_READER, // no reader of the sound could be opened, and no cursor of the caller's was
                       // given to read through on the calling thread (or a caller's own readers failed)
};

// Works through WORK's pieces on SOUND: readers opened (one a worker where
// the sound is read anywhere, else one), threads started for the workers
// (as many as the system starts; when it starts none, or there is a single
// worker, the calling thread works the pieces itself), each worker taking the next piece until none
// is left or the work is stopped. With no piece, nothing is opened or
// started; when no reader can be opened, the calling thread works every
// piece through the caller's CURSOR (borrow_reader), or none is worked
// where it is null (ORDERED_NO_READER).
// DAMAGED, where given, is set when a reader met the end of the file's
// frames before the sound's count (a file damaged there, past which each
// decoder goes on where it began): the samples after it depend on where
// the reads began, so that several readers read other samples than one,
// and a pass that reads other windows than the digest's other ones again.
OrderedEnd run_ordered(const Sound &sound, SoundCursor *cursor, const OrderedWork &work, bool *damaged = nullptr);
