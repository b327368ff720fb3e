/*
 * Shifts pitch by writing the input into power-of-two rings and reading it back at another speed.
 * process() stores each frame, advances a fractional reader by the ratio and, whenever no
 * crossfade is running, asks decideSplice() whether that reader is too near the writer or too far
 * behind it. A splice moves the reader by about one period, to the lag where bestLag() finds the
 * mono mix most alike, and fades from the old reader to the new one. prepare() has to size the
 * rings first, as process() returns at once while size is 0.
 */
#include "kobu/fx/PitchShifter.h"

#include <algorithm>
#include <cmath>

namespace kobu::fx
{
namespace
{
constexpr double kMinRatio = 0.5, kMaxRatio = 2.0;
constexpr double kStartDelay = 4.0;    // samples the reader starts behind the writer
// A cubic read at x touches floor (x) + 2 and the newest sample is at written - 1, so written - 3
// is the furthest forward a read may go.
constexpr double kClosestToWriter = 3.0;
constexpr double kDefaultPeriodSeconds = 0.006;
} // namespace

void PitchShifter::prepare (double rate, int channelCount, double longestPeriod)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    channels = std::clamp (channelCount, 1, 2);
    const double longest = std::max (sampleRate * kDefaultPeriodSeconds, longestPeriod);
    // At 48000 Hz with no longer period given, 8 * 288 + 1024 rounds up to a ring of 4096. The
    // power of two lets the mask wrap any index, including the negative ones the reader starts on.
    const auto needed = (int64_t) std::ceil (8.0 * longest) + 1024;
    int64_t n = 2;
    while (n < needed)
        n *= 2;
    size = (int) n;
    mask = n - 1;
    rings[0].assign ((size_t) n, 0.0f);
    if (channels == 2)
        rings[1].assign ((size_t) n, 0.0f);
    else
        rings[1].clear();
    monoRing.assign ((size_t) n, 0.0f);
    reset();
}

void PitchShifter::reset() noexcept
{
    for (auto& r : rings)
        std::fill (r.begin(), r.end(), 0.0f);
    std::fill (monoRing.begin(), monoRing.end(), 0.0f);
    written = 0;
    readPos = oldReadPos = -kStartDelay;
    fadeLeft = fadeLength = 0;
    ratio = 1.0;
    lastPeriod = 0.0;
    splices = 0;
}

float PitchShifter::readCubic (const std::vector<float>& ring, double x) const noexcept
{
    const double fl = std::floor (x);
    const auto i = (int64_t) fl;
    const auto t = (float) (x - fl);
    const float y0 = ring[(size_t) ((i - 1) & mask)], y1 = ring[(size_t) (i & mask)];
    const float y2 = ring[(size_t) ((i + 1) & mask)], y3 = ring[(size_t) ((i + 2) & mask)];
    return y1
           + 0.5f * t
                 * ((y2 - y0)
                    + t * ((2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3) + t * (3.0f * (y1 - y2) + y3 - y0)));
}

double PitchShifter::bestLag (double position, int lo, int hi, int direction, int win) const noexcept
{
    const auto x = (int64_t) std::floor (position);
    const auto at = [this] (int64_t i) { return (double) monoRing[(size_t) (i & mask)]; };
    double e0 = 0.0;
    for (int k = 0; k < win; ++k)
        e0 += at (x - k) * at (x - k);

    int best = lo;
    double bestScore = -1e300, before = 0.0, after = 0.0, last = 0.0;
    bool hasBefore = false, hasAfter = false;
    for (int lag = lo; lag <= hi; ++lag)
    {
        const int64_t y = x + (int64_t) direction * lag;
        double cross = 0.0, e1 = 0.0;
        for (int k = 0; k < win; ++k)
        {
            const double b = at (y - k);
            cross += at (x - k) * b;
            e1 += b * b;
        }
        // Dividing by both energies compares shape rather than loudness. The tiny term makes
        // silence score 0 instead of dividing by zero.
        const double score = cross / std::sqrt (e1 * e0 + 1e-30);
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
            hasBefore = lag > lo;
            before = last;
            hasAfter = false;
        }
        else if (lag == best + 1)
        {
            hasAfter = true;
            after = score;
        }
        last = score;
    }
    if (hasBefore && hasAfter)
    {
        // Fits a parabola through the peak and its neighbours for a fractional lag: scores 0.90,
        // 0.98, 0.94 give -0.02 / -0.12, about 0.17 past best. A peak at either end of the range
        // lacks a neighbour and stays whole.
        const double den = before - 2.0 * bestScore + after;
        if (den < -1e-12)
            return best + std::clamp ((before - after) * 0.5 / den, -0.5, 0.5);
    }
    return best;
}

void PitchShifter::decideSplice (double r, double period) noexcept
{
    double c = period;
    if (period > 0.0)
        lastPeriod = period;
    else
        c = lastPeriod > 0.0 ? lastPeriod : sampleRate * kDefaultPeriodSeconds;

    const int fade = std::clamp ((int) std::lround (c * 0.5), 16, 512);
    // Above ratio 1 the reader gains r - 1 samples a frame on the writer, so the margin covers a
    // whole fade. With c = 240 and r = 1.5 the fade is 120 and the margin 64.
    const double margin = std::max (r - 1.0, 0.0) * fade + 4.0;
    const int lo = std::max (8, (int) std::floor (c * 0.88));
    const int hi = std::max (lo, (int) std::ceil (c * 1.12));
    const int win = std::clamp ((int) std::lround (c), 32, 1024);
    const double lead = (double) written - readPos;

    const double before = readPos;
    if (lead < margin)
        readPos -= bestLag (readPos, lo, hi, -1, win);
    else
    {
        // A voiced signal jumps forward once a full longest lag fits ahead of the margin. An
        // unvoiced one waits until the reader nears the end of the ring's history, where the old
        // samples are about to be overwritten.
        const bool due = (period > 0.0 && lead > hi + margin + 2.0) || lead > (double) size - 2.0 * win - hi - 64.0;
        if (! due)
            return;
        const int limit = std::min ((int) std::floor (lead - margin - 1.0), hi);
        if (limit < lo)
            return;
        readPos += bestLag (readPos, lo, limit, +1, win);
    }
    oldReadPos = before;
    fadeLeft = fadeLength = fade;
    ++splices;
}

void PitchShifter::process (const float* const* inputs, float* const* outputs, int count, double targetRatio,
                            double period) noexcept
{
    if (count < 1 || size == 0)
        return;
    const double target = std::clamp (std::isfinite (targetRatio) ? targetRatio : 1.0, kMinRatio, kMaxRatio);
    const double start = ratio;
    for (int i = 0; i < count; ++i)
    {
        const auto at = (size_t) (written & mask);
        float sum = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            rings[ch][at] = inputs[ch][i];
            sum += inputs[ch][i];
        }
        monoRing[at] = sum / (float) channels;
        ++written;

        // Ramps the ratio linearly so that the last frame lands on the target: from 1 to 2 over 4
        // frames gives 1.25, 1.5, 1.75, 2.
        const double r = start + (target - start) * (i + 1) / count;
        if (fadeLeft == 0)
            decideSplice (r, period);
        const double newest = (double) written - kClosestToWriter;
        readPos = std::min (readPos, newest);
        oldReadPos = std::min (oldReadPos, newest);

        if (fadeLeft < 1)
        {
            for (int ch = 0; ch < channels; ++ch)
                outputs[ch][i] = readCubic (rings[ch], readPos);
        }
        else
        {
            const auto w = (float) (fadeLength - fadeLeft + 1) / (float) (fadeLength + 1);
            for (int ch = 0; ch < channels; ++ch)
            {
                const float old = readCubic (rings[ch], oldReadPos);
                outputs[ch][i] = old + w * (readCubic (rings[ch], readPos) - old);
            }
            --fadeLeft;
            oldReadPos += r;
        }
        readPos += r;
    }
    ratio = target;
}
} // namespace kobu::fx
