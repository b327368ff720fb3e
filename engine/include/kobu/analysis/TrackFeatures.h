#pragma once

// A whole track read once into the time series the track analysis works
// from: onset strengths and onset lists every 128 samples, band powers and
// chroma per 4096-point spectral frame every 2048 samples, and K-weighted and
// plain power per block of 512 samples.
//
//     std::atomic<bool> cancel { false };
//     const auto features = kobu::measureTrackFeatures (left, right, 44100.0, &cancel);
//     if (features.onsetHopSec == 0.0) return;   // cancelled: nothing measured

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace kobu
{
/** What a track's feature pass measured. Onset frame i lies at i ×
    onsetHopSec; spectral frame k is centred on sample 2048 k; block b covers
    samples 512 b to 512 b + 511. The empty record (every number 0, every
    vector empty) means nothing was measured. */
struct TrackFeatures
{
    double sampleRate = 0.0;
    double seconds = 0.0;
    double onsetHopSec = 0.0; ///< 128 / rate; 0 marks the empty record
    std::vector<float> lowFlux, midFlux, highFlux; ///< band flux below 120 Hz, to 5000 Hz and above, over their means
    std::vector<float> onsetStrength;  ///< low + mid + high after local-mean subtraction
    std::vector<float> lowMidStrength; ///< low + mid after local-mean subtraction
    std::vector<float> lowHitStrength; ///< min(low, 2 mid) × low-share weight, after local-mean subtraction
    std::vector<float> midHitStrength; ///< max(0, mid − low), after local-mean subtraction
    std::vector<int32_t> onsetFrames, lowOnsetFrames, highOnsetFrames;
    double spectrumHopSec = 0.0;                   ///< 2048 / rate
    std::vector<float> lowPower, midPower, highPower; ///< below 250 Hz, to below 4000 Hz, from 4000 Hz
    std::vector<std::array<float, 12>> chroma;     ///< magnitude by pitch class, C first
    double blockSec = 0.0;                         ///< 512 / rate
    std::vector<float> kPower;    ///< K-weighted mean square per block, the two channels added
    std::vector<float> monoPower; ///< mean square of the mono mix per block
};

/** One second-order section in transposed direct form II, on doubles. */
struct KWeightingSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

/** The K-weighting of loudness measurement: the high shelf, then the high pass. */
struct KWeighting
{
    KWeightingSection shelf, highPass;

    double process (double x) noexcept { return highPass.process (shelf.process (x)); }
};

/** The K-weighting designed for this sample rate, state zeroed. */
KWeighting kWeighting (double sampleRate) noexcept;

/** Each value divided by the mean; all zeros when the mean is not above 1e-12. */
std::vector<float> divideByMean (const std::vector<float>& values);

/** The half-window in frames of subtractLocalMean: max(1, lround(half / hop)). */
int32_t localMeanRadius (double hopSeconds, double halfSeconds) noexcept;

/** max(0, value − the mean of the values within localMeanRadius frames of it). */
std::vector<float> subtractLocalMean (const std::vector<float>& values, double hopSeconds, double halfSeconds);

/** The spectral band of a frequency: 0 below 250 Hz, 1 below 4000 Hz, 2 above. */
int spectrumBand (double hz) noexcept;

/** The pitch class (C = 0) a spectral bin of this frequency adds to: the
    nearest semitone's, for 55 Hz to 5000 Hz both included; -1 outside. */
int chromaPitchClass (double hz) noexcept;

/** The features of a track. The mono mix is (left + right) / 2 when the two
    channels are equally long, else the left channel; the K-weighted power
    then counts the left channel twice. Reads the cancel flag (may be null) in
    the onset envelope, after the onset lists and before every 64th spectral
    frame, and returns the empty record when it is set, as it does for a rate
    the onset envelope cannot use. Any thread. */
TrackFeatures measureTrackFeatures (const std::vector<float>& left, const std::vector<float>& right,
                                    double sampleRate, const std::atomic<bool>* cancel);
} // namespace kobu
