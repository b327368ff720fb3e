/*
 * Drives an engine and its transport block by block, on the caller's thread or on a looping thread
 * of its own. Both ways go through renderBlock, which counts allocations and then raises the block
 * count that waitForBlocks polls. Atomics carry the counts, the stop flag and the rendering
 * thread's id between threads.
 */
#include "AudioPump.h"

#include "AllocationCounter.h"

namespace kobu::test
{
AudioPump::AudioPump (Engine& e, Transport& t, Setup s)
    : setup (s), engine (e), transport (t), outL ((size_t) s.blockSize), outR ((size_t) s.blockSize)
{
    transport.prepare (setup.sampleRate);
    engine.prepare (setup.sampleRate, setup.blockSize);
}

AudioPump::~AudioPump() { stop(); }

void AudioPump::renderBlock (const std::function<void()>& afterBlock) noexcept
{
    {
        ScopedAllocationCounter counter;
        transport.takePendingTempo();
        engine.render (transport, outL.data(), outR.data(), setup.blockSize, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
        transport.advance (setup.blockSize);
        if (afterBlock)
            afterBlock();
        if (const auto n = counter.count(); n > 0)
            allocated.fetch_add (n, std::memory_order_acq_rel);
    }
    // Raised after the allocations are added, so whoever sees this block counted sees its
    // allocations too.
    rendered.fetch_add (1, std::memory_order_acq_rel);
}

void AudioPump::runBlocks (int count)
{
    audioId.store (std::this_thread::get_id(), std::memory_order_release);
    const std::function<void()> none;
    for (int i = 0; i < count; ++i)
        renderBlock (none);
}

void AudioPump::start (std::function<void()> afterBlock)
{
    // Assigning to a std::thread that is still joinable would end the program.
    stop();
    keepRunning.store (true, std::memory_order_release);
    thread = std::thread ([this, afterBlock = std::move (afterBlock)] {
        audioId.store (std::this_thread::get_id(), std::memory_order_release);
        while (keepRunning.load (std::memory_order_acquire))
        {
            renderBlock (afterBlock);
            std::this_thread::yield();
        }
    });
    // Once start returns, audioThread() names the new thread.
    while (audioId.load (std::memory_order_acquire) != thread.get_id())
        std::this_thread::yield();
}

// The flag is read between blocks, so the current block finishes first. Not to be called from
// afterBlock: a thread cannot join itself.
void AudioPump::stop()
{
    keepRunning.store (false, std::memory_order_release);
    if (thread.joinable())
        thread.join();
}

bool AudioPump::waitForBlocks (int64_t count, std::chrono::milliseconds timeout) const
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (blocks() < count)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}
} // namespace kobu::test
