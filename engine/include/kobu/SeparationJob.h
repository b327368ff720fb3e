#pragma once

#include "kobu/StemSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::stems
{
/** Separates one segment: (segment index, input 2 x 343980 planar, output 4
    sources x 2 channels x 343980) -> success. */
using SegmentRunner = std::function<bool (int, const float*, float*)>;

/** How a sample at 44.1 kHz is cut into model segments: segment k starts at
    k x 257985 and is 343980 frames long; 44.1 kHz chunk k is
    [k x 257985, (k + 1) x 257985). */
struct SegmentPlan
{
    int32_t frames44 = 0;
    bool loop = false;
    int32_t segmentCount = 0;
    std::vector<std::vector<int32_t>> segmentChunks; ///< per segment, the chunks it touches, ascending
    std::vector<int32_t> chunkCover; ///< per chunk, how many segments touch it
};

/** One stem set's separation, on the stem worker's thread only: picks the
    next segment from the set's hints, runs it, adds it with triangular
    weights and publishes every chunk of the set that became final, resampling
    between the sample's rate and 44.1 kHz where they differ. */
class SeparationJob
{
public:
    static constexpr int32_t kSegment = 343980;
    static constexpr int32_t kStride = kChunkFrames44;
    static constexpr int32_t kHalf = 171990;

    /** Plans, measures the sample, fills the set's whole-mix peaks; a silent
        or empty sample is published at once. May throw std::bad_alloc. */
    explicit SeparationJob (std::shared_ptr<StemSet> set);

    /** At most one segment, then publishes what became ready. False only
        when the runner fails. */
    bool step (const SegmentRunner& runner);
    bool isDone() const noexcept;

    /** The next segment to separate for the given 44.1 kHz hints, or -1. */
    int pick (const int32_t hints44[kHintCount]) const noexcept;
    /** Fills `input` for segment k (exposed so tests can look at it). */
    void prepare (int k) noexcept;
    const std::vector<float>& segmentInput() const noexcept { return input; }

    std::shared_ptr<StemSet> set;
    SegmentPlan plan;
    double rate = 44100.0;
    bool native = true;
    double mean = 0.0, deviation = 0.0;
    float* acc[6] {};
    std::vector<float> resampled;
    std::vector<float> weights;
    std::vector<uint8_t> segmentDone, chunkDone, published;
    std::vector<int32_t> remaining;
    std::vector<float> input, output;
    int32_t segmentsDone = 0;

private:
    void accumulate (int k) noexcept;
    void finishSegment (int k) noexcept;
    void publish() noexcept;
    void publishChunk (int i) noexcept;
    bool spanDone (int64_t first, int64_t last) const noexcept;
    bool chunksDone (int from, int to) const noexcept;
    void readChannel (int c, int64_t from, int64_t to, float* out) const noexcept;
};
} // namespace kobu::stems
