/*
 * Measures how bright and how distorted a sample sounds, and spreads a collection of such
 * measurements evenly over a map. The measuring goes through the start of the sample in blocks,
 * skips quiet ones, and gathers level, peak and spectrum sums that become the traits only at the
 * end. Input that can't be measured, or a cancel, gives a default SampleTraits instead of a
 * partial result. The mapping then replaces each measured value by its rank among the others,
 * leaving out entries with a negative coordinate.
 */
#include "kobu/listening/SampleTraits.h"

#include "kobu/listening/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace kobu::library
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kBlock = 2048;
constexpr std::size_t kBins = kBlock / 2;
constexpr std::size_t kShortest = 512;
// An RMS of 0.001 is −60 dB relative to 1.
constexpr double kSilentRms = 0.001;
// Huge finite samples would overflow float in the channel sum or the transform. At this limit 2048
// of them add up to about 2e18, far below float's 3.4e38.
constexpr float kLargest = 1e15f;

float readable (float v) noexcept { return std::isfinite (v) ? std::clamp (v, -kLargest, kLargest) : 0.0f; }

/** ceil or floor of a bin position, kept inside 0..1024 before converting. */
std::size_t binIndex (double position) noexcept
{
    // Compares before converting, since a double too large for the integer type makes the
    // conversion undefined. NaN fails both tests and gives 0.
    return position >= static_cast<double> (kBins) ? kBins
        : position > 0.0                           ? static_cast<std::size_t> (position)
                                                   : 0;
}
} // namespace

SampleTraits measureTraits (const SampleData& sample, const std::atomic<bool>* cancel)
{
    const SampleTraits unmeasured;
    const double rate = sample.sampleRate;
    // Written as a negated comparison so that a NaN rate is turned away too.
    if (!(rate > 0.0) || !std::isfinite (rate) || sample.frames <= 0)
        return unmeasured;
    const auto n = static_cast<std::size_t> (
        std::min (static_cast<double> (sample.frames), std::floor (rate * kTraitsSeconds)));
    if (n < kShortest)
        return unmeasured;

    const double binWidth = rate / static_cast<double> (kBlock);
    // At 44100 Hz a bin is 21.5 Hz wide, which gives lo 47, hi 743 and hb 93. At low rates hi
    // stops at 1024.
    const std::size_t lo = binIndex (std::ceil (1000.0 / binWidth));
    const std::size_t hi = std::min (kBins, binIndex (std::floor (16000.0 / binWidth)));
    const std::size_t hb = binIndex (std::ceil (2000.0 / binWidth));
    // At a very low rate lo can reach hi; the least width of 1 keeps the later division defined.
    const double width = static_cast<double> (
        std::max<std::ptrdiff_t> (1, static_cast<std::ptrdiff_t> (hi) - static_cast<std::ptrdiff_t> (lo)));

    std::vector<float> window (kBlock), re (kBlock), im (kBlock);
    // A Hann window fades the block at both ends. Without it the cut edges would smear a pure tone
    // over many bins and raise the density.
    for (std::size_t j = 0; j < kBlock; ++j)
        window[j] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * kPi * static_cast<double> (j) / kBlock));

    std::size_t sounding = 0;
    double totalSquares = 0.0, overallPeak = 0.0, powerTotal = 0.0, highTotal = 0.0, densityTotal = 0.0;
    for (std::size_t start = 0; start < n; start += kBlock)
    {
        if (cancel != nullptr && cancel->load (std::memory_order_relaxed))
            return unmeasured;
        const std::size_t m = std::min (kBlock, n - start);
        double squares = 0.0, peak = 0.0;
        for (std::size_t j = 0; j < m; ++j)
        {
            const std::size_t at = start + j;
            // Samples past the end of left read as silence, and a missing right channel repeats
            // the left, so mono keeps its level.
            const float a = at < sample.left.size() ? readable (sample.left[at]) : 0.0f;
            const float b = at < sample.right.size() ? readable (sample.right[at]) : a;
            const float x = (a + b) * 0.5f;
            // Level and peak come from the samples before windowing, which would lower both.
            squares += static_cast<double> (x) * x;
            peak = std::max (peak, static_cast<double> (std::abs (x)));
            re[j] = x * window[j];
        }
        // Quiet blocks count neither as sounding time nor in the averages, so a long tail doesn't
        // dilute the result. The mean is over m, as the last block may be short.
        if (std::sqrt (squares / static_cast<double> (m)) < kSilentRms)
            continue;
        sounding += m;
        totalSquares += squares;
        overallPeak = std::max (overallPeak, peak);

        // After the first block re and im still hold the previous spectrum, so the tail and the
        // imaginary part must be cleared.
        std::fill (re.begin() + static_cast<std::ptrdiff_t> (m), re.end(), 0.0f);
        std::fill (im.begin(), im.end(), 0.0f);
        fftInPlace (re, im);
        auto powerAt = [&] (std::size_t k)
        { return static_cast<double> (re[k]) * re[k] + static_cast<double> (im[k]) * im[k]; };
        double power = 0.0, high = 0.0, top = 0.0;
        // Starts at 1 to leave out bin 0, the constant offset.
        for (std::size_t k = 1; k < kBins; ++k)
        {
            const double p = powerAt (k);
            power += p;
            if (k >= hb)
                high += p;
            top = std::max (top, p);
        }
        if (power > 0.0)
        {
            std::size_t near = 0;
            // Counts the bins within 40 dB of the strongest: a power ratio of 0.0001.
            for (std::size_t k = std::max<std::size_t> (lo, 1); k < hi; ++k)
                near += powerAt (k) > top * 0.0001 ? 1 : 0;
            powerTotal += power;
            highTotal += high;
            // Weighted by the block's power, so loud blocks decide the average formed below.
            densityTotal += static_cast<double> (near) / width * power;
        }
    }
    if (sounding == 0 || powerTotal == 0.0)
        return unmeasured;

    const double rms = std::sqrt (totalSquares / static_cast<double> (sounding));
    const double crest = 20.0 * std::log10 (std::max (1e-12, overallPeak) / std::max (1e-12, rms));
    // A crest of 4 dB or less gives full loudness, 14 dB gives 0.5 and 24 dB or more gives 0. A
    // sine has about 3 dB.
    const double loud = (24.0 - crest) / 20.0;
    const double density = densityTotal / powerTotal;
    SampleTraits traits;
    traits.bright = static_cast<float> (std::clamp (highTotal / powerTotal, 0.0, 1.0));
    // A geometric mean, so both parts are needed: a steady sine is fully loud but fills only a few
    // bins, and stays low.
    traits.distorted
        = static_cast<float> (std::sqrt (std::clamp (loud, 0.0, 1.0) * std::clamp (density, 0.0, 1.0)));
    // A quarter second of sounding audio gives full confidence; a tenth gives 0.4.
    traits.confidence = static_cast<float> (std::min (1.0, static_cast<double> (sounding) / (rate * 0.25)));
    return traits;
}

std::vector<SampleTraits> mapCoordinates (const std::vector<SampleTraits>& traits)
{
    std::vector<SampleTraits> placed (traits.size());
    for (std::size_t i = 0; i < traits.size(); ++i)
        placed[i].confidence = traits[i].confidence;

    std::vector<std::size_t> order;
    // NaN fails these tests as well, which matters because the sort below needs values that can be
    // ordered.
    for (std::size_t i = 0; i < traits.size(); ++i)
        if (traits[i].bright >= 0.0f && traits[i].distorted >= 0.0f)
            order.push_back (i);
    if (order.empty())
        return placed;
    const double last = static_cast<double> (order.size() - 1);

    for (float SampleTraits::*axis : { &SampleTraits::bright, &SampleTraits::distorted })
    {
        std::sort (order.begin(), order.end(),
            [&] (std::size_t a, std::size_t b) { return traits[a].*axis < traits[b].*axis; });
        for (std::size_t e = 0; e < order.size();)
        {
            std::size_t i = e;
            while (i + 1 < order.size() && traits[order[i + 1]].*axis == traits[order[e]].*axis)
                ++i;
            // Equal values share the mean of their ranks, so the order the sort leaves them in
            // doesn't matter: 0.1, 0.3, 0.3, 0.9 become 0, 0.5, 0.5, 1. A single entry goes to the
            // middle, where last would be a zero divisor.
            const float value = order.size() == 1 ? 0.5f : static_cast<float> ((e + i) / 2.0 / last);
            for (std::size_t r = e; r <= i; ++r)
                placed[order[r]].*axis = value;
            e = i + 1;
        }
    }
    return placed;
}
} // namespace kobu::library
