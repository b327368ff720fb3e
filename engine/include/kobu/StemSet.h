#pragma once

#include "kobu/Relaxed.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kobu
{
struct SampleData;

namespace stems
{
/** Mixing gains of the sample's own channels and its three stems. A frame of
    stem playback is mix x sample + drums x stem 0 + bass x stem 1 + vocals x
    stem 2, channel by channel. */
struct StemGains
{
    float mix = 1.0f;
    float drums = 0.0f;
    float bass = 0.0f;
    float vocals = 0.0f;
};

/** The gains a 4-bit stem selection stands for (1 drums, 2 bass, 4 vocals,
    8 music = the mix minus the other three; 0 and 15: the whole sample). */
inline StemGains stemGains (int selection) noexcept
{
    const int s = selection & 15;
    if (s == 0)
        return {};
    StemGains g { 0.0f, (s & 1) ? 1.0f : 0.0f, (s & 2) ? 1.0f : 0.0f, (s & 4) ? 1.0f : 0.0f };
    if (s & 8)
    {
        g.mix = 1.0f;
        g.drums -= 1.0f;
        g.bass -= 1.0f;
        g.vocals -= 1.0f;
    }
    return g;
}

/** Frames per chunk of a sample at 44.1 kHz (the model's stride). */
constexpr int32_t kChunkFrames44 = 257985;
/** Frames per waveform peak block. */
constexpr int32_t kPeakBlockFrames = 256;
constexpr int kHintCount = 10;
/** Bytes a set costs per frame: three stems, two channels, 32-bit floats. */
constexpr uint64_t kStemBytesPerFrame = 24;

/** The separated stems of one sample: drums, bass and vocals (the music stem
    is the sample minus those three), delivered chunk by chunk.

    Made by the stem worker and held by shared pointer, as a pointer to const
    everywhere outside the worker. Only the worker thread writes the stems,
    the peaks and the chunk flags; a chunk's frames and peaks are final once
    its ready byte is 1, which players and stem faces check first. The hints
    are the only members other holders write (plain 32-bit stores). */
struct StemSet
{
    StemSet (std::shared_ptr<const SampleData> sample, bool loop);
    ~StemSet();
    StemSet (const StemSet&) = delete;
    StemSet& operator= (const StemSet&) = delete;

    /** Every chunk is ready (true at once for an empty sample). Any thread. */
    bool isComplete() const noexcept;
    /** Every chunk that frames [max(from, 0), min(to, frames)) touch is
        ready; an empty range counts as ready. Any thread, no allocation. */
    bool rangeReady (int from, int to) const noexcept;
    /** Worker thread, once per chunk, after its frames and peaks are written. */
    void markChunkReady (int chunk) noexcept;
    /** The mono value of a selection's mix at one frame: (the selection's
        gains applied to both channels of sample and stems) x 0.5. */
    float mixSample (int selection, int frame) const noexcept;
    /** Worker thread: minimum and maximum of every selection in
        [fromSelection, toSelection) over one 256-frame block. */
    void computeBlockPeaks (int block, int fromSelection, int toSelection) noexcept;
    /** Worker thread: the whole-mix row, once. */
    void computeMixPeaks() noexcept;
    /** Worker thread: selections 1..15 of the blocks of a chunk being
        published whose every other chunk is ready already. */
    void computeChunkPeaks (int chunk) noexcept;
    /** The waveform of a stem face in `columns` columns over [from, to).
        Columns whose chunks are not ready show the whole mix. outReady
        (optional) gets 1 or 0 per column; returns the number of ready
        columns (0 when columns < 1 or an output is missing). Any thread. */
    int readPeaks (int selection, int from, int to, int columns, float* outMin, float* outMax,
        uint8_t* outReady) const noexcept;

    /** Chunk index of a frame (no range check). */
    int chunkOf (int frame) const noexcept { return frame / chunkFrames; }
    /** Stem s (0 drums, 1 bass, 2 vocals), channel c, or null. */
    const float* stem (int s, int c) const noexcept { return stems[s][c].get(); }

    std::shared_ptr<const SampleData> sample;
    bool loop = false;
    int32_t frames = 0;
    int32_t chunkFrames = kChunkFrames44;
    int32_t chunkCount = 0;
    std::unique_ptr<float[]> stems[3][2];
    std::unique_ptr<std::atomic<uint8_t>[]> chunkReady;
    int32_t peakBlocks = 0;
    std::unique_ptr<float[]> peaks;
    std::atomic<bool> mixPeaksDone { false };
    /** Listening positions in frames at the sample's rate (-1: none): 0 and 1
        the deck's play and queued jump positions, 2..9 its cue points. */
    mutable Relaxed<int32_t> hints[kHintCount] { 0, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    std::atomic<bool> prefetch { false };
    std::atomic<bool> cancelled { false };
    std::atomic<bool> failed { false };
    std::atomic<int32_t> readyChunks { 0 };
    bool queued = false; ///< in the worker's job list (worker's lock)
    bool working = false; ///< the worker keeps a job for it (worker's lock)
    uint64_t stamp = 0; ///< newest request that returned it (worker's lock)

private:
    const float* sampleChannel (int c) const noexcept;
};
} // namespace stems
} // namespace kobu
