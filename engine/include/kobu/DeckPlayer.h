#pragma once

#include "kobu/DeckMailbox.h"
#include "kobu/IStretcher.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleVoice.h"
#include "kobu/ui/DeckLaunch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace kobu
{
class Transport;

/** The player of a LOOP strip that holds a whole track (TRACK mode): a song
    with a beat grid, a start point, a CUE point that can carry a loop, loops
    of a quarter bar to 32 bars, jumps by and to bars, and launches that land
    on the next bar, the next sixteenth or at once.

    Audio thread only, apart from `prepare` (while no block runs). The
    message thread never touches it: tracks and deck commands arrive through
    the strip's deck mailbox (`PlayerState::deck`), start and stop through the
    strip's command queue, and what the deck does goes back as the mailbox's
    status once per block. Nothing here allocates or frees in `render`.

    A jump is planned first (`jump`), then armed on one of the two voices,
    then handed over at its launch sample. Each voice is a time-stretcher fed
    from the track through a segment table that maps the voice's own frames
    onto track frames (loops included, with a crossfade at every seam). A
    jump never moves a playing stretcher: the silent voice gets a fresh one,
    starts early enough to cover its latency and crossfades in so that the
    crossfade ends exactly at the launch sample. */
class DeckPlayer
{
public:
    enum State : int32_t
    {
        Empty = 0, ///< no track
        Loaded = 1, ///< a track, silent, positions from the start point
        Free = 2, ///< playing without following the transport
        Gliding = 3, ///< a new grid was set while playing: the rate glides for a bar
        Synced = 4, ///< the deck's beat follows the transport's
    };

    enum JumpKind : uint8_t
    {
        Launch = 0,
        ToBar = 1,
        ByBars = 2,
        BarResync = 3,
        GridResync = 4,
        RateResync = 5,
        DriftResync = 6,
        ToTime = 7,
        StemSwitch = 8,
    };

    static constexpr int32_t kNoBar = std::numeric_limits<int32_t>::min();
    static constexpr int kMaxSegments = 8;
    static constexpr int kMaxQueuedLoops = 4;
    static constexpr double kMinLoopBeats = 1.0;
    static constexpr double kMaxLoopBeats = 128.0;
    /** Grid tempos are held within this range: beyond it no beat position
        would stay a usable number. */
    static constexpr double kMinGridBpm = 1.0;
    static constexpr double kMaxGridBpm = 1000.0;
    /** Times, beats and bar lengths from outside are held within this size. */
    static constexpr double kMaxMagnitude = 1e9;

    /** A loop of `bars` bars in beats: 1 to 128. */
    static double loopBeatsOfBars (double bars) noexcept
    {
        return std::clamp (bars * 4.0, kMinLoopBeats, kMaxLoopBeats);
    }

    /** A loop as a voice plays it. The timeline frame x plays track frame
        x - offset outside the loop. */
    struct LoopSpan
    {
        bool loops = false;
        double offset = 0.0;
        double loopStart = 0.0; ///< timeline frame at which the loop begins
        double loopSource = 0.0; ///< track frame at the loop start
        double loopLength = 0.0; ///< track frames
        double loopStartBeat = 0.0;
        double loopBeats = 0.0;
        bool exiting = false; ///< the loop was left and ends at exitAt
        double exitAt = 0.0;
    };

    /** A span that applies from timeline frame `from` on. */
    struct Segment : LoopSpan
    {
        double from = -1e300;
        bool fadeIn = false; ///< crossfades from the previous segment over loopXfade frames
    };

    static constexpr int kRingFrames = 16384;
    static constexpr int kInputFrames = 4096;

    struct Voice
    {
        Voice();
        std::unique_ptr<IStretcher> stretcher;
        int64_t inputPos = 0; ///< timeline frame of the next frame to push into the stretcher
        double rate = 1.0; ///< track seconds per second of output
        bool active = false;
        double outputPos = 0.0; ///< timeline frame of the output at the start of the present block
        std::vector<float> ringLeft, ringRight; ///< stretched output waiting to be played
        int32_t ringRead = 0;
        int32_t ringFilled = 0;
        int32_t skipFrames = 0; ///< stretched frames still to discard before the first one played
        Segment segments[kMaxSegments];
        int32_t segmentCount = 0;
        StemGainFade stemFade; ///< lengths in track frames
        int32_t stemMaskWanted = 0;
        bool stemFirst = true;
    };

    /** The one planned jump or launch. */
    struct Jump
    {
        bool pending = false;
        bool armed = false;
        uint8_t kind = Launch;
        bool atBeat = true; ///< lands on transport beat launchBeat, else on launchSample
        double launchBeat = 0.0;
        int64_t launchSample = 0;
        double step = 4.0; ///< grid step a missed launch moves on by
        double targetFrame = 0.0; ///< track frame that sounds at the launch
        bool hasGrid = false;
        double bpm = 0.0, firstBeatSec = 0.0; ///< the grid adopted at the launch
        double transportBeat = 0.0;
        double trackBeat = 0.0;
        int32_t bar = 0; ///< ToBar: target bar
        int32_t bars = 0; ///< ByBars: bars to move
        bool now = false; ///< launch as soon as the next voice is ready
        LoopSpan loop; ///< the loop the new voice starts with (offset 0)
        int64_t armedAt = 0;
    };

    struct QueuedLoop
    {
        uint8_t action = DeckCommand::LoopSet;
        double value = 0.0;
        double at = std::numeric_limits<double>::quiet_NaN();
    };

    DeckPlayer() noexcept;
    ~DeckPlayer();
    DeckPlayer (const DeckPlayer&) = delete;
    DeckPlayer& operator= (const DeckPlayer&) = delete;

    /** Device start or offline render, no block running: the device rate (not
        above 0 becomes 48000), the largest block (at least 1), the block
        buffers for it and the fades that follow from the rate. */
    void prepare (double deviceRate, int maxBlock);

    /** The engine points every deck at its shared work budget: one unit a
        block for a stretcher that must start at once, taken atomically since
        strips render on several threads. */
    void setWorkBudget (std::atomic<int32_t>* workBudget) noexcept
    {
        budget = workBudget != nullptr ? workBudget : &ownBudget;
    }

    /** The request a deck's voice plays with: the strip's stretch request for
        a track of trackRate at deviceRate, untransposed, with Pitch served by
        the spectral stretcher, the finer pitch quality and the time ratio of
        the voice's rate. The stretcher worker builds a deck's spares for it. */
    static StretchSettings voiceRequest (
        const PlayerState& ps, double trackRate, double deviceRate, double rate) noexcept;

    /** One block: takes tracks, deck commands and (with takeEvents) the
        strip's start and stop events, moves the voices on, hands over a jump
        whose launch sample arrives, and publishes the status. Writes the first
        min(frames, maxBlock) frames of left and right. */
    void render (PlayerState& ps, const Transport& transport, float* left, float* right, int frames,
        bool takeEvents) noexcept;

    /** The strip left LOOP mode while the deck still sounds: stops it, so the
        next render (without events) plays its fade as a tail. */
    void stopForModeChange() noexcept;

    /** The deck renders this strip: a LOOP strip whose deck holds a track or
        has one waiting in its ring. Else the sample voice plays it. */
    bool isDeckStrip (const PlayerState& ps) const noexcept;

    bool holdsTrack() const noexcept { return track != nullptr; }
    /** A voice is active or the stop fade runs. */
    bool isSounding() const noexcept;
    /** The deck has anything to do; a deck strip counts as silent only while
        this is false. */
    bool needsRender (const PlayerState& ps) const noexcept;

    // Read by the engine and by tests; written only by the deck.
    double deviceRate = 48000.0;
    int32_t maxBlock = 512;
    int32_t xfadeFrames = 480;
    int32_t stopFadeFrames = 240;
    int32_t lead = 8192; ///< how far ahead of the block a jump must be planned, transport samples
    int64_t blockStart = 0;
    int32_t blockFrames = 0;

    DeckTrackPtr track, trackPending, trackOut;
    bool ejectRequested = false;
    bool resumeAfterLoad = false;
    double trackRate = 48000.0;
    double bpm = 0.0;
    double firstBeatSec = 0.0;
    double startBeat = 0.0;
    double startSec = 0.0;
    bool cueSet = false;
    bool cueInBeats = true;
    double cueBeat = 0.0;
    double cueSec = 0.0;
    double cueLoopBeats = 0.0;
    bool cueHeld = false;
    bool loopOn = false;
    double loopStartBeat = 0.0;
    double loopBeats = 0.0;

    Voice voices[2];
    int32_t activeVoice = 0;
    std::unique_ptr<IStretcher> nextStretcher;
    std::atomic<int32_t> ownBudget { 1 };
    std::atomic<int32_t>* budget = &ownBudget;
    std::unique_ptr<IStretcher> retireSlots[4];
    std::vector<float> inputLeft, inputRight; ///< kInputFrames each
    std::vector<float> blockLeft[2], blockRight[2]; ///< one pair per voice, maxBlock each

    std::shared_ptr<const stems::StemSet> stemSet, pendingStemSet, spareStemSet;
    int32_t stemMask = 0; ///< the applied stem selection
    int32_t stemRestarts = 0;

    // Monitoring, read by tests and benchmarks.
    double drift = 0.0; ///< last measured drift, track frames
    int64_t lastLaunchSample = -1;
    int32_t underruns = 0;
    int32_t driftResyncs = 0;
    int32_t rateResyncs = 0;
    int64_t lastArmedAt = -1;
    double lastTrackBeat = 0.0, lastTransportBeat = 0.0;
    bool rateChangeSeen = false;
    const IStretcher* lastStretcher = nullptr;
    int32_t lastLatency = 0;
    int64_t rateChangeAt = 0;

    bool playing = false;
    bool stopping = false;
    int32_t stopFadeLeft = 0;
    int32_t state = Empty;
    bool synced = false;
    double syncTransportBeat = 0.0, syncTrackBeat = 0.0;
    int64_t glideStart = 0;
    double glideSamples = 1.0;
    double glideFromRate = 1.0;
    bool glideDone = false;
    Jump jump;
    bool deferredGrid = false;
    double deferredBpm = 0.0, deferredFirstBeat = 0.0;
    int32_t deferredBar = kNoBar;
    int32_t pressedBar = kNoBar;
    bool restartPending = false;
    double restartBeat = 0.0;
    bool deferredTime = false;
    double deferredTimeSec = 0.0;
    int32_t deferredBars = 0;
    QueuedLoop queuedLoops[kMaxQueuedLoops];
    int32_t queuedLoopCount = 0;
    int32_t launchGrid = ui::deck::Bar;
    double loopXfade = 480.0; ///< loop-seam crossfade in track frames

    Voice& playingVoice() noexcept { return voices[activeVoice]; }
    const Voice& playingVoice() const noexcept { return voices[activeVoice]; }

    /** Voice helpers, public so their timeline arithmetic can be checked. */
    double timelineToTrack (const Voice& v, double x) const noexcept;
    void appendSegment (Voice& v, const LoopSpan& span, double from, bool fadeIn) noexcept;

private:
    // commands and events
    void takeCommand (PlayerState& ps, const Transport& t, const DeckCommand& c) noexcept;
    void takeEvent (const Transport& t, const StripCommand& e) noexcept;

    // tracks
    void pushRetired (PlayerState& ps) noexcept;
    bool retireStretcher (PlayerState& ps, std::unique_ptr<IStretcher>& s) noexcept;
    void supplyStretcher (PlayerState& ps) noexcept;
    StretchFormat wantedFormat (const PlayerState& ps) const noexcept;
    void handOverTracks (PlayerState& ps, const Transport& t) noexcept;
    bool handBackTrack (PlayerState& ps) noexcept;
    void takeTrack (PlayerState& ps, DeckTrackPtr incoming) noexcept;

    // planning
    void stop() noexcept;
    void resetJump() noexcept;
    void beginJump (uint8_t kind) noexcept;
    void placeOnGrid (const Transport& t) noexcept;
    void placeByGrid (const Transport& t) noexcept;
    void takeDeckGrid() noexcept;
    void launchFromStart (const Transport& t) noexcept;
    void launchAt (const Transport& t, double beat, int64_t notBefore) noexcept;
    void planToBar (const Transport& t, int32_t bar) noexcept;
    void planBarResync (const Transport& t) noexcept;
    void computeTarget (const Transport& t) noexcept;
    void barJump (PlayerState& ps, const Transport& t, int32_t bar, bool launchBar) noexcept;
    void adoptPendingGrid() noexcept;
    void moveStartByBars (int32_t n) noexcept;
    void jumpBars (const Transport& t, int32_t n) noexcept;
    void setGrid (const Transport& t, double tempo, double first) noexcept;
    void seek (PlayerState& ps, const Transport& t, double seconds) noexcept;
    void glideCheck (const Transport& t) noexcept;

    // loops and CUE
    void loopAction (uint8_t action, double value, double at) noexcept;
    void stoppedLoopAction (uint8_t action, double value) noexcept;
    void voiceLoopAction (Voice& v, uint8_t action, double value, double at) noexcept;
    void relength (Voice& v, double beats, double input) noexcept;
    void cueDown (PlayerState& ps, const Transport& t) noexcept;
    void backToCue() noexcept;
    void setLoopAtStart (double beats) noexcept;
    bool atCuePoint() const noexcept;
    double cueBeatNow() const noexcept;
    double cueTimeNow() const noexcept;

    // the voices
    double inputPerOutput (double rate) const noexcept;
    double rateNow (const Transport& t) const noexcept;
    double handOverRate (const Transport& t) const noexcept;
    void armHandOver (PlayerState& ps, const Transport& t) noexcept;
    void moveOn (const Transport& t) noexcept;
    bool spendWork() noexcept;
    void resyncChecks (const Transport& t) noexcept;
    void planResync (const Transport& t, uint8_t kind) noexcept;
    void renderVoices (PlayerState& ps, const Transport& t, float* left, float* right, int frames) noexcept;
    void renderVoice (PlayerState& ps, Voice& v, float* left, float* right, int frames) noexcept;
    void fillInput (Voice& v, int frames, bool plain, bool withStems) noexcept;
    void readFrame (double trackFrame, const stems::StemGains* g, float& l, float& r) const noexcept;
    void readSegment (const Segment& s, double x, const stems::StemGains* g, float& l, float& r) const noexcept;
    static void pullIntoRing (Voice& v) noexcept;
    static void skipInRing (Voice& v) noexcept;
    static void emptyRing (Voice& v) noexcept { v.ringRead = v.ringFilled = v.skipFrames = 0; }

    // stems
    bool stemsBelong() const noexcept;
    void takeStemSets (PlayerState& ps) noexcept;
    void releaseStemSet (PlayerState& ps, std::shared_ptr<const stems::StemSet>& s) noexcept;
    void applyStemSelection (PlayerState& ps, const Transport& t) noexcept;
    void writeStemHints() noexcept;
    bool chunkStems (Voice& v, int frames) noexcept;
    void completeHandOver (PlayerState& ps, const Transport& t) noexcept;
    void replayDeferred (PlayerState& ps, const Transport& t) noexcept;
    void endStopFade (PlayerState& ps, const Transport& t) noexcept;

    // positions
    bool hasGrid() const noexcept { return bpm > 0.0; }
    bool anyVoiceActive() const noexcept { return voices[0].active || voices[1].active; }
    double secondsPerBeat() const noexcept { return 60.0 / bpm; }
    double frameOfBeat (double beat, double gridBpm, double gridFirst) const noexcept;
    double beatOfFrame (double frame) const noexcept;
    double trackBeats() const noexcept;
    int32_t lastBar() const noexcept;
    double snap (double beat) const noexcept;
    int64_t leadPoint() const noexcept;
    double nextBar (const Transport& t) const noexcept;
    double nextSixteenth (const Transport& t) const noexcept;
    double nextBeat (const Transport& t) const noexcept;
    double launchBeatOf (const Transport& t) const noexcept;
    int64_t launchSampleOf (const Transport& t) const noexcept;
    LoopSpan spanOfBeats (double startBeat, double beats) const noexcept;
    LoopSpan deckLoopSpan() const noexcept;
    double voiceBeatAt (const Transport& t, double transportBeat) const noexcept;
    bool queuedSetWaits() const noexcept;

    void publish (PlayerState& ps) noexcept;
};
} // namespace kobu
