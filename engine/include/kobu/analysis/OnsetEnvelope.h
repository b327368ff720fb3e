#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace kobu
{
/** How a mono signal is cut into analysis frames and bands. The loop groove
    and the track analysis both use 1024 / 128 / 120 Hz / 5000 Hz. */
struct OnsetSettings
{
    int32_t frameSize = 1024;  ///< frame length in samples, a power of two (the FFT length)
    int32_t hop = 128;         ///< frame advance in samples
    double lowEdgeHz = 120.0;  ///< upper edge of the low band
    double highEdgeHz = 5000.0; ///< lower edge of the high band
};

/** Per frame, how much new sound starts: the positive spectral flux of the
    whole spectrum and of three bands, and the low band's share of the
    energy. All five vectors have floor(samples / hop) + 1 entries; frame k
    is centred on sample k * hop. Flux is in units of the compressed
    magnitude log1p(100 m) and is not normalised. */
struct OnsetEnvelope
{
    std::vector<float> flux;     ///< lowFlux + midFlux + highFlux
    std::vector<float> lowFlux;  ///< positive flux of the low bins
    std::vector<float> midFlux;  ///< positive flux of the mid bins
    std::vector<float> highFlux; ///< positive flux of the high bins
    std::vector<float> lowShare; ///< low-band energy / energy of bins 1..N/2, 0 for a silent frame
    double hopSeconds = 0.0;     ///< time between frames
};

/** One picked peak: its frame in the envelope vector and its strength
    ((value - local median) / largest value). */
struct OnsetPeak
{
    int32_t frame = 0;
    float strength = 0.0f;
};

/** The band edges in FFT bins. Bins 1 <= j < lowBin are low, lowBin <= j <
    highBin mid, the rest up to N/2 high; bin 0 is never used. */
struct OnsetBands
{
    int32_t lowBin = 1;
    int32_t highBin = 1;
};

/** The band edges `onsetEnvelope` uses for these settings at this rate:
    lowBin = max(1, round(N * lowEdgeHz / rate)), highBin = min(N/2,
    round(N * highEdgeHz / rate)); 3 and 107 at 48 kHz with the usual
    settings. Expects settings and rate that `onsetEnvelope` accepts. */
OnsetBands onsetBandEdges (const OnsetSettings& settings, double sampleRate) noexcept;

/** The onset envelope of `mono`. Any thread; holds no state.

    Reads `cancel` (may be null) before every 256th frame and, when it is set,
    returns an envelope whose vectors are empty and whose hopSeconds is 0, as
    it does for settings it cannot use (a frame size that is not a power of
    two, a hop below 1, edges or a rate that are not finite, a rate not above
    0). Samples that are not finite count as silence, so a damaged file never
    turns the envelope into NaNs. An empty signal gives one frame of zeros.
    All buffers are made once per call; the frame loop does not allocate. */
OnsetEnvelope onsetEnvelope (const std::vector<float>& mono, double sampleRate, const OnsetSettings& settings,
                             const std::atomic<bool>* cancel = nullptr);

/** The peaks of one envelope vector, in ascending frame order.

    A frame is a candidate when no frame within three of it is strictly
    larger; its strength is (value - median of the frames within 50 ms) /
    largest value, and it counts when that reaches `threshold`. A peak closer
    than `minGapSeconds` to the last one kept replaces it only when strictly
    stronger. Nothing for two entries or fewer, for a vector never above 0 or
    for a hopSeconds that is not a positive finite number; entries that are
    not finite count as 0. Any thread. */
std::vector<OnsetPeak> pickOnsetPeaks (const std::vector<float>& values, double hopSeconds, float threshold,
                                       double minGapSeconds);
} // namespace kobu
