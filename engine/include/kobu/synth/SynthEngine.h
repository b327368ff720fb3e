#pragma once

#include "kobu/StripCommand.h"

namespace kobu
{
struct PlayerState;
class Transport;
} // namespace kobu

namespace kobu::synth
{
/** One strip's synth. Silent until the synth voices land: it zeroes its
    output and never sounds. */
class SynthEngine
{
public:
    void prepare (double, int, const void*) noexcept { prepared = true; }

    void render (PlayerState&, Transport&, const InstrumentEvent*, int, float* left, float* right, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = 0.0f;
        transposeNow = false;
    }

    bool isSounding() const noexcept { return false; }
    void releaseAll() noexcept {}

    /** Set when a transposition lands: the next render takes it at once. */
    bool transposeNow = false;

private:
    bool prepared = false;
};
} // namespace kobu::synth
