#include "kobu/StretchWorker.h"

#include "kobu/DeckPlayer.h"
#include "kobu/Diagnostics.h"
#include "kobu/PlayerState.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <pthread.h>

namespace kobu
{
namespace
{
constexpr int kScratchFrames = 4096;
constexpr double kProvisionTempo = 120.0;

/** The wait of a polling thread: its short one while it finds work, a longer
    one once it found none for about a second, so a program at rest does not
    wake its workers a thousand times a second each. The first work found
    brings the short wait back. */
class IdleWait
{
public:
    IdleWait (int busyMs, int restingMs) : busy (busyMs), resting (restingMs) {}

    /** Sleeps after a round that did (or did not do) some work. */
    void after (bool worked)
    {
        const int ms = worked || quietMs < kRestAfterMs ? busy : resting;
        quietMs = worked ? 0 : std::min (quietMs + ms, kRestAfterMs);
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    }

    /** True once the thread has found no work for about a second. */
    bool atRest() const noexcept { return quietMs >= kRestAfterMs; }

private:
    static constexpr int kRestAfterMs = 1000;
    const int busy, resting;
    int quietMs = 0;
};

/** What the audio side asked of the provisioning pass: it changes when a voice takes a stretcher. */
std::uint64_t demandOf (const std::vector<StretchWorker::ProvisionEntry>& entries, int rate)
{
    std::uint64_t sum = (std::uint64_t) rate;
    for (const auto& e : entries)
        sum = sum * 31u + (std::uint32_t) e.player->stretcherDemand.load() * 7u + (std::uint32_t) e.installed.load();
    return sum;
}
} // namespace

StretchWorker::StretchWorker (int sampleRate) : rate (sampleRate) {}

StretchWorker::~StretchWorker() { stop(); }

void StretchWorker::registerPlayer (PlayerState* p)
{
    if (p == nullptr)
        return;
    ProvisionEntry e;
    e.player = p;
    entries.push_back (e);
    p->stretcherReady = true;
    addRenderSlot (p);
    if (p->ahead == nullptr)
        p->ahead = std::make_unique<AheadChannel>();
    streams.push_back (std::make_unique<AheadStreams> (*p->ahead));
}

void StretchWorker::addRenderSlot (PlayerState* p)
{
    RenderSlot slot;
    slot.player = p;
    slots.push_back (std::move (slot));
}

void StretchWorker::start (int deviceRate)
{
    std::lock_guard<std::mutex> lock (lifecycle);
    rate.store (deviceRate);
    if (running.exchange (true))
        return; // already running: the next pass builds spares for the new rate

    scratchL.assign ((size_t) kScratchFrames, 0.0f);
    scratchR.assign ((size_t) kScratchFrames, 0.0f);
    provisioning = std::thread ([this] { provisionLoop(); });
    startRenderPool();
    startStreams();
}

void StretchWorker::stop()
{
    std::lock_guard<std::mutex> lock (lifecycle);
    stopStreams();
    stopRenderPool();
    if (running.exchange (false) && provisioning.joinable())
        provisioning.join();
}

void StretchWorker::startRenderPool()
{
    if (poolRunning.exchange (true))
        return;
    for (auto& slot : slots)
        slot.player->preRenderBusy = true;
    for (int k = 0; k < kRenderThreads; ++k)
        renderThreads[k] = std::thread ([this, k] { renderThread (k); });
}

void StretchWorker::stopRenderPool()
{
    if (! poolRunning.exchange (false))
        return;
    renderSleepers.wake();
    for (auto& slot : slots)
        slot.player->preRenderBusy = false;
    for (auto& t : renderThreads)
        if (t.joinable())
            t.join();
}

void StretchWorker::startStreams()
{
    if (! streamsAllowed || streamsRunning.exchange (true))
        return;
    for (int k = 0; k < kStreamThreads; ++k)
        streamThreads[k] = std::thread ([this, k] { streamThread (k); });
    for (auto& e : entries)
        e.player->ahead->served = true;
}

void StretchWorker::stopStreams()
{
    if (! streamsRunning.exchange (false))
        return;
    streamSleepers.wake();
    // The voices leave their streams in their next block; what they still
    // read meanwhile stays in the rings.
    for (auto& e : entries)
        e.player->ahead->served = false;
    for (auto& t : streamThreads)
        if (t.joinable())
            t.join();
    for (auto& s : streams)
        s->clear();
}

void StretchWorker::streamThread (int k)
{
    char name[16];
    std::snprintf (name, sizeof (name), "kobu-ahead-%d", k);
    leaveRealtime(); // until the audio thread's scheduling is known
    pthread_setname_np (pthread_self(), name);
    uint32_t seen = 0;
    // A stream's start is played in the callback until its ring holds a lead,
    // so a plan taken up to a resting wait late delays no note; a running
    // stream writes every round and keeps the short wait, and one whose
    // reader paused keeps the resting one, short enough to top its ring up
    // once the reader goes on. With no stream at all only a plan can bring
    // work: the thread then sleeps until the provisioning pass, which looks
    // as often as a resting wait, sees a plan for it.
    IdleWait wait (1, 10);
    while (streamsRunning.load())
    {
        followScheduling (k == 0, seen);
        const bool wrote = serveStreams (k, kStreamThreads) > 0;
        if (! wrote && wait.atRest() && streamsIdle (k, kStreamThreads))
            streamSleepers.sleep (k, streamsRunning);
        else
            wait.after (wrote);
    }
}

void StretchWorker::Sleepers::sleep (int k, const std::atomic<bool>& running)
{
    std::unique_lock<std::mutex> held (lock);
    const uint64_t seen = wakes;
    mask.fetch_or (1u << k);
    // The bound only caps what a missed wake could cost.
    woken.wait_for (held, std::chrono::milliseconds (kBoundMs), [&] { return wakes != seen || ! running.load(); });
    mask.fetch_and (~(1u << k));
}

void StretchWorker::Sleepers::wake()
{
    {
        std::lock_guard<std::mutex> held (lock);
        ++wakes;
    }
    woken.notify_all();
}

void StretchWorker::wakeSleepers()
{
    // The players of thread k are k, k + threads, ... of each list.
    const uint32_t streaming = streamSleepers.sleeping(), rendering = renderSleepers.sleeping();
    for (size_t i = 0; streaming != 0 && i < entries.size(); ++i)
        if ((streaming & (1u << (i % kStreamThreads))) != 0 && ! entries[i].player->ahead->plans.empty())
        {
            streamSleepers.wake();
            break;
        }
    for (size_t i = 0; rendering != 0 && i < slots.size(); ++i)
    {
        const auto& p = *slots[i].player;
        if ((rendering & (1u << (i % kRenderThreads))) != 0 && (! p.renderRequests.empty() || ! p.retiredLoops.empty()))
        {
            renderSleepers.wake();
            break;
        }
    }
}

void StretchWorker::followScheduling (bool report, uint32_t& seen)
{
    if (audioScheduling == nullptr)
        return;
    const uint32_t now = audioScheduling->generation();
    if (now == 0 || now == seen)
        return;
    seen = now;
    const ThreadScheduling audio = audioScheduling->get();
    const ThreadScheduling got = serveBelowAudioThread (audio);
    if (! report)
        return;
    streamPolicy.store (got.policy, std::memory_order_relaxed);
    streamPriority.store (got.priority, std::memory_order_relaxed);
    streamNice.store (got.nice, std::memory_order_relaxed);
    streamsFollowed.store (now, std::memory_order_release);
    diagLog ("stretch: the ahead threads run at " + juce::String (got.describe()) + "; the audio thread at "
             + juce::String (audio.describe()));
}

bool StretchWorker::streamScheduling (ThreadScheduling& got) const noexcept
{
    if (streamsFollowed.load (std::memory_order_acquire) == 0)
        return false;
    got.policy = streamPolicy.load (std::memory_order_relaxed);
    got.priority = streamPriority.load (std::memory_order_relaxed);
    got.nice = streamNice.load (std::memory_order_relaxed);
    return true;
}

int StretchWorker::serveStreams (int first, int stride)
{
    int made = 0;
    const int r = rate.load();
    for (size_t i = (size_t) std::max (0, first); i < streams.size(); i += (size_t) std::max (1, stride))
        made += streams[i]->serve (r);
    return made;
}

bool StretchWorker::streamsIdle (int first, int stride) const
{
    for (size_t i = (size_t) std::max (0, first); i < streams.size(); i += (size_t) std::max (1, stride))
        if (! streams[i]->idle())
            return false;
    return true;
}

int64_t StretchWorker::ringUnderruns() const noexcept
{
    int64_t sum = 0;
    for (const auto& e : entries)
        sum += e.player->ahead->underruns.load (std::memory_order_relaxed);
    return sum;
}

void StretchWorker::reportUnderruns()
{
    // About once a second, and only when a ring ran dry since the last line.
    if (++passesSinceReport < 1000)
        return;
    passesSinceReport = 0;
    const int64_t now = ringUnderruns();
    if (now == underrunsLogged)
        return;
    diagLog ("stretch: " + juce::String (now - underrunsLogged) + " ahead ring underruns, "
             + juce::String (now) + " in all (the resampler played the gaps)");
    underrunsLogged = now;
}

void StretchWorker::renderThread (int k)
{
    char name[16];
    std::snprintf (name, sizeof (name), "kobu-loop-%d", k);
    leaveRealtime(); // a whole loop's render never runs at the audio thread's priority
    pthread_setname_np (pthread_self(), name);
    // A loop's render takes far longer than a resting wait, and the voice
    // stretches live until it arrives. With no request or loop in hand the
    // thread sleeps until the provisioning pass sees one for it.
    IdleWait wait (5, 50);
    while (poolRunning.load())
    {
        const bool made = renderSlots (k, kRenderThreads) > 0;
        if (! made && wait.atRest() && renderSlotsIdle (k, kRenderThreads))
            renderSleepers.sleep (k, poolRunning);
        else
            wait.after (made);
    }
}

bool StretchWorker::renderSlotsIdle (int first, int stride) const
{
    for (size_t i = (size_t) std::max (0, first); i < slots.size(); i += (size_t) std::max (1, stride))
        if (slots[i].waiting || slots[i].unpublished != nullptr)
            return false;
    return true;
}

void StretchWorker::publish (RenderSlot& slot)
{
    if (slot.unpublished != nullptr)
        slot.player->renderedLoops.push (std::move (slot.unpublished)); // stays when the ring is full
}

int StretchWorker::renderSlots (int first, int stride)
{
    int made = 0;
    for (size_t i = (size_t) std::max (0, first); i < slots.size(); i += (size_t) std::max (1, stride))
    {
        auto& slot = slots[i];
        auto& p = *slot.player;
        for (RenderedLoopPtr back; p.retiredLoops.pop (back);)
            back.reset();
        publish (slot);
        for (LoopRenderRequest q; p.renderRequests.pop (q);)
        {
            slot.newest = std::move (q);
            slot.waiting = true;
        }
        if (! slot.waiting || slot.unpublished != nullptr)
            continue;
        slot.waiting = false;
        LoopRenderRequest q = std::move (slot.newest);
        slot.newest = {};
        if (q.generation != p.renderGeneration.load())
            continue; // the player's settings moved on
        auto sample = q.sample;
        slot.unpublished
            = renderLoop (q, std::move (sample), &p.renderGeneration, q.generation, &poolRunning);
        if (slot.unpublished == nullptr)
            continue;
        ++made;
        publish (slot);
    }
    return made;
}

void StretchWorker::provisionLoop()
{
    leaveRealtime(); // until the audio thread's scheduling is known
    pthread_setname_np (pthread_self(), "kobu-stretcher");
    IdleWait wait (1, 10);
    auto asked = demandOf (entries, rate.load()) + 1;
    uint32_t seen = 0;
    while (running.load())
    {
        // The streams wait for the stretchers it builds: as they do, it runs
        // below the audio thread, never at its priority.
        followScheduling (false, seen);
        // Only a round whose demand changed counts as work: at rest the pass
        // finds every spare in place and waits longer.
        const auto now = demandOf (entries, rate.load());
        provision (true);
        wakeSleepers();
        reportUnderruns();
        wait.after (now != asked || demandOf (entries, rate.load()) != now);
        asked = now;
    }
}

void StretchWorker::provisionRound() { provision (false); }

void StretchWorker::provision (bool stopWhenNotRunning)
{
    if (scratchL.size() != (size_t) kScratchFrames)
    {
        scratchL.assign ((size_t) kScratchFrames, 0.0f);
        scratchR.assign ((size_t) kScratchFrames, 0.0f);
    }
    for (auto& e : entries)
    {
        // A stop waits for at most one build, never for a whole pass.
        if (stopWhenNotRunning && ! running.load())
            return;
        provisionPlayer (e, rate.load());
        provisionStreams (e, rate.load());
    }
}

StretchSettings StretchWorker::provisionRequest (const PlayerState& p, int sampleRate) const
{
    const double r = (double) sampleRate;
    StretchSettings request = p.stretchRequest (kProvisionTempo, r, r, 0.0f);
    request.channels = p.stretchChannels; // what the voice's sample is stretched as
    // A strip about to leave PITCH at its next bar needs a spare of its own engine.
    if (request.engine == EnginePitch && ! p.poly && p.stretcherWanted)
        request.engine = p.engine;
    // A deck holding a track plays through voices of its own request.
    if (p.deck.hasTrack.load (std::memory_order_relaxed))
        request = DeckPlayer::voiceRequest (p, r, r, 1.0);
    return request;
}

void StretchWorker::provisionStreams (ProvisionEntry& e, int sampleRate)
{
    PlayerState& p = *e.player;
    if (p.ahead == nullptr || ! p.ahead->served || p.ahead->sparesWanted <= 0 || ! p.ahead->spares.empty())
        return;
    const StretchSettings request = provisionRequest (p, sampleRate);
    if (request.engine == EnginePitch || p.deck.hasTrack.load (std::memory_order_relaxed))
        return; // the resampler plays in the callback
    p.ahead->spares.push (makeStretcher (sampleRate, request)); // dropped when the ring filled meanwhile
}

void StretchWorker::provisionPlayer (ProvisionEntry& e, int sampleRate)
{
    PlayerState& p = *e.player;
    StretchSettings request = provisionRequest (p, sampleRate);
    // A mono sample is stretched as one channel only beside its stereo twin.
    if (request.channels == 1 && ! p.stereoKept.load())
        request.channels = 2;
    const StretchFormat wanted = makeStretchFormat (sampleRate, request);

    std::unique_ptr<IStretcher> candidate;
    for (std::unique_ptr<IStretcher> back; p.retiredStretchers.pop (back);)
    {
        if (back == nullptr)
            continue;
        if (candidate == nullptr && back->format() == wanted)
            candidate = std::move (back);
        else
            back.reset();
    }

    if (request.engine == EnginePitch)
        return; // the resampler is cheap to build where it is needed

    const auto waiting = (uint32_t) e.installed.load() - (uint32_t) p.stretcherDemand.load();
    if (! (waiting == 0 || (waiting == 1 && wanted != e.lastFormat)))
        return;

    std::unique_ptr<IStretcher> s;
    if (candidate != nullptr)
    {
        s = std::move (candidate);
        s->reset();
        s->setSettings (request);
    }
    else
        s = makeStretcher (sampleRate, request);
    s->primedWith = request;
    primeStretcher (*s, scratchL.data(), scratchR.data(), kScratchFrames);

    if (p.stretcherRing.push (std::move (s)))
    {
        e.installed = (int32_t) ((uint32_t) e.installed.load() + 1u);
        e.lastFormat = wanted;
    }
}
} // namespace kobu
