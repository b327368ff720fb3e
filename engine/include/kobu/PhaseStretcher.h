#pragma once

#include "kobu/IStretcher.h"
#include "kobu/PhaseStretchEngine.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace kobu
{
/** The stretcher for every engine but Pitch: tempo and pitch change
    independently through a spectral engine (Rubber Band unless a test gives
    another).

    The engine's call takes n input frames and makes m output frames; this
    adapter turns that into push and pull. Input is staged and processed
    when the engine has what its next piece of work needs (an engine that
    tells: Rubber Band while it does not shift pitch), else in chunks of
    output (`chunk`: the smallest multiple of at least 512 frames of the
    engine's own piece of work, or of the interval for an engine that works
    once per interval; 512 on Rubber Band). The fractional output count is
    carried so long runs keep the exact ratio, and each player's pieces start
    at an offset of their own (golden-ratio steps of the player index) so
    that the 24 strips' heavy calls fall into different audio blocks.
    Settings reach the engine only when they changed. Built for one channel
    (a request whose `channels` is 1), it stretches the mean of the two
    channels given and writes it to both: for a sample whose channels are the
    same, the very frames of the two-channel stretch at half the work.

    Every buffer is allocated by the constructor; afterwards one thread at a
    time, and nothing allocates or locks. */
class SpectralStretcher final : public IStretcher
{
public:
    static constexpr int kRingFrames = 16384;
    static constexpr int kStageFrames = 8192;

    /** Builds the stretcher on Rubber Band. */
    SpectralStretcher (int sampleRate, const StretchSettings& s);
    /** Builds it on the engine given (tests count its calls). */
    SpectralStretcher (int sampleRate, const StretchSettings& s, std::unique_ptr<SpectralEngine> engine);

    void reset() noexcept override;
    void prime (float* L, float* R, int frames) noexcept override;
    void setSettings (const StretchSettings& s) noexcept override;
    int32_t inputWanted() const noexcept override;
    int32_t outputAvailable() const noexcept override { return ringCount; }
    int32_t inputLatency() const noexcept override { return inLatency; }
    int32_t outputLatency() const noexcept override { return outLatency; }
    int32_t outputForInput (int32_t n) const noexcept override;
    int32_t inputForOutput (int32_t n) const noexcept override;
    double inputPerOutput() const noexcept override;
    int32_t bufferedInput() const noexcept override;
    int32_t pushInput (const float* L, const float* R, int32_t n) noexcept override;
    int32_t pullOutput (float* L, float* R, int32_t n) noexcept override;

    int32_t chunkFrames() const noexcept { return chunk; }
    int32_t firstChunkPhase() const noexcept { return firstPhase; }
    int32_t stagedFrames() const noexcept { return staged; }
    int32_t configuredBlock() const noexcept { return block; }
    int32_t configuredInterval() const noexcept { return interval; }
    int32_t channelCount() const noexcept { return channels; }
    const SpectralEngine& engine() const noexcept { return *spectral; }

private:
    struct FreeAligned
    {
        void operator() (float* p) const noexcept { std::free (p); }
    };
    using Buffer = std::unique_ptr<float[], FreeAligned>;
    static Buffer makeBuffer (int frames);

    void flush() noexcept;
    void appendOutput (const float* L, const float* R, int n) noexcept;
    int32_t framesToNextFlush (int32_t limit) const noexcept;

    std::unique_ptr<SpectralEngine> spectral;
    double timeRatio = 1.0;
    double lastTranspose;
    float lastTonality;
    float lastFormant;
    bool lastCompensation = false;
    float lastFormantBase;
    Buffer scratchL, scratchR;
    Buffer ringL, ringR;
    int32_t ringRead = 0;
    int32_t ringCount = 0;
    double carry = 0.0;
    int32_t inLatency = 0;
    int32_t outLatency = 0;
    int32_t block = 0;
    int32_t interval = 0;
    int32_t chunk = 512;
    int32_t channels = 2;
    int32_t firstPhase = 0;
    int32_t chunkPhase = 0;
    Buffer stageL, stageR;
    int32_t staged = 0;
};
} // namespace kobu
