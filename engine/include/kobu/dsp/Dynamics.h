#pragma once

namespace kobu::dsp
{
/** A feed-forward compressor gain computer with a 6 dB soft knee and a
    smoothed envelope in dB: the master ducker and the master compressor.
    Audio thread only; configure once per block, gain once per frame. */
class Dynamics
{
public:
    struct Settings
    {
        bool on = false;
        float thresholdDb = -12.0f;
        float ratio = 3.0f;
        float attackMs = 10.0f;
        float releaseMs = 200.0f;
        float makeupDb = 0.0f;
        float mix = 1.0f;
    };

    Dynamics() noexcept;

    /** Takes new settings; keeps the envelope, so a change never jumps. */
    void configure (const Settings& s, double sampleRate) noexcept;

    /** The gain for one frame of the key signal. */
    float gain (float keyLeft, float keyRight) noexcept;

    bool on = false;
    float thresholdDb = -12.0f;
    float slope = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float makeup = 1.0f;
    float mix = 1.0f;
    float onGain = 0.0f;
    float fadeStep = 0.0f;
    bool configured = false;
    float envDb = 0.0f;
};
} // namespace kobu::dsp
