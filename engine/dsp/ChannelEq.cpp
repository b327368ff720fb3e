/*
 * Runs a stereo signal through a high-pass, a low-pass, a peaking mid band and optional shelves,
 * then through an optional tanh drive. configure() hands the settings to design(), which turns
 * them into coefficients, and derives the drive gains. processBlock() then sends each frame
 * through tick(), which carries the filter memory in hpState, lpState and biquadState from one
 * sample to the next. A redesign leaves that memory alone, so clear() is what drops the tail of an
 * earlier signal.
 */
#include "kobu/dsp/ChannelEq.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kobu::dsp
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
}

ChannelEq::ChannelEq() noexcept
{
    configure ({}, 0.0f, 48000.0);
}

ChannelEq::Spec ChannelEq::opened (const Spec& spec, float x) noexcept
{
    // Written as a negation so that a NaN amount also leaves here, with the settings untouched.
    if (! (x > 0.0f))
        return spec;
    Spec s = spec;
    if (x >= 1.0f)
    {
        s.hpFreq = 20.0f;
        s.hpRes = 0.0f;
        s.lpFreq = 20000.0f;
        s.lpRes = 0.0f;
        return s;
    }
    const float hpF = std::clamp (spec.hpFreq, 20.0f, 20000.0f);
    const float lpF = std::clamp (spec.lpFreq, 20.0f, 20000.0f);
    // Corners move by equal ratios, not equal steps in Hz: a 200 Hz high-pass at x = 0.5 lands on
    // 200 * 0.1^0.5, about 63 Hz. The clamps above keep the divisors away from zero.
    s.hpFreq = hpF * std::pow (20.0f / hpF, x);
    s.lpFreq = lpF * std::pow (20000.0f / lpF, x);
    s.hpRes = (1.0f - x) * std::clamp (spec.hpRes, 0.0f, 1.0f);
    s.lpRes = (1.0f - x) * std::clamp (spec.lpRes, 0.0f, 1.0f);
    return s;
}

double ChannelEq::qForResonance (float res) noexcept
{
    // Exponential from Q 0.5 to Q 18: a resonance of 0.5 gives 0.5 * 6 = 3.
    return std::max (0.01, 0.5 * std::pow (36.0, std::clamp ((double) res, 0.0, 1.0)));
}

ChannelEq::Svf ChannelEq::designSvf (float freq, float res, double sr) noexcept
{
    const double f = std::clamp ((double) freq, 20.0, 20000.0);
    // tan() runs off to infinity at half the rate, so the corner stops just short: at 32 kHz a 20
    // kHz low-pass acts at 15.68 kHz.
    const double fc = std::clamp (f, 10.0, 0.49 * sr);
    const double g = std::tan (kPi * fc / sr);
    const double q = qForResonance (res);
    Svf s;
    s.k = (float) (1.0 / q);
    const double a1 = 1.0 / (1.0 + g * (g + 1.0 / q));
    s.a1 = (float) a1;
    s.a2 = (float) (g * a1);
    s.a3 = (float) (g * g * a1);
    return s;
}

void ChannelEq::design (const Spec& spec, double sr) noexcept
{
    if (! (sr > 0.0))
        sr = 48000.0;
    // Repeated calls with the same settings stop here, before any tan, exp or biquad design. The
    // rate is part of the key because every coefficient depends on it.
    if (sr == designedRate && std::memcmp (&spec, &designed, sizeof (Spec)) == 0)
        return;
    designed = spec;
    designedRate = sr;
    hp = designSvf (spec.hpFreq, spec.hpRes, sr);
    hpC = (float) std::exp (-2.0 * kPi * std::max (1.0, std::clamp ((double) spec.hpFreq, 20.0, 20000.0)) / sr);
    lp = designSvf (spec.lpFreq, spec.lpRes, sr);
    lpM = (float) std::exp (-2.0 * kPi * std::max (1.0, std::clamp ((double) spec.lpFreq, 20.0, 20000.0)) / sr);
    mid = peakingBiquad (spec.midFreq, 0.7f, spec.midGainDb, (float) sr);
    shelvesOn = spec.lowGainDb != 0.0f || spec.highGainDb != 0.0f;
    if (shelvesOn)
    {
        lowShelf = lowShelfBiquad (std::min (220.0f, 0.49f * (float) sr), spec.lowGainDb, (float) sr);
        highShelf = highShelfBiquad (std::min (3200.0f, 0.49f * (float) sr), spec.highGainDb, (float) sr);
    }
}

void ChannelEq::configure (const Spec& spec, float drive, double sr) noexcept
{
    design (spec, sr);
    driveAmount = std::clamp (drive, 0.0f, 1.0f);
    preGain = 9.0f * driveAmount + 1.0f;
    // Scales the curve so that a sample of 1 still comes out as 1 at any drive.
    driveNorm = 1.0f / std::max (1e-6f, std::tanh (preGain));
}

void ChannelEq::biquad (const BiquadCoefs& c, float* z, float& x) noexcept
{
    const float y = c[0] * x + z[0];
    z[0] = c[1] * x - c[3] * y + z[1];
    z[1] = c[2] * x - c[4] * y;
    x = y;
}

void ChannelEq::tick (float& left, float& right) noexcept
{
    float* sides[2] = { &left, &right };
    for (int s = 0; s < 2; ++s)
    {
        float x = *sides[s];

        float& h1 = hpState[2 * s];
        float& h2 = hpState[2 * s + 1];
        {
            const float d = x - h2;
            const float bp = hp.a1 * h1 + hp.a2 * d;
            const float low = h2 + hp.a2 * h1 + hp.a3 * d;
            h1 = 2.0f * bp - h1;
            h2 = 2.0f * low - h2;
            const float h = x - hp.k * bp - low;
            float& hPrev = hpState[4 + s];
            float& yPrev = hpState[6 + s];
            // One-pole high-pass at the same corner, adding 6 dB per octave to the 12 of the stage
            // above.
            const float y = hpC * (yPrev + h - hPrev);
            hPrev = h;
            yPrev = y;
            x = y;
        }

        float& l1 = lpState[2 * s];
        float& l2 = lpState[2 * s + 1];
        {
            const float d = x - l2;
            const float bp = lp.a1 * l1 + lp.a2 * d;
            const float low = l2 + lp.a2 * l1 + lp.a3 * d;
            l1 = 2.0f * bp - l1;
            l2 = 2.0f * low - l2;
            float& yPrev = lpState[4 + s];
            const float y = (1.0f - lpM) * low + lpM * yPrev;
            yPrev = y;
            x = y;
        }

        biquad (mid, &biquadState[2 * s], x);
        if (shelvesOn)
        {
            biquad (lowShelf, &biquadState[4 + 2 * s], x);
            biquad (highShelf, &biquadState[8 + 2 * s], x);
        }
        *sides[s] = x;
    }
}

void ChannelEq::processBlock (float* left, float* right, int n) noexcept
{
    // At drive 0 preGain is 1, and tanh would still bend the signal, so the stage is skipped
    // altogether.
    const bool drive = driveAmount > 0.0f;
    for (int i = 0; i < n; ++i)
    {
        tick (left[i], right[i]);
        if (drive)
        {
            left[i] = std::tanh (preGain * left[i]) * driveNorm;
            right[i] = std::tanh (preGain * right[i]) * driveNorm;
        }
    }
}

void ChannelEq::clear() noexcept
{
    std::fill (std::begin (hpState), std::end (hpState), 0.0f);
    std::fill (std::begin (lpState), std::end (lpState), 0.0f);
    std::fill (std::begin (biquadState), std::end (biquadState), 0.0f);
}
} // namespace kobu::dsp
