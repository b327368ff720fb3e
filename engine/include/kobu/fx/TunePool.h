#pragma once

#include <algorithm>
#include <atomic>
#include <memory>

namespace kobu::fx
{
/** One TUNE pitch-correction instance. Until pitch correction is built this
    stand-in passes its input through unchanged, with no latency, no pitch
    deviation and no note, so a TUNE slot is audible as a dry slot. */
class Tune
{
public:
    /** Prepare path only (may allocate in the real unit). */
    void prepare (double sampleRate, int channels) { (void) sampleRate, (void) channels; }

    /** Audio thread: forgets every pitch it has heard. */
    void reset() noexcept {}

    /** Audio thread: inputs and outputs are two channels of count samples. */
    void process (const float* const* inputs, float* const* outputs, int count) noexcept
    {
        for (int c = 0; c < 2; ++c)
            std::copy (inputs[c], inputs[c] + count, outputs[c]);
    }

    /** Samples by which the output trails the input. */
    int latency() const noexcept { return 0; }

    /** Distance of the heard pitch from its note, in cents; 0 without a pitch. */
    float cents() const noexcept { return 0.0f; }

    /** The note being steered to (MIDI number) while a pitch is heard, else -1. */
    int note() const noexcept { return -1; }
};

/** The engine's four TUNE instances, shared by every insert chain: at most
    four TUNE effects process audio at a time. prepare() runs with no block
    in flight; acquire() and release() belong to the render threads, which
    may call them at the same time (strips render in parallel): an instance
    is claimed by an atomic exchange, never by a lock. */
class TunePool
{
public:
    static constexpr int kInstances = 4;

    /** Creates the missing instances, prepares all four for two channels and
        frees them all. */
    void prepare (double sampleRate, int blockSize)
    {
        (void) blockSize;
        for (int i = 0; i < kInstances; ++i)
        {
            if (instances[i] == nullptr)
                instances[i] = std::make_unique<Tune>();
            instances[i]->prepare (sampleRate, 2);
            inUse[i].store (false);
        }
    }

    /** The first free instance, reset and marked in use; nullptr when all are
        taken or none exists yet. */
    Tune* acquire() noexcept
    {
        for (int i = 0; i < kInstances; ++i)
            if (instances[i] != nullptr && ! inUse[i].load (std::memory_order_relaxed)
                && ! inUse[i].exchange (true, std::memory_order_acquire))
            {
                instances[i]->reset();
                return instances[i].get();
            }
        return nullptr;
    }

    /** Gives an instance back; a pointer not from this pool is ignored. */
    void release (const Tune* t) noexcept
    {
        for (int i = 0; i < kInstances; ++i)
            if (t != nullptr && instances[i].get() == t)
                inUse[i].store (false, std::memory_order_release);
    }

private:
    std::unique_ptr<Tune> instances[kInstances];
    std::atomic<bool> inUse[kInstances] = {};
};
} // namespace kobu::fx
