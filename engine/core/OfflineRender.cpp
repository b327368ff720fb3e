#include "kobu/OfflineRender.h"

#include "kobu/AheadStream.h"
#include "kobu/Engine.h"
#include "kobu/KitSet.h"
#include "kobu/LoopRender.h"
#include "kobu/Pattern.h"
#include "kobu/SampleData.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemSet.h"
#include "kobu/StretchWorker.h"
#include "kobu/Transport.h"
#include "kobu/listening/Onsets.h"
#include "kobu/listening/SlicePoints.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace kobu
{
namespace
{
constexpr double kDefaultRate = 48000.0;
constexpr int kMinBlock = 64;
constexpr int kMaxBlock = 8192;
/** The launch must come within this much rendered audio. */
constexpr double kLaunchLimitSeconds = 120.0;
constexpr const char* kNoMemory = "not enough memory to render it";
/** How long a LOOP plays before the pass it is captured from: two bars. */
constexpr double kWarmBeats = 8.0;

bool kitHasSound (const KitSet* kit) noexcept
{
    if (kit == nullptr)
        return false;
    return std::any_of (kit->pads.begin (), kit->pads.end (),
        [] (const auto& pad) { return pad != nullptr && pad->frames >= 1; });
}

OfflineRender refuse (const char* text)
{
    OfflineRender out;
    out.error = text;
    return out;
}

/** The session the private engine plays: the player as the musician hears it
    in the mix, with the master bus reduced to its effects and every other
    player silent. */
SessionData renderSession (const SessionData& session, int player, bool isolate)
{
    SessionData s = session;
    if (isolate)
        s.isolatePlayer (player);
    s.masterVolume = 1.0f;
    s.filterPos = 0.0f;
    s.sidechainOn = false;
    s.clipOn = false;
    s.compOn = false;
    s.limitOn = false;
    for (size_t i = 0; i < s.players.size (); ++i)
    {
        if ((int)i == player)
            continue;
        auto& other = s.players[i];
        other.notes.clear ();
        other.volume = 0.0f;
        other.delaySend = 0.0f;
        other.reverbSend = 0.0f;
        // A solo elsewhere would mute the rendered player and leave a silent file.
        other.solo = false;
    }
    return s;
}

/** What a 1-SHOT or SLICE player with an empty roll plays in its pass: a
    launch alone starts neither, so the pass gets a part of its own, made
    of the one hit of a 1-SHOT, or of a SLICE's slices where its played
    region has them, at the player's speed. The part's loop is longer than
    the pass, so nothing comes round again inside it. */
void giveOnePlay (PlayerState& p, const SampleData& sample, const std::vector<float>& slices, double passSamples,
    double barSamples, double tempo, double rate)
{
    const double beatSamples = barSamples / 4.0;
    std::vector<Note> notes;
    if (p.mode == ModeOneShot)
        notes.push_back (Note { 0.0, passSamples / beatSamples, 0, 1.0f });
    else
    {
        const PlayRegion region = p.playRegion (sample.frames, sample.sampleRate, p.loopLengthBarsX100);
        const double speed = p.stretchRequest (tempo, sample.sampleRate, rate, 0.0f).speedRatio ();
        if (!(speed > 1e-9))
            return;
        const auto frameOf = [&] (size_t k)
        { return std::clamp ((double)sample.frames * slices[k], (double)region.start, (double)region.end); };
        for (size_t k = 0; k < slices.size (); ++k)
        {
            const double from = frameOf (k);
            const double to = k + 1 < slices.size () ? frameOf (k + 1) : (double)region.end;
            if (to > from)
                notes.push_back (Note { (from - region.start) / speed / beatSamples, (to - from) / speed / beatSamples,
                    (int32_t)k, 1.0f });
        }
    }
    if (notes.empty ())
        return;
    const auto bars = (int32_t)std::floor (passSamples / barSamples) + 2;
    const RollLoop loop { bars * 100, 0 };
    if (p.partRing.push (makePartPattern (notes, loop.seqLengthBarsX100)))
        p.setRollLoop (loop);
}

bool stopAsked (const OfflineRenderOptions& o) noexcept
{
    return o.stop != nullptr && o.stop->load (std::memory_order_relaxed);
}

/** The master bus of a render on a thread of its own, one block or more
    behind the channels: the channels' thread mixes a block into a slot of a
    small ring and goes on with the next while this thread runs the bus on
    the slots in order. The bus follows a master of its own that takes the
    engine's settings with each block, so every block meets the units in the
    state it would in line: the output is the same to the bit. Where no
    thread can be started the bus runs in line. */
class BusStage
{
public:
    BusStage (Engine& e, int blockFrames) : engine (e), fx (e.masterFx), bus (e.master)
    {
        for (auto& slot : slots)
            for (auto* v : { &slot.left, &slot.right, &slot.delayL, &slot.delayR, &slot.reverbL, &slot.reverbR })
                v->assign ((size_t) blockFrames, 0.0f);
        try
        {
            worker = std::thread ([this] { drain(); });
        }
        catch (const std::system_error&)
        {
        }
    }

    ~BusStage() { finish(); }

    BusStage (const BusStage&) = delete;
    BusStage& operator= (const BusStage&) = delete;

    /** Room for the frames to be kept; before the first kept block. */
    void reserve (size_t frames)
    {
        left.reserve (frames);
        right.reserve (frames);
    }

    /** The channels' thread: one block mixed and handed to the bus; kept
        blocks are appended to the output once the bus has run on them. */
    void mix (Transport& transport, int frames, bool keep)
    {
        Slot& slot = slots[(size_t) (handed % kSlots)];
        if (worker.joinable())
        {
            std::unique_lock<std::mutex> lock (mutex);
            mixerWaits = true;
            roomFreed.wait (lock, [this] { return handed - done < kSlots; });
            mixerWaits = false;
        }
        slot.tempo = transport.tempo(); // as the bus would read it in line, before the block
        slot.frames = engine.renderMix (transport, slot.left.data(), slot.right.data(), frames);
        const auto bytes = sizeof (float) * (size_t) slot.frames;
        std::memcpy (slot.delayL.data(), engine.delaySendBus (0), bytes);
        std::memcpy (slot.delayR.data(), engine.delaySendBus (1), bytes);
        std::memcpy (slot.reverbL.data(), engine.reverbSendBus (0), bytes);
        std::memcpy (slot.reverbR.data(), engine.reverbSendBus (1), bytes);
        slot.settings.takeSettings (engine.master);
        slot.keep = keep;
        if (! worker.joinable())
        {
            run (slot);
            ++handed;
            ++done;
            return;
        }
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock (mutex);
            ++handed;
            wake = busWaits && handed - done >= kBatch;
        }
        if (wake)
            blockHanded.notify_one();
    }

    /** Waits for the bus to finish every block handed; false when the
        output could not be kept (no memory). */
    bool finish()
    {
        if (worker.joinable())
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                closing = true;
            }
            blockHanded.notify_one();
            worker.join();
        }
        return ! failed;
    }

    std::vector<float> left, right; ///< the kept blocks, after the bus

private:
    static constexpr int64_t kSlots = 8;
    /** A bus that has caught up sleeps until this many blocks wait for it:
        one wake for several blocks rather than one a block. */
    static constexpr int64_t kBatch = kSlots / 2;

    struct Slot
    {
        std::vector<float> left, right, delayL, delayR, reverbL, reverbR;
        MasterState settings;
        double tempo = 120.0;
        int frames = 0;
        bool keep = false;
    };

    void run (Slot& slot) noexcept
    {
        bus.takeSettings (slot.settings);
        fx.followBus (bus, slot.frames, slot.tempo);
        fx.process (bus, slot.delayL.data(), slot.delayR.data(), slot.reverbL.data(), slot.reverbR.data(),
                    slot.left.data(), slot.right.data(), slot.frames);
        fx.outputStage (bus, slot.left.data(), slot.right.data(), nullptr, nullptr, slot.frames, nullptr, nullptr);
        if (! slot.keep || failed)
            return;
        try
        {
            left.insert (left.end(), slot.left.begin(), slot.left.begin() + slot.frames);
            right.insert (right.end(), slot.right.begin(), slot.right.begin() + slot.frames);
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
        }
    }

    void drain()
    {
        const juce::ScopedNoDenormals noDenormals; // as the channels' thread runs
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (mutex);
                if (done == handed)
                {
                    busWaits = true;
                    blockHanded.wait (lock, [this] { return handed - done >= kBatch || closing; });
                    busWaits = false;
                    if (done == handed)
                        return;
                }
            }
            run (slots[(size_t) (done % kSlots)]);
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock (mutex);
                ++done;
                wake = mixerWaits;
            }
            if (wake)
                roomFreed.notify_one();
        }
    }

    Engine& engine;
    MasterFx& fx;
    MasterState bus;
    std::array<Slot, (size_t) kSlots> slots;
    std::mutex mutex;
    std::condition_variable blockHanded, roomFreed;
    int64_t handed = 0, done = 0; ///< blocks handed to the bus and run by it; under the mutex while it runs
    bool busWaits = false, mixerWaits = false; ///< under the mutex: who sleeps for the other
    bool closing = false;
    bool failed = false; ///< the bus thread's until it is joined
    std::thread worker;
};

/** The stretch of a LOOP on a thread of its own, ahead of the channels: the
    player's ahead streams, written by this thread as the live engine's
    stream threads write them, while the channels' thread renders. Before
    each block the channels' thread waits until the streams its voice reads
    hold the frames that block and the next take-over need, so the voice
    never plays the gap; a stream gives the very frames of the stretcher in
    the callback, so the output is the same to the bit. Where no thread can
    be started the voice stretches in line. */
class StreamStage
{
public:
    StreamStage (StretchWorker& w, PlayerState& p, const SampleVoice& v, double rate, int blockFrames)
        : worker (w),
          player (p),
          voice (v),
          wanted (crossfadeFrames ((uint32_t) rate) + 4 * blockFrames),
          refill (std::max (wanted + blockFrames, AheadRing::kCapacity / 4))
    {
        if (player.ahead == nullptr)
            return;
        try
        {
            thread = std::thread ([this] { serve(); });
        }
        catch (const std::system_error&)
        {
            return;
        }
        player.ahead->exact = true;
        player.ahead->served = true;
    }

    ~StreamStage() { finish(); }

    StreamStage (const StreamStage&) = delete;
    StreamStage& operator= (const StreamStage&) = delete;

    /** Before a block: waits for the voice's streams, building the
        stretchers they ask for meanwhile (the provisioner is this
        thread's). Gives up only on a stop, or when a stream makes no
        progress for seconds (the voice then plays the gap, as live). */
    void await (const OfflineRenderOptions& options)
    {
        if (! thread.joinable())
            return;
        std::unique_lock<std::mutex> lock (mutex);
        for (int idle = 0; ! voice.streamsHold (wanted) && idle < kIdleLimit && ! stopAsked (options);)
        {
            const uint64_t pass = passes;
            ++kicks;
            moved.notify_one();
            lock.unlock();
            worker.provisionRound();
            lock.lock();
            if (! served.wait_for (lock, std::chrono::milliseconds (10), [&] { return passes != pass; }))
                ++idle;
        }
    }

    /** After a block: the voice has read on, so the streams have room. The
        thread is woken only once they hold less than `refill` frames ahead
        of the voice (or a new stream has begun): it then writes up to its
        lead at one go, one wake for many blocks rather than one a block. */
    void readOn()
    {
        if (! thread.joinable() || voice.streamsHold (refill))
            return;
        {
            std::lock_guard<std::mutex> lock (mutex);
            ++kicks;
        }
        moved.notify_one();
    }

    /** Stops the thread; the frames it wrote. */
    int64_t finish()
    {
        if (! thread.joinable())
            return written;
        {
            std::lock_guard<std::mutex> lock (mutex);
            closing = true;
        }
        moved.notify_one();
        thread.join();
        player.ahead->served = false;
        player.ahead->exact = false;
        return written;
    }

private:
    static constexpr int kIdleLimit = 500; ///< 10 ms each

    void serve()
    {
        const juce::ScopedNoDenormals noDenormals; // as the channels' thread runs
        std::unique_lock<std::mutex> lock (mutex);
        while (! closing)
        {
            const uint64_t seen = kicks;
            lock.unlock();
            const int wrote = worker.serveStreams (0, 1);
            written += wrote;
            lock.lock();
            ++passes;
            served.notify_one();
            if (wrote == 0)
                moved.wait (lock, [&] { return closing || kicks != seen; });
        }
    }

    StretchWorker& worker;
    PlayerState& player;
    const SampleVoice& voice;
    const int wanted, refill;
    std::mutex mutex;
    std::condition_variable moved, served;
    uint64_t kicks = 0, passes = 0; ///< under the mutex
    int64_t written = 0; ///< this thread's until it is joined
    bool closing = false;
    std::thread thread;
};

OfflineRender render (const SessionData& session, int player, std::shared_ptr<const SampleData> sample,
    const OfflineRenderOptions& options, std::shared_ptr<const KitSet> kit)
{
    // Refusals, in the order the musician should hear about them.
    if (player < 0 || player >= Engine::kStrips || (size_t)player >= session.players.size ())
        return refuse ("no such player");
    const auto& stored = session.players[(size_t)player];
    const int32_t mode = stored.mode;
    const bool hasSample = sample != nullptr && sample->frames >= 1;
    if (mode == ModeKit)
    {
        if (!kitHasSound (kit.get ()))
            return refuse ("the kit is empty");
        if (stored.notes.empty ())
            return refuse ("nothing written in the roll");
    }
    if (!hasSample && mode != ModeSynth && mode != ModeKit)
        return refuse ("the player is empty");
    const int32_t m = stored.stems & 15;
    const bool playsStems = m != 0 && m != 15;
    if (playsStems && sample != nullptr
        && (options.stems == nullptr || options.stems->sample.get () != sample.get ()
            || !options.stems->isComplete ()))
        return refuse ("stems not separated yet");

    const double rate = options.renderRate ();
    const int block = options.renderBlock ();

    const SessionData s = renderSession (session, player, options.isolate);

    Transport transport;
    transport.prepare (rate);
    auto engine = std::make_unique<Engine> ();
    engine->prepare (rate, block);
    engine->masterFx.setFinalClamp (false); // keep what goes beyond full scale: the caller reports it
    engine->applySession (s, transport);
    PlayerState& p = engine->strip (player);

    if (options.track)
    {
        if (!hasSample
            || !pushTrackLoad (p.deck.trackRing, sample, options.bpm, options.firstBeatSec, options.startBar,
                options.startSec))
            return refuse ("the track did not load");
    }
    else if (sample != nullptr)
        p.sampleRing.push (sample);
    if (playsStems && options.stems != nullptr)
        p.stemRing.push (options.stems);
    if (mode == ModeKit)
        p.kit.kitRing.push (kit);
    std::vector<float> slicePositions;
    if (mode == ModeSlice && hasSample && !options.track)
    {
        library::OnsetMap onsets;
        if (p.sliceType == sliceByTransients)
            onsets = library::measureOnsets (*sample);
        auto slices = std::make_shared<SliceSet> ();
        slices->positions = p.slicePoints (*sample, stored.sliceManual, &onsets);
        slicePositions = slices->positions;
        p.sliceRing.push (std::move (slices));
    }

    const juce::ScopedNoDenormals noDenormals;

    // Declared after the engine, so it goes first: it points at the player.
    StretchWorker provisioner { (int)std::lround (rate) };
    provisioner.registerPlayer (&p);
    // Declared after the provisioner, so it goes first: its thread runs the engine's bus.
    BusStage stage { *engine, block };
    // Declared after the provisioner, so it goes first: its thread serves the streams.
    std::unique_ptr<StreamStage> streams;
    if (mode == ModeLoop && !options.track && options.stretchAhead)
        streams = std::make_unique<StreamStage> (provisioner, p, engine->stripAudioOf (player).sampler, rate, block);
    bool keeping = false;
    auto renderBlock = [&]
    {
        if (streams != nullptr)
            streams->await (options);
        provisioner.provisionRound ();
        transport.takePendingTempo ();
        stage.mix (transport, block, keeping);
        transport.advance (block);
        if (streams != nullptr)
            streams->readOn ();
    };

    renderBlock (); // stopped: the material lands and the tempo is taken

    const double v = transport.samplesPerBar ();
    double F = 0.0, G = 0.0;
    bool fromRoll = false;
    if (options.track)
    {
        const double start = options.bpm > 0.0
            ? options.firstBeatSec + options.startBar * 4.0 * 60.0 / options.bpm
            : options.startSec;
        const double duration = sample->sampleRate > 0.0f ? (double)sample->frames / sample->sampleRate : 0.0;
        double seconds = std::max (0.0, duration - std::max (start, 0.0));
        if (options.spanSeconds > 0.0)
            seconds = std::min (seconds, options.spanSeconds);
        const double ratio = options.bpm > 0.0 ? transport.tempo () / options.bpm : 1.0;
        F = seconds / ratio * rate;
        G = F / std::max (v, 1.0);
    }
    else
    {
        const auto length = renderLength (p, sample.get (), stored.notes, transport.tempo (), rate);
        F = length.samples;
        G = length.bars;
        fromRoll = length.fromRoll;
    }
    if (!(F >= 1.0) || !std::isfinite (F) || !(v >= 1.0))
        return refuse ("that loop has no length");
    if (!options.track && hasSample && stored.notes.empty () && (mode == ModeOneShot || mode == ModeSlice))
        giveOnePlay (p, *sample, slicePositions, F, v, transport.tempo (), rate);

    // One bar of pre-roll, thrown away. It ends past the bar line, never on
    // it: a launch asked for on the line itself would land at once, leaving
    // a stretcher no time to start ahead of its latency.
    transport.setPlaying (true);
    for (double rolled = 0.0; rolled <= v; rolled += block)
    {
        if (stopAsked (options))
            return refuse ("stopped");
        renderBlock ();
    }
    const int64_t H = transport.getPosition ();

    // A LOOP plays its sample on: it starts two bars before its loop's end,
    // so the stretcher is started by the launch (its latency fed ahead of
    // it), runs through the loop's end into the wrap, and the tails of those
    // two bars (release, delay, reverb) ring into the pass captured from the
    // wrap on. A roll's notes and what they leave sounding come round with
    // whole passes instead: passes lasting at least two bars before the
    // captured one.
    const bool leads = !options.track && !fromRoll && mode == ModeLoop;
    if (leads)
        p.launchLeadBeats = kWarmBeats;
    p.launchRequest = 1;

    double D = !options.track && fromRoll ? F * std::max (1.0, std::ceil (2.0 * v / F)) : 0.0;
    const int64_t I = std::llround (F);
    const int64_t lat = engine->masterFx.latency ();
    const double launchLimit = rate * kLaunchLimitSeconds;

    const double room = (leads ? 2.0 * v : D) + (double)I + 2.0 * v;
    if (!(room < (double)stage.left.max_size ()))
        return refuse (kNoMemory);
    stage.reserve ((size_t)room);
    keeping = true;

    int64_t N = -1, M = -1;
    for (;;)
    {
        const int64_t elapsed = transport.getPosition () - H;
        if (M >= 0 && elapsed >= M)
            break;
        if (N == -1 && (double)elapsed > launchLimit)
            return refuse ("the player never launched");
        if (stopAsked (options))
            return refuse ("stopped");
        renderBlock ();
        if (N == -1 && p.clipState == 2)
        {
            N = transport.sampleAtBeat (p.clipStartBeat);
            if (leads)
                D = (double)(transport.sampleAtBeat (p.clipStartBeat + kWarmBeats) - N);
            M = N - H + lat + std::llround (D) + I;
        }
    }

    // The pass is the last I samples before M. A launch cannot land before
    // the pre-roll ends, but should it, the pass starts with the first
    // sample captured rather than before it.
    const auto from = (size_t)std::max<int64_t> (0, M - I);
    const auto to = (size_t)std::max<int64_t> (0, M);
    const int64_t stretchedAhead = streams != nullptr ? streams->finish () : 0;
    if (!stage.finish ())
        return refuse (kNoMemory);
    auto& accL = stage.left;
    auto& accR = stage.right;
    OfflineRender out;
    accL.resize (to);
    accR.resize (to);
    accL.erase (accL.begin (), accL.begin () + (std::ptrdiff_t)from);
    accR.erase (accR.begin (), accR.begin () + (std::ptrdiff_t)from);
    out.left = std::move (accL);
    out.right = std::move (accR);
    out.peak = std::max (SampleData::peakOf (out.left.data (), out.left.size ()),
        SampleData::peakOf (out.right.data (), out.right.size ()));
    out.bars = G;
    out.stretchedAhead = stretchedAhead;
    out.ok = true;
    return out;
}
} // namespace

double OfflineRenderOptions::renderRate () const noexcept
{
    return sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : kDefaultRate;
}

int32_t OfflineRenderOptions::renderBlock () const noexcept
{
    return std::clamp<int32_t> (blockSize, kMinBlock, kMaxBlock);
}

void renderBlockOffline (
    StretchWorker& provisioner, Transport& transport, Engine& engine, float* left, float* right, int frames)
{
    provisioner.provisionRound ();
    transport.takePendingTempo ();
    engine.render (transport, left, right, frames, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    transport.advance (frames);
}

OfflineRender renderPlayerOffline (const SessionData& session, int player,
    std::shared_ptr<const SampleData> sample, const OfflineRenderOptions& options,
    std::shared_ptr<const KitSet> kit)
{
    try
    {
        return render (session, player, std::move (sample), options, std::move (kit));
    }
    catch (const std::bad_alloc&)
    {
        // A very long track can ask for more than the machine has; the
        // batch goes on with the next player.
        return refuse (kNoMemory);
    }
}
} // namespace kobu
