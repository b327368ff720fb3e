#pragma once

#include "kobu/dsp/ColourEq.h"

#include <cstdint>
#include <vector>

namespace kobu
{
/** The master delay: a stereo tape-style echo fed by the summed delay sends.
    It returns only the wet signal. Its colour EQ sits inside the feedback
    path, and the feedback is divided by the EQ's largest gain so that the
    loop never exceeds 0.95 at any frequency.

    Audio thread only, apart from prepare():

        delay.prepare (rate);                   // device start; allocates
        delay.configure (settings);             // once per block
        for (int i = 0; i < n; ++i)
            delay.process (inL[i], inR[i], wetL[i], wetR[i]);

    Time changes glide (the repeats bend in pitch) or, when synced to the
    tempo or switching sync, cross-fade over 50 ms. A change that comes while
    a cross-fade runs starts another from what plays then, so it is heard in
    the block that brings it. */
class MasterDelay
{
public:
    struct Settings
    {
        float timeMs = 500.0f;  ///< delay time; read within 4 samples .. 8 s
        bool sync = true;       ///< the time follows the tempo
        float feedback = 0.35f; ///< used within 0 .. 0.95
        bool pingPong = false;
        float drive = 0.0f;     ///< 0..1 = 0..24 dB of saturation on what is written
        float wow = 0.0f;       ///< 0..1 depth of the read-position wobble
        dsp::ColourEqSettings colour;
    };

    /** Device thread, no block running: sizes the two 8-second lines, then resets. */
    void prepare (double sampleRate);

    /** Clears the lines and the running state; the next configure snaps. */
    void reset() noexcept;

    /** Takes this block's settings; call before the block's samples. */
    void configure (const Settings& s) noexcept;

    /** One sample of the summed send in, the wet pair out. */
    void process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept;

    /** Samples since the last written value above 1e-6 (2^30 when fresh). */
    int64_t silentSamples() const noexcept { return silent; }
    /** How long the lines must have been silent before the delay holds
        nothing audible: the longest read reach plus a margin. */
    int64_t idleThreshold() const noexcept { return idleBound; }

    /** The main read head, its glide target and the old head of a
        cross-fade, in samples (the heavier one when the old side is a blend
        of two heads). */
    double currentDelay() const noexcept { return current; }
    double targetDelay() const noexcept { return target; }
    double previousDelay() const noexcept { return previous; }
    int crossfadeRemaining() const noexcept { return crossfadeLeft; }
    /** The feedback the loop is heading for, after the colour EQ's limit. */
    float feedbackTarget() const noexcept { return feedbackRamp.target; }
    int lineLength() const noexcept { return (int) lineL.size(); }

    /** One channel's saturator memory: the previous input and the previous
        antiderivative value. */
    struct DriveState
    {
        float x = 0.0f, h = 0.0f;
    };
    /** The drive curve f(x) = x within +-1, sign(x) (1 + tanh(|x| - 1))
        beyond, anti-aliased by its first antiderivative. Never beyond +-2. */
    static float driveSample (DriveState& state, float x) noexcept;

private:
    struct Ramp
    {
        float value = 0.0f, target = 0.0f, step = 0.0f;
        int left = 0;
        void settle (float v) noexcept { value = target = v, step = 0.0f, left = 0; }
        void head (float v) noexcept
        {
            if (v == target)
                return;
            target = v;
            left = 256;
            step = (v - value) / 256.0f;
        }
        float next() noexcept
        {
            if (left > 0)
                value = --left == 0 ? target : value + step;
            return value;
        }
    };
    struct Wobble
    {
        double c = 1.0, s = 0.0, rc = 1.0, rs = 0.0, depth = 0.0;
    };

    float readAt (const std::vector<float>& line, double samplesBack) const noexcept;
    /** The new head's share of a cross-fade with `left` samples to go. */
    double fadeWeight (int left) const noexcept;
    /** Makes what plays now, part-way through a cross-fade, the old side of
        the next one: the two heads that weigh most, the lightest let go. */
    void foldRunningCrossfade() noexcept;

    std::vector<float> lineL, lineR;
    uint32_t mask = 0, writeIndex = 0;
    float sampleRate = 48000.0f;
    double maxDelay = 384000.0;
    double current = 4.0, target = 4.0, previous = 4.0;
    /** A second old head and its share of the old side (0 for none). */
    double older = 4.0, olderShare = 0.0;
    bool initialised = false, lastSync = false, syncPending = false, glideAllowed = true;
    int crossfadeLength = 2400, crossfadeLeft = 0;
    double glideCoef = 0.0;
    Ramp feedbackRamp, driveRamp;
    float pingTarget = 0.0f, ping = 0.0f, wow = 0.0f;
    Wobble wobbles[3];
    dsp::ColourEqFilter colour;
    DriveState drive[2];
    int64_t silent = int64_t (1) << 30;
    int64_t idleBound = 0;
};
} // namespace kobu
