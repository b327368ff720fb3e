#pragma once

#include "kobu/Engine.h"
#include "kobu/Transport.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace kobu::test
{
/** Plays the audio device's part for tests that hand things to the audio
    thread: renders an engine block by block (48 kHz and 512 frames unless
    told otherwise) and advances its transport, either on the calling thread
    or on a thread of its own that stands for the device thread. Without a
    consumer every hand-over ring is full after three pushes.

    Allocations made inside the blocks (and the afterBlock checks) are
    counted on the pumping thread.

        kobu::test::AudioPump pump (engine, transport);   // prepares both
        pump.runBlocks (1);                               // here, now
        pump.start ([&] { check (engine); });             // a device thread
        pump.waitForBlocks (10000);
        pump.stop();
        EXPECT_EQ (pump.allocations(), 0u); */
class AudioPump
{
public:
    struct Setup
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
    };

    /** Prepares the engine and the transport for the setup. */
    AudioPump (Engine& engine, Transport& transport, Setup setup);
    AudioPump (Engine& engine, Transport& transport) : AudioPump (engine, transport, Setup {}) {}
    ~AudioPump();

    AudioPump (const AudioPump&) = delete;
    AudioPump& operator= (const AudioPump&) = delete;

    /** Renders `count` blocks on the calling thread. Not while running. */
    void runBlocks (int count);

    /** Starts the pump's own thread, which renders blocks until stop() and
        calls afterBlock (when set) on that thread after every block. */
    void start (std::function<void()> afterBlock = {});

    /** Stops and joins the pump's thread; nothing when it is not running. */
    void stop();

    /** Waits until at least `count` blocks have been rendered since
        construction; false when the timeout passed first. */
    bool waitForBlocks (int64_t count, std::chrono::milliseconds timeout = std::chrono::seconds (120)) const;

    bool isRunning() const noexcept { return thread.joinable(); }

    /** Blocks rendered since construction (any thread). */
    int64_t blocks() const noexcept { return rendered.load (std::memory_order_acquire); }

    /** Allocations made inside blocks and afterBlock calls, on whichever
        thread rendered them. */
    std::size_t allocations() const noexcept { return allocated.load (std::memory_order_acquire); }

    /** The thread that renders while the pump runs (or last ran); the
        calling thread's id before start. */
    std::thread::id audioThread() const noexcept { return audioId.load (std::memory_order_acquire); }

    /** The output of the last block. */
    const std::vector<float>& left() const noexcept { return outL; }
    const std::vector<float>& right() const noexcept { return outR; }

    const Setup setup;

private:
    void renderBlock (const std::function<void()>& afterBlock) noexcept;

    Engine& engine;
    Transport& transport;
    std::vector<float> outL, outR;
    std::thread thread;
    std::atomic<bool> keepRunning { false };
    std::atomic<int64_t> rendered { 0 };
    std::atomic<std::size_t> allocated { 0 };
    std::atomic<std::thread::id> audioId { std::this_thread::get_id() };
};
} // namespace kobu::test
