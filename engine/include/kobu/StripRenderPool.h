#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace kobu
{
class AudioThreadScheduling;

/** A fixed set of real-time worker threads that share one block's items (the
    strips) with the audio thread.

    The threads are made by the constructor, before any device starts, and
    live until the destructor; from the first block on they run with the
    audio thread's scheduling (real-time when it is), and follow what it
    publishes later where the pool follows the audio thread. Each block the audio thread publishes a job and
    an item count; workers and the audio thread take items from one atomic
    counter until none are left, and the audio thread returns once every item
    is done. Nothing on these threads allocates or locks while a block runs,
    and the audio thread never sleeps on a worker that is still busy with its
    last item: it spins on it. Blocks that come at a steady pace (a device's)
    are foreseen: between them a worker sleeps on its own semaphore with an
    alarm a tenth of a millisecond before the next block is due, and spins
    into it, so the block finds it awake. Otherwise it spins a quarter of a
    millisecond after its last item and sleeps until posted: the audio thread
    posts two sleeping workers and each worker it wakes posts two more while
    items are left, so the audio thread makes few system calls and starts on
    the items at once (a post never blocks).

        StripRenderPool pool { StripRenderPool::threadsFor (hardwareThreads) }; // message thread
        // audio thread, each block:
        pool.run (&renderOne, this, 24); // renderOne (this, item, thread) for every item

    Thread 0 is the caller; workers are 1..workers(). A pool of no workers
    runs every item on the caller, in order. */
class StripRenderPool
{
public:
    /** Runs one item; `thread` tells which render thread runs it (0 = the
        caller of run), for per-thread scratch. */
    using Job = void (*) (void* context, int item, int thread) noexcept;

    /** Message thread: starts `workers` threads (negative counts as 0). */
    explicit StripRenderPool (int workers);
    /** Stops and joins the workers. Not while run is running. */
    ~StripRenderPool();
    StripRenderPool (const StripRenderPool&) = delete;
    StripRenderPool& operator= (const StripRenderPool&) = delete;

    /** The workers take the scheduling the audio thread publishes (each time
        it changes) in place of the one look at the caller's on the first
        block. Before the first block. */
    void followAudioThread (const AudioThreadScheduling* audio) noexcept { audioScheduling = audio; }

    /** Workers for a machine of this many hardware threads: all but two, none
        with two or fewer. */
    static int threadsFor (int hardwareThreads) noexcept
    {
        return hardwareThreads > 2 ? hardwareThreads - 2 : 0;
    }

    int workers() const noexcept { return (int) threads.size(); }
    /** Render threads in all: the workers and the caller. */
    int renderThreads() const noexcept { return workers() + 1; }

    /** One thread at a time (the audio thread): runs job (context, i, thread)
        for i in 0..count-1 spread over the workers and the calling thread,
        and returns when all are done. count is at most 4095. */
    void run (Job job, void* context, int count) noexcept;

    /** Items thread t has run so far (tests). */
    int64_t itemsRun (int thread) const noexcept;
    /** Processor time the workers have used, in seconds (benchmarks). */
    double workerCpuSeconds() const noexcept;

private:
    struct Worker;
    void workerLoop (int index) noexcept;
    bool takeAndRun (int thread) noexcept;
    /** The audio thread, at each block: when the next block is due, going by
        the pace of the last ones (published for the workers' alarms). */
    void foreseeNextBlock() noexcept;
    /** Posts up to `count` sleeping workers while the block has items left. */
    void wakeSleepers (int count) noexcept;
    static constexpr int kWakeFanOut = 2;

    // One word holds the block's generation, its item count and the next item
    // to take, so a late worker can never take an item of another block.
    static constexpr int kCountBits = 12, kNextBits = 20;
    std::atomic<uint64_t> work { 0 };
    std::atomic<int32_t> done { 0 };
    Job job = nullptr;
    void* context = nullptr;
    std::atomic<bool> quitting { false };
    std::vector<std::unique_ptr<Worker>> workersState;
    std::vector<std::thread> threads;
    std::atomic<int64_t> callerItems { 0 };
    static constexpr uint64_t kNoPriority = ~(uint64_t) 0;
    std::atomic<uint64_t> callerPriority { kNoPriority }; ///< policy << 32 | priority of the audio thread
    bool priorityTaken = false;
    const AudioThreadScheduling* audioScheduling = nullptr;
    uint32_t followed = 0; ///< the audio scheduling's generation the workers were given
    int64_t lastRunNs = 0, periodNs = 0; ///< the audio thread's
    /** When the next block is due (steady clock, ns), 0 when not foreseen. */
    std::atomic<int64_t> nextRunNs { 0 };
};
} // namespace kobu
