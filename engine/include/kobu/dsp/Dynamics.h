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

    /** The gain for one frame of the key signal; 1 while off. */
    float gain (float keyLeft, float keyRight) noexcept;

    /** The gain for one frame whether on or off: moves the envelope. */
    float computeGain (float keyLeft, float keyRight) noexcept;

    /** The compressor as an insert on one stereo frame, in place: fades in
        and out over 5 ms when switched (the envelope keeps following while
        it fades out) and blends the gain by the mix; once fully off it
        passes the frame and rests the envelope at 0 dB. */
    void compress (float& left, float& right) noexcept;

    /** True when a silent key frame leaves gain() where it is: the envelope
        rests at 0 dB and silence lies below the knee (or the unit is off).
        Each such frame's gain is restingGain(). */
    bool restsOnSilence() const noexcept;
    float restingGain() const noexcept { return on ? makeup : 1.0f; }

    /** True when compress() would pass a silent frame as silence and leave
        the envelope and the switch fade as they are. */
    bool compressorRestsOnSilence() const noexcept;

    bool on = false;
    float thresholdDb = -12.0f;
    float slope = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float makeup = 1.0f;
    float mix = 1.0f;
    float onGain = 0.0f; ///< the switch fade, 0..1
    float fadeStep = 0.0f;
    bool configured = false;
    float envDb = 0.0f; ///< the smoothed gain change, dB

private:
    /** The lowest key level read: silence reads as this. */
    static constexpr float kFloorLevel = 1e-6f;
    /** The gain change the knee asks for at a key level. */
    float reductionAt (float level) const noexcept;
    /** Silence asks for no change and the makeup is a number. */
    bool silenceUnderKnee() const noexcept;
};
} // namespace kobu::dsp
