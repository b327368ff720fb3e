#pragma once

// The key of a whole track, from two chroma profiles summed over it: a bass
// profile from spectral peaks below 250 Hz and a treble profile from those
// above, weighted one half to one and matched against a major and a minor key
// profile in all twelve transpositions. The analysis runs near 11 kHz.
//
//     std::atomic<bool> cancel { false };
//     const auto key = kobu::estimateTrackKey (left, right, 44100.0, &cancel);
//     if (key.tonic >= 0) ...   // 0..11 with C = 0

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace kobu
{
/** A track's key: tonic 0..11 with C = 0 (-1 for no key), the minor flag and a
    confidence 0..1. */
struct TrackKey
{
    int32_t tonic = -1;
    bool minor = false;
    float confidence = 0.0f;
};

/** The settings of the chroma measurement; the defaults are estimateTrackKey's. */
struct ChromaParams
{
    double targetRate = 11025.0; ///< rate the audio is brought near before analysis, Hz
    int32_t fftSize = 4096;      ///< frame length in samples at the reduced rate, a power of two
    int32_t hop = 2048;          ///< frame step
    double minHz = 50.0;         ///< lowest peak frequency
    double splitHz = 250.0;      ///< peaks below go to the bass profile, the others to the treble
    double maxHz = 3000.0;       ///< highest peak frequency
    double peakFactor = 1.5;     ///< a peak must reach this multiple of its neighbourhood's mean
};

/** The per-frame profiles summed over a track (each frame's profile scaled to
    its largest value) and the number of frames that counted. */
struct ChromaSums
{
    std::array<double, 12> bass {};
    std::array<double, 12> treble {};
    int32_t frames = 0;
};

/** The key profiles of a track, by interval above the tonic: major, then minor. */
inline constexpr std::array<std::array<double, 12>, 2> kTrackKeyProfiles { {
    { 0.238, 0.006, 0.111, 0.006, 0.137, 0.094, 0.016, 0.214, 0.009, 0.080, 0.008, 0.081 },
    { 0.220, 0.006, 0.104, 0.123, 0.019, 0.103, 0.012, 0.214, 0.062, 0.022, 0.061, 0.052 },
} };

/** How measureChroma reads a rate: the whole reduction factor
    max(1, lround(rate / targetRate)), the bin width rate / factor / fftSize
    in Hz and the bins searched for peaks, lo = max(2, floor(minHz / width))
    to hi = min(ceil(maxHz / width), fftSize / 2 - 2). factor 0 when the rate
    or the settings cannot be used. */
struct ChromaBins
{
    int32_t factor = 0;
    double binWidth = 0.0;
    int32_t lo = 0, hi = 0;
};
ChromaBins chromaBins (double sampleRate, const ChromaParams& params) noexcept;

/** Where a peak at hz goes: the pitch class of its nearest semitone (A = 9
    at 440 Hz), a weight cos²(π × its distance from that semitone) and whether
    it lies below splitHz (the bass profile). */
struct PeakClass
{
    int32_t pitchClass = 0;
    double weight = 0.0;
    bool bass = false;
};
PeakClass classifyPeak (double hz, double splitHz) noexcept;

/** The mono mix ((left + right) / 2, or the left channel alone when the two
    differ in length) at the rate divided by factor: for a factor above 1,
    floor(n / factor) samples through a Blackman-windowed low pass of
    32 × factor + 1 taps (cutoff 0.4 / factor cycles per input sample, taps
    summing to 1), samples outside the track adding nothing. A factor of 1 or
    less returns the mix itself. */
std::vector<float> monoDecimated (const std::vector<float>& left, const std::vector<float>& right, int factor);

/** The bass and treble profiles of a track: frames of fftSize samples every
    hop at about targetRate, quiet frames skipped, peaks between minHz and
    maxHz that stand peakFactor above their neighbourhood added (less the
    neighbourhood's mean, weighted by how close they are to a semitone) to
    their pitch class. Zeros for a rate not above 0, an empty track, too few
    usable bins, settings it cannot use, or a cancel (read before every 64th
    frame; may be null). Any thread. */
ChromaSums measureChroma (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                          const ChromaParams& params, const std::atomic<bool>* cancel);

/** The best key of a chroma among the 24 (major first, lower tonic first
    among equals; minor scores 0.1 more): its confidence is its lead over the
    runner-up, clamped to 0..1. No key when the best score is not above 0.1. */
TrackKey keyFromChroma (const std::array<double, 12>& chroma);

/** The track's key: keyFromChroma of half the bass profile plus the treble
    profile, each divided by its sum. No key without a counted frame. Any
    thread; cancel may be null. */
TrackKey estimateTrackKey (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                           const std::atomic<bool>* cancel);
} // namespace kobu
