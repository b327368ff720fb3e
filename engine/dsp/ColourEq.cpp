/*
 * Designs a high-pass, a low-pass and two bells from one settings object, both as a response that
 * can be evaluated at a frequency and as the coefficients of a running filter. prepare() sets the
 * rate and comes first, since configure() designs for whatever rate is stored. configure() acts on
 * changed settings only and marks the cached peak gain as stale; maxGain() then builds a
 * ColourEqResponse from the applied settings and caches the result.
 */
#include "kobu/dsp/ColourEq.h"

#include <algorithm>
#include <cmath>

namespace kobu::dsp
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kButterworthQ = 0.70710678f;
constexpr float kBellQ = 0.7f;

// Strict comparison: a corner at exactly 20 Hz means off, as does exactly 20 kHz for the low-pass
// below.
bool highPassOn (const ColourEqSettings& s) noexcept { return s.hpHz > 20.0f; }
bool lowPassOn (const ColourEqSettings& s) noexcept { return s.lpHz < 20000.0f; }
} // namespace

ColourEqResponse::ColourEqResponse (const ColourEqSettings& s, float rate) noexcept
    : hpOn (highPassOn (s)), lpOn (lowPassOn (s)), bell1On (s.bell1Db != 0.0f), bell2On (s.bell2Db != 0.0f),
      sampleRate (rate)
{
    if (hpOn)
        hp = highPassBiquad (s.hpHz, kButterworthQ, rate);
    if (lpOn)
        lp = lowPassBiquad (s.lpHz, kButterworthQ, rate);
    if (bell1On)
        bell1 = peakingBiquad (s.bell1Hz, kBellQ, s.bell1Db, rate);
    if (bell2On)
        bell2 = peakingBiquad (s.bell2Hz, kBellQ, s.bell2Db, rate);
}

float ColourEqResponse::magnitudeAt (float hz) const noexcept
{
    const double f = std::clamp ((double) hz, 1.0, (double) sampleRate / 2.0);
    const double sn = std::sin (kPi * f / (double) sampleRate);
    const double s = sn * sn;
    // The bands run in series, so their squared magnitudes multiply, and a single square root at
    // the end suffices.
    double power = 1.0;
    if (hpOn)
        power *= squaredMagnitude (hp, s);
    if (lpOn)
        power *= squaredMagnitude (lp, s);
    if (bell1On)
        power *= squaredMagnitude (bell1, s);
    if (bell2On)
        power *= squaredMagnitude (bell2, s);
    return (float) std::sqrt (power);
}

void ColourEqFilter::prepare (double rate) noexcept
{
    sampleRate = (float) std::max (1.0, rate);
    // Makes the next configure() run in full even with equal settings, since its coefficients
    // belong to the old rate, and set the mixes directly instead of fading.
    initialised = false;
    gainDirty = true;
    reset();
}

void ColourEqFilter::design (Cut& cut, float cornerHz, float rate) noexcept
{
    const double f = std::clamp ((double) cornerHz, 10.0, 0.49 * (double) rate);
    const double g = std::tan (kPi * f / (double) rate);
    // k is 1/Q, so sqrt(2) gives the Butterworth Q of 0.7071 that the response model uses for its
    // cuts.
    const double k = std::sqrt (2.0);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    cut.a1 = (float) a1;
    cut.a2 = (float) (g * a1);
    cut.a3 = (float) (g * g * a1);
    cut.k = (float) k;
}

void ColourEqFilter::clearStates (Cut& cut) noexcept
{
    cut.ic1[0] = cut.ic1[1] = cut.ic2[0] = cut.ic2[1] = 0.0f;
}

void ColourEqFilter::configure (const ColourEqSettings& s) noexcept
{
    if (initialised && s == applied)
        return;
    applied = s;
    gainDirty = true;

    // Taken before the flags are overwritten, as the checks below need to see a band go from off
    // to on.
    const bool wasHp = hpOn, wasLp = lpOn;
    hpOn = highPassOn (s);
    lpOn = lowPassOn (s);
    if (! initialised)
    {
        // The first settings apply at once; later changes leave the mixes where they are.
        hpMix = hpOn ? 1.0f : 0.0f;
        lpMix = lpOn ? 1.0f : 0.0f;
        initialised = true;
    }
    // A band that starts from silence starts from rest; one still fading out
    // keeps its states so the fade back in stays continuous.
    if (! wasHp && hpOn && hpMix <= 0.0f)
        clearStates (hp);
    if (! wasLp && lpOn && lpMix <= 0.0f)
        clearStates (lp);
    if (hpOn)
        design (hp, s.hpHz, sampleRate);
    if (lpOn)
        design (lp, s.lpHz, sampleRate);

    bell1On = s.bell1Db != 0.0f;
    bell2On = s.bell2Db != 0.0f;
    if (bell1On)
        bell1.c = peakingBiquad (s.bell1Hz, kBellQ, s.bell1Db, sampleRate);
    if (bell2On)
        bell2.c = peakingBiquad (s.bell2Hz, kBellQ, s.bell2Db, sampleRate);
}

void ColourEqFilter::reset() noexcept
{
    clearStates (hp);
    clearStates (lp);
    for (auto* b : { &bell1, &bell2 })
        b->s1[0] = b->s1[1] = b->s2[0] = b->s2[1] = 0.0f;
    hpMix = hpOn ? 1.0f : 0.0f;
    lpMix = lpOn ? 1.0f : 0.0f;
}

float ColourEqFilter::maxGain() noexcept
{
    if (! gainDirty)
        return cachedMaxGain;
    float best = 1.0f;
    const bool flat = applied.hpHz <= 20.0f && applied.lpHz >= 20000.0f && applied.bell1Db == 0.0f
                   && applied.bell2Db == 0.0f;
    if (! flat)
    {
        const ColourEqResponse response (applied, sampleRate);
        const double top = std::min (0.49 * (double) sampleRate, 20000.0);
        // Starts at 0, not 1, so that a filter which only cuts can report a peak below 1.
        best = 0.0f;
        for (int i = 0; i < 64; ++i)
        {
            // 64 points at equal ratios from 20 Hz to the top: with a top of 20 kHz each lies
            // about 11.6% above the one before.
            const double f = 20.0 * std::pow (top / 20.0, (double) i / 63.0);
            best = std::max (best, response.magnitudeAt ((float) f));
        }
        // A narrow bell can peak between the grid points: its centre is
        // measured as well.
        best = std::max (best, response.magnitudeAt (applied.bell2Hz));
        best = std::max (best, response.magnitudeAt (applied.bell1Hz));
    }
    cachedMaxGain = best;
    gainDirty = false;
    return best;
}
} // namespace kobu::dsp
