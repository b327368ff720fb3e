#pragma once

#include "kobu/SampleData.h"
#include "kobu/library/SampleTags.h"

#include <atomic>
#include <cstdint>
#include <vector>

/** The shape of an FX sample (a riser, a downlifter, an impact, a reversed
    cymbal, a bed of noise), measured once so the producer can place it on the
    seams of a song: where it peaks, how long it rises, whether it is a hit or
    a bed of sound. Pure signal analysis, free of JUCE; reentrant. */
namespace kobu::fx
{
enum class ShapeKind : std::uint8_t
{
    Unknown = 0,
    Rise = 1,
    Fall = 2,
    Hit = 3,
    Atmosphere = 4,
};

/** One measured FX sample. Times are in seconds from the start of the
    measured part. */
struct FxShape
{
    ShapeKind shape = ShapeKind::Unknown;
    bool reversed = false; ///< a rise that stops dead at its peak
    double seconds = 0.0; ///< length of the measured part
    double peakSeconds = 0.0; ///< the moment that lands on the beat
    double attackSeconds = 0.0; ///< the first moment at 1 % of the peak amplitude
    double tailSeconds = 0.0; ///< loudest frame to 40 dB below it
    bool tonal = false; ///< one clear spectral peak in most loud frames
    std::int32_t pitchClass = -1; ///< 0 C .. 11 B when tonal and pitched
    double pitchConfidence = 0.0; ///< share of pitched frames near the median pitch
    double confidence = 0.0; ///< 0..1, how clearly the kind won
    std::int32_t v = 1; ///< record version
};

/** The frame analysis of one mono signal: one entry per 10 ms frame. */
struct FrameSpectra
{
    std::vector<double> levelDb; ///< frame level over a 20 ms window
    std::vector<double> centroidHz; ///< spectral centroid
    std::vector<double>
        peakRatio; ///< median energy around the spectral peak over the peak's (small: pitched)
    std::vector<double> peakHz; ///< frequency of the spectral peak, interpolated
    std::int32_t hop = 0; ///< samples between frame centres
};

/** Level, centroid and spectral peak every 10 ms (2048-point Hann FFT
    centred on each frame). A set cancel flag, looked at every 64 frames, or
    a rate that is not a finite positive number gives four empty vectors and
    hop 0. */
FrameSpectra frameSpectra (
    const std::vector<float>& mono, double sampleRate, const std::atomic<bool>* cancel = nullptr);

/** The winning kind of four scores and how clearly it won: the highest score
    (rise, fall, hit, atmosphere in that order among equals) when above 0.1,
    with confidence top × (0.5 + 0.5 × clamp((top − second) / 0.3, 0, 1));
    else Unknown with confidence 0. */
struct ShapeDecision
{
    ShapeKind shape = ShapeKind::Unknown;
    double confidence = 0.0;
};
ShapeDecision decideFxShape (double rise, double fall, double hit, double atmosphere) noexcept;

/** Measures the part of the sample between two fractions of its length (0
    and 1 for the whole). Never fails: a part under 20 ms, silence, a
    cancelled analysis or no clear winner leave the defaults (Unknown) with
    only what was reached set. Allocates its own buffers; any thread. */
FxShape measureFxShape (const SampleData& sample, double startFraction, double endFraction,
    const std::atomic<bool>* cancel = nullptr);

/** True for rows worth measuring: instrument fx, or cymbals as a one-shot. */
bool wantsFxShape (const library::SampleTags& row);
} // namespace kobu::fx
