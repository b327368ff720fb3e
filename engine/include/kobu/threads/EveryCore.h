#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace kobu
{
/** Runs job (k) once for every k below count, spread over a few threads that
    take the next k from one atomic counter, until none is left or stop is
    raised. Jobs run in no set order, so each must touch only what its k owns
    (its own slot of a result vector); the result is then the same however
    many threads ran it.

    The threads start in the constructor; join() lends the calling thread to
    the jobs still left and returns once every thread has ended; the
    destructor joins too, so no thread outlives the object. When no thread
    can be had at all, the constructor runs every job on the caller.

        std::vector<std::string> keys (paths.size());
        EveryCore (paths.size(), [&] (std::size_t k) { keys[k] = fileKey (paths[k]); }).join();

    Any thread but one of its own jobs. */
class EveryCore
{
public:
    /** Starts min (count, threads) threads on job (a negative or zero thread
        count starts none: join() then runs every job on the caller). A job
        must not throw. */
    EveryCore (std::size_t count, std::function<void (std::size_t)> job, const std::atomic<bool>* stop = nullptr,
               int threads = usableThreads());
    ~EveryCore();
    EveryCore (const EveryCore&) = delete;
    EveryCore& operator= (const EveryCore&) = delete;

    /** Runs the jobs left on the calling thread, then waits for every thread. */
    void join();

    /** Threads started (the caller, which joins, not counted). */
    int threads() const noexcept { return (int) threads_.size(); }

    /** The hardware threads this process may run on: its affinity mask
        (what `taskset` or a container allows), else every online thread;
        at least 1. */
    static int usableThreads() noexcept;

private:
    void takeJobs();

    const std::size_t total_;
    const std::function<void (std::size_t)> job_;
    const std::atomic<bool>* stop_;
    std::atomic<std::size_t> next_ { 0 };
    std::vector<std::thread> threads_;
};
} // namespace kobu
