#pragma once

#include "kobu/LoopRender.h"
#include "kobu/Relaxed.h"
#include "kobu/SampleData.h"
#include "kobu/SpscRing.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kobu
{
class Transport;

/** The bar count of 1, 2, 4, 8 or 16 nearest (in log2) to seconds at the
    tempo, the smaller one on a tie; 1 for a length of 0. */
double fitBars (double seconds, double bpm) noexcept;

/** The beat of the first bar line at or after the sample position: that
    bar's own beat on a bar's first sample, else the next bar's. 4/4. */
double nextBarBeat (const Transport& transport, int64_t position) noexcept;

/** The library preview player, mixed into the monitor pair: up to three
    voices, so a new sound can fade in while the last fades out. A sample
    plays once as it is, loops synced to the transport's bars and tempo, or
    is moved into the project key at the project tempo by a worker thread
    that renders it offline and follows later tempo changes.

    The message thread asks (play, playMoved, stop) through an 8-slot ring;
    the in-key worker hands its versions over through a 4-slot ring; the
    audio thread hands every sample it lets go back through a return ring
    (and four overflow slots behind it), which the message thread empties at
    its next call, so no sample is ever freed on the audio thread.

        // message thread                       // audio thread, every block
        player.play (sample, -6.0f, true);      player.setTempo (transport.tempo());
        ...                                     if (! player.isIdle())
        if (player.position() < 0.0f) ...           player.render (transport, l, r, n);
        player.collectGarbage(); */
class AuditionPlayer
{
public:
    enum CommandKind : int32_t
    {
        AsItIs = 0, ///< plays once at the sample's own speed
        Synced = 1, ///< loops in time with the transport
        Stop = 2,
        InKey = 3, ///< a moved version is being made; the voices wait for it
    };

    struct Command
    {
        CommandKind kind = Stop;
        std::shared_ptr<const SampleData> sample;
        float gain = 1.0f; ///< linear
        const SampleData* source = nullptr; ///< InKey: the sample the version is made from (identity only)
        uint32_t id = 0; ///< InKey: the request
    };

    /** A version from the in-key worker. */
    struct KeyedResult
    {
        std::shared_ptr<const SampleData> sample; ///< the moved version, or the source when none was made
        uint32_t id = 0;
        float gain = 1.0f;
        double beats = 0.0; ///< the loop's length in beats
        bool asIs = false; ///< no version was made: the source plays synced
        const SampleData* source = nullptr; ///< what the version was made from (identity only)
    };

    struct Voice
    {
        std::shared_ptr<const SampleData> sample;
        bool active = false;
        bool sounding = false; ///< false once released: the voice fades out
        bool synced = false; ///< follows the beat clock and loops
        float gain = 1.0f;
        double position = 0.0; ///< source frames, for voices that are not synced
        double step = 1.0; ///< source frames per output frame
        int32_t fadeInCount = 0; ///< counts the first 24 output frames
        float envelope = 1.0f;
        float fadeStep = 0.0f;
        int32_t fadeOutCount = 0; ///< frames left of the fade-out; 0 = not fading
        bool waiting = false; ///< synced, waiting for its bar line
        double startBeat = 0.0; ///< where the loop's phase is 0
        double loopBeats = 0.0;
        int64_t freeClock = 0; ///< frames counted while the transport stands
        bool lastPlaying = false;
        double lastBeat = 0.0;
        bool keyed = false; ///< plays an in-key version
        const SampleData* source = nullptr; ///< the in-key version's source (identity only)
        int32_t crossfadeCount = 0; ///< frames left of the 240-frame fade-in of a replacing voice
    };

    /** One in-key request. */
    struct KeyedJob
    {
        std::shared_ptr<const SampleData> sample;
        uint32_t id = 0;
        float gain = 1.0f;
        int32_t semitones = 0; ///< -24 .. 24
        double beats = 0.0; ///< 0 until fitted
        double bpm = 0.0; ///< 0 until known
    };

    /** What the in-key worker uses of the world; tests replace them. Set
        before the first in-key request, on the message thread. */
    struct WorkerHooks
    {
        std::function<double()> nowMs; ///< a steady clock in ms
        std::function<void (int)> sleepMs;
        std::function<RenderedLoopPtr (const LoopRenderRequest&, std::shared_ptr<const SampleData>,
                                       const Relaxed<int32_t>*, int32_t)>
            render; ///< the offline stretch render
        std::function<std::thread (std::function<void()>)> startThread; ///< may throw std::system_error
    };

    static constexpr int kVoices = 3;
    static constexpr int kOverflowSlots = 4;
    static constexpr int kFadeInFrames = 24;
    static constexpr int kFadeFrames = 240; ///< releases, one-shot ends and crossfades
    static constexpr int kMaxSemitones = 24;

    AuditionPlayer();
    /** Stops a running render at its next check and joins the worker. */
    ~AuditionPlayer();
    AuditionPlayer (const AuditionPlayer&) = delete;
    AuditionPlayer& operator= (const AuditionPlayer&) = delete;

    // ---- message thread ----------------------------------------------------------
    /** Plays the sample at the gain, once as it is or, synced, as a loop
        fitted to 1, 2, 4, 8 or 16 bars that starts on the transport's next
        bar line (at once while it stands). What sounded fades out. A sample
        of no frames acts as stop. False when the request ring is full (the
        request is dropped). */
    bool play (std::shared_ptr<const SampleData> sample, float gainDb, bool synced);
    /** Moves the loop by the semitones (clamped to +-24) at its length fitted
        to bars at the project tempo, rendered on the worker; what sounds
        keeps sounding until the version is ready. A loop whose version would
        be shorter than 960 frames or longer than 45 s plays as it is, synced,
        and so does every loop when the worker cannot start. A sample of no
        frames acts as stop. False when the request ring is full. */
    bool playMoved (std::shared_ptr<const SampleData> sample, float gainDb, int semitones);
    /** Fades out whatever sounds and forgets the waiting version. */
    void stop ();
    /** How far the sounding voice is through its sample or loop, 0..1; 0
        while a version is awaited; -1 while nothing sounds. */
    float position () const noexcept { return progress.load (std::memory_order_relaxed); }
    /** Frees the samples the audio thread let go of. */
    void collectGarbage ();
    void setWorkerHooks (WorkerHooks hooks);

    // ---- audio thread ----------------------------------------------------------------
    /** While no block renders: silences every voice, empties every ring and
        forgets every request. */
    void prepare (double sampleRate) noexcept;
    /** Nothing plays, nothing waits and nothing is left to hand back. */
    bool isIdle () const noexcept;
    /** The transport's tempo, stored every block; the worker follows it. */
    void setTempo (double t) noexcept { tempo.store (t, std::memory_order_relaxed); }
    /** Adds the voices into the pair; true when any of them sounded. */
    bool render (Transport& transport, float* left, float* right, int frames) noexcept;

private:
    friend struct AuditionPlayerProbe; // tests

    // Message thread.
    uint32_t nextRequest () noexcept;
    bool post (Command c);

    // Audio thread.
    void handle (Command& c, const Transport& t) noexcept;
    void startKeyed (KeyedResult& r, const Transport& t) noexcept;
    Voice* takeVoice () noexcept;
    void startSynced (Voice& v, std::shared_ptr<const SampleData>& s, float gain, const Transport& t) noexcept;
    void waitForBar (Voice& v, const Transport& t) noexcept;
    bool sendBack (std::shared_ptr<const SampleData>& s) noexcept;
    void sendBackOrDrop (std::shared_ptr<const SampleData>& s) noexcept;
    void stopVoice (Voice& v) noexcept;
    void flush () noexcept;
    int freeOverflow () const noexcept;
    bool renderVoice (Voice& v, const Transport& t, float* left, float* right, int frames) noexcept;
    static void release (Voice& v) noexcept;
    static float progressOf (const Voice& v) noexcept;

    // Worker.
    void runKeyedPass ();
    void makeKeyedVersion (KeyedJob& job);
    bool stillWanted (uint32_t id) const noexcept { return (uint32_t) generation.load() == id; }

    SpscRing<Command, 8> commands;
    SpscRing<std::shared_ptr<const SampleData>, 32> returned;
    SpscRing<KeyedResult, 4> results;
    std::mutex drainLock; // the return ring's consumers: the message thread and prepare

    std::atomic<float> progress { -1.0f };
    std::atomic<double> engineRate { 48000.0 };
    std::atomic<double> tempo { 0.0 };
    std::atomic<uint32_t> requestCounter { 0 };
    Relaxed<int32_t> generation { 0 }; ///< the newest request's number, as the render's stop check reads it
    std::atomic<uint32_t> awaitedId { 0 };

    // Audio thread only.
    Voice voices[kVoices];
    std::shared_ptr<const SampleData> overflow[kOverflowSlots];

    // The in-key worker: the pending slot, `pending` and `running` are
    // guarded by workerLock.
    WorkerHooks hooks;
    std::mutex workerLock;
    std::condition_variable wake;
    KeyedJob pendingJob;
    bool pending = false;
    bool running = false;
    std::thread worker;
};
} // namespace kobu
