/*
 * Cuts a track into bars of equal length on the grid firstDownbeatSec + n × barSec and measures
 * levels, loudness, chroma and onset rates for each. The checks at the top return no rows when the
 * grid is unusable; otherwise one loop walks the bars until a start reaches the end of the track.
 * Frame ranges are half-open and both ends come from the same helper, so neighbouring bars share
 * no frame. A row is added even when nothing could be measured, so rows[i] stays bar firstBar + i.
 */
#include "kobu/analysis/TrackBars.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kobu
{
namespace
{
// The level of a mean power of 1e-12, the least value passed to the logarithm, so silence and a
// bar without frames read the same.
constexpr double kFloorDb = -120.0;

/** The index of the first frame whose time index × period is not before t, held to [0, count]. */
std::size_t firstFrameFrom (double t, double period, std::size_t count) noexcept
{
    // Rounding up leaves out a frame that began before t: 0.025 s at a period of 0.01 s gives
    // frame 3.
    const double k = std::ceil (t / period);
    // Written as a negation so that NaN also gives 0.
    if (!(k > 0.0))
        return 0;
    // The comparison is made in double because converting an out-of-range value to an integer is
    // undefined.
    return k < static_cast<double> (count) ? static_cast<std::size_t> (k) : count;
}

double decibels (double meanPower) noexcept
{
    return std::max (kFloorDb, 10.0 * std::log10 (std::max (1e-12, meanPower)));
}

/** The onsets of a sorted onset list whose times lie in [from, to). */
std::ptrdiff_t onsetsWithin (const std::vector<int32_t>& frames, double hop, double from, double to)
{
    // An onset exactly on a bar line fails this test for its own bar's start, so it counts in the
    // bar it opens and not in the one before.
    const auto before
        = [hop] (double t) { return [hop, t] (int32_t f) { return static_cast<double> (f) * hop < t; }; };
    const auto lo = std::partition_point (frames.begin (), frames.end (), before (from));
    const auto hi = std::partition_point (lo, frames.end (), before (to));
    return hi - lo;
}
} // namespace

std::vector<TrackAnalysis::Bar> measureTrackBars (
    const TrackFeatures& features, double firstDownbeatSec, double barSec, int32_t& firstBar)
{
    firstBar = 0;
    std::vector<TrackAnalysis::Bar> rows;
    const double a = firstDownbeatSec, l = barSec;
    if (!(l > 0.0) || !std::isfinite (l) || !std::isfinite (a))
        return rows;
    // Picks the bar that holds time 0: a downbeat at 1.5 s with 2 s bars gives floor(-0.75) = -1,
    // a start of -0.5 s. The 1e-9 keeps a quotient just under a whole number from adding a bar
    // that ends at about 0.
    const double firstNumber = std::floor (1e-9 - a / l);
    if (!(firstNumber >= -2147483648.0 && firstNumber <= 2147483647.0))
        return rows;
    // A bar length so short that the track would hold more than a million
    // bars (a tempo far beyond music) measures nothing rather than filling memory.
    if (features.seconds / l - firstNumber > 1e6)
        return rows;
    firstBar = static_cast<int32_t> (firstNumber);

    const double seconds = features.seconds;
    const double f = features.spectrumHopSec, b = features.blockSec, hop = features.onsetHopSec;
    // The shortest of the four lists bounds the index, so one k is valid in all of them.
    const std::size_t spectral = std::min ({ features.chroma.size (), features.lowPower.size (),
        features.midPower.size (), features.highPower.size () });
    const std::size_t blocks = features.kPower.size ();
    // The counter is 64-bit because firstBar may be the largest int32_t and still has to be
    // incremented.
    for (int64_t n = firstBar;; ++n)
    {
        const double s = static_cast<double> (n) * l + a;
        if (!(s < seconds))
            break;
        TrackAnalysis::Bar row;
        row.startSec = s;
        row.lowDb = row.midDb = row.highDb = row.loudness = static_cast<float> (kFloorDb);
        // The first and last bars are clipped to the track, and share is the fraction of a whole
        // bar that remains.
        const double from = std::max (s, 0.0), to = std::min (s + l, seconds);
        const double share = (to - from) / l;

        if (f > 0.0)
        {
            const std::size_t lo = firstFrameFrom (from, f, spectral), hi = firstFrameFrom (to, f, spectral);
            if (hi > lo)
            {
                double low = 0.0, mid = 0.0, high = 0.0, total = 0.0;
                std::array<double, 12> chroma {};
                for (std::size_t k = lo; k < hi; ++k)
                {
                    low += static_cast<double> (features.lowPower[k]);
                    mid += static_cast<double> (features.midPower[k]);
                    high += static_cast<double> (features.highPower[k]);
                    for (std::size_t p = 0; p < 12; ++p)
                    {
                        chroma[p] += static_cast<double> (features.chroma[k][p]);
                        total += static_cast<double> (features.chroma[k][p]);
                    }
                }
                const auto count = static_cast<double> (hi - lo);
                row.lowDb = static_cast<float> (decibels (low / count));
                row.midDb = static_cast<float> (decibels (mid / count));
                row.highDb = static_cast<float> (decibels (high / count));
                // Dividing by the total over all twelve classes makes the shares add up to 1.
                if (total > 0.0)
                    for (std::size_t p = 0; p < 12; ++p)
                        row.chroma[p] = static_cast<float> (chroma[p] / total);
            }
        }
        if (b > 0.0)
        {
            const std::size_t lo = firstFrameFrom (from, b, blocks), hi = firstFrameFrom (to, b, blocks);
            if (hi > lo)
            {
                double sum = 0.0;
                for (std::size_t k = lo; k < hi; ++k)
                    sum += static_cast<double> (features.kPower[k]);
                const double mean = sum / static_cast<double> (hi - lo);
                // The floor is applied after the offset, so silence gives -120 and not -120.691.
                row.loudness = static_cast<float> (
                    std::max (kFloorDb, 10.0 * std::log10 (std::max (1e-12, mean)) - 0.691));
            }
        }
        // Counts are scaled up to a whole bar, so one onset in half a bar reads 2. Without the
        // lower limit on share, one onset in a hundredth of a bar would read 100.
        if (share > 0.05 && hop > 0.0)
        {
            row.onsets = static_cast<float> (
                static_cast<double> (onsetsWithin (features.onsetFrames, hop, from, to)) / share);
            row.lowOnsets = static_cast<float> (
                static_cast<double> (onsetsWithin (features.lowOnsetFrames, hop, from, to)) / share);
            row.highOnsets = static_cast<float> (
                static_cast<double> (onsetsWithin (features.highOnsetFrames, hop, from, to)) / share);
        }
        rows.push_back (row);
    }
    return rows;
}
} // namespace kobu
