#pragma once

#include "kobu/AheadStream.h"
#include "kobu/IStretcher.h"
#include "kobu/LoopRender.h"
#include "kobu/Relaxed.h"
#include "kobu/ThreadScheduling.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kobu
{
struct PlayerState;

/** Keeps a primed spare stretcher of the right format waiting for each
    registered strip player, and deletes the stretchers the audio thread gives
    back, reusing one when its format still fits. Building and priming a
    spectral stretcher allocates and runs the engine for thousands of frames,
    which the audio thread must never do.

    The worker produces into each player's `stretcherRing` and consumes its
    `retiredStretchers`; the audio thread counts every stretcher it takes in
    `stretcherDemand`. A pass installs a spare when the audio side has taken
    every one (installed == demand), or when the one spare waiting is of an
    outdated format, so a player normally has one spare, two just after a
    change of format, never more.

        StretchWorker worker { 48000 };
        worker.registerPlayer (&strip);   // message thread, before start
        worker.start (deviceRate);        // each time the device starts
        ...
        worker.stop();                    // joins the provisioning thread

    The offline render drives an unstarted worker of its own by calling
    provisionRound() on its thread. */
class StretchWorker
{
public:
    static constexpr int kRenderThreads = 4;
    /** Threads that stretch the live strips ahead of the audio thread, each
        serving every fourth registered strip. */
    static constexpr int kStreamThreads = 4;

    /** One render slot per registered player, for the loop pre-render. Slot i
        belongs to render thread i % 4 alone. */
    struct RenderSlot
    {
        PlayerState* player = nullptr; ///< not owned
        RenderedLoopPtr unpublished;   ///< a finished loop that found `renderedLoops` full
        LoopRenderRequest newest;      ///< the latest request taken from the player
        bool waiting = false;          ///< `newest` has not been rendered yet
    };

    struct ProvisionEntry
    {
        PlayerState* player = nullptr; ///< not owned; lives as long as the engine
        StretchFormat lastFormat { 48000, 0, 0, 0, 0 }; ///< format of the last spare installed
        Relaxed<int32_t> installed { 0 }; ///< spares put into the player's ring so far (written by the pass)
    };

    explicit StretchWorker (int sampleRate);
    ~StretchWorker();
    StretchWorker (const StretchWorker&) = delete;
    StretchWorker& operator= (const StretchWorker&) = delete;

    /** Message thread, before start: adds p (null is ignored) and sets its
        `stretcherReady`, so its audio side waits for spares rather than
        building stretchers itself. */
    void registerPlayer (PlayerState* p);

    /** Each time the device starts, with its rate. The first call starts the
        provisioning thread and the render pool; a call while running only
        takes the new rate, and the next passes replace the spares of the old
        rate. Not the audio thread. */
    void start (int deviceRate);

    /** Stops the render pool, then joins the provisioning thread. Not the
        audio thread; harmless when not running. */
    void stop();

    /** One pass over every registered player. The provisioning thread calls
        it; an offline render calls it on its own thread, never both. */
    void provisionRound();

    void addRenderSlot (PlayerState* p);
    /** Sets every registered player's `preRenderBusy` and starts the four
        render threads; nothing when the pool runs already. */
    void startRenderPool();
    /** Clears `preRenderBusy` and joins the render threads; a render in
        progress gives up within 16 passes of its loop. Nothing when the pool
        is not running. */
    void stopRenderPool();

    /** One render pass over slots first, first + stride, ...: deletes the
        loops each player gave back, publishes a loop that waited for room,
        keeps only the newest request and renders it when it is still of the
        player's generation. Returns the loops made. A render thread's own
        call; a test may drive it while no render thread serves those slots. */
    int renderSlots (int first, int stride);

    /** True when none of those slots holds a request or a loop waiting for
        room. The render thread's own call, after renderSlots(). */
    bool renderSlotsIdle (int first, int stride) const;

    /** One pass of the ahead streams of players first, first + stride, ...:
        takes their newest plans and writes each running stream up to its
        lead. Returns the frames written. A stream thread's own call; a test
        may drive it while the worker is not running. */
    int serveStreams (int first, int stride);

    /** True when none of those players' streams runs or waits to start. The
        serving thread's own call, after serveStreams(). */
    bool streamsIdle (int first, int stride) const;

    /** Message thread, before start: without the stream threads every live
        strip stretches in the audio callback (one core, comparisons). */
    void allowStreams (bool allowed) noexcept { streamsAllowed = allowed; }

    /** Message thread, before start: the stream threads and the
        provisioning thread, which builds their stretchers, take their
        scheduling from the audio thread's (see serveBelowAudioThread), each
        time it is published. Without it they keep the ordinary scheduling
        (tests, an offline render), as the render threads always do: a whole
        loop's render never runs at a real-time priority. */
    void followAudioThread (const AudioThreadScheduling* audio) noexcept { audioScheduling = audio; }

    /** The scheduling the stream threads got, once they have taken one;
        false before (benchmarks, the log). Any thread. */
    bool streamScheduling (ThreadScheduling& got) const noexcept;

    /** Times a strip's ahead ring ran dry under its voice, over all strips. */
    int64_t ringUnderruns() const noexcept;

    int registeredPlayers() const noexcept { return (int) entries.size(); }
    int sampleRate() const noexcept { return rate.load(); }
    bool isRunning() const noexcept { return running.load(); }
    bool renderPoolRunning() const noexcept { return poolRunning.load(); }
    /** The provisioning record of the i-th registered player. Change it only
        while no pass runs; `installed` may be read at any time (tests). */
    ProvisionEntry& provisionEntry (int i) { return entries.at ((size_t) i); }

private:
    void provisionLoop();
    void provision (bool stopWhenNotRunning);
    void provisionPlayer (ProvisionEntry& e, int sampleRate);
    /** Builds a stretcher for the player's stream thread when it wants one. */
    void provisionStreams (ProvisionEntry& e, int sampleRate);
    StretchSettings provisionRequest (const PlayerState& p, int sampleRate) const;

    void renderThread (int k);
    void streamThread (int k);
    /** Threads of a kind (the stream threads, the render threads) that,
        holding no work, sleep until the provisioning pass wakes them for some
        (or a long bound passes). */
    class Sleepers
    {
    public:
        /** Thread k sleeps until woken, while `running` holds. */
        void sleep (int k, const std::atomic<bool>& running);
        void wake();
        /** Bit k: thread k sleeps. */
        uint32_t sleeping() const noexcept { return mask.load(); }

    private:
        static constexpr int kBoundMs = 250;
        std::mutex lock; ///< never taken by the audio thread
        std::condition_variable woken;
        uint64_t wakes = 0; ///< under lock
        std::atomic<uint32_t> mask { 0 };
    };
    /** The provisioning thread, each pass: wakes the sleeping stream and
        render threads when a plan, a request or a loop given back waits for
        one of them. */
    void wakeSleepers();
    void startStreams();
    void stopStreams();
    void reportUnderruns();
    /** A stream or the provisioning thread's: takes the scheduling below the
        audio thread's when a new one was published since `seen`; `report`
        (one stream thread) publishes it for streamScheduling and the log. */
    void followScheduling (bool report, uint32_t& seen);
    void publish (RenderSlot& slot);

    std::vector<RenderSlot> slots; ///< the render slots, one per registered player
    std::atomic<bool> poolRunning { false };
    std::thread renderThreads[kRenderThreads];
    std::vector<ProvisionEntry> entries;
    std::thread provisioning;
    std::atomic<bool> running { false };
    std::atomic<int> rate;
    std::vector<float> scratchL, scratchR;
    std::mutex lifecycle; ///< start and stop only; never taken by a pass

    std::vector<std::unique_ptr<AheadStreams>> streams; ///< one per registered player
    std::thread streamThreads[kStreamThreads];
    std::atomic<bool> streamsRunning { false };
    Sleepers streamSleepers, renderSleepers;
    bool streamsAllowed = true;
    const AudioThreadScheduling* audioScheduling = nullptr;
    /** What stream thread 0 got: the generation it followed (0 none yet) and the scheduling. */
    std::atomic<uint32_t> streamsFollowed { 0 };
    std::atomic<int32_t> streamPolicy { 0 }, streamPriority { 0 }, streamNice { 0 };
    int64_t underrunsLogged = 0; ///< the provisioning thread's last report
    int passesSinceReport = 0;
};
} // namespace kobu
