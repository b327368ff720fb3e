#pragma once

#include "kobu/IStretcher.h"

#include <cstdint>
#include <vector>

namespace kobu
{
/** The Pitch engine: reads its input at a rate, so speed and pitch change
    together. Input goes into a 16384-frame ring per channel; output frames
    are read at fractional positions, through the shared windowed sinc when
    the read advances by more than 2^(1/4) input frames per output frame (the
    kernel widened by the ratio against aliasing) and through the 4-point
    cubic below that. No latency; nothing to prime.

    Input frame k lives in slot k mod 16384; frames before the first read as
    the first. Counters are rebased by 2^20 so positions stay exact in a
    double. Built off the audio thread; then one thread at a time. */
class ResampleStretcher final : public IStretcher
{
public:
    static constexpr int kRingSize = 16384;
    static constexpr int64_t kRebase = int64_t (1) << 20;
    /** Frames the read position stays above 0 after a rebase: the widest window. */
    static constexpr int64_t kRebaseMargin = 64;
    /** Above this ratio the read uses the sinc kernel. */
    static constexpr double kSincAbove = 1.189207115002721;

    ResampleStretcher (int sampleRate, const StretchSettings& s);

    void reset() noexcept override;
    void prime (float*, float*, int) noexcept override {}
    void setSettings (const StretchSettings& s) noexcept override;
    int32_t inputWanted() const noexcept override;
    int32_t outputAvailable() const noexcept override;
    int32_t inputLatency() const noexcept override { return 0; }
    int32_t outputLatency() const noexcept override { return 0; }
    int32_t outputForInput (int32_t n) const noexcept override;
    int32_t inputForOutput (int32_t n) const noexcept override;
    double inputPerOutput() const noexcept override { return ratio; }
    int32_t bufferedInput() const noexcept override;
    int32_t pushInput (const float* L, const float* R, int32_t n) noexcept override;
    int32_t pullOutput (float* L, float* R, int32_t n) noexcept override;

    /** Frames the read needs beyond the read position: 3, or wider for the sinc. */
    int64_t readMargin() const noexcept { return halfWidth; }
    double readPosition() const noexcept { return readPos; }
    int64_t framesWritten() const noexcept { return writeCount; }

private:
    int64_t held() const noexcept;
    float frame (const std::vector<float>& ring, int64_t k) const noexcept;

    int64_t halfWidth = 3;
    std::vector<float> ringL, ringR;
    int64_t writeCount = 0;
    double readPos = 0.0;
    double ratio = 1.0;
};
} // namespace kobu
