/*
 * Turns one bipolar knob into a stereo low-pass or high-pass run by a ChannelEq, with an off zone
 * round the centre. configure picks the design and the direction of the fade; process then blends
 * between dry and filtered sound sample by sample, so crossing the centre does not jump.
 */
#include "kobu/dsp/MasterFilter.h"

#include <algorithm>
#include <cmath>

namespace kobu::dsp
{
ChannelEq::Spec MasterFilter::specFor (float position, float resonance) noexcept
{
    const float f = std::clamp (position, -1.0f, 1.0f);
    const float r = std::clamp (resonance, 0.0f, 1.0f);
    ChannelEq::Spec s;
    s.midFreq = 1000.0f;
    s.midGainDb = s.lowGainDb = s.highGainDb = 0.0f;
    if (f < 0.0f)
    {
        s.lpFreq = 20000.0f * std::pow (0.004f, -f);
        s.lpRes = r;
        s.hpFreq = 20.0f;
        s.hpRes = 0.0f;
    }
    else
    {
        s.hpFreq = 20.0f * std::pow (400.0f, f);
        s.hpRes = r;
        s.lpFreq = 20000.0f;
        s.lpRes = 0.0f;
    }
    return s;
}

void MasterFilter::configure (float position, float resonance, double sampleRate) noexcept
{
    fadeStep = (float) (1.0 / std::max (1.0, 0.005 * std::max (1.0, sampleRate)));
    on = std::abs (position) >= kOffBelow;
    // The last design stays loaded, since process still needs it while fading out.
    if (! on)
        return;
    current = specFor (position, resonance);
    eq.design (current, sampleRate);
}

void MasterFilter::process (float& left, float& right) noexcept
{
    if (! on && fade <= 0.0f)
        return;
    // Once fully faded out the eq no longer runs, so its state is stale and is cleared before the
    // fade-in.
    if (on && fade <= 0.0f)
        eq.clear();
    fade = on ? std::min (1.0f, fade + fadeStep) : std::max (0.0f, fade - fadeStep);
    float l = left, r = right;
    eq.tick (l, r);
    left += (l - left) * fade;
    right += (r - right) * fade;
}

void MasterFilter::reset() noexcept
{
    eq.clear();
    fade = on ? 1.0f : 0.0f;
}
} // namespace kobu::dsp
