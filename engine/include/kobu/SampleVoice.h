#pragma once

#include "kobu/PlayerState.h"
#include "kobu/StripCommand.h"

#include <cstddef>
#include <cstdint>

namespace kobu
{
class Transport;

/** The voice of LOOP, 1-SHOT and SLICE strips. Until samples can be loaded it
    plays nothing; it still takes the strip's commands so none pile up, and
    keeps the last ones it took so their timing can be checked. */
class SampleVoice
{
public:
    void prepare (double, int) noexcept {}
    bool needsRender (const PlayerState&) const noexcept { return false; }
    void stop() noexcept {}

    /** Renders n frames into the pair (silence today); with takeCommands the
        strip's queued commands are consumed. Returns true when it sounded. */
    bool render (PlayerState& ps, Transport&, float* left, float* right, int n, bool takeCommands) noexcept
    {
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = 0.0f;
        if (takeCommands)
        {
            StripCommand c;
            while (ps.commands.tryPop (c))
                taken[(size_t) (takenCount++ % kKept)] = c;
        }
        return false;
    }

    /** Frames of latency a start is moved ahead by (the stretcher's). */
    int latency() const noexcept { return reportedLatency; }
    int reportedLatency = 0;

    static constexpr int kKept = 64;
    StripCommand taken[kKept] {};
    int64_t takenCount = 0;

    bool isSounding() const noexcept { return false; }
    const SliceSet* slices = nullptr;
    int64_t underruns = 0;
};
} // namespace kobu
