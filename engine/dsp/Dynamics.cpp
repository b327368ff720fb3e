/*
 * Turns a key level into a smoothed gain reduction, used either as a bare gain through gain() or
 * applied to the signal itself by compress(). Both advance the same envelope, envDb, so one object
 * serves one of these uses at a time. configure() derives the coefficients without resetting the
 * envelope.
 */
#include "kobu/dsp/Dynamics.h"

#include <algorithm>
#include <cmath>

namespace kobu::dsp
{
Dynamics::Dynamics() noexcept
{
    configure ({}, 48000.0);
    // Lets the first real configure() set onGain directly, so a compressor that starts switched on
    // does not fade in.
    configured = false;
}

void Dynamics::configure (const Settings& s, double sampleRate) noexcept
{
    const double r = std::max (1.0, sampleRate);
    on = s.on;
    thresholdDb = s.thresholdDb;
    slope = 1.0f - 1.0f / std::clamp (s.ratio, 1.0f, 20.0f);
    attackCoef = (float) std::exp (-1.0 / (std::clamp ((double) s.attackMs, 0.1, 100.0) * 0.001 * r));
    releaseCoef = (float) std::exp (-1.0 / (std::clamp ((double) s.releaseMs, 5.0, 2000.0) * 0.001 * r));
    makeup = (float) std::pow (10.0, std::clamp ((double) s.makeupDb, 0.0, 24.0) / 20.0);
    mix = std::clamp (s.mix, 0.0f, 1.0f);
    // A full fade takes 5 ms: 240 steps at 48 kHz.
    fadeStep = (float) (1.0 / std::max (1.0, 0.005 * r));
    if (! configured)
    {
        onGain = on ? 1.0f : 0.0f;
        configured = true;
    }
}

float Dynamics::gain (float kl, float kr) noexcept
{
    if (! on)
    {
        envDb = 0.0f;
        return 1.0f;
    }
    return computeGain (kl, kr);
}

float Dynamics::reductionAt (float level) const noexcept
{
    const float x = 20.0f * std::log10 (level) - thresholdDb;
    if (x <= -3.0f)
        return 0.0f;
    // Quadratic knee, 6 dB wide. It meets its neighbours without a jump: 0 at x = -3, and -slope *
    // 36 / 12 = -3 * slope at x = 3.
    if (x < 3.0f)
        return -slope * (x + 3.0f) * (x + 3.0f) / 12.0f;
    return -slope * x;
}

// A silent frame reads as the floor level; at 0 dB with nothing to reduce
// there, the envelope stays exactly where it is, and 10^(0/20) is exactly 1,
// so each frame's gain is the makeup.
bool Dynamics::silenceUnderKnee() const noexcept
{
    return reductionAt (kFloorLevel) == 0.0f && std::isfinite (makeup);
}

bool Dynamics::restsOnSilence() const noexcept { return envDb == 0.0f && (! on || silenceUnderKnee()); }

bool Dynamics::compressorRestsOnSilence() const noexcept
{
    if (envDb != 0.0f)
        return false;
    if (! on)
        return onGain <= 0.0f;
    return onGain == 1.0f && silenceUnderKnee() && std::isfinite (mix);
}

float Dynamics::computeGain (float kl, float kr) noexcept
{
    const float level = std::max ({ std::abs (kl), std::abs (kr), kFloorLevel });
    const float gr = reductionAt (level);
    // Reduction is negative, so a lower target means more of it and takes the attack time.
    const float coef = gr < envDb ? attackCoef : releaseCoef;
    envDb = gr + (envDb - gr) * coef;
    return std::pow (10.0f, envDb / 20.0f) * makeup;
}

void Dynamics::compress (float& l, float& r) noexcept
{
    onGain = on ? std::min (1.0f, onGain + fadeStep) : std::max (0.0f, onGain - fadeStep);
    // While fading out the compressor keeps working; the envelope is reset only once onGain has
    // reached 0.
    if (! on && onGain <= 0.0f)
    {
        envDb = 0.0f;
        return;
    }
    const float k = 1.0f + mix * onGain * (computeGain (l, r) - 1.0f);
    l *= k;
    r *= k;
}
} // namespace kobu::dsp
