#pragma once

#include "kobu/DeckMailbox.h"
#include "kobu/EventQueue.h"
#include "kobu/IStretcher.h"
#include "kobu/LoopRender.h"
#include "kobu/Pattern.h"
#include "kobu/Relaxed.h"
#include "kobu/SessionData.h"
#include "kobu/SmoothedValue.h"
#include "kobu/SpscRing.h"
#include "kobu/fx/Rack.h"
#include "kobu/synth/Patch.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kobu
{
struct SampleData;
struct SliceSet;
struct KitSet;
struct AheadChannel;
namespace stems
{
struct StemSet;
}
namespace library
{
struct OnsetMap;
}

/** What a strip plays. */
enum PlayMode : int32_t { ModeLoop = 0, ModeOneShot = 1, ModeSlice = 2, ModeSynth = 3, ModeKit = 4 };

/** Frames of a sample that a player plays. */
struct PlayRegion
{
    int32_t start = 0;
    int32_t end = 1;             ///< one past the last frame
    int32_t loopStart = -1;      ///< sustain loop, -1 when none
    int32_t loopEnd = -1;
    int32_t loopEndUnclamped = -1; ///< LOOP: where the loop length ends, maybe past the sample
    double exactLoopLength = 0.0;  ///< LOOP with a loop length: its exact length in frames
};

struct RateAndPitch
{
    double timeRatio = 1.0;   ///< output frames per input frame
    double pitchFactor = 1.0;
};

/** One channel's live state, shared by the interface and the audio thread:
    the 24 strips (id 0..23) and the 32 extra live-input channels (24..55).

    Each record is allocated once by the engine and never moves, so widgets
    keep plain pointers to it. Settings have one writer (the message thread);
    values the audio thread publishes have the audio thread as their only
    writer. Objects travel to the audio thread through the hand-over rings
    and leave through the retire rings, so the audio thread never allocates
    or frees. Nothing here is locked. */
struct PlayerState
{
    PlayerState() noexcept;
    ~PlayerState();
    PlayerState (const PlayerState&) = delete;
    PlayerState& operator= (const PlayerState&) = delete;

    // --- identity and region --------------------------------------------------
    int32_t id = 0;
    Relaxed<int32_t> mode { ModeLoop };
    SmoothedValue markerL { 0.0f };
    SmoothedValue markerS { 0.0f };
    SmoothedValue markerE { 1.0f };
    Relaxed<bool> linkSL { true };
    SmoothedValue markerLS { 0.0f };
    SmoothedValue markerLE { 1.0f };
    Relaxed<bool> sustainLoop { false };
    SmoothedValue loopXfadeMs { 10.0f };
    Relaxed<int32_t> loopLengthBarsX100 { 0 };
    Relaxed<int32_t> seqLengthBarsX100 { 0 };
    Relaxed<bool> loopFollowsRoll { false };
    Relaxed<int32_t> loopStartBarsX100 { 0 };
    SmoothedValue sampleBpm { 124.0f };
    Relaxed<bool> bpmManual { false };
    SmoothedValue pitchSemitones { 0.0f };
    SmoothedValue detuneCents { 0.0f };
    SmoothedValue fadeInMs { 0.0f };
    SmoothedValue fadeOutMs { 0.0f };
    Relaxed<bool> gateOn { false };
    SmoothedValue gateReleaseMs { 60.0f };

    synth::Patch synth;

    /** The KIT mode's live state; pad index 0..7 throughout. */
    struct KitState
    {
        KitState() noexcept;

        SmoothedValue padVolume[8];
        SpscRing<std::shared_ptr<const KitSet>, 4> kitRing;
        SpscRing<std::shared_ptr<const KitSet>, 16> retiredKits;
        std::atomic<uint32_t> padHits[8] {};
        Relaxed<float> padPeak[8] {};
        Relaxed<bool> padMuted[8] {};
        SmoothedValue padGain[8];
        SmoothedValue padDrive[8];
        Relaxed<uint8_t> keySource { 0 };
        Relaxed<bool> padDuck[8] {};
        Relaxed<bool> kitMixFlag { true };
        Relaxed<float> duckGain { 1.0f };
        Relaxed<uint16_t> padPlaying { 0x00FF }; ///< bits 0..7 pads on; bit 8 snap request
        Relaxed<uint8_t> padsInEffect { 0xFF };
    };
    KitState kit;

    // --- mixer ----------------------------------------------------------------
    SmoothedValue volume { 0.85f };
    SmoothedValue delaySend { 0.0f };
    SmoothedValue reverbSend { 0.0f };
    SmoothedValue sidechainAmount { 0.0f };
    SmoothedValue trimGain { 1.0f };
    SmoothedValue pan { 0.0f };
    Relaxed<bool> mute { false };
    Relaxed<bool> solo { false };
    Relaxed<bool> isSidechainSource { false };
    SmoothedValue eqHpFreq { 20.0f };
    SmoothedValue eqHpRes { 0.0f };
    SmoothedValue eqLpFreq { 20000.0f };
    SmoothedValue eqLpRes { 0.0f };
    SmoothedValue eqMidFreq { 1000.0f };
    SmoothedValue eqMidGainDb { 0.0f };
    SmoothedValue eqLowGainDb { 0.0f };
    SmoothedValue eqHighGainDb { 0.0f };
    SmoothedValue drive { 0.0f };
    Relaxed<bool> poly { false };

    /** Keys held on the MIDI input: bit k stands for pitch offset k - 36
        (offsets -36..+36); bits 64..72 live in bits 0..8 of the second word. */
    std::atomic<uint64_t> heldNotes[2] {};
    std::atomic<int32_t> heldNotesVersion { 0 };

    // --- stretching -------------------------------------------------------------
    Relaxed<int32_t> engine { 3 };
    Relaxed<bool> pitchMode { false };
    Relaxed<int32_t> sigBlock { 4096 };
    Relaxed<int32_t> sigInterval { 1024 };
    Relaxed<float> sigTonality { 0.0f };
    Relaxed<float> sigFormant { 0.0f };
    Relaxed<bool> sigFormantComp { false };
    Relaxed<float> sigFormantBase { 0.0f };
    Relaxed<int32_t> bungeeHop { 0 };
    Relaxed<int32_t> rbEngine { 1 };
    Relaxed<int32_t> rbWindow { 1 };
    Relaxed<int32_t> rbTransients { 0 };
    Relaxed<int32_t> rbDetector { 0 };
    Relaxed<int32_t> rbPhase { 0 };
    Relaxed<int32_t> rbPitchQuality { 1 };
    Relaxed<bool> rbSmoothing { false };
    Relaxed<bool> rbStereoTog { true };
    Relaxed<bool> rbFormantOn { false };
    Relaxed<float> rbFormantScale { 0.0f };

    // --- launching and published play state --------------------------------------
    std::atomic<uint8_t> launchRequest { 0 }; ///< 1 start, 2 stop; taken by exchange with 0
    std::atomic<int64_t> launchAt { -1 };     ///< taken by exchange with -1
    Relaxed<uint8_t> clipState { 0 };         ///< 0 stopped, 1 queued, 2 playing
    Relaxed<double> clipStartBeat { 0.0 };
    /** A LOOP launched while this is above 0 starts that many beats before
        the end of its loop, its passes starting as many beats after the
        launch: what an offline render warms the stretcher with. */
    Relaxed<double> launchLeadBeats { 0.0 };
    Relaxed<float> levelPre { 0.0f };
    Relaxed<float> levelPost { 0.0f };
    Relaxed<bool> sounding { false };
    Relaxed<int64_t> playFrame { 0 };
    Relaxed<double> rollBeat { -1.0 };
    Relaxed<double> rollBarBeat { -1.0 };

    EventQueue commands;

    SpscRing<std::shared_ptr<const SampleData>, 4> sampleRing;
    SpscRing<std::shared_ptr<const SampleData>, 64> retiredSamples;
    Relaxed<int32_t> stemMask { 0 };
    Relaxed<int32_t> stemPlayState { 0 };
    SpscRing<std::shared_ptr<const stems::StemSet>, 4> stemRing;
    SpscRing<std::shared_ptr<const stems::StemSet>, 16> retiredStems;

    PatternRing<4> partRing;
    PatternRing<16> retiredPatterns;
    PatternRing<4> fillRing;
    std::atomic<int64_t> fillBar { -1 };
    PatternRing<4> followRing;
    std::atomic<int64_t> followBar { -1 };
    std::atomic<int32_t> followId { -1 };

    Relaxed<int32_t> sliceType { 2 };
    Relaxed<int32_t> sliceGridDiv32 { 8 };
    Relaxed<float> transientAmount { 0.5f };
    SpscRing<std::shared_ptr<const SliceSet>, 4> sliceRing;
    SpscRing<std::shared_ptr<const SliceSet>, 16> retiredSlices;

    SpscRing<std::unique_ptr<IStretcher>, 4> stretcherRing;
    SpscRing<std::unique_ptr<IStretcher>, 8> retiredStretchers;
    std::atomic<int32_t> stretcherDemand { 0 };
    Relaxed<bool> stretcherReady { false };
    /** Channels the voice's sample is stretched as (1 when its two channels
        are the same): written by the voice, read by the stretcher worker so
        that the spares it builds fit. */
    Relaxed<int32_t> stretchChannels { 2 };
    /** Whether the voice holds the stereo stretcher of the format it wants
        (playing, or resting beside a mono one): written by the voice, read by
        the stretcher worker, which builds a mono sample's spares stereo until
        it does. A stereo stretcher plays a mono sample alike, and a stereo
        sample loaded next then plays stereo from its first block. */
    Relaxed<bool> stereoKept { false };
    Relaxed<bool> stretcherWanted { false };
    Relaxed<bool> preRenderAllowed { true };
    Relaxed<bool> preRenderBusy { false };
    Relaxed<int32_t> renderGeneration { 0 };
    Relaxed<bool> renderPending { false };
    SpscRing<LoopRenderRequest, 4> renderRequests; ///< voice to render thread
    SpscRing<RenderedLoopPtr, 4> renderedLoops;    ///< render thread to voice
    SpscRing<RenderedLoopPtr, 8> retiredLoops;     ///< voice to render thread, which deletes them
    /** The strip's ahead streams (a stretch thread writes, the voice reads);
        made by the stretcher worker when it registers the strip, else none. */
    std::unique_ptr<AheadChannel> ahead;

    fx::Rack fx;

    /** The TRACK deck's hand-over area: tracks and deck commands in, dropped
        tracks out, the published deck status. */
    DeckMailbox deck;

    // --- operations -------------------------------------------------------------

    /** Frames to play of a sample of `frames` frames recorded at sampleRate.
        Reads the markers' written values. Any thread. */
    PlayRegion playRegion (int frames, float sampleRate, int loopLengthBarsX100) const noexcept;

    /** Where a SLICE player cuts `sample` now, as fractions of its frames:
        the slice points of its slice type, tempo, grid and transient amount
        over its played region, from the musician's own `cuts` or the
        sample's `onsets` (used for transients only; may be null). Any
        thread but the audio thread: it allocates. */
    std::vector<float> slicePoints (const SampleData& sample, const std::vector<float>& cuts,
        const library::OnsetMap* onsets) const;

    /** The tempo of the material: max(20, own tempo or the given one). */
    double sourceBpm (double tempo) const noexcept;

    /** Time ratio (clamped 0.05..20) and pitch factor for playing at targetBpm. */
    RateAndPitch rateAndPitch (double targetBpm, double sampleRate, double deviceRate,
                               float transposeSemitones) const noexcept;

    /** True when the player's sound is not stretched to a tempo of its own,
        so it follows the given tempo: never a LOOP, always a KIT; a 1-SHOT
        on the turntable (poly or PITCH) or without its own tempo set
        (bpmManual off); a SLICE or SYNTH only on the turntable. A strip
        reports a tempo of its own only when this is false. */
    bool isTempoFree() const noexcept;

    /** The roll loop in beats: the part length when set, else the part's own
        length (at least 4), or 4 without a part. */
    double rollLoopLength (const Pattern* part) const noexcept;

    /** Where the roll loop starts in the part, in beats. */
    double rollLoopStart() const noexcept;

    /** The roll loop as written now. Any thread; the read has acquire
        ordering, so every part pushed before the loop was written is found
        in partRing after this returns. */
    RollLoop rollLoop() const noexcept;

    /** Writes both roll loop fields with release ordering. A producer that
        sends a new part with a new loop writes the loop only after the part's
        push returned true (Engine::retryPending does), so the audio thread
        never plays the new loop with the old notes. Message thread. */
    void setRollLoop (RollLoop loop) noexcept;

    /** Writes a player's stored sound and play settings (and with withMix its
        mixer settings) into this live record; snap jumps the smoothers.
        Leaves pan, mute, solo, the insert slots, notes and sample alone, and
        without withRollLoop the roll loop too (a caller that sends the part
        writes it after the push). Any single thread: every field is one word. */
    void applyPlayer (const SessionData::Player& p, bool snap, bool withMix, bool withRollLoop = true) noexcept;

    /** The stored mixer settings: volume, sends, sidechain, kit keying, EQ, drive. */
    void applyMix (const SessionData::Player& p, bool snap) noexcept;

    /** applyMix, then the pan (clamped to -1..1). */
    void applyMixAndPan (const SessionData::Player& p, bool snap) noexcept;

    /** Message thread: the channel's settings into a record, as a project
        stores them: volume, sends, sidechain, EQ, drive, pan, mute, solo and
        the insert slots in play order. */
    void captureMixer (SessionData::Player& p) const noexcept;

    /** Audio thread: makes room for a pattern slot to be overwritten. True
        when the slot may be overwritten (empty, or its pattern moved into
        the spare or the return ring, leaving the slot empty); false when the
        return ring is too full, so the caller keeps its new pattern queued.
        Never frees a pattern. */
    bool retire (PatternPtr& slot, PatternPtr& spare) noexcept;

    /** The stretch request for playing at tempoBpm now: Pitch while pitchMode
        or poly is on, else the stored engine; the ratios of rateAndPitch; the
        sample-to-device rate ratio; the tuning values and this player's id.
        Any thread (reads the written values). */
    StretchSettings stretchRequest (double tempoBpm, double sampleRate, double deviceRate,
                                    float transposeSemitones) const noexcept;

    // --- deck commands: message thread, the deck mailbox's only producer. Each
    // posts one command with the fields its kind does not use zeroed, and
    // returns false (the command lost) when 31 commands already wait.

    bool postDeckCommand (int32_t launchGrid) noexcept;                 ///< SetLaunch: a ui::deck::Launch
    bool postDeckSetGrid (double bpm, double firstBeatSec) noexcept;    ///< SetGrid; bpm 0 removes the grid
    bool postDeckJumpToBar (int32_t bar) noexcept;                      ///< JumpToBar
    bool postDeckSeek (double seconds) noexcept;                        ///< SetCueTime
    bool postDeckEject() noexcept;                                      ///< Eject
    bool postDeckJumpBars (int32_t bars) noexcept;                      ///< JumpBars, signed
    bool postDeckLoop (double bars) noexcept;                           ///< LoopSet
    bool postDeckLoopHalve() noexcept;                                  ///< LoopHalve
    bool postDeckLoopDouble() noexcept;                                 ///< LoopDouble
    bool postDeckLoopExit() noexcept;                                   ///< LoopExit
    bool postDeckCueDown() noexcept;                                    ///< CueDown
    bool postDeckCueUp() noexcept;                                      ///< CueUp
    bool postDeckRestoreCue (double beat, double loopBars) noexcept;    ///< RestoreCue; beat NaN: no CUE
    bool postDeckPadPress (int32_t bar) noexcept;                       ///< LaunchBar

    /** Message thread, every display frame: the deck's newest status; never
        blocks. The fresh record (version 0) when no stable copy was read. */
    DeckStatus readDeckStatus() const noexcept;
};
} // namespace kobu
