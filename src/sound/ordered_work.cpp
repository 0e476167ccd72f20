// The pool of ordered pieces: readers opened once, pieces handed out in
// order under one lock, the in-order hook taken in turn, and what a worker
// throws (memory that is not there) handed back to the calling thread.
#include "sound/ordered_work.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>

void start_threads(int count, const std::function<void(int)> &body, std::vector<std::thread> &threads,
                   const ThreadStart &start)
{
    for (int i = 0; i < count; i++) {
        try {
            threads.reserve(threads.size() + 1);
            std::function<void()> run = [body, i] { body(i); };
            threads.push_back(start ? start(run) : std::thread(run));
        } catch (const std::system_error &) { // no more threads (a pids limit, no memory for a stack)
            return;
        } catch (const std::bad_alloc &) { // no memory for the thread's state: as many as started
            return;
        }
    }
}

int ordered_workers(const OrderedWork &work)
{
    return int(std::max<int64_t>(1, std::min<int64_t>(work.threads, work.pieces)));
}

namespace {

// The work under way: the readers, the next piece, which are through.
struct Pool {
    const OrderedWork *work;
    std::vector<SampleReader> readers; // one a worker, or the one that all share
    bool shared = false;               // the sound is read forward: through readers[0], in turn
    std::mutex reading;                // held while a piece is handed out and read through the shared reader
    std::mutex lock;                   // over what follows
    std::condition_variable progress;  // a piece through, or a worker ended
    std::condition_variable turn;      // the in-order hook's turn moved on
    int64_t next = 0;                  // the next piece handed out
    int64_t in_order_next = 0;         // the piece whose in-order hook is next
    std::vector<char> through;         // of each piece
    bool stop = false;
    int running = 0;                   // workers on threads of their own
    std::exception_ptr thrown;         // the first that a worker threw
};

// The next piece into P unless none is left or the work stopped.
bool take_piece(Pool &pool, int64_t &p)
{
    std::lock_guard<std::mutex> hold(pool.lock);
    if (pool.stop || pool.next >= pool.work->pieces)
        return false;
    p = pool.next++;
    return true;
}

// The next piece taken and worked through on worker W; false when none was left.
bool work_next(Pool &pool, int w)
{
    const OrderedWork &work = *pool.work;
    int64_t p;
    if (pool.shared) { // handed out and read in order, so that the reader goes forward
        std::lock_guard<std::mutex> reading(pool.reading);
        if (!take_piece(pool, p))
            return false;
        work.read(w, p, pool.readers[0]);
    } else {
        if (!take_piece(pool, p))
            return false;
        work.read(w, p, pool.readers[size_t(w)]);
    }
    if (work.work)
        work.work(w, p);
    std::unique_lock<std::mutex> hold(pool.lock);
    if (work.in_order) {
        pool.turn.wait(hold, [&] { return pool.in_order_next == p || pool.thrown; });
        if (pool.thrown) // another worker failed: its turn will not come
            return false;
        hold.unlock();
        work.in_order(w, p);
        hold.lock();
        pool.in_order_next++;
        pool.turn.notify_all();
    }
    pool.through[size_t(p)] = 1;
    pool.progress.notify_all();
    return true;
}

// Worker W on a thread of its own: pieces until none is left. What it
// throws stops the work and goes to the calling thread.
void worker(Pool &pool, int w)
{
    try {
        while (work_next(pool, w)) {
        }
    } catch (...) {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (!pool.thrown)
            pool.thrown = std::current_exception();
        pool.stop = true;
        pool.turn.notify_all(); // nobody waits for a turn that will not come

    }
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.running--;
    pool.progress.notify_all();
}

// The calling thread while the workers work: each piece through handed to
// done, in order, and keep_going asked now and then; false when either stopped the work.
bool watch_pieces(Pool &pool)
{
    const OrderedWork &work = *pool.work;
    bool going = true;
    int64_t delivered = 0;
    std::unique_lock<std::mutex> hold(pool.lock);
    while (going && delivered < work.pieces && !pool.thrown) {
        if (pool.through[size_t(delivered)]) {
            hold.unlock();
            going = !work.done || work.done(delivered);
            delivered++;
            hold.lock();
            continue;
        }
        if (pool.running == 0)
            break;
        pool.progress.wait_for(hold, std::chrono::milliseconds(10));
        hold.unlock();
        going = !work.keep_going || work.keep_going();
        hold.lock();
    }
    pool.stop = true;
    return going;
}

// Every piece worked on the calling thread, as worker 0; false when done
// or keep_going stopped the work.
bool work_here(Pool &pool)
{
    const OrderedWork &work = *pool.work;
    for (int64_t p = pool.next; work_next(pool, 0); p++) {
        if (work.done && !work.done(p))
            return false;
        if (work.keep_going && !work.keep_going())
            return false;
    }
    return true;
}

} // namespace

OrderedEnd run_ordered(const Sound &sound, SoundCursor *cursor, const OrderedWork &work, bool *damaged)
{
    if (work.pieces <= 0)
        return ORDERED_DONE;
    Pool pool;
    pool.work = &work;
    pool.shared = !reads_anywhere(sound);
    pool.through.assign(size_t(work.pieces), 0);
    int workers = ordered_workers(work);
    pool.readers.resize(pool.shared ? 1 : size_t(workers));
    size_t opened = 0;
    while (opened < pool.readers.size() && open_reader(sound, pool.readers[opened]))
        opened++;
    if (opened == 0 && !cursor)
        return ORDERED_NO_READER;
    pool.readers.resize(std::max<size_t>(opened, 1));
    if (opened == 0) // the caller's cursor, on this thread alone
        borrow_reader(sound, *cursor, pool.readers[0]);
    if (!pool.shared)
        workers = int(opened);
    std::vector<std::thread> threads;
    pool.running = workers;
    if (workers > 1) // one worker works on the calling thread: no thread to start and wake for it
        start_threads(workers, [&pool](int w) { worker(pool, w); }, threads, work.start);
    bool going = true;
    std::exception_ptr thrown;
    try {
        if (threads.empty())
            going = work_here(pool);
        else {
            {
                std::lock_guard<std::mutex> hold(pool.lock);
                pool.running -= workers - int(threads.size());
            }
            going = watch_pieces(pool);
        }
    } catch (...) { // thrown by done or keep_going: the workers stopped first
        thrown = std::current_exception();
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.stop = true;
    }
    for (std::thread &thread : threads)
        thread.join();
    for (SampleReader &reader : pool.readers) {
        if (damaged && reader.ended_early)
            *damaged = true;
        close_reader(reader);
    }
    if (!thrown)
        thrown = pool.thrown;
    if (thrown)
        std::rethrow_exception(thrown);
    return going ? ORDERED_DONE : ORDERED_STOPPED;
}
