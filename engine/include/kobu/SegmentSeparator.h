#pragma once

#include "kobu/dsp/RealFft.h"
#include "kobu/listening/StemModel.h"

#include <atomic>
#include <cstddef>
#include <functional>

namespace kobu::stems
{
/** Scales and sign that make an FFT library's packed real transform follow
    X[k] = sum x[n] e^(-2 pi i k n / N) with a 1 / sqrt(N) forward and a
    sqrt(N) / N inverse normalisation. */
struct FftCalibration
{
    float forwardScale = 1.0f;
    float inverseScale = 1.0f;
    float imagSign = 1.0f;
};

/** Measures a 4096-point packed real transform (forward: frame -> re, im;
    inverse: re, im -> frame) with an impulse at index 1, whatever its gain and
    sign convention. */
FftCalibration calibrateFft (const std::function<void (const float*, float*, float*)>& forward,
    const std::function<void (const float*, const float*, float*)>& inverse);

/** One model segment of stereo audio (343980 frames at 44.1 kHz) into four
    stereo sources: the normalised centred STFT (periodic Hann of 4096, hop
    1024, reflected ends, no Nyquist bin, the two outer frames each side left
    out), the model, the inverse STFT of its spectral branch added to its
    time branch.

    Its seven large arrays (about 84 MB) are page-mapped once by the
    constructor, which throws std::bad_alloc when they cannot be had, and
    unmapped by the destructor; separate allocates nothing. One thread uses a
    separator at a time (the stem worker's). */
class SegmentSeparator
{
public:
    static constexpr int kFftSize = 4096;
    static constexpr int kHop = 1024;
    static constexpr int kBins = 2048;
    static constexpr int kFrames = 336;
    static constexpr int kSegment = (int) kStemSegmentFrames;
    static constexpr std::size_t kSpectrumSize = (std::size_t) 4 * kBins * kFrames;
    static constexpr std::size_t kWaveSize = (std::size_t) 2 * kSegment;

    SegmentSeparator();
    ~SegmentSeparator();
    SegmentSeparator (const SegmentSeparator&) = delete;
    SegmentSeparator& operator= (const SegmentSeparator&) = delete;

    /** input: 2 x 343980 frames, planar; output: 4 sources x 2 channels x
        343980 frames (sources drums, bass, other, vocals). False, with the
        output untouched, when the model fails or cancel is set once it
        returns. */
    bool separate (
        StemModel& model, const float* input, float* output, const std::atomic<bool>& cancel) noexcept;

    const FftCalibration& calibration() const noexcept { return cal; }
    /** Sum of squared windows under each output frame. */
    const float* envelopeData() const noexcept { return envelope; }

    /** Tests: while set, every page reservation fails as if memory ran out. */
    static void failReservationsForTests (bool fail) noexcept;

private:
    void releaseAll() noexcept;
    void stft (const float* input) noexcept;
    void istft (const float* planes, float a, float b, float* out) noexcept;

    dsp::RealFft fft;
    float window[kFftSize] {};
    float frameIn[kFftSize] {};
    float binRe[kBins] {}, binIm[kBins] {};
    float frameOut[kFftSize] {};
    FftCalibration cal;

    float* envelope = nullptr;
    float* spectrum = nullptr;
    float* spectrumIn = nullptr;
    float* waveIn = nullptr;
    float* spectrumOut = nullptr;
    float* waveOut = nullptr;
    float* inverseBuffer = nullptr;
};
} // namespace kobu::stems
