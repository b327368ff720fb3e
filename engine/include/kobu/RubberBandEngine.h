#pragma once

#include "kobu/PhaseStretchEngine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace kobu
{
/** The spectral engine on Rubber Band (its finer R3 engine with the short
    window, real-time mode, no threads of its own).

    Rubber Band delivers output in hops of its own, so a call of n frames in
    may give more or less than the m frames out asked for. The frames it
    delivers wait in a FIFO; the first frames after configuration or reset
    (the run-in) are silence, as many as make the total delay from input to
    output exactly inputLatency() x ratio + outputLatency(), enough for Rubber
    Band to stay ahead of the demand from then on. While nothing but silence
    has gone in, a change of ratio or pitch starts the run-in afresh, so a
    primed spare plays at whatever ratio its player finally asks for.

    Rubber Band chooses its own window and hop: it does its spectral work
    once per kWorkFrames output frames at a time ratio of 1 (whatever the
    rate) and at other ratios when it has the input getSamplesRequired asks
    for, which is what inputRequired reports once running and not shifting
    pitch; the block and interval are only stored. The tonality limit has no equivalent and the
    formant base is not adjustable: both are stored only. */
class RubberBandEngine final : public SpectralEngine
{
public:
    static constexpr int kFifoFrames = 32768;
    static constexpr int kMaxProcess = 8192;
    /** Output frames per piece of Rubber Band's spectral work (its finer
        engine with the short window), measured: one burst of work every 512
        input frames at ratio 1, at 44.1, 48 and 96 kHz. */
    static constexpr int kWorkFrames = 512;

    explicit RubberBandEngine (int sampleRate);
    ~RubberBandEngine() override;

    void configure (int channels, int block, int interval) override;
    int inputLatency() const noexcept override;
    int outputLatency() const noexcept override;
    int workFrames() const noexcept override { return kWorkFrames; }
    int inputRequired() const noexcept override;
    void setWorkOffset (int outputFrames) noexcept override;
    void setTimeRatio (double ratio) noexcept override;
    void setTransposeFactor (double factor, float tonalityLimit) noexcept override;
    void setFormantSemitones (float semitones, bool compensate) noexcept override;
    void setFormantBase (float hz) noexcept override;
    void reset() noexcept override;
    void process (const float* const* in, int n, float* const* out, int m) noexcept override;

    /** Frames written as silence after the run-in because Rubber Band had not
        delivered them yet: each is a gap in the sound. Zero in a healthy run. */
    int64_t shortfallFrames() const noexcept { return shortfall; }
    /** Frames Rubber Band has delivered since configuration: it delivers a
        piece of work's output at once, so the growth over one call shows how
        many pieces that call did. */
    int64_t deliveredFrames() const noexcept { return delivered; }
    /** Frames Rubber Band delivered that found no room in the FIFO (dropped). */
    int64_t overflowFrames() const noexcept { return overflow; }
    int block() const noexcept { return blockFrames; }
    int interval() const noexcept { return intervalFrames; }
    float tonalityLimit() const noexcept { return tonality; }
    float formantBase() const noexcept { return formantBaseHz; }

private:
    void startRunIn (double ratio) noexcept;
    void applyFormant() noexcept;
    void drain() noexcept;

    int rate;
    int channels = 0;
    int blockFrames = 0;
    int intervalFrames = 0;
    int basePad = 0; ///< Rubber Band's preferred start pad at ratio 1 and pitch 1
    std::unique_ptr<::RubberBand::RubberBandStretcher> rb;

    std::vector<std::vector<float>> fifo;
    std::vector<std::vector<float>> discard;
    std::vector<float> silence;
    int fifoRead = 0;
    int fifoCount = 0;

    double pitch = 1.0;
    float tonality = 0.0f;
    double formantFactor = 1.0;
    bool formantCompensate = false;
    float formantBaseHz = 0.0f;

    bool started = false;
    bool silentSoFar = true;
    double setRatio = 1.0; ///< last ratio given to Rubber Band
    double runInRatio = 1.0; ///< ratio and pitch the run-in was measured for
    double runInPitch = 1.0;
    int64_t pendingZeros = 0; ///< run-in silence still to write; below 0, frames to skip
    int workOffset = 0; ///< output frames of extra silence the run-in moves the work by
    double nominalRatio = 0.0; ///< the caller's time ratio; 0 until given

    int64_t shortfall = 0;
    int64_t overflow = 0;
    int64_t delivered = 0;
};
} // namespace kobu
