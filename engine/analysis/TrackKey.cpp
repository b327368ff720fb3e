/*
 * Estimates a musical key from audio or from the chroma of bars already measured. The audio path
 * mixes to mono, lowers the rate, finds spectral peaks frame by frame and gathers them into a bass
 * and a treble chroma, which estimateTrackKey blends into one. Both paths end in keyFromChroma,
 * which matches the twelve values against 24 candidate keys. Failure travels as plain values: a
 * bin factor of 0, a frame count of 0 and finally a default key.
 */
#include "kobu/analysis/TrackKey.h"

#include "kobu/analysis/TrackAnalysis.h"

#include "kobu/harmony/HeardChords.h"
#include "kobu/listening/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kobu
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kMinorBonus = 0.1;
// Equal to kMinorBonus, and the score must be strictly greater. A chroma that correlates with
// nothing scores exactly the bonus in minor and so gives no key; raising the bonus alone would
// turn it into a minor key.
constexpr double kLeastScore = 0.1;

bool cancelled (const std::atomic<bool>* cancel) noexcept
{
    return cancel != nullptr && cancel->load (std::memory_order_relaxed);
}

/** The mono source: the mix of two equally long channels, else the left one. */
std::vector<float> monoOf (const std::vector<float>& left, const std::vector<float>& right)
{
    if (right.size() != left.size())
        return left;
    std::vector<float> mono (left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        mono[i] = (left[i] + right[i]) * 0.5f;
    return mono;
}

// Scales the frame so that its largest class adds 1, which stops loud frames from outweighing
// quiet ones: { 2, 4 } adds { 0.5, 1 }. A frame without peaks adds nothing and is not divided by
// zero.
void addScaledToLargest (const std::array<double, 12>& frame, std::array<double, 12>& sum) noexcept
{
    const double top = *std::max_element (frame.begin(), frame.end());
    if (top > 0.0)
        for (std::size_t p = 0; p < 12; ++p)
            sum[p] += frame[p] / top;
}
} // namespace

// Works out the decimation factor and the range of bins to search. Unusable input returns the
// default bins, which measureChroma recognises by a factor below 1.
ChromaBins chromaBins (double sampleRate, const ChromaParams& params) noexcept
{
    ChromaBins bins;
    const int32_t n = params.fftSize;
    // The negated comparisons reject NaN too. n & (n - 1) is zero only for powers of two: 4096 &
    // 4095 is 0, but 1000 & 999 is not.
    if (! (sampleRate > 0.0) || ! (sampleRate <= 1e9) || ! (params.targetRate > 0.0) || n < 16 || (n & (n - 1)) != 0
        || ! std::isfinite (params.minHz) || ! std::isfinite (params.maxHz))
        return bins;
    const double ratio = sampleRate / params.targetRate;
    if (! (ratio < 1e6))
        return bins;
    // Rates below the target keep factor 1, so nothing is upsampled.
    bins.factor = std::max<int32_t> (1, static_cast<int32_t> (std::lround (ratio)));
    bins.binWidth = sampleRate / bins.factor / n;
    // Staying at least two bins from either end lets the peak search read both neighbours of a bin
    // without a check.
    const double lo = std::max (2.0, std::floor (params.minHz / bins.binWidth));
    const double hi = std::min (std::ceil (params.maxHz / bins.binWidth), n / 2.0 - 2.0);
    // Limited before the cast, as a huge minHz would not fit int32_t. A range that ends up
    // inverted is turned away by measureChroma.
    bins.lo = static_cast<int32_t> (std::min (lo, static_cast<double> (n)));
    bins.hi = static_cast<int32_t> (std::max (hi, 0.0));
    return bins;
}

// Finds the nearest semitone and weights the peak by how well it is in tune: 1 on the note, 0.5 a
// quarter of a semitone off, 0 midway. The weight fades out just where rounding switches notes, so
// a tiny shift there cannot move a strong peak.
PeakClass classifyPeak (double hz, double splitHz) noexcept
{
    PeakClass peak;
    const double p = 12.0 * std::log2 (hz / 440.0) + 69.0;
    // A frequency of zero or below has no finite pitch and gets the default peak.
    if (! std::isfinite (p))
        return peak;
    const double q = std::round (p);
    peak.pitchClass = static_cast<int32_t> (((static_cast<long long> (q) % 12) + 12) % 12);
    const double c = std::cos (kPi * (p - q));
    peak.weight = c * c;
    peak.bass = hz < splitHz;
    return peak;
}

// Low-passes with a windowed sinc and computes only the samples that are kept. The taps are
// symmetric, so output k lines up with input k * factor.
std::vector<float> monoDecimated (const std::vector<float>& left, const std::vector<float>& right, int factor)
{
    auto mono = monoOf (left, right);
    if (factor <= 1)
        return mono;
    // Factor 4 gives 129 taps and a cutoff of 0.1 cycles per sample, which is 0.4 of the new rate
    // and so under its Nyquist limit of 0.5.
    const int half = 16 * factor;
    const double cutoff = 0.4 / factor;
    std::vector<double> taps (static_cast<std::size_t> (2 * half + 1));
    double sum = 0.0;
    for (int j = -half; j <= half; ++j)
    {
        // At j = 0 the quotient would be 0 / 0, so its limit is used.
        const double sinc = j == 0 ? 2.0 * cutoff : std::sin (2.0 * kPi * cutoff * j) / (kPi * j);
        const double window = 0.42 + 0.5 * std::cos (kPi * j / half) + 0.08 * std::cos (2.0 * kPi * j / half);
        taps[static_cast<std::size_t> (j + half)] = sinc * window;
        sum += sinc * window;
    }
    // Makes the taps sum to 1, so a constant level passes unchanged.
    for (auto& t : taps)
        t /= sum;

    const auto n = static_cast<long long> (mono.size());
    std::vector<float> out (mono.size() / static_cast<std::size_t> (factor));
    for (std::size_t k = 0; k < out.size(); ++k)
    {
        const long long centre = static_cast<long long> (k) * factor;
        // Taps reaching past either end are skipped, as if the signal were zero there, so the
        // first and last outputs fade.
        const long long first = std::max (-static_cast<long long> (half), -centre);
        const long long last = std::min (static_cast<long long> (half), n - 1 - centre);
        double acc = 0.0;
        for (long long j = first; j <= last; ++j)
            acc += taps[static_cast<std::size_t> (j + half)] * mono[static_cast<std::size_t> (centre + j)];
        out[k] = static_cast<float> (acc);
    }
    return out;
}

ChromaSums measureChroma (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                          const ChromaParams& params, const std::atomic<bool>* cancel)
{
    ChromaSums sums;
    if (left.empty() || params.hop < 1)
        return sums;
    const auto bins = chromaBins (sampleRate, params);
    // chromaBins has also checked fftSize, so this must come before the size is cast and used for
    // the buffers.
    if (bins.factor < 1 || bins.hi <= bins.lo + 4)
        return sums;

    const auto x = monoDecimated (left, right, bins.factor);
    const auto n = static_cast<std::size_t> (params.fftSize);
    const std::size_t half = n / 2;
    std::vector<float> window (n), re (n), im (n);
    for (std::size_t i = 0; i < n; ++i)
        window[i] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * kPi * static_cast<double> (i) / n));
    std::vector<double> magnitude (half + 1), running (half + 2);

    const std::size_t frames = x.size() / static_cast<std::size_t> (params.hop);
    for (std::size_t c = 0; c < frames; ++c)
    {
        // Partial sums are dropped on cancel, so callers see 0 frames, just as for silence.
        if (c % 64 == 0 && cancelled (cancel))
            return {};
        const long long start = static_cast<long long> (c) * params.hop - static_cast<long long> (half);
        double energy = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            const long long at = start + static_cast<long long> (i);
            const float v = at >= 0 && at < static_cast<long long> (x.size()) ? x[static_cast<std::size_t> (at)] : 0.0f;
            energy += static_cast<double> (v) * v;
            re[i] = v * window[i];
            im[i] = 0.0f;
        }
        // Skips frames whose mean square is under 1e-7, about -70 dB. They are not counted, so
        // silence ends with 0 frames.
        if (! (energy >= static_cast<double> (n) * 1e-7))
            continue;
        fftInPlace (re, im);
        running[0] = 0.0;
        for (std::size_t k = 0; k <= half; ++k)
        {
            magnitude[k] = std::sqrt (static_cast<double> (re[k]) * re[k] + static_cast<double> (im[k]) * im[k]);
            running[k + 1] = running[k] + magnitude[k];
        }

        std::array<double, 12> bass {}, treble {};
        for (auto i = static_cast<std::size_t> (bins.lo); i <= static_cast<std::size_t> (bins.hi); ++i)
        {
            // Strict on the left and not on the right, so two equal neighbouring bins make one
            // peak instead of two or none.
            if (! (magnitude[i] > magnitude[i - 1] && magnitude[i] >= magnitude[i + 1]))
                continue;
            // The neighbourhood grows with frequency: bin 100 looks 12 bins either way, while bin
            // 20 uses the minimum of 4.
            const std::size_t r = std::max<std::size_t> (4, static_cast<std::size_t> (0.12 * static_cast<double> (i)));
            const std::size_t from = i > r ? i - r : 0, to = std::min (i + r, half);
            const double mean = (running[to + 1] - running[from]) / static_cast<double> (to - from + 1);
            if (! (mean > 0.0) || ! (magnitude[i] >= params.peakFactor * mean))
                continue;
            // Fits a parabola through three log magnitudes to place the peak between bins. Logs of
            // 0, 2 and 1 give d = -3 and delta = 1/6, towards the stronger right side. The tiny
            // addend keeps the log of an empty bin finite.
            const double l0 = std::log (magnitude[i - 1] + 1e-12), l1 = std::log (magnitude[i] + 1e-12),
                         l2 = std::log (magnitude[i + 1] + 1e-12);
            const double d = l0 - 2.0 * l1 + l2;
            const double delta = d < 0.0 ? std::clamp (0.5 * (l0 - l2) / d, -0.5, 0.5) : 0.0;
            const auto peak = classifyPeak ((static_cast<double> (i) + delta) * bins.binWidth, params.splitHz);
            (peak.bass ? bass : treble)[static_cast<std::size_t> (peak.pitchClass)]
                += (magnitude[i] - mean) * peak.weight;
        }
        addScaledToLargest (bass, sums.bass);
        addScaledToLargest (treble, sums.treble);
        ++sums.frames;
    }
    return sums;
}

// Scores twelve tonics in major, then in minor. Ties keep the earlier candidate, and the start of
// -2 lies below any correlation.
TrackKey keyFromChroma (const std::array<double, 12>& chroma)
{
    double best = -2.0, runnerUp = -2.0;
    TrackKey key;
    for (int mode = 0; mode < 2; ++mode)
        for (int32_t tonic = 0; tonic < 12; ++tonic)
        {
            const double score = harmony::keyCorrelation (chroma, kTrackKeyProfiles[static_cast<std::size_t> (mode)], tonic)
                                 + (mode == 1 ? kMinorBonus : 0.0);
            if (score > best)
            {
                // The old best must move down before it is overwritten, or the margin used as
                // confidence would be lost.
                runnerUp = best;
                best = score;
                key.tonic = tonic;
                key.minor = mode == 1;
            }
            else if (score > runnerUp)
                runnerUp = score;
        }
    if (! (best > kLeastScore))
        return {};
    key.confidence = static_cast<float> (std::clamp (best - runnerUp, 0.0, 1.0));
    return key;
}

// Bars are added as they are, so those with larger chroma values count for more.
TrackKey keyFromBars (const std::vector<TrackAnalysis::Bar>& bars)
{
    std::array<double, 12> chroma {};
    for (const auto& bar : bars)
        for (std::size_t p = 0; p < 12; ++p)
            chroma[p] += static_cast<double> (bar.chroma[p]);
    return keyFromChroma (chroma);
}

TrackKey estimateTrackKey (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                           const std::atomic<bool>* cancel)
{
    const auto sums = measureChroma (left, right, sampleRate, ChromaParams {}, cancel);
    if (sums.frames == 0)
        return {};
    // Brings a profile to a sum of 1, so the bass below weighs half as much as the treble however
    // many peaks each one gathered. An empty profile stays zero.
    auto normalised = [] (const std::array<double, 12>& profile) {
        double total = 0.0;
        for (const double v : profile)
            total += v;
        std::array<double, 12> out {};
        if (total > 0.0)
            for (std::size_t p = 0; p < 12; ++p)
                out[p] = profile[p] / total;
        return out;
    };
    const auto bass = normalised (sums.bass), treble = normalised (sums.treble);
    std::array<double, 12> chroma {};
    for (std::size_t p = 0; p < 12; ++p)
        chroma[p] = 0.5 * bass[p] + treble[p];
    return keyFromChroma (chroma);
}
} // namespace kobu
