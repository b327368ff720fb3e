#pragma once

#include "kobu/fx/Rack.h"
#include "kobu/fx/TunePool.h"
#include "kobu/fx/Units.h"

#include <cstdint>
#include <vector>

namespace kobu::fx
{
/** The audio side of one channel's insert chain: runs the six slots of a
    `Rack` in position order on a stereo block, in place, with click-free
    kind changes, bypass and reordering (5 ms fades), block-smoothed
    parameters, per-effect mix ramps, and the meters, latency and effect tail
    reported back.

    prepare() runs with no block in flight (it allocates); everything else
    belongs to the audio thread and never allocates, locks or waits:

        state.prepare (48000.0, 512);           // device start
        if (state.process (ps.fx, left, right, n, &tunePool))
            tailLeft = state.hasSignal ? state.tail : std::max (0, tailLeft - n);
        else
            tailLeft = 0;                       // no effect present or sounding */
class RackState
{
public:
    /** Sizes every delay line and block buffer, empties every unit (dropping
        its TUNE instance: the engine prepares the pool again right after) and
        restores the identity order. */
    void prepare (double sampleRate, int blockSize);

    /** Runs the chain on n samples of left and right in place, in pieces of
        at most the prepared block size. False (buffers untouched, tail and
        latency 0) when no slot holds an effect and no unit is still fading
        one out. `tunes` may be null: TUNE slots then pass their input. */
    bool process (Rack& rack, float* left, float* right, int n, TunePool* tunes) noexcept;

    /** For a channel that has gone idle: clears every effect's state (delay
        lines, envelopes, filters) except TUNE's, which keeps its instance. */
    void clearIdle() noexcept;

    /** Zeroes one unit's processing state (not its kind, fade, parameters or
        TUNE instance). */
    static void resetUnit (Unit& u) noexcept { resetUnitState (u); }

    double sampleRate = 48000.0;
    int blockSize = 0;
    float fadeStep = 0.0f; ///< one step of a 5 ms linear fade

    Unit units[Rack::kSlots]; ///< by physical slot

    uint32_t activeOrder = Rack::kIdentityOrder; ///< the order the chain runs in now
    float chainGain = 1.0f;                      ///< the chain's wet share during a reorder
    int32_t tail = 0;       ///< samples the channel must keep running after its last audible block
    bool hasSignal = false; ///< the last call's input or output was audible

private:
    bool processBlock (Rack& rack, float* left, float* right, int count, TunePool* tunes) noexcept;
    void processUnit (Slot& slot, Unit& unit, int position, Rack& rack, float* left, float* right, int count,
                      TunePool* tunes) noexcept;
    void changeKind (Slot& slot, Unit& unit, int32_t wanted, TunePool* tunes) noexcept;
    float runTune (const Slot& slot, Unit& unit, bool live, const float* left, const float* right, int count,
                   TunePool* tunes, int32_t& note, bool& waiting) noexcept;

    std::vector<float> wetL, wetR, dryL, dryR, tuneL, tuneR;
};
} // namespace kobu::fx
