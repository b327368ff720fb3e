#pragma once

#include "kobu/DeckPlayer.h"
#include "kobu/KitEngine.h"
#include "kobu/LaunchOption.h"
#include "kobu/MasterState.h"
#include "kobu/NoteScheduler.h"
#include "kobu/PlayerState.h"
#include "kobu/PolyVoices.h"
#include "kobu/SampleVoice.h"
#include "kobu/SpscRing.h"
#include "kobu/StripCommand.h"
#include "kobu/StripRenderPool.h"
#include "kobu/ThreadScheduling.h"
#include "kobu/analysis/AuditionPlayer.h"
#include "kobu/dsp/ChannelEq.h"
#include "kobu/fx/RackState.h"
#include "kobu/fx/TunePool.h"
#include "kobu/synth/SynthEngine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace kobu
{
class Transport;

/** One channel's live input for one block. A null right means mono: use left. */
struct InputFeed
{
    const float* left = nullptr;
    const float* right = nullptr;
    float gain = 1.0f;
};

/** The start of the bar at or after pos. */
int64_t nextBarStart (const Transport& transport, int64_t pos) noexcept;

/** The audio engine: the live state of the 24 strips and the 32 extra
    live-input channels, each strip's audio-thread state, the mixer buses,
    the master settings and the master bus.

    The interface keeps plain pointers to the PlayerState records and to
    `master`; they never move after construction. The render runs only after
    prepare, on the audio thread, and never allocates. */
class Engine
{
public:
    static constexpr int kStrips = 24;
    static constexpr int kExtraChannels = 32;
    static constexpr int kMaxBlock = 8192;
    static constexpr float kSilence = 1e-5f;

    struct TransposeEntry
    {
        int64_t bar = -1;
        float semitones[kStrips] {};
    };

    struct PitchModeChange
    {
        int32_t strip = -1;
        int64_t bar = -1;
        bool pitchMode = false;
    };

    struct PendingPitchMode
    {
        int64_t bar = -1;
        bool pitchMode = false;
        bool pending = false;
    };

    /** Mute, solo and pan gains of one channel, moved per sample. */
    struct ChannelGains
    {
        float muteGain = 1.0f;
        float soloGain = 1.0f;
        float lastPan = 0.0f;
        float panL = 1.0f;
        float panR = 1.0f;
    };

    /** A strip's audio-thread state. */
    struct StripAudio
    {
        SampleVoice sampler;
        PolyVoices polyVoices;
        dsp::ChannelEq eq;
        NoteScheduler scheduler;
        std::shared_ptr<const SliceSet> slices;
        std::shared_ptr<const SliceSet> slicesOut;
        synth::SynthEngine synth;
        KitEngine kit;
        DeckPlayer deck;
        dsp::ChannelEq keyEq;
        dsp::ChannelEq auxEq;
        bool auxLive = false;
        bool auxUsed = false;
        float auxXfade = 0.0f;
        InstrumentEventList instrumentEvents;
        bool wasInstrument = false;
        int32_t lastStemKey = -1;
        bool audible = false;
        SmoothedValue inputGain { 1.0f };
        bool inputLive = false;
        int32_t tailSamples = 0;
        ChannelGains gains;
        std::unique_ptr<fx::RackState> rack;
        float synthOpening = 0.0f;
    };

    /** An extra live-input channel's audio-thread state. */
    struct ExtraChannel
    {
        dsp::ChannelEq eq;
        std::unique_ptr<fx::RackState> rack;
        SmoothedValue inputGain { 1.0f };
        bool inputLive = false;
        int32_t tailSamples = 0;
        bool audible = false;
        bool processed = false;
        ChannelGains gains;
        bool silent = true;
    };

    Engine();
    ~Engine();
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    /** Device thread while no block runs (or the offline render's thread):
        sizes every buffer for blocks of up to blockSize (clamped 1..8192).
        Waits for the synth's banks to be built unless the engine was told
        to take them when built. */
    void prepare (double sampleRate, int blockSize);

    /** Message thread, before prepare: the engine does not wait for the
        synth's banks. They are built on a thread of their own, and the audio
        thread hands them to the synth strips at the first block after they
        are done (until then a synth strip is silent). For the live engine,
        whose start must not wait; an offline render's engine waits. */
    void takeWavetablesWhenBuilt();

    /** Device thread right after prepare, while no block runs: what shows as
        playing plays on after the device restart. While the transport plays,
        a LOOP playing from its sample starts again in phase with its clip's
        first beat (a short gap, then the loop where it would be), and one
        playing a track goes on, unless the rate changed, which the deck
        cannot follow: it stops and shows so; strips played by their parts
        go on with their next notes; a strip still waiting for its start is
        stopped (its start is forgotten). Stopped, the strips the play button
        will start stay as they are. */
    void resumeAfterRestart (bool transportPlaying, bool rateChanged) noexcept;

    /** Message thread, before the device starts (never while a block runs):
        renders the strips on `pool`'s workers and the audio thread from now
        on, or one after another on the audio thread alone when pool is null
        or has no workers. Both give the same output to the bit. The pool
        must outlive its use here. Allocates each render thread's scratch. */
    void useRenderPool (StripRenderPool* pool);

    /** The block size the device delivers, when the buffers are sized
        larger: the sample voices pace their ahead streams by it. Device
        thread, before prepare. Until set, the prepared size stands for it. */
    void setDeviceBlockSize (int frames) noexcept { deviceBlockSize = std::max (0, frames); }

    /** The scheduling of the thread that renders the blocks, read at the
        first block after each prepare: the stretcher worker's stream threads
        take theirs from it. */
    AudioThreadScheduling audioScheduling;

    /** Audio thread: one block into outL/outR (overwritten). The click pair
        (may be null) goes to the monitor path, kept out of the take pair;
        either feed array may be null. */
    void render (Transport& transport, float* outL, float* outR, int frames, const float* clickL,
                 const float* clickR, const InputFeed* stripInputs, float* takeL, float* takeR,
                 const InputFeed* extraInputs) noexcept;

    /** render() up to the master bus, for a bus run on a thread of its own
        behind it (the offline render): the mix into outL/outR and the send
        buses filled, the ducker followed; masterFx's other units and
        `master`'s ramps are left to the bus's thread, which follows a master
        of its own holding the same settings (MasterFx::followBus). No
        inputs, click or audition. Returns the frames mixed. */
    int renderMix (Transport& transport, float* outL, float* outR, int frames) noexcept;

    // --- launches ------------------------------------------------------------------

    /** Message thread: queues a launch snapshot. False (and the snapshot is
        destroyed here, on the caller's thread) when it is empty or the ring
        is full. The caller's pointer is empty afterwards in every case. */
    bool pushOption (OptionPtr&& option) noexcept;

    /** Message thread: the oldest snapshot the audio thread has finished
        with, or null. The caller destroys it. */
    OptionPtr popRetiredOption() noexcept;

    /** Audio thread, once per block: adopts the newest queued snapshot and
        lands it on its bar. */
    void adoptQueuedOption (Transport& transport, int64_t blockStart, int n) noexcept;

    /** Audio thread, once per block after adoptQueuedOption: every strip's
        clip state follows the transport and the user's start/stop requests. */
    void followTransport (Transport& transport, int64_t blockStart, int n) noexcept;

    /** Audio thread: the block's note-ons and note-offs of one strip. Returns
        the number of note-ons. */
    int scheduleNotes (PlayerState& ps, StripAudio& sa, Transport& transport, int n, int mode) noexcept;

    /** Frames a strip's start is moved ahead for its player's latency. */
    int startLatency (int strip) const noexcept;

    /** A part or fill on its way into its strip's ring: every producer keeps
        the one the ring refused in a list of these and hands it over again
        from its timer with retryPending. A part may carry the roll loop that
        goes with it; the loop is written into the strip only after the part
        was pushed. */
    struct PendingPattern
    {
        int strip = -1;
        bool fill = false;
        PatternPtr pattern;
        std::optional<RollLoop> loop; ///< parts only: the new roll loop, written once the part is in
    };

    /** What one retryPending handed over; bit i stands for strip i. */
    struct PendingReport
    {
        uint32_t parts = 0; ///< a part went into the strip's ring
        uint32_t fills = 0; ///< a fill went into the strip's ring
        uint32_t loops = 0; ///< a part's roll loop was written into the strip
        bool done = true;   ///< nothing is left waiting

        bool accepted (int strip, bool fill) const noexcept
        {
            return strip >= 0 && strip < kStrips && (((fill ? fills : parts) >> strip) & 1u) != 0;
        }
    };

    /** Message thread: loads a whole project into the running engine: tempo,
        master settings and the first 24 players, snapped; parts and fills
        go through the strips' rings, each part's roll loop after it. What
        does not fit yet is returned, so the caller's timer can hand it over
        with retryPending. */
    std::vector<PendingPattern> applySession (const SessionData& d, Transport& transport);

    /** Message thread: hands over what fits now, in list order per strip and
        ring (one that waits holds back the later ones of its ring), writes
        the roll loop of each part that went in, and keeps the rest. Records
        of no strip 0..23 are dropped. */
    PendingReport retryPending (std::vector<PendingPattern>& pending) noexcept;

    /** Message thread: hands one pattern into its ring of the given strip
        (the item's strip number is not read): on success writes a part's
        roll loop after the push, releases the item's pattern and returns
        true; with the ring full nothing changes. */
    static bool handOver (PlayerState& ps, PendingPattern& item) noexcept;

    /** Message thread: adds a pattern to a producer's pending list. A newer
        edit replaces one still waiting for the same strip and ring, which is
        released here; a roll loop the older one carried and the newer does
        not stays with the newer. */
    static void keepPending (std::vector<PendingPattern>& pending, PendingPattern item);

    /** Message thread: the running engine as a project record (notes are
        the caller's to add). */
    SessionData captureSession (const Transport& transport) const;

    /** Writes the stored master settings into the live master record. */
    static void applyMasterSettings (const SessionData& d, MasterState& m, bool snap) noexcept;

    /** Message thread: a key change of all 24 strips at a bar, and a strip's
        switch between PITCH and stretched playback at a bar. False when the
        ring is full (the caller keeps the change and retries from its timer)
        or, for the pitch mode, the strip is outside 0..23. */
    bool scheduleTranspose (int64_t bar, const float (&semitones)[kStrips]) noexcept;
    bool schedulePitchMode (int strip, int64_t bar, bool pitchMode) noexcept;

    /** Published when a launch lands. */
    Relaxed<int64_t> adoptedTicket { 0 };
    Relaxed<bool> optionQueued { false };

    /** Message thread: returns extra channel k (0..31) to its defaults. */
    void resetExtraChannel (int k) noexcept;

    /** Sum of the sample voices' underrun counters. */
    int64_t underruns() const noexcept;

    /** The library preview voice. */
    AuditionPlayer& auditionVoice() noexcept { return audition; }
    PlayerState& strip (int i) noexcept { return *strips[(size_t) i]; }
    PlayerState& extra (int k) noexcept { return *extras[(size_t) k]; }
    /** Mixer channel c (0..55): strip c, or extra channel c − 24 from 24 on. */
    PlayerState& channel (int c) noexcept { return c < kStrips ? strip (c) : extra (c - kStrips); }
    StripAudio& stripAudioOf (int i) noexcept { return *stripAudio[(size_t) i]; }
    ExtraChannel& extraAudioOf (int k) noexcept { return extraAudio[(size_t) k]; }
    bool isStripLive (int i) const noexcept { return stripLive[(size_t) i]; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    int getDeviceBlockSize() const noexcept
    {
        return deviceBlockSize > 0 ? std::min (deviceBlockSize, blockSize) : blockSize;
    }
    float getRampStep() const noexcept { return rampStep; }

    /** The send and key buses of the last block (side 0 left, 1 right);
        audio-thread buffers, read by meters and tests after a block. */
    const float* delaySendBus (int side) const noexcept { return (side == 0 ? delaySendL : delaySendR).data(); }
    const float* reverbSendBus (int side) const noexcept { return (side == 0 ? reverbSendL : reverbSendR).data(); }
    const float* keyBus (int side) const noexcept { return (side == 0 ? keyL : keyR).data(); }

    // --- mixer arithmetic (audio thread) -----------------------------------------
    static void addInput (SmoothedValue& gain, const float* inL, const float* inR, float* outL, float* outR,
                          int n) noexcept;
    /** One render thread's working buffers: every strip a thread renders
        uses that thread's set. */
    struct RenderScratch
    {
        std::vector<float> workL, workR, tailL, tailR, keySrcL, keySrcR;
    };
    void addTail (RenderScratch& s, int n) noexcept;
    void runChannelEq (dsp::ChannelEq& eq, PlayerState& ps, float openFrom, float openTo, float* L, float* R,
                       int n) noexcept;
    float measure (PlayerState& ps, const float* workL, const float* workR, const float* auxL, const float* auxR,
                   bool withAux, int n, float& mainPeak, float& auxPeak) noexcept;
    void applyFader (PlayerState& ps, ChannelGains& gains, const float* workL, const float* workR, float* outL,
                     float* outR, float* auxL, float* auxR, bool withAux, bool keyFromChannel,
                     const float* keySrcL, const float* keySrcR, bool keyFromPads, float* keyOutL, float* keyOutR,
                     int n) noexcept;
    void mixChannel (PlayerState& ps, ChannelGains& gains, bool anySolo, const float* inL, const float* inR,
                     const float* auxL, const float* auxR, bool withAux, float* outL, float* outR, int n) noexcept;
    void settleIdle (PlayerState& ps, ChannelGains& gains, bool anySolo) noexcept;

    // --- hand-over rings (message thread pushes) ---------------------------------
    SpscRing<TransposeEntry, 8> transposeRing;
    SpscRing<PitchModeChange, 32> pitchModeRing;

    /** Published each block: a strip's clip start beat while playing, else NaN. */
    std::array<Relaxed<double>, kStrips> launchBeat {};

    /** Tempo carried by the last adopted launch snapshot (0 none); the Rig
        takes it by exchange after each block. */
    std::atomic<double> optionTempo { 0.0 };
    std::atomic<int32_t> optionsAdopted { 0 };

    MasterState master;
    MasterFx masterFx;

    /** The four TUNE instances every insert chain draws from. */
    fx::TunePool tunePool;

private:
    /** What every strip of the block is rendered with. */
    struct StripBlock
    {
        Transport* transport = nullptr;
        int64_t pos = 0;
        int n = 0;
        bool playing = false, anySolo = false;
        const InputFeed* stripInputs = nullptr;
        int barOffset = 0;
    };
    /** One strip's whole block, on whichever render thread takes it: it
        touches only its own strip's state, its own output buffers and that
        thread's scratch. Both render paths call it. */
    void renderStrip (int i, RenderScratch& scratch, const StripBlock& b) noexcept;
    /** The poly voices' settings of this block, from the strip's. */
    void setPolySettings (PlayerState& ps, StripAudio& sa, double tempo) noexcept;
    /** The poly voices into l, r with the sample voice's stems. */
    void renderPoly (PlayerState& ps, StripAudio& sa, float* l, float* r, int n) noexcept;
    /** Item `item` of a parallel block: the strip at that place in `renderOrder`. */
    static void renderStripJob (void* engine, int item, int thread) noexcept;
    void renderExtra (int k, int n, bool anySolo, const InputFeed* extraInputs) noexcept;
    /** Everything of a block before the master bus; follow() whole when
        followsBus, its ducker's half alone otherwise. Returns the frames mixed. */
    int mixBlock (Transport& transport, float* outL, float* outR, int frames, const InputFeed* stripInputs,
                  const InputFeed* extraInputs, bool followsBus) noexcept;
    void takeTranspositions (Transport& transport, int64_t pos, int n, bool playing) noexcept;
    void takePitchModes (Transport& transport, int64_t pos, int n, bool playing) noexcept;
    void advanceEq (PlayerState& ps, int n) noexcept;
    void postCommand (PlayerState& ps, uint8_t kind, int offset, double anchorBeat) noexcept;
    void stopStrip (int i, int offset) noexcept;
    void landOption (SessionData::Option& o, Transport& transport, int offset, bool playing) noexcept;

    OptionRing optionRing;
    OptionRing retiredOptions;
    OptionPtr currentOption;

    int64_t pendingStart[kStrips] {};
    double pendingStartBeat[kStrips] {};
    bool pendingFromTop[kStrips] {};
    TransposeEntry transposeNow;
    bool transposePending = false;
    PendingPitchMode pendingPitchMode[kStrips] {};
    float rampStep = 1.0f / 240.0f;
    bool wasPlaying = false;

    std::array<std::unique_ptr<PlayerState>, kStrips> strips;
    std::array<std::unique_ptr<StripAudio>, kStrips> stripAudio;
    /** One forced deck start a block over all decks; strips render on several
        threads, so the decks take it atomically. */
    std::atomic<int32_t> workBudget { 1 };
    std::array<std::unique_ptr<PlayerState>, kExtraChannels> extras;
    std::array<ExtraChannel, kExtraChannels> extraAudio;
    std::vector<float> extraOutL, extraOutR;
    AuditionPlayer audition;
    std::vector<float> monitorL, monitorR;
    std::vector<float> stripOutL, stripOutR, stripAuxL, stripAuxR;
    std::array<bool, kStrips> stripLive {};
    /** The order a parallel block hands strips out in: those about to stretch
        first, so the costly strips start at once and the cheap ones fill the
        gaps (the last strip taken decides when the block ends). The mix stays
        in strip order, so the order changes no sample. */
    std::array<int, kStrips> renderOrder {};
    /** One per render thread; 0 is the audio thread's. */
    std::vector<RenderScratch> scratch = std::vector<RenderScratch> (1);
    StripRenderPool* renderPool = nullptr;
    StripBlock stripBlock;
    /** Each strip's contribution to the key bus, summed in strip order once
        every strip is done, so the bus does not depend on which thread
        finished first. */
    std::vector<float> stripKeyL, stripKeyR;
    std::array<bool, kStrips> stripKeyed {};
    std::vector<float> keyL, keyR, duck;
    std::vector<float> delaySendL, delaySendR, reverbSendL, reverbSendR;
    double sampleRate = 48000.0;
    int blockSize = 512;
    /// The synth's shared banks: from prepare, or from the audio thread once built.
    std::atomic<const synth::WavetableStore*> wavetables { nullptr };
    bool wavetablesWhenBuilt = false;
    void adoptWavetables() noexcept;
    int deviceBlockSize = 0; ///< 0: not told
};
} // namespace kobu
