#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kobu
{
/** The master look-ahead limiter: the input waits `window` samples while
    the gain needed for its loudest sample is found (a sliding minimum over
    window + 1 samples), released, and smoothed by two moving averages that
    together span the same window, so the gain is fully down when the peak
    comes out and the output never passes the ceiling. The delay is the same
    whether the limiter is on or off; switching fades over 5 ms.

    Audio thread only, apart from prepare():

        limiter.prepare (rate);                 // device start; allocates
        limiter.configure (settings, rate);     // once per block
        for (int i = 0; i < n; ++i)
            limiter.process (left[i], right[i], inputGain);
        meter = limiter.heldReductionDb;        // then set it back to 0 */
class MasterLimiter
{
public:
    struct Settings
    {
        bool on = true;
        float ceilingDb = -0.3f; ///< used within -12..0
        float releaseMs = 120.0f; ///< used within 10..1000
    };

    /** Prepared for 48 kHz. */
    MasterLimiter();

    /** Sizes the window for the rate (2 ms, even, at least 2) and clears
        every line; the only call that allocates. */
    void prepare (double sampleRate);

    /** Clears the lines, the minimum and the averages; keeps the window. */
    void reset() noexcept;

    /** Takes the settings once per block. */
    void configure (const Settings& s, double sampleRate) noexcept;

    /** One stereo sample in place, `window` samples late; `inputGain` is
        applied (delayed with its sample) only while the limiter is on. */
    void process (float& left, float& right, float inputGain) noexcept;

    /** True when a silent frame, at this input gain, would come out silent
        and leave the lines, the minimum, the release and both averages as
        they are (their positions turn over the same values): a block of
        silence may then be passed with passSilence() in place of running it. */
    bool restsOnSilence (float inputGain) const noexcept;

    /** Accounts for a block of silence passed while restsOnSilence() held. */
    void passSilence() noexcept { heldReductionDb = std::min (heldReductionDb, reductionDb); }

    int window() const noexcept { return windowLength; }
    int smoothLength() const noexcept { return smoothLen; }
    int holdLength() const noexcept { return holdLen; }

    bool on = true;
    float ceiling = 1.0f;
    float releaseCoef = 0.0f;
    float fade = 1.0f, fadeStep = 1.0f;
    float reductionDb = 0.0f;     ///< the gain now applied, dB, 0 or below
    float heldReductionDb = 0.0f; ///< the deepest since the owner last set it to 0

private:
    struct Slot
    {
        float value = 1.0f;
        uint64_t stamp = 0;
    };

    int windowLength = 2, smoothLen = 2, holdLen = 3;
    std::vector<float> lineL, lineR, lineGain;
    int delayIndex = 0;
    std::vector<Slot> queue;
    int head = 0, count = 0;
    uint64_t sampleClock = 0;
    float held = 1.0f;
    std::vector<float> ring1, ring2;
    double sum1 = 0.0, sum2 = 0.0;
    int pos1 = 0, pos2 = 0;
};
} // namespace kobu
