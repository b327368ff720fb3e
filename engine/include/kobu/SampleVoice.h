#pragma once

#include "kobu/AheadStream.h"
#include "kobu/IStretcher.h"
#include "kobu/LoopRender.h"
#include "kobu/PlayerState.h"
#include "kobu/StemSet.h"
#include "kobu/StripCommand.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kobu
{
class Transport;
struct SampleData;

/** The slice positions of a SLICE strip: fractions 0..1 of the sample's frame
    count. Slice i runs from position i to position i + 1, the last one to the
    end of the played region. Made on the message thread and shared read-only. */
struct SliceSet
{
    std::vector<float> positions;
};

/** The frames [start, end) of slice `index` of a sample of `frames` frames:
    from its position to the next slice's (no later than regionEnd), the last
    slice to regionEnd. False when there is no such slice or it is empty. */
bool sliceFrames (const SliceSet* slices, int32_t frames, long index, int32_t regionEnd, int32_t& start,
                  int32_t& end) noexcept;

/** A raised-cosine crossfade between two sets of stem gains, one step per
    input frame. */
struct StemGainFade
{
    stems::StemGains from, to;
    int32_t mask = 0;
    int32_t step = 0;
    int32_t length = 0;

    stems::StemGains current() const noexcept;
    /** Jumps to the gains of `m` at once. */
    void snap (int m) noexcept;
    /** Fades from the current gains to those of `m` over `frames` steps. */
    void retarget (int m, int frames) noexcept;
    void advance() noexcept
    {
        if (step < length)
            ++step;
    }
    bool isFullMix() const noexcept
    {
        return step >= length && to.mix == 1.0f && to.drums == 0.0f && to.bass == 0.0f && to.vocals == 0.0f;
    }
};

/** The voice of LOOP, 1-SHOT and SLICE strips: plays the strip's sample
    through a time-stretcher, as a loop locked to the transport or as
    monophonic notes, with fades, a sustain loop and slices.

    Audio thread only, apart from `prepare` (while no block runs). Nothing
    here allocates or frees after `prepare`: samples, stem sets and
    stretchers arrive through the strip's rings and leave through its return
    rings. The only exception is a stretcher the audio thread must build
    because nothing else can (the Pitch engine without a spare, or no worker). */
class SampleVoice
{
public:
    static constexpr int kChunk = 4096;
    static constexpr int kRingSize = 16384;
    static constexpr int kTail = 240;
    static constexpr int kStartFade = 24;
    static constexpr int kMaxFillAttempts = 32;

    SampleVoice() noexcept;
    ~SampleVoice();
    SampleVoice (const SampleVoice&) = delete;
    SampleVoice& operator= (const SampleVoice&) = delete;

    /** Device start or offline render: sizes every buffer, builds the three
        stretchers and leaves the voice silent with its sample kept. blockSize
        is the device's: the ahead streams' lead and reads are paced by it. */
    void prepare (double deviceRate, int blockSize);

    /** One block of n frames into left/right. With takeCommands the strip's
        queued commands are consumed at their offsets. Returns isSounding(). */
    bool render (PlayerState& ps, Transport& transport, float* left, float* right, int n, bool takeCommands) noexcept;

    /** The launch path hands the sample of a launched lane; a sample already
        pending is retired first (nothing happens when it cannot be). */
    void queueSample (PlayerState& ps, std::shared_ptr<const SampleData> s) noexcept;

    /** Silences the voice for a mode it does not serve: a 240-frame fade-out. */
    void stop() noexcept;
    void startFadeOut (int frames) noexcept;

    /** Brings the main stretcher up to the strip's settings; also called by
        the transport follower just before a start lands. */
    void updateStretcher (PlayerState& ps, Transport& transport) noexcept;

    bool isSounding() const noexcept { return playing || ringCount > 0 || tailIndex < tailSize; }
    /** Whether the next `frames` frames will call the stretcher for more
        output: playing live (not the rendered loop alone) with fewer frames
        in hand. The strip order of a parallel block starts with these, the
        costly ones. */
    bool stretchesWithin (int frames) const noexcept;
    bool needsRender (const PlayerState& ps) const noexcept;
    /** For a reader that waits for its streams (AheadChannel::exact): true
        when every stream the voice reads or takes over next has started
        and holds `frames` frames past where the voice reads it (or past its
        first frame, when that is later), so the next block plays them and
        never the gap. True when the voice reads no stream. */
    bool streamsHold (int frames) const noexcept;

    /** Output frames a start is moved ahead by: the active stretcher's latency
        (0 without one), or `latencyOverride` when a test sets it above 0. */
    int latency() const noexcept;
    int latencyOverride = 0;

    /** The region's end before a playing slice shortened it. */
    int32_t regionEndUnsliced() const noexcept { return unslicedEnd; }

    /** The last commands the voice took, so their timing can be checked. */
    static constexpr int kKept = 64;
    StripCommand taken[kKept] {};
    int64_t takenCount = 0;

    /** Set by the engine before each block: the slice set in SLICE mode, else null. */
    const SliceSet* slices = nullptr;
    int64_t underruns = 0;

    // Read by tests and the engine; written only by the voice.
    std::shared_ptr<const SampleData> sample, pendingSample, retiringSample;
    std::shared_ptr<const stems::StemSet> stemSet, pendingStemSet, retiringStemSet;
    StemGainFade stemFade;
    int32_t requestedMask = 0;
    bool snapGains = true;
    int32_t pendingWaitBlocks = 0;
    bool pendingForcedFade = false;

    std::unique_ptr<IStretcher> stretchers[3];
    IStretcher* active = nullptr;
    uint8_t activeSlot = 0;
    bool nextNoteSlot = false;
    StretchSettings settings;
    StretchFormat mainFormat;
    double deviceRate = 48000.0;
    int32_t blockSize = 512; ///< the device's block

    bool playing = false;
    bool loopMode = true;
    int32_t readPos = 0;
    double anchorBeat = 0.0;
    bool gate = false;
    int32_t regionStart = 0, regionEnd = 1;
    bool inputEnded = false;
    int32_t flushLeft = 0;
    int32_t produced = 0;
    int32_t noteStart = -1;
    float notePitch = 0.0f;
    float noteVelocity = 1.0f;
    int32_t noteSliceEnd = -1, noteSliceIndex = -1;
    bool noteFresh = false;
    int32_t noteLatency = 0;
    int32_t discardFrames = 0;
    int32_t latchedLoopLength = 0;
    bool latched = false;
    double exactLoopLength = 0.0;
    int32_t loopFadePoint = -1, loopFadeLength = 0;
    std::unique_ptr<IStretcher> parkedStretcher;
    /** The spectral stretcher of the other channel count beside slot 0's:
        the one slot 0 held before a change between a mono and a stereo
        sample, kept so the change back needs no wait for the worker. A mono
        stretcher plays only with its stereo twin resting here. */
    std::unique_ptr<IStretcher> restingStretcher;
    float pitchInSettings = 0.0f;
    int32_t sliceIndex = -1, sliceEnd = -1, sliceStart = -1;
    int32_t sustainStart = -1, sustainEnd = -1, sustainCrossfade = 0;
    bool held = false;
    bool inSustainCrossfade = false;
    bool gateMode = false;
    float velocityGain = 1.0f;
    bool stopAtLoopEnd = false;
    int32_t fadeOutLeft = 0, fadeOutLength = 0;
    int32_t fadeInLeft = 0, fadeInLength = 0;
    int32_t tailSize = 0, tailIndex = 0;
    int32_t ringRead = 0, ringCount = 0;
    float fadeInMs = 0.0f, fadeOutMs = 0.0f;

    // --- rendered-loop playback: a loop whose settings stay unchanged is
    // rendered once by the pre-render pool and played from that copy, joined
    // to the live stretcher by a correlation-matched crossfade.
    RenderedLoopPtr renderedLoop; ///< the rendered loop in use
    RenderedLoopPtr nextRenderedLoop; ///< a finished loop of the current key waiting to take over
    RenderedLoopPtr returningLoop; ///< a loop waiting for room in `retiredLoops`
    LoopRenderRequest parkedRequest; ///< a request that found `renderRequests` full
    bool requestParked = false;
    LoopRenderKey currentKey; ///< the key of the voice's current settings
    int32_t stableFrames = 0; ///< output frames `currentKey` has not changed, capped
    int32_t stableThreshold = 12000; ///< a quarter second of the device rate
    bool requested = false; ///< a request for `currentKey` was sent
    int32_t keyGeneration = 0;
    int32_t renderedIndex = 0; ///< next stored frame of `renderedLoop` to play
    int32_t nudge = 0; ///< -1, 0 or +1: a one-frame correction in progress
    int32_t nudgeStep = 0; ///< 0..95
    int32_t crossfadePos = 0; ///< 0 live only .. crossfadeLength rendered only
    int32_t crossfadeDir = 0; ///< +1 towards the rendered loop, -1 back to live
    int32_t crossfadeLength = 480;
    std::vector<float> defaultRenderedCurve, defaultLiveCurve, fittedRenderedCurve, fittedLiveCurve;
    const float* renderedCurve = nullptr;
    const float* liveCurve = nullptr;
    bool armed = false; ///< a crossfade to the rendered loop waits for the next bar start
    int32_t countdown = -1; ///< frames to that bar start in this block, -1 beyond it
    int32_t keepAlive = 0; ///< frames the restarted live stretcher runs before crossfading back
    int32_t preDelay = 0; ///< silence before a rendered start reaches its launch point
    bool loopNote = false; ///< a note plays in LOOP mode: no rendered loop until the next Start
    bool freshStretcher = false; ///< slot 0 holds a primed spare that has not run yet

    /** The phase-locked stored frame of the rendered loop at a transport
        position (0 without a loop). */
    double renderedIndexAt (Transport& transport, int64_t at) const noexcept;

    // --- ahead streams: while a looping strip stretches live, a stream
    // thread stretches it ahead into a ring and the voice only copies frames
    // from there (Reading). A start plays in the callback until its stream
    // takes over one lead later (Joining); a change starts a second stream
    // one lead ahead and the voice crossfades to it at that frame. A ring that
    // runs dry plays the resampler for the gap and counts it.
    enum AheadState : uint8_t
    {
        AheadOff,
        AheadJoining,
        AheadReading
    };
    uint8_t aheadState = AheadOff;
    int8_t aheadSlot = -1;       ///< the ring being read
    int8_t aheadNext = -1;       ///< the ring whose stream takes over at aheadFrom[aheadNext]
    uint32_t aheadGen[2] {};     ///< plans posted to each ring
    int64_t aheadFrom[2] {};     ///< the stamp each ring's newest stream starts at
    int32_t aheadFade = -1;      ///< frames into the crossfade to aheadNext, -1 none
    bool aheadGap = false;       ///< the resampler plays while the ring is dry
    int32_t aheadLead = 2048;    ///< max (2048, 4 blocks), or the grown lead
    /** The lead after a dry ring: twice the one that ran dry, up to
        kAheadLeadGrowth times the first; 0 until a ring runs dry. Kept while
        the device runs, so a stream thread held up once is not held up again
        by the same stall. */
    int32_t aheadGrownLead = 0;
    static constexpr int kAheadLeadGrowth = 4;
    int64_t clock = 0;           ///< stamp of the current block's first frame
    int64_t ringUnderruns = 0;   ///< times the ring ran dry
    LoopRenderKey aheadKey;      ///< the key of the newest stream posted
    int64_t aheadOffset = 0;     ///< transport position minus stamp when it was posted

private:
    /** Takes a sample from the strip's ring once the voice is silent (a
        sounding voice fades out after 16 blocks). True when the swap
        silenced the strip's playing loop, which then starts again in phase. */
    bool adoptSample (PlayerState& ps) noexcept;
    void adoptStemSet (PlayerState& ps) noexcept;
    void handleCommand (const StripCommand& c, PlayerState& ps, Transport& transport, int64_t at) noexcept;
    void startNote (PlayerState& ps, Transport& transport) noexcept;
    void updateRegion (PlayerState& ps) noexcept;
    void applySettings (PlayerState& ps, Transport& transport) noexcept;
    StretchSettings wantedSettings (PlayerState& ps, Transport& transport) const noexcept;
    bool fill() noexcept;
    void renderFrames (float* left, float* right, int from, int to) noexcept;
    void captureTail() noexcept;
    /** The next frame of the captured tail, faded linearly; leaves l, r alone when it is done. */
    void nextTailFrame (float& l, float& r) noexcept;
    void correctLoopDrift (Transport& transport) noexcept;
    double lockedPosition (Transport& transport, int64_t at) const noexcept;
    int32_t alignToLatency (int32_t p) const noexcept;
    int32_t inputInFlight() const noexcept;
    bool sustainApplies() const noexcept;
    bool takeProvisionedStretcher (PlayerState& ps, const StretchFormat& wanted) noexcept;
    /** Puts the resting stretcher into slot 0 when it is of format f (and
        slot 0's goes to rest); false when it is not. Not reset. */
    bool swapResting (const StretchFormat& f) noexcept;
    void selectStretcherSlot (int s) noexcept;
    void resetStretcher() noexcept;
    void clearRing() noexcept;
    /** Stem gains for input frames [from, to): false when the whole sample
        plays as it is, true when the stems must be mixed in. */
    bool updateStemGains (int32_t from, int32_t to, bool sustain) noexcept;
    /** Mixes the stems into the first n input frames at readPos. */
    void mixStems (int32_t n, bool sustain) noexcept;
    /** The sustain crossfade's weights and source frame at frame p, when p lies in it. */
    bool sustainBlend (int32_t p, float& a, float& b, int32_t& q) const noexcept;
    /** Into retiredStems, else parked; false when even the parking slot is taken. */
    bool retireStemSet (PlayerState& ps, std::shared_ptr<const stems::StemSet>& s) noexcept;

    // rendered-loop playback
    void updateRenderedLoop (PlayerState& ps, Transport& transport, int frames) noexcept;
    void readRendered (float& l, float& r) noexcept;
    void startRenderedCrossfade (int direction) noexcept;
    bool startFromRendered (PlayerState& ps, Transport& transport, double anchor, int64_t at) noexcept;
    void resetRenderedPlayback() noexcept;
    void prepareRenderedLoop() noexcept;
    LoopRenderKey keyNow() const noexcept;
    bool cacheable (const PlayerState& ps) const noexcept;
    bool renderedAlone() const noexcept;
    bool renderedTakesPart() const noexcept;
    bool returnLoop (PlayerState& ps, RenderedLoopPtr& loop) noexcept;
    void restartLiveInPhase (PlayerState& ps, Transport& transport, int64_t at) noexcept;

    // ahead streams
    void updateAhead (PlayerState& ps, Transport& transport) noexcept;
    bool primeLikeStart = false; ///< the plan being posted starts as the start's spare did
    /** The stream taking over was started with the start: it is taken
        over without a crossfade. Any later one is crossfaded, as live. */
    bool joinsAsStarted = false;
    /** What a voice needs to play from an ahead stream. */
    bool streamable() const noexcept;
    /** At a start, for a reader that waits for its streams: reads a stream
        from the start's first frame on. */
    void readStreamFromStart (PlayerState& ps, Transport& transport) noexcept;
    bool fillAhead() noexcept;
    bool fadeIntoNext (int room) noexcept;
    void leaveAhead (Transport* restartAt) noexcept;
    bool postPlan (int slot, Transport& transport, int64_t firstFrame) noexcept;
    void postStop (int slot) noexcept;
    void enterGap() noexcept;
    void leaveGap() noexcept;
    void appendToRing (const float* l, const float* r, int n) noexcept;
    /** Feeds one chunk of the region to the active stretcher. */
    void feedInput (int32_t chunk) noexcept;
    /** The stretcher that sets the loop's phase: the main one, also while
        the resampler covers a gap. */
    const IStretcher* phaseStretcher() const noexcept;

    std::vector<float> inputLeft, inputRight, pullLeft, pullRight, ringLeft, ringRight;
    std::vector<float> tailLeft, tailRight, spareTailLeft, spareTailRight;
    PlayerState* state = nullptr;
    int32_t unslicedEnd = 1; ///< the region end before a playing slice shortened it
    AheadChannel* aheadChannel = nullptr;
    std::unique_ptr<IStretcher> gapStretcher; ///< the resampler a dry ring falls back on
    Transport* blockTransport = nullptr;
    int64_t blockPosition = 0; ///< the transport's position at the block's start
    int64_t frameStamp = 0;    ///< stamp of the frame at the live ring's read index
    uint8_t stopsOwed = 0;     ///< rings whose stop found the plan ring full
};
} // namespace kobu
