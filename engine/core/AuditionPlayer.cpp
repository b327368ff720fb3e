/*
 * Plays a preview sound over the transport: as it is, looped in time with the tempo, or looped
 * after a worker thread has stretched and pitched it. Requests pass through a command ring to
 * render, which mixes a few voices and fades the old sound while the new one begins. An in-key
 * request queues its command first, then its worker job, and the finished version comes back
 * through a results ring. Request ids tie these steps together and outdate older work. Samples no
 * longer needed go back through another ring, so that collectGarbage normally frees them instead
 * of render.
 */
#include "kobu/analysis/AuditionPlayer.h"

#include "kobu/Diagnostics.h"
#include "kobu/IStretcher.h"
#include "kobu/SampleReaders.h"
#include "kobu/Transport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace kobu
{
namespace
{
float gainOf (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

// A sample without a rate of its own counts as recorded at the engine rate, so it plays one source
// frame per output frame.
double rateOf (const SampleData& s, double engineRate) noexcept
{
    return s.sampleRate > 0.0f ? (double) s.sampleRate : engineRate;
}

/** The moved version as the voices receive it: the rendered frames and the
    source they were made from, in one allocation, so the source lives as
    long as any voice plays its version. */
struct KeyedPass
{
    KeyedPass (std::vector<float> l, std::vector<float> r, float rate, std::shared_ptr<const SampleData> from)
        : data ("", "audition in key", std::move (l), std::move (r), rate), source (std::move (from))
    {
    }
    SampleData data;
    std::shared_ptr<const SampleData> source;
};

AuditionPlayer::WorkerHooks defaultHooks()
{
    AuditionPlayer::WorkerHooks h;
    h.nowMs = []
    {
        using namespace std::chrono;
        // A steady clock keeps the worker's tempo hold time independent of changes to the system
        // time.
        return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
    };
    h.sleepMs = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };
    h.render = [] (const LoopRenderRequest& q, std::shared_ptr<const SampleData> s, const Relaxed<int32_t>* g,
                   int32_t id) { return renderLoop (q, std::move (s), g, id, nullptr); };
    h.startThread = [] (std::function<void()> body) { return std::thread (std::move (body)); };
    return h;
}
} // namespace

// Picks the loop length of 1, 2, 4, 8 or 16 bars (of four beats) nearest to the real length,
// measured in octaves so that half and double are equally far. For example, 6 s at 120 bpm is 3
// bars: 0.585 from 2 but 0.415 from 4, so the result is 4. Zero, negative or non-finite lengths
// give 1.
double fitBars (double seconds, double bpm) noexcept
{
    const double bars = seconds * bpm / 60.0 / 4.0;
    if (! (bars > 0.0) || ! std::isfinite (bars))
        return 1.0;
    double best = 1.0;
    double bestDistance = std::fabs (std::log2 (bars));
    for (const double value : { 2.0, 4.0, 8.0, 16.0 })
    {
        const double d = std::fabs (std::log2 (bars / value));
        if (d < bestDistance)
        {
            best = value;
            bestDistance = d;
        }
    }
    return best;
}

// A position exactly on a bar line counts as that bar, any other moves on to the next. On the
// first sample of bar 2 this gives beat 8; one sample later it gives beat 12.
double nextBarBeat (const Transport& transport, int64_t position) noexcept
{
    const int64_t bar = transport.barAt (position);
    return 4.0 * (double) (transport.sampleAtBar (bar) == position ? bar : bar + 1);
}

AuditionPlayer::AuditionPlayer() : hooks (defaultHooks()) {}

AuditionPlayer::~AuditionPlayer()
{
    nextRequest(); // a running render stops at its next check
    {
        // Clearing the flag under the lock keeps the worker from missing it between its check and
        // its wait. The lock must be free again before the join, because the worker takes it to
        // leave its loop.
        std::lock_guard<std::mutex> lock (workerLock);
        running = false;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

// Empty members fall back to the defaults, so each hook stays callable. Set hooks before the first
// playMoved starts the worker: makeKeyedVersion calls render and sleepMs without holding
// workerLock.
void AuditionPlayer::setWorkerHooks (WorkerHooks h)
{
    const auto fallback = defaultHooks();
    std::lock_guard<std::mutex> lock (workerLock);
    hooks.nowMs = h.nowMs != nullptr ? std::move (h.nowMs) : fallback.nowMs;
    hooks.sleepMs = h.sleepMs != nullptr ? std::move (h.sleepMs) : fallback.sleepMs;
    hooks.render = h.render != nullptr ? std::move (h.render) : fallback.render;
    hooks.startThread = h.startThread != nullptr ? std::move (h.startThread) : fallback.startThread;
}

// ---- message thread ----------------------------------------------------------------

uint32_t AuditionPlayer::nextRequest() noexcept
{
    // 0 always means no request: the count steps from its largest value to 1.
    // prepare may count on its own thread while a request counts here.
    uint32_t now = requestCounter.load (std::memory_order_relaxed);
    uint32_t id;
    // A failed exchange reloads now, so the id is worked out afresh from the other thread's count
    // and two callers never take the same step.
    do
        id = now == UINT32_MAX ? 1u : now + 1u;
    while (! requestCounter.compare_exchange_weak (now, id, std::memory_order_relaxed));
    // The render hook gets a pointer to this value together with its own id, which lets a running
    // render notice that it has been overtaken.
    generation.store ((int32_t) id);
    return id;
}

bool AuditionPlayer::post (Command c) { return commands.push (std::move (c)); }

// Returns whether the command was queued. The request is counted even for plain playback, so that
// an in-key render still under way becomes outdated.
bool AuditionPlayer::play (std::shared_ptr<const SampleData> sample, float gainDb, bool synced)
{
    collectGarbage();
    // A missing or empty sample acts as a stop, so the voices never receive one without frames.
    if (sample == nullptr || sample->frames <= 0)
    {
        nextRequest();
        return post ({ Stop, nullptr, 1.0f, nullptr, 0 });
    }
    nextRequest();
    return post ({ synced ? Synced : AsItIs, std::move (sample), gainOf (gainDb), nullptr, 0 });
}

void AuditionPlayer::stop()
{
    collectGarbage();
    nextRequest();
    post ({ Stop, nullptr, 1.0f, nullptr, 0 });
}

bool AuditionPlayer::playMoved (std::shared_ptr<const SampleData> sample, float gainDb, int semitones)
{
    collectGarbage();
    if (sample == nullptr || sample->frames <= 0)
        return play (nullptr, gainDb, false);
    {
        // The worker starts on the first in-key request. Holding the lock until running is set
        // matters: the new thread waits for it on entry, and would leave at once if it saw running
        // still false. If the start throws, running stays false and the next request tries again.
        std::unique_lock<std::mutex> lock (workerLock);
        if (! running)
        {
            try
            {
                worker = hooks.startThread ([this] { runKeyedPass(); });
                running = true;
            }
            catch (const std::system_error& e)
            {
                // The lock is let go before logging and falling back, neither of which needs the
                // worker's state.
                lock.unlock();
                diagLog ("audition: the in-key worker could not start (" + juce::String (e.what())
                         + "), so the loop plays as it is, synced");
                return play (std::move (sample), gainDb, true);
            }
        }
    }
    const uint32_t id = nextRequest();
    const float gain = gainOf (gainDb);
    // The voices hear of the request before the worker does, so its version
    // can never reach them ahead of the news; a request they cannot hear of
    // is not made at all.
    if (! post ({ InKey, nullptr, gain, sample.get(), id }))
        return false;
    {
        std::lock_guard<std::mutex> lock (workerLock);
        // A job the worker has not yet picked up is overwritten, so only the newest one is
        // rendered. The two zeros stand for tempo and beats not yet known; makeKeyedVersion fills
        // them in.
        pendingJob = { std::move (sample), id, gain, std::clamp (semitones, -kMaxSemitones, kMaxSemitones), 0.0, 0.0 };
        pending = true;
    }
    wake.notify_one();
    return true;
}

// Frees the samples the voices have finished with. The lock is needed because prepare also comes
// here, possibly from another thread than the requests.
void AuditionPlayer::collectGarbage()
{
    std::lock_guard<std::mutex> lock (drainLock);
    std::shared_ptr<const SampleData> gone;
    while (returned.pop (gone))
        gone.reset();
}

// ---- audio thread ------------------------------------------------------------------

void AuditionPlayer::prepare (double sampleRate) noexcept
{
    engineRate.exchange (sampleRate > 0.0 ? sampleRate : 48000.0);
    // Counting a request outdates a render made for the previous engine rate, so its late result
    // is not taken for a current one.
    nextRequest();
    Command c;
    while (commands.pop (c))
        c = {};
    KeyedResult r;
    while (results.pop (r))
        r = {};
    awaitedId.store (0, std::memory_order_relaxed);
    for (auto& v : voices)
        v = Voice {};
    for (auto& o : overflow)
        o = nullptr;
    collectGarbage();
    progress.store (-1.0f, std::memory_order_relaxed);
}

// A request still waiting for its in-key version counts as busy although no voice is active yet.
bool AuditionPlayer::isIdle() const noexcept
{
    for (const auto& v : voices)
        if (v.active)
            return false;
    return commands.empty() && results.empty() && awaitedId.load (std::memory_order_relaxed) == 0
           && overflow[0] == nullptr;
}

// Hands a sample over for freeing elsewhere: first to the ring, then to an overflow slot. On false
// the caller still holds the sample and must keep it or drop it. This relies on a failed push
// leaving its argument untouched.
bool AuditionPlayer::sendBack (std::shared_ptr<const SampleData>& s) noexcept
{
    if (s == nullptr)
        return true;
    if (returned.push (std::move (s)))
        return true;
    for (auto& o : overflow)
        if (o == nullptr)
        {
            o = std::move (s);
            return true;
        }
    return false;
}

void AuditionPlayer::sendBackOrDrop (std::shared_ptr<const SampleData>& s) noexcept
{
    // With the ring and every overflow slot full there is nowhere left: the
    // last resort is letting go here.
    if (! sendBack (s))
        s = nullptr;
}

int AuditionPlayer::freeOverflow() const noexcept
{
    int n = 0;
    for (const auto& o : overflow)
        n += o == nullptr ? 1 : 0;
    return n;
}

// Retries what could not be returned earlier. The slots are packed towards the front: if slot 0
// goes out and slot 1 does not, slot 1 moves to slot 0. As sendBack also fills from the front, an
// empty overflow[0] means that all slots are empty, which isIdle and render rely on.
void AuditionPlayer::flush() noexcept
{
    int kept = 0;
    for (int i = 0; i < kOverflowSlots; ++i)
    {
        if (overflow[i] == nullptr)
            continue;
        if (returned.push (std::move (overflow[i])))
            overflow[i] = nullptr;
        else if (i != kept)
        {
            overflow[kept] = std::move (overflow[i]);
            overflow[i] = nullptr;
            ++kept;
        }
        else
            ++kept;
    }
    // A stopped voice that found no room still holds its sample; it is offered again here on each
    // flush until it can be handed over.
    for (auto& v : voices)
        if (! v.active && v.sample != nullptr)
            sendBack (v.sample);
}

// Starts a fade from the current envelope down to zero. The voice no longer counts as sounding but
// stays active until the fade ends. A fade already running, such as the one at a sample's end, is
// kept because it finishes no later.
void AuditionPlayer::release (Voice& v) noexcept
{
    v.sounding = false;
    if (v.fadeOutCount < 1 || v.fadeOutCount > kFadeFrames)
    {
        v.fadeOutCount = kFadeFrames;
        v.fadeStep = v.envelope / (float) kFadeFrames;
    }
}

void AuditionPlayer::stopVoice (Voice& v) noexcept
{
    v.active = false;
    v.sounding = false;
    sendBack (v.sample); // kept for a later flush when there is no room
}

// Prefers an empty voice, then takes the quietest one that is no longer sounding. Its sample is
// sent back first, so when the caller resets the voice nothing is freed there. Returns null if all
// voices are sounding or the sample cannot be returned.
AuditionPlayer::Voice* AuditionPlayer::takeVoice() noexcept
{
    for (auto& v : voices)
        if (! v.active && v.sample == nullptr)
            return &v;
    Voice* quietest = nullptr;
    for (auto& v : voices)
        if (! v.sounding && (quietest == nullptr || v.envelope < quietest->envelope))
            quietest = &v;
    if (quietest == nullptr || ! sendBack (quietest->sample))
        return nullptr;
    return quietest;
}

void AuditionPlayer::waitForBar (Voice& v, const Transport& t) noexcept
{
    if (! t.isPlaying())
        return; // the loop starts at once
    v.startBeat = nextBarBeat (t, t.getPosition());
    v.waiting = true;
    v.lastPlaying = true;
}

void AuditionPlayer::startSynced (Voice& v, std::shared_ptr<const SampleData>& s, float gain,
                                  const Transport& t) noexcept
{
    const auto& d = *s;
    v = Voice {};
    v.active = v.sounding = v.synced = true;
    v.gain = gain;
    // The tempo at the start fixes the loop's length in beats. With 90000 frames at 48000 Hz and
    // 120 bpm, the length is 1.875 s or 0.94 bars, so the loop takes 4 beats. Those last 96000
    // output samples, giving a step of 0.9375.
    v.loopBeats = 4.0 * fitBars ((double) d.frames / rateOf (d, engineRate.load (std::memory_order_relaxed)),
                                 t.tempo());
    v.step = (double) d.frames / (t.samplesPerBeat() * v.loopBeats);
    v.sample = std::move (s);
    waitForBar (v, t);
}

void AuditionPlayer::handle (Command& c, const Transport& t) noexcept
{
    // A keyed voice made from the same source plays on until the new version can replace it in
    // phase; other sounding voices fade now. The source pointer is only compared. Its address
    // stays unique because the playing version keeps its source alive.
    if (c.kind == InKey)
    {
        awaitedId.store (c.id, std::memory_order_relaxed);
        for (auto& v : voices)
            if (v.active && v.sounding && ! (v.keyed && v.source == c.source))
                release (v);
        return;
    }
    // Any other command ends the wait for an in-key version, so a late result is not started on
    // top of it.
    awaitedId.store (0, std::memory_order_relaxed);
    for (auto& v : voices)
        if (v.active && v.sounding)
            release (v);
    if (c.kind != AsItIs && c.kind != Synced)
        return;
    Voice* v = c.sample != nullptr ? takeVoice() : nullptr;
    if (v == nullptr)
    {
        sendBackOrDrop (c.sample);
        return;
    }
    if (c.kind == Synced)
    {
        startSynced (*v, c.sample, c.gain, t);
        return;
    }
    *v = Voice {};
    v->active = v->sounding = true;
    v->gain = c.gain;
    // Source frames per output frame: a 44100 Hz sample at an engine rate of 48000 Hz steps by
    // 0.91875.
    v->step = rateOf (*c.sample, engineRate.load (std::memory_order_relaxed))
              / engineRate.load (std::memory_order_relaxed);
    v->sample = std::move (c.sample);
}

void AuditionPlayer::startKeyed (KeyedResult& r, const Transport& t) noexcept
{
    awaitedId.store (0, std::memory_order_relaxed);
    // The worker could not make a moved version, so the result carries the original sample, which
    // plays in time but at its own pitch.
    if (r.asIs)
    {
        for (auto& v : voices)
            if (v.active && v.sounding)
                release (v);
        if (Voice* v = takeVoice())
            startSynced (*v, r.sample, r.gain, t);
        else
            sendBackOrDrop (r.sample);
        return;
    }
    Voice* old = nullptr;
    for (auto& v : voices)
        if (v.active && v.sounding && v.keyed && v.source == r.source && old == nullptr)
            old = &v;
    for (auto& v : voices)
        if (&v != old && v.active && v.sounding)
            release (v);
    Voice* v = takeVoice();
    // The old version has not been released yet, so without a free voice it simply keeps playing.
    if (v == nullptr)
    {
        sendBackOrDrop (r.sample);
        return;
    }
    *v = Voice {};
    v->active = v->sounding = v->synced = v->keyed = true;
    v->source = r.source;
    v->gain = r.gain;
    v->loopBeats = r.beats;
    // Only a starting value: renderVoice works out the step of a keyed voice anew for each block.
    v->step = 1.0;
    v->sample = std::move (r.sample);
    if (old != nullptr)
    {
        // Carries on in phase with the version it replaces.
        v->startBeat = old->startBeat;
        v->lastPlaying = old->lastPlaying;
        v->freeClock = old->freeClock;
        v->waiting = old->waiting;
        v->lastBeat = old->lastBeat;
        // Skips the usual fade-in, since the crossfade does that job. The new voice rises linearly
        // over the same kFadeFrames in which release lowers the old one, so from a full envelope
        // the two gains add up to one.
        v->fadeInCount = kFadeInFrames;
        v->crossfadeCount = kFadeFrames;
        release (*old);
    }
    else
        waitForBar (*v, t);
}

// Fraction of the loop or sample already played, from 0 to 1. A loop that began on beat 8, lasts 4
// beats and was last heard at beat 11 gives 0.75.
float AuditionPlayer::progressOf (const Voice& v) noexcept
{
    const double n = (double) v.sample->frames;
    if (v.synced)
    {
        if (v.waiting || ! (v.loopBeats > 0.0))
            return 0.0f;
        double phase = std::fmod (v.lastBeat - v.startBeat, v.loopBeats);
        if (phase < 0.0)
            phase += v.loopBeats;
        return (float) (phase / v.loopBeats);
    }
    return (float) std::clamp (v.position / std::max (1.0, n), 0.0, 1.0);
}

// Adds the voice to the buffers and returns whether it contributed at least one frame. A synced
// voice takes its read position from the beat on every frame, so it cannot drift from the
// transport; an unsynced one adds up its own steps.
bool AuditionPlayer::renderVoice (Voice& v, const Transport& t, float* left, float* right, int frames) noexcept
{
    // Released before its bar came, the voice has made no sound yet and needs no fade.
    if (v.synced && v.waiting && ! v.sounding)
    {
        stopVoice (v);
        return false;
    }
    const bool playing = t.isPlaying();
    const int64_t pos = t.getPosition();
    const double beat0 = t.beatAt (pos);
    const double spb = t.samplesPerBeat();
    const auto& s = *v.sample;
    const double n = (double) s.frames;

    if (v.synced)
    {
        if (v.waiting && ! playing)
        {
            // The transport stopped before the bar came: the loop starts now.
            v.waiting = false;
            v.startBeat = 0.0;
            v.freeClock = 0;
            v.lastBeat = 0.0;
        }
        else if (! v.waiting && playing != v.lastPlaying)
        {
            // Keeps its phase across a start or a stop of the transport.
            if (playing)
                v.startBeat = beat0 - (v.lastBeat - v.startBeat);
            else
            {
                v.freeClock = 0;
                v.startBeat = v.startBeat - v.lastBeat;
            }
        }
        if (! v.waiting)
            v.lastPlaying = playing;
    }
    // Follows the tempo until the worker delivers a new version. A 4-beat version of 96000 frames
    // made for 120 bpm at 48000 Hz steps by about 1.042 at 125 bpm, staying in time while its
    // pitch rises slightly.
    if (v.keyed)
        v.step = n / (spb * v.loopBeats);

    // A waiting loop starts on the bar line's own sample, as the players do.
    const int64_t startAt = v.waiting ? t.sampleAtBeat (v.startBeat) : 0;
    bool sounded = false;
    for (int i = 0; i < frames; ++i)
    {
        double at = v.position;
        if (v.synced)
        {
            double d;
            if (playing)
            {
                d = beat0 + (double) i / spb;
                if (v.waiting)
                {
                    if (pos + i < startAt)
                        continue;
                    v.waiting = false;
                    // Taking this frame's own beat, not the bar's, avoids a tiny negative phase
                    // from rounding, which would wrap to the end of the loop.
                    v.startBeat = d; // phase 0 on that sample
                }
            }
            else
                d = (double) v.freeClock++ / spb;
            v.lastBeat = d;
            double phase = std::fmod (d - v.startBeat, v.loopBeats);
            if (phase < 0.0)
                phase += v.loopBeats;
            at = phase / v.loopBeats * n;
        }
        float l, r;
        if (v.keyed)
            readSampleLooped (s, at, v.step, l, r);
        else
            readSampleClamped (s, at, v.step, l, r);

        float g = v.envelope * v.gain;
        if (v.fadeInCount < kFadeInFrames)
        {
            g *= (float) v.fadeInCount / (float) kFadeInFrames;
            ++v.fadeInCount;
        }
        if (v.crossfadeCount > 0)
        {
            g *= 1.0f - (float) v.crossfadeCount / (float) kFadeFrames;
            --v.crossfadeCount;
        }
        left[i] += g * l;
        right[i] += g * r;
        sounded = true;

        if (! v.synced)
        {
            v.position += v.step;
            // Output frames left before the sample runs out: 100 source frames at a step of 2
            // leave 50. Near the end the fade is fitted to that number, unless a running fade ends
            // sooner, so the sample reaches silence as its data does.
            const double framesLeft = (n - v.position) / v.step;
            if (framesLeft <= (double) kFadeFrames)
            {
                const auto k = (int32_t) std::max (1.0, std::ceil (std::max (1.0, framesLeft)));
                if (v.fadeOutCount < 1 || k < v.fadeOutCount)
                {
                    v.fadeOutCount = k;
                    v.fadeStep = v.envelope / (float) k;
                }
            }
        }
        if (v.fadeOutCount > 0)
        {
            --v.fadeOutCount;
            v.envelope -= v.fadeStep;
            // Rounding can bring the envelope to zero before the count gets there, and it must not
            // go negative.
            if (v.fadeOutCount == 0 || v.envelope <= 0.0f)
            {
                // Once the sample is handed back another thread may free it, so the loop must end
                // here without touching s again.
                stopVoice (v);
                break;
            }
        }
    }
    return sounded;
}

// Mixes into the buffers without clearing them. Commands are handled before results, so that
// results are judged against the latest request.
bool AuditionPlayer::render (Transport& transport, float* left, float* right, int frames) noexcept
{
    bool anyActive = false;
    for (const auto& v : voices)
        anyActive = anyActive || v.active;
    if (! anyActive && commands.empty() && results.empty() && awaitedId.load (std::memory_order_relaxed) == 0)
    {
        if (overflow[0] != nullptr)
            flush();
        progress.store (-1.0f, std::memory_order_relaxed);
        return false;
    }

    while (Command* c = commands.peek())
    {
        handle (*c, transport);
        Command done;
        commands.pop (done); // its sample was moved on: nothing is freed here
    }

    // Results wait in their ring while overflow space is short, because starting one may itself
    // have to return a sample.
    while (freeOverflow() >= 2)
    {
        KeyedResult* r = results.peek();
        if (r == nullptr)
            break;
        const uint32_t awaited = awaitedId.load (std::memory_order_relaxed);
        bool start = r->id != 0 && r->id == awaited;
        // A version made again after a tempo change is no longer awaited, so it is accepted if its
        // request is still the current one and a keyed voice of the same source is sounding. A
        // failed remake is refused here, which leaves the existing version playing.
        if (! start && ! r->asIs && r->id == (uint32_t) generation.load())
            for (const auto& v : voices)
                start = start || (v.active && v.sounding && v.keyed && v.source == r->source);
        if (start)
            startKeyed (*r, transport);
        else
            sendBackOrDrop (r->sample);
        KeyedResult done;
        results.pop (done);
    }

    flush();

    bool sounded = false;
    for (auto& v : voices)
        if (v.active)
            sounded = renderVoice (v, transport, left, right, frames) || sounded;

    // Shows 0 while an in-key version is awaited and -1 when nothing plays. Fading voices are left
    // out, so the display follows the new sound.
    float shown = awaitedId.load (std::memory_order_relaxed) != 0 ? 0.0f : -1.0f;
    for (const auto& v : voices)
        if (v.active && v.sounding)
            shown = progressOf (v);
    progress.store (shown, std::memory_order_relaxed);
    return sounded;
}

// ---- the in-key worker -------------------------------------------------------------

void AuditionPlayer::runKeyedPass()
{
    std::unique_lock<std::mutex> lock (workerLock);
    KeyedJob current;
    double lastTempo = 0.0;
    double changedAt = 0.0;
    while (running)
    {
        // The tempo changes without a notification, so the worker also wakes every 20 ms to look
        // at it.
        wake.wait_for (lock, std::chrono::milliseconds (20), [this] { return pending || ! running; });
        if (! running)
            break;
        if (pending)
        {
            current = std::move (pendingJob);
            pendingJob = {};
            pending = false;
            // Rendering without the lock lets playMoved leave its next job meanwhile. The current
            // job is kept afterwards so that it can be rendered again at another tempo.
            lock.unlock();
            makeKeyedVersion (current);
            lock.lock();
            lastTempo = current.bpm;
            continue;
        }
        if (current.sample == nullptr)
            continue;
        if (! stillWanted (current.id))
        {
            // Another request, a stop or a prepare came since.
            auto gone = std::move (current);
            current = {};
            // The sample may be freed here, which is done outside the lock so that requests do not
            // wait for it.
            lock.unlock();
            gone = {};
            lock.lock();
            continue;
        }
        const double t = tempo.load (std::memory_order_relaxed);
        if (t <= 0.0 || t == current.bpm)
            lastTempo = current.bpm;
        else if (t != lastTempo)
        {
            // A new version is made only once the tempo has held for 250 ms. If it moves to 125 at
            // 1000 ms and to 130 at 1020 ms, the remake comes at the first look from 1270 ms on.
            // Going back to the rendered tempo cancels it.
            lastTempo = t; // still moving
            changedAt = hooks.nowMs();
        }
        else if (hooks.nowMs() - changedAt >= 250.0)
        {
            current.bpm = t;
            lock.unlock();
            makeKeyedVersion (current);
            lock.lock();
        }
    }
    lock.unlock();
    current = {};
}

// Renders one version and queues it for the voices. Tempo and beats are written back into the job,
// since runKeyedPass compares the tempo and reuses both for later versions.
void AuditionPlayer::makeKeyedVersion (KeyedJob& job)
{
    double bpm = job.bpm > 0.0 ? job.bpm : tempo.load (std::memory_order_relaxed);
    // Waits for a usable tempo for up to 400 times 5 ms, about two seconds, and gives up early
    // when the request is outdated. After that 120 bpm is assumed.
    for (int waits = 0; ! (bpm > 0.0) && waits < 400; ++waits)
    {
        if (! stillWanted (job.id))
            return;
        hooks.sleepMs (5);
        bpm = tempo.load (std::memory_order_relaxed);
    }
    if (! (bpm > 0.0))
        bpm = 120.0;
    job.bpm = bpm;

    const auto& s = *job.sample;
    const double rate = engineRate.load (std::memory_order_relaxed);
    // The length in beats is settled once per job. Fitting it again at a new tempo could turn two
    // bars into four and break the phase startKeyed carries over.
    if (job.beats <= 0.0)
        job.beats = 4.0 * fitBars (s.sampleRate > 0.0f ? (double) s.frames / (double) s.sampleRate : 0.0, bpm);

    LoopRenderRequest q;
    q.sampleId = job.sample.get();
    q.regionStart = 0;
    q.regionEnd = s.frames;
    q.deviceRate = (uint32_t) std::lround (rate);
    q.settings.engine = EngineRubberBand;
    // Output frames per source frame. For 88200 frames at 44100 Hz, 120 bpm and a 48000 Hz engine,
    // the 4 beats last 96000 frames, a ratio of about 1.088.
    q.settings.timeRatio = rate * 60.0 / bpm * job.beats / (double) s.frames;
    q.settings.pitchFactor = std::pow (2.0, job.semitones / 12.0);
    q.settings.rateRatio = rateOf (s, rate) / rate;
    q.settings.sigBlock = 8192;
    q.settings.sigInterval = 512;
    q.sample = job.sample;
    q.generation = (int32_t) job.id;

    // Starts out as the unchanged original, so a request that cannot be rendered still gets an
    // answer and the voices do not wait for it forever.
    KeyedResult result { job.sample, job.id, job.gain, job.beats, true, job.sample.get() };
    if (q.renderable())
    {
        RenderedLoopPtr loop = hooks.render (q, job.sample, &generation, (int32_t) job.id);
        // A newer request, a stop or a prepare came during the render: its
        // version is not wanted, however far it got.
        if (! stillWanted (job.id))
            return;
        if (loop != nullptr)
        {
            auto pass = std::make_shared<KeyedPass> (std::move (loop->left), std::move (loop->right), (float) q.deviceRate,
                                                     job.sample);
            // Points at the data but shares ownership of the whole pass, so the source stays alive
            // along with it.
            result.sample = std::shared_ptr<const SampleData> (pass, &pass->data);
            result.asIs = false;
        }
    }
    results.push (std::move (result)); // dropped when the ring is full
}
} // namespace kobu
