/*
 * Look-ahead stereo peak limiter: the gain each sample needs is computed on entry, while the sound
 * itself waits in a delay line one window long. The gain passes a sliding minimum, an exponential
 * release and two running averages, then meets its delayed sample. prepare sizes the buffers and
 * resets; configure only changes settings, so it can run between blocks without disturbing the
 * stream.
 */
#include "kobu/dsp/MasterLimiter.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
MasterLimiter::MasterLimiter() { prepare (48000.0); }

void MasterLimiter::prepare (double sampleRate)
{
    const double x = std::max (1.0, sampleRate);
    // Even, so two averages of half a window plus one together span window + 1 samples, the same
    // as the hold: 48000 Hz gives 96, 49 and 97. A peak's gain is then fully reached when the peak
    // leaves the delay.
    windowLength = std::max (2, (int) (std::lround (0.002 * x) & ~1L));
    smoothLen = windowLength / 2 + 1;
    holdLen = windowLength + 1;
    lineL.assign ((size_t) windowLength, 0.0f);
    lineR.assign ((size_t) windowLength, 0.0f);
    lineGain.assign ((size_t) windowLength, 1.0f);
    // One spare slot, because process adds the new target before it expires the oldest.
    queue.assign ((size_t) holdLen + 1, Slot {});
    ring1.assign ((size_t) smoothLen, 1.0f);
    ring2.assign ((size_t) smoothLen, 1.0f);
    reset();
    on = true;
    ceiling = std::pow (10.0f, -0.3f / 20.0f);
    releaseCoef = (float) std::exp (-1.0 / (0.12 * x));
    fadeStep = (float) (1.0 / std::max (1.0, 0.005 * x));
}

void MasterLimiter::reset() noexcept
{
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    std::fill (lineGain.begin(), lineGain.end(), 1.0f);
    delayIndex = 0;
    head = count = 0;
    sampleClock = 0;
    held = 1.0f;
    std::fill (ring1.begin(), ring1.end(), 1.0f);
    std::fill (ring2.begin(), ring2.end(), 1.0f);
    // Must equal the sum of the ring contents, as process only adds differences.
    sum1 = sum2 = (double) smoothLen;
    pos1 = pos2 = 0;
    reductionDb = 0.0f;
    heldReductionDb = 0.0f;
}

void MasterLimiter::configure (const Settings& s, double sampleRate) noexcept
{
    const double x = std::max (1.0, sampleRate);
    on = s.on;
    ceiling = std::pow (10.0f, std::clamp (s.ceilingDb, -12.0f, 0.0f) / 20.0f);
    releaseCoef = (float) std::exp (-1.0 / (std::clamp ((double) s.releaseMs, 10.0, 1000.0) * 0.001 * x));
    fadeStep = (float) (1.0 / std::max (1.0, 0.005 * x));
}

// True when another silent sample at input gain g would change only positions and stamps. The
// release formula has to stay identical to the one in process, or the exact comparison no longer
// holds.
bool MasterLimiter::restsOnSilence (float g) const noexcept
{
    const auto all = [] (const std::vector<float>& v, float x) {
        return std::all_of (v.begin(), v.end(), [x] (float y) { return y == x; });
    };
    // Silence targets no reduction, so the minimum is one slot at 1; the
    // release has gone as far as it can (rounding may leave it a step short
    // of 1, where it stays); each average then takes back the value it drops.
    if (! std::isfinite (g) || fade != (on ? 1.0f : 0.0f) || count != 1 || queue[(size_t) head].value != 1.0f)
        return false;
    const float m = 1.0f;
    if ((m <= held ? m : m + (held - m) * releaseCoef) != held)
        return false;
    return all (lineL, 0.0f) && all (lineR, 0.0f) && all (lineGain, g) && all (ring1, held)
        && all (ring2, (float) (sum1 / smoothLen));
}

void MasterLimiter::process (float& left, float& right, float g) noexcept
{
    const size_t d = (size_t) delayIndex;
    const float oldL = lineL[d], oldR = lineR[d], oldGain = lineGain[d];
    lineL[d] = left;
    lineR[d] = right;
    lineGain[d] = g;
    delayIndex = delayIndex + 1 == windowLength ? 0 : delayIndex + 1;

    const float peak = std::max (std::abs (g * left), std::abs (g * right));
    const float target = peak > ceiling ? ceiling / peak : 1.0f;

    // Sliding minimum over the last holdLen targets: a monotonic queue in a
    // ring of holdLen + 1 slots.
    const int slots = (int) queue.size();
    // An older target that is no smaller can never be the minimum again, since it also expires
    // first.
    while (count > 0 && queue[(size_t) ((head + count - 1) % slots)].value >= target)
        --count;
    queue[(size_t) ((head + count) % slots)] = { target, sampleClock };
    ++count;
    while (count > 0 && queue[(size_t) head].stamp + (uint64_t) holdLen <= sampleClock)
    {
        head = (head + 1) % slots;
        --count;
    }
    const float m = queue[(size_t) head].value;
    ++sampleClock;

    // Falls at once and recovers gradually; the averages below turn the sudden drop into a ramp.
    held = m <= held ? m : m + (held - m) * releaseCoef;

    sum1 += held - ring1[(size_t) pos1];
    ring1[(size_t) pos1] = held;
    pos1 = pos1 + 1 == smoothLen ? 0 : pos1 + 1;
    const float a1 = (float) (sum1 / smoothLen);
    sum2 += a1 - ring2[(size_t) pos2];
    ring2[(size_t) pos2] = a1;
    pos2 = pos2 + 1 == smoothLen ? 0 : pos2 + 1;
    const float v = (float) (sum2 / smoothLen);

    reductionDb = v < 1.0f ? 20.0f * std::log10 (std::max (1e-6f, v)) : 0.0f;
    heldReductionDb = std::min (heldReductionDb, reductionDb);

    fade = on ? std::min (1.0f, fade + fadeStep) : std::max (0.0f, fade - fadeStep);
    // At fade 0 this is exactly 1, so even the input gain is bypassed while the delay remains.
    const float k = 1.0f + (v * oldGain - 1.0f) * fade;
    left = k * oldL;
    right = k * oldR;
}
} // namespace kobu
