#pragma once

#include "kobu/IStretcher.h"
#include "kobu/LoopRender.h"
#include "kobu/Relaxed.h"
#include "kobu/SpscRing.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kobu
{
struct SampleData;

/** The fades a voice lays over the input it feeds a stretcher, in frames of
    the sample: a squared fade-in from `base`, a raised-cosine fade reaching
    silence at `point` (none when negative) and a squared fade-out ending at
    `end`. The voice and the ahead streams read a loop through the same ones,
    so both hand the stretcher the same input. */
struct InputFades
{
    int32_t base = 0, fadeIn = 0, fadeOut = 0, end = 0;
    int32_t point = -1, pointLength = 0;

    /** The fades of a region [base, regionEnd) of a sample at sampleRate: the
        fade-in at most half the region, the fade-out at most what is left; the
        fade-out ends at the raised-cosine point when there is one. */
    static InputFades of (double sampleRate, float fadeInMs, float fadeOutMs, int32_t base, int32_t regionEnd,
                          int32_t loopFadePoint, int32_t loopFadeLength) noexcept;

    /** Multiplies the n frames of sample frames from, from + 1, ... by the
        fades; `sustain` leaves the fade-out off (a sustain loop is running). */
    void apply (int32_t from, int32_t n, bool sustain, float* left, float* right) const noexcept;
};

/** Frame p of a channel, silent outside it. */
float sampleAt (const std::vector<float>& channel, int32_t p) noexcept;

/** p brought into the region [start, start + len), len above 0. */
int32_t wrapIntoRegion (int64_t p, int32_t start, int32_t len) noexcept;

/** Copies sample frames from .. from + n - 1 into left/right; frames outside
    the sample are silent. */
void copyInput (const SampleData& s, int32_t from, int32_t n, float* left, float* right) noexcept;

/** What one ahead stream plays: a looping strip's reading (the key fields of
    a loop render) from where the strip will be when the stream's first frame
    is heard. A plan without a sample stops the stream of its slot. Moving a
    plan moves its sample reference. */
struct AheadPlan
{
    std::shared_ptr<const SampleData> sample; ///< keeps the sample alive; null stops the slot
    LoopRenderKey key;
    double lockedAt = 0.0;     ///< sample frame in phase at the first frame, before the stretcher's latency
    int64_t firstFrame = 0;    ///< stamp of the stream's first output frame
    uint32_t generation = 0;   ///< the voice's count of plans posted to this slot
    int32_t slot = 0;          ///< 0 or 1
    int32_t lead = 2048;       ///< frames to keep written ahead of the reader
    /** Primed with `primedWith` before it takes the key's settings, as the
        spare a start took was (a reader that waits: the very frames). */
    bool primedApart = false;
    StretchSettings primedWith {};
};

/** A single-writer single-reader ring of stereo frames stamped with the
    output frame they belong to: frame k of a stream is heard at stamp
    firstFrame + k. The writer keeps the frames from the reader's mark on and
    writes at most `kCapacity` past it; the reader checks the generation it
    posted before trusting anything, so a slot restarted for a newer plan is
    never read as the older one. Allocated once, before any block runs. */
class AheadRing
{
public:
    static constexpr int kCapacity = 32768;

    AheadRing();

    // --- writer (the stream thread) ---
    /** Starts generation g at stamp first with nothing written. */
    void begin (uint32_t g, int64_t first) noexcept;
    /** Frames that may be written now to stay `lead` ahead of the reader. */
    int room (int lead) const noexcept;
    void write (const float* left, const float* right, int n) noexcept;
    /** Frames the reader has passed without finding them: the stream fell
        behind and must drop that many before its frames are heard again. */
    int late() const noexcept;
    /** Counts n frames as written without keeping them (a late stream's). */
    void skip (int n) noexcept;
    /** Stamp after the last frame written. */
    int64_t end() const noexcept { return firstFrame.load (std::memory_order_relaxed) + written.load (std::memory_order_relaxed); }

    // --- reader (the audio thread) ---
    /** Frames of generation g held from stamp `from` on, at most max. */
    int available (uint32_t g, int64_t from, int max) const noexcept;
    /** Copies up to max frames of generation g from stamp `from` and marks
        them read; returns how many (0 when the ring does not hold `from`). */
    int read (uint32_t g, int64_t from, float* left, float* right, int max) noexcept;
    /** Copies without marking them read (tests, the correlation of a fade). */
    int peek (uint32_t g, int64_t from, float* left, float* right, int max) const noexcept;
    /** The reader will not ask for frames before stamp s. */
    void markRead (int64_t s) noexcept;

    uint32_t currentGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

private:
    // Left unfilled: only frames written are ever read, and a ring's pages
    // come in as its stream first writes them, not all at start-up.
    std::unique_ptr<float[]> left, right;
    std::atomic<uint32_t> generation { 0 };
    std::atomic<int64_t> firstFrame { 0 };
    std::atomic<int64_t> written { 0 };
    std::atomic<int64_t> readMark { 0 };
};

/** A strip's ahead streams: the plans its voice posts, the two rings a
    stream thread writes (one playing, one taking over after a change) and
    the count of frames the voice found missing. Made when the strip is
    registered with the stretcher worker. */
struct AheadChannel
{
    SpscRing<AheadPlan, 8> plans; ///< voice to stream thread
    AheadRing rings[2];
    /** Building a spectral stretcher takes longer than a lead, so the stream
        thread never does: the provisioning thread builds them and hands them
        over here while the stream thread wants some. */
    SpscRing<std::unique_ptr<IStretcher>, 4> spares;
    Relaxed<int32_t> sparesWanted { 0 }; ///< written by the stream thread
    Relaxed<bool> served { false }; ///< a stream thread serves this channel
    /** The reader waits for the streams before each block (an offline
        render): a stream is taken over at once rather than crossfaded, as
        it gives the very frames of the stretcher in the callback. */
    Relaxed<bool> exact { false };
    std::atomic<int64_t> underruns { 0 }; ///< times a ring ran dry under the voice
};

/** The stream thread's side of one channel: the two streams' stretchers and
    reading positions. */
class AheadStreams
{
public:
    explicit AheadStreams (AheadChannel& channel);

    /** Takes the newest plans and writes each running stream up to its lead.
        Returns the frames written. The one thread serving this channel. */
    int serve (int sampleRate);

    /** Stops both streams and lets go of their samples and stretchers. */
    void clear() noexcept;

    /** True when neither stream runs or waits to start: until a plan comes
        there is nothing to write. The serving thread's own call. */
    bool idle() const noexcept;

private:
    struct Stream
    {
        AheadPlan plan;
        bool fresh = false;
        bool running = false;
        std::unique_ptr<IStretcher> stretcher;
        int32_t readPos = 0;
    };

    /** False when no stretcher of the plan's format is at hand yet. */
    bool start (Stream& s, AheadRing& ring, int sampleRate);
    int produce (Stream& s, AheadRing& ring);

    AheadChannel& channel;
    Stream streams[2];
    bool used = false; ///< a stream has been asked for: keep a stretcher for each slot
    std::vector<float> inL, inR, outL, outR;
};
} // namespace kobu
