#include "kobu/dsp/MasterClipper.h"

#include <algorithm>
#include <cmath>

namespace kobu::dsp
{
namespace
{
double besselI0 (double x) noexcept
{
    double sum = 0.0, term = 1.0;
    for (int k = 0; k < 32; ++k)
    {
        if (k > 0)
            term *= (x / 2.0) / k;
        sum += term * term;
    }
    return sum;
}
} // namespace

std::vector<float> designHalfband (int n)
{
    const double pi = 3.14159265358979323846;
    std::vector<double> t ((size_t) std::max (1, n));
    double total = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double b = 2.0 * i - (n - 1);
        const double r = n > 1 ? b / (n - 1) : 0.0;
        const double w = besselI0 (9.0 * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (9.0);
        t[(size_t) i] = std::sin (pi * b / 2.0) / (pi * b) * w;
        total += t[(size_t) i];
    }
    std::vector<float> taps (t.size());
    for (size_t i = 0; i < t.size(); ++i)
        taps[i] = (float) (t[i] * 0.5 / total);
    return taps;
}
} // namespace kobu::dsp

namespace kobu
{
MasterClipper::MasterClipper() : taps10 (dsp::designHalfband (10)), taps14 (dsp::designHalfband (14))
{
    configure ({ false, 0.0f, 0.0f, 0.35f }, 48000.0);
}

void MasterClipper::configure (const Settings& s, double sampleRate) noexcept
{
    on = s.on;
    drive = std::pow (10.0f, std::clamp (s.driveDb, 0.0f, 18.0f) / 20.0f);
    ceiling = std::pow (10.0f, std::clamp (s.ceilingDb, -12.0f, 0.0f) / 20.0f);
    const double x = std::max (1.0, sampleRate);
    fadeStep = (float) (1.0 / std::max (1.0, 0.005 * x));
    meterFall = (float) std::exp (-1.0 / (0.25 * x));
    knee = 1.0f - std::clamp (s.soft, 0.0f, 1.0f);
    if (knee < 0.999f)
    {
        // A parabola that leaves the line at c = knee with slope 1 and meets
        // the ceiling at c = 2 - knee with slope 0.
        const float k = knee;
        polyA = -1.0f / (4.0f * (1.0f - k));
        polyB = 1.0f + k / (2.0f * (1.0f - k));
        polyC = -k * k / (4.0f * (1.0f - k));
    }
}

void MasterClipper::reset() noexcept
{
    for (auto& c : channels)
        c.clear();
    dryL.fill (0.0f);
    dryR.fill (0.0f);
    drivenL.fill (0.0f);
    drivenR.fill (0.0f);
    ringIndex = 0;
    overDb = 0.0f;
}

float MasterClipper::softClip (float x) const noexcept
{
    const float c = std::abs (x) / ceiling;
    if (c <= knee)
        return x;
    const float s = std::copysign (ceiling, x);
    if (knee >= 0.999f || c >= 2.0f - knee)
        return s;
    return (polyA * c * c + polyB * c + polyC) * s;
}

float MasterClipper::residual (Channel& ch, float x) noexcept
{
    // Up to twice the rate: the saved centre sample comes first in time.
    ch.up1.push (x);
    const float z[2] = { ch.up1Centre, 2.0f * ch.up1.sum (taps14.data()) };
    ch.up1Centre = ch.up1.back (6);

    // Up to four times the rate, then the residual of each sample.
    float r[4];
    for (int k = 0; k < 2; ++k)
    {
        ch.up2.push (z[k]);
        r[2 * k] = 2.0f * ch.up2.sum (taps10.data());
        r[2 * k + 1] = ch.up2.back (4);
    }
    for (auto& v : r)
        v = softClip (v) - v;

    // Back down to twice the rate, then to the base rate.
    float m[2];
    for (int k = 0; k < 2; ++k)
    {
        const float centre = ch.down1Odd.back (4);
        ch.down1Even.push (r[2 * k]);
        m[k] = ch.down1Even.sum (taps10.data()) + 0.5f * centre;
        ch.down1Odd.push (r[2 * k + 1]);
    }
    const float centre = ch.down2Odd.back (6);
    ch.down2Even.push (m[0]);
    const float y = ch.down2Even.sum (taps14.data()) + 0.5f * centre;
    ch.down2Odd.push (m[1]);
    return y;
}

bool MasterClipper::restsOnSilence() const noexcept
{
    // The driven rings count even while off: a switch on reads them at once.
    if (fade != (on ? 1.0f : 0.0f) || overDb != 0.0f || ! std::isfinite (drive) || ! allZero (dryL)
        || ! allZero (dryR) || ! allZero (drivenL) || ! allZero (drivenR))
        return false;
    return ! on || (channels[0].silent() && channels[1].silent());
}

void MasterClipper::process (float& left, float& right) noexcept
{
    const size_t i = (size_t) ringIndex;
    const float oldDryL = dryL[i], oldDryR = dryR[i];
    const float oldDrivenL = drivenL[i], oldDrivenR = drivenR[i];
    const float dl = drive * left, dr = drive * right;
    dryL[i] = left;
    dryR[i] = right;
    drivenL[i] = dl;
    drivenR[i] = dr;
    ringIndex = ringIndex + 1 == kLatency ? 0 : ringIndex + 1;

    // Switched on from fully off: start from clean histories, not from what
    // was left in them long ago.
    if (on && fade <= 0.0f)
        for (auto& c : channels)
            c.clear();
    fade = on ? std::min (1.0f, fade + fadeStep) : std::max (0.0f, fade - fadeStep);
    if (fade <= 0.0f)
    {
        overDb = 0.0f;
        left = oldDryL;
        right = oldDryR;
        return;
    }

    const float level = std::max (std::abs (dl), std::abs (dr));
    const float over = level > ceiling ? 20.0f * std::log10 (std::max (1e-6f, level / ceiling)) : 0.0f;
    overDb = std::max (overDb * meterFall, over);

    const float yl = oldDrivenL + residual (channels[0], dl);
    const float yr = oldDrivenR + residual (channels[1], dr);
    if (fade >= 1.0f)
    {
        left = yl;
        right = yr;
    }
    else
    {
        left = oldDryL + (yl - oldDryL) * fade;
        right = oldDryR + (yr - oldDryR) * fade;
    }
}
} // namespace kobu
