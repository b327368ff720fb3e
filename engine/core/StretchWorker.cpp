#include "kobu/StretchWorker.h"

#include "kobu/DeckPlayer.h"
#include "kobu/PlayerState.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <pthread.h>

namespace kobu
{
namespace
{
constexpr int kScratchFrames = 4096;
constexpr double kProvisionTempo = 120.0;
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
}

void StretchWorker::stop()
{
    std::lock_guard<std::mutex> lock (lifecycle);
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
    for (auto& slot : slots)
        slot.player->preRenderBusy = false;
    for (auto& t : renderThreads)
        if (t.joinable())
            t.join();
}

void StretchWorker::renderThread (int k)
{
    char name[16];
    std::snprintf (name, sizeof (name), "kobu-loop-%d", k);
    pthread_setname_np (pthread_self(), name);
    while (poolRunning.load())
        if (renderSlots (k, kRenderThreads) == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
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
    pthread_setname_np (pthread_self(), "kobu-stretcher");
    while (running.load())
    {
        provision (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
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
    }
}

void StretchWorker::provisionPlayer (ProvisionEntry& e, int sampleRate)
{
    PlayerState& p = *e.player;
    const double r = (double) sampleRate;
    StretchSettings request = p.stretchRequest (kProvisionTempo, r, r, 0.0f);
    // A strip about to leave PITCH at its next bar needs a spare of its own engine.
    if (request.engine == EnginePitch && ! p.poly && p.stretcherWanted)
        request.engine = p.engine;
    // A deck holding a track plays through voices of its own request.
    if (p.deck.hasTrack.load (std::memory_order_relaxed))
        request = DeckPlayer::voiceRequest (p, r, r, 1.0);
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
    primeStretcher (*s, scratchL.data(), scratchR.data(), kScratchFrames);

    if (p.stretcherRing.push (std::move (s)))
    {
        e.installed = (int32_t) ((uint32_t) e.installed.load() + 1u);
        e.lastFormat = wanted;
    }
}
} // namespace kobu
