#pragma once

#include "kobu/IStretcher.h"
#include "kobu/Relaxed.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kobu
{
struct SampleData;

/** What a stretched loop is rendered for: the sample, the region, the device
    rate, the stretch request and the fades. Two keys that are the same
    render the same frames. */
struct LoopRenderKey
{
    const SampleData* sampleId = nullptr; ///< identity only: compared, never dereferenced or owned
    int32_t regionStart = 0;
    int32_t regionEnd = 0; ///< the frame after the loop's last
    uint32_t deviceRate = 0;
    StretchSettings settings;
    float fadeInMs = 0.0f; ///< squared fade-in from regionStart
    float fadeOutMs = 0.0f; ///< squared fade-out ending at the fade end
    int32_t loopFadePoint = -1; ///< where a raised-cosine fade reaches silence; -1 none
    int32_t loopFadeLength = 0;

    /** Every field equal (floats exactly), the settings field by field except
        the player index. */
    bool sameKey (const LoopRenderKey& other) const noexcept;

    /** One pass lasts between 960 output frames and 45 seconds at the device
        rate, at a speed above 1e-9 and a region longer than one frame. */
    bool renderable() const noexcept;

    /** One pass in output frames, with its fraction; 0 when there is none. */
    double outputLength() const noexcept;
};

/** A request for one rendered loop, posted by a sample voice to the render
    pool. Moving it moves its sample reference. */
struct LoopRenderRequest : LoopRenderKey
{
    std::shared_ptr<const SampleData> sample; ///< keeps the sample alive on the way
    int32_t generation = 0; ///< the player's renderGeneration when it was made
};

/** One pass of a stretched loop, rendered so that its end joins its start:
    played in a circle, the frame after the last is the stretcher's own
    continuation of it. Made on a render thread, played on the audio thread,
    deleted on a render thread; it travels by owning pointer only. */
struct RenderedLoop
{
    LoopRenderKey key;
    std::shared_ptr<const SampleData> sample;
    double outputLength = 0.0; ///< one pass in output frames, with its fraction
    std::vector<float> left, right; ///< ceil(outputLength) frames each
    float startCorrelation = 0.0f; ///< the loop's first frames against the continuation, before the seam fix
    int32_t seamOffset = 0; ///< where the continuation was crossfaded back into the loop
    float seamCorrelation = 0.0f;
    double renderSeconds = 0.0;
};

using RenderedLoopPtr = std::unique_ptr<RenderedLoop>;

/** Renders one request through a fresh stretcher: two passes, the second
    kept, the frames after it crossfaded back into its start where they
    correlate best. None when the request cannot be rendered (no sample or
    another one, the Pitch engine, no rate, a pass too short or too long, no
    stretcher), and none when `generation` stops matching `gen` or `running`
    goes false (checked every 16 passes), so a stale render gives up early.
    Any thread but the audio thread. */
RenderedLoopPtr renderLoop (const LoopRenderRequest& q, std::shared_ptr<const SampleData> sample,
    const Relaxed<int32_t>* generation, int32_t gen, const std::atomic<bool>* running);

/** The correlation of two stereo signals over n frames, in double precision;
    1 when either is silent. */
float loopCorrelation (const float* aL, const float* aR, const float* bL, const float* bR, int n) noexcept;

/** n + 1 points of a crossfade from fadeOut to fadeIn whose loudness law
    follows the correlation c of the two signals: gains that sum to 1 at
    c = 1, whose squares sum to 1 at c = 0, lifted further for c below 0
    (never divided by less than 0.5). */
void crossfadeCurves (float c, int n, float* fadeIn, float* fadeOut) noexcept;

/** round(rate x 0.01), at least 1: a 10 ms crossfade. */
int32_t crossfadeFrames (uint32_t rate) noexcept;

/** Stores loop in holder and destroys the loop the holder had. */
inline void replaceRenderedLoop (RenderedLoopPtr& holder, RenderedLoopPtr loop) noexcept
{
    holder = std::move (loop);
}
} // namespace kobu
