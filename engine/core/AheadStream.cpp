/*
 * Stretches looping samples ahead of time on a stream thread and hands the frames to the audio
 * thread through two rings. serve takes the posted plans, start readies a stretcher and opens the
 * ring under the plan's generation, and produce feeds sample input through the stretcher into the
 * ring. The reader's mark flows back and tells the writer how much room it has or how late it is.
 * Frames keep one running numbering across streams.
 */
#include "kobu/AheadStream.h"

#include "kobu/SampleData.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kChunk = 4096;
// Turns a frame number into a slot: with a capacity of 8, frame 11 would land in slot 3.
constexpr int64_t kMask = AheadRing::kCapacity - 1;
static_assert ((AheadRing::kCapacity & kMask) == 0, "the ring's capacity is a power of two");
} // namespace

float sampleAt (const std::vector<float>& ch, int32_t p) noexcept
{
    return p >= 0 && (size_t) p < ch.size() ? ch[(size_t) p] : 0.0f;
}

// The remainder keeps the sign of p - start, so a position before the region needs len added: with
// start 100 and len 50, 90 gives -10, then 40, and lands on 140. len must be above zero.
int32_t wrapIntoRegion (int64_t p, int32_t start, int32_t len) noexcept
{
    int64_t k = (p - start) % len;
    if (k < 0)
        k += len;
    return (int32_t) (start + k);
}

InputFades InputFades::of (double sampleRate, float fadeInMs, float fadeOutMs, int32_t base, int32_t regionEnd,
                           int32_t loopFadePoint, int32_t loopFadeLength) noexcept
{
    InputFades f;
    f.base = base;
    f.fadeIn = (int32_t) (fadeInMs / 1000.0 * sampleRate);
    f.fadeOut = (int32_t) (fadeOutMs / 1000.0 * sampleRate);
    const int32_t length = regionEnd - base;
    if (length < 2)
        f.fadeIn = f.fadeOut = 0;
    else
    {
        // The fade-in gets at most half the region and the fade-out what is left: for 100 frames
        // with 80 asked for both, each ends up at 50.
        f.fadeIn = std::max (0, std::min (f.fadeIn, length / 2));
        f.fadeOut = std::max (0, std::min (f.fadeOut, length - f.fadeIn));
    }
    f.point = loopFadePoint;
    f.pointLength = loopFadeLength;
    f.end = loopFadePoint >= 0 ? loopFadePoint : regionEnd;
    return f;
}

void InputFades::apply (int32_t from, int32_t n, bool sustain, float* L, float* R) const noexcept
{
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t p = from + i;
        float g = 1.0f;
        const int32_t kIn = p - base;
        if (kIn >= 0 && kIn < fadeIn)
            g *= ((float) kIn / fadeIn) * ((float) kIn / fadeIn);
        if (point >= 0)
        {
            // A raised cosine falling to 0 at point; half its length earlier the gain is 0.5. Past
            // point k is negative and the gain is left alone.
            const int32_t k = point - p;
            if (k >= 0 && k < pointLength)
                g *= (float) (0.5 - 0.5 * std::cos (kPi * k / pointLength));
        }
        if (! sustain)
        {
            const int32_t k = end - p;
            if (k >= 0 && k < fadeOut)
                g *= ((float) k / fadeOut) * ((float) k / fadeOut);
        }
        L[i] *= g;
        R[i] *= g;
    }
}

void copyInput (const SampleData& s, int32_t from, int32_t n, float* L, float* R) noexcept
{
    for (int32_t i = 0; i < n; ++i)
    {
        L[i] = sampleAt (s.left, from + i);
        R[i] = sampleAt (s.right, from + i);
    }
}

// --- the ring ----------------------------------------------------------------------

AheadRing::AheadRing() : left (new float[(size_t) kCapacity]), right (new float[(size_t) kCapacity]) {}

// generation is stored last, with release, so a reader that sees the new number also sees the new
// first frame and the count of 0.
void AheadRing::begin (uint32_t g, int64_t first) noexcept
{
    written.store (0, std::memory_order_relaxed);
    firstFrame.store (first, std::memory_order_relaxed);
    generation.store (g, std::memory_order_release);
}

// Counted from the reader, or from the first frame until the reader gets there: mark 1000, first
// frame 800, lead 512 and end 1200 give 312. Capping the lead at the capacity keeps unread frames
// from being overwritten.
int AheadRing::room (int lead) const noexcept
{
    const int64_t base = std::max (readMark.load (std::memory_order_acquire), firstFrame.load (std::memory_order_relaxed));
    const int64_t target = base + std::min (std::max (lead, 0), kCapacity);
    return (int) std::max<int64_t> (0, target - end());
}

void AheadRing::write (const float* L, const float* R, int n) noexcept
{
    const int64_t at = end();
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) ((at + i) & kMask);
        left[k] = L[i];
        right[k] = R[i];
    }
    written.store (written.load (std::memory_order_relaxed) + n, std::memory_order_release);
}

int AheadRing::late() const noexcept
{
    const int64_t gap = readMark.load (std::memory_order_acquire) - end();
    return (int) std::clamp<int64_t> (gap, 0, 1 << 30);
}

// Counts frames without storing them. Their slots keep old samples, so this is only for frames the
// reader has already passed.
void AheadRing::skip (int n) noexcept
{
    written.store (written.load (std::memory_order_relaxed) + std::max (n, 0), std::memory_order_release);
}

// Zero for another generation, for a frame before the first or not yet written, and for one
// already overwritten. With first frame 1000 and 500 written, asking from 1200 yields at most 300.
int AheadRing::available (uint32_t g, int64_t from, int max) const noexcept
{
    if (generation.load (std::memory_order_acquire) != g)
        return 0;
    const int64_t first = firstFrame.load (std::memory_order_relaxed);
    const int64_t last = first + written.load (std::memory_order_acquire);
    if (from < first || from >= last || from < last - kCapacity)
        return 0;
    return (int) std::min<int64_t> (std::max (max, 0), last - from);
}

int AheadRing::peek (uint32_t g, int64_t from, float* L, float* R, int max) const noexcept
{
    const int n = available (g, from, max);
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) ((from + i) & kMask);
        L[i] = left[k];
        R[i] = right[k];
    }
    return n;
}

int AheadRing::read (uint32_t g, int64_t from, float* L, float* R, int max) noexcept
{
    const int n = peek (g, from, L, R, max);
    if (n > 0)
        markRead (from + n);
    return n;
}

// The release pairs with the acquire in room: the writer reuses a slot only after the reader has
// copied it.
void AheadRing::markRead (int64_t s) noexcept { readMark.store (s, std::memory_order_release); }

// --- the stream thread's side ------------------------------------------------------------

AheadStreams::AheadStreams (AheadChannel& c)
    : channel (c), inL ((size_t) kChunk), inR ((size_t) kChunk), outL ((size_t) kChunk), outR ((size_t) kChunk)
{
}

void AheadStreams::clear() noexcept
{
    for (auto& s : streams)
    {
        s.plan = {};
        s.fresh = s.running = false;
        s.stretcher.reset();
    }
    used = false;
    channel.sparesWanted = 0;
}

// True when the plan is settled, by a start or a stop; false leaves fresh set, so serve tries
// again on its next pass. A stop keeps the stretcher for a later plan of the same format.
bool AheadStreams::start (Stream& s, AheadRing& ring, int sampleRate)
{
    s.running = false;
    if (s.plan.sample == nullptr)
    {
        s.fresh = false;
        s.plan = {}; // stopped: the sample goes here, never on the audio thread
        return true;
    }
    const StretchSettings& settings = s.plan.key.settings;
    const StretchFormat wanted = makeStretchFormat (sampleRate, settings);
    if (s.stretcher != nullptr && s.stretcher->format() != wanted)
        s.stretcher.reset();
    for (std::unique_ptr<IStretcher> spare; s.stretcher == nullptr && channel.spares.pop (spare);)
        if (spare != nullptr && spare->format() == wanted)
            s.stretcher = std::move (spare);
    if (s.stretcher == nullptr)
        return false; // the provisioning thread is building one: the voice plays on meanwhile
    s.fresh = false;
    // A stream starts like a primed spare taken by a start in the callback,
    // so both give the same frames for the same input.
    s.stretcher->reset();
    s.stretcher->setSettings (s.plan.primedApart ? s.plan.primedWith : settings);
    primeStretcher (*s.stretcher, inL.data(), inR.data(), kChunk);
    s.stretcher->setSettings (settings);

    const auto& k = s.plan.key;
    const int32_t len = k.regionEnd - k.regionStart;
    const auto locked = (int32_t) s.plan.lockedAt;
    // Output lags input by the latency, so reading begins that much input further on: in a region
    // from 1000 to 5000, position 4800 plus 500 is 5300 and wraps to 1300.
    s.readPos = len >= 2 ? wrapIntoRegion ((int64_t) locked + s.stretcher->inputForOutput (s.stretcher->latency()),
                                     k.regionStart, len)
                         : locked;
    // Only now does the ring answer to the plan's generation; until here the reader gets nothing
    // for it.
    ring.begin (s.plan.generation, s.plan.firstFrame);
    s.running = true;
    return true;
}

// Needs a running stream, which start leaves with a sample and a stretcher. The total includes
// skipped frames, since they cost the same stretching.
int AheadStreams::produce (Stream& s, AheadRing& ring)
{
    const SampleData& smp = *s.plan.sample;
    const auto& k = s.plan.key;
    IStretcher& st = *s.stretcher;
    const double sr = smp.sampleRate > 0.0f ? (double) smp.sampleRate : (double) k.deviceRate;
    const InputFades fades
        = InputFades::of (sr, k.fadeInMs, k.fadeOutMs, k.regionStart, k.regionEnd, k.loopFadePoint, k.loopFadeLength);
    int total = 0;
    for (;;)
    {
        // A stream the reader has passed drops what it is late by (doing the
        // work, so its frames stay in phase), then keeps its lead.
        const int late = ring.late();
        // With the mark at 5600 and the end at 5000, 600 frames are late and get skipped before
        // anything is written.
        const int room = late > 0 ? late : ring.room (s.plan.lead);
        if (room <= 0)
            break;
        // As the voice feeds its own stretcher: one chunk of what it asks
        // for, looping at the region's end, then whatever output is ready.
        // Input only while the output ready falls short of the room: fed
        // more, the stretcher's output would pile up unread until its
        // buffers overflow, stretching frames that are never heard.
        int32_t took = 0;
        if (st.outputAvailable() < room)
        {
            const int32_t chunk = std::clamp (st.inputWanted(), 1, kChunk);
            if (s.readPos < k.regionStart)
                s.readPos = k.regionStart;
            const int32_t n = std::clamp (k.regionEnd - s.readPos, 0, chunk);
            copyInput (smp, s.readPos, n, inL.data(), inR.data());
            fades.apply (s.readPos, n, false, inL.data(), inR.data());
            // pushInput may take less than n; readPos moves by what was taken, so the rest is
            // offered again.
            took = n > 0 ? st.pushInput (inL.data(), inR.data(), n) : 0;
            s.readPos += took;
            if (s.readPos >= k.regionEnd)
                s.readPos = k.regionStart;
        }

        const int32_t m = std::min ({ st.outputAvailable(), kChunk, room });
        const int32_t got = m >= 1 ? st.pullOutput (outL.data(), outR.data(), m) : 0;
        if (got > 0 && late > 0)
            ring.skip (got);
        else if (got > 0)
            ring.write (outL.data(), outR.data(), got);
        total += got;
        if (took == 0 && got == 0)
            break; // nothing moves: try again on the next pass
    }
    return total;
}

// A fresh stream still waiting for a stretcher is not idle.
bool AheadStreams::idle() const noexcept
{
    return ! streams[0].running && ! streams[0].fresh && ! streams[1].running && ! streams[1].fresh;
}

int AheadStreams::serve (int sampleRate)
{
    for (AheadPlan p; channel.plans.pop (p);)
    {
        auto& s = streams[p.slot & 1];
        used = used || p.sample != nullptr;
        s.plan = std::move (p);
        s.fresh = true;
    }
    // The stream being heard comes first: it is topped up before and after
    // the work of starting the other, whose first frame is due a lead later.
    const auto topUp = [this] {
        // A fresh stream is left out: its plan is already the new one while its ring and stretcher
        // still belong to the old.
        int n = 0;
        for (int i = 0; i < 2; ++i)
            if (streams[i].running && ! streams[i].fresh)
                n += produce (streams[i], channel.rings[i]);
        return n;
    };
    int total = topUp();
    int lacking = 0;
    for (int i = 0; i < 2; ++i)
    {
        auto& s = streams[i];
        if (s.fresh && start (s, channel.rings[i], sampleRate))
            total += topUp();
        // Once a sample has been planned both slots count, even one without a plan, so the second
        // stream's stretcher can be ready beforehand.
        lacking += used && s.stretcher == nullptr ? 1 : 0;
    }
    channel.sparesWanted = lacking;
    return total;
}
} // namespace kobu
