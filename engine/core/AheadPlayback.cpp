// The sample voice's side of the ahead streams. A looping strip whose
// spectral stretch runs live costs the audio callback one piece of spectral
// work every few blocks; a stream thread can do that work ahead, since a
// loop's playback is known in advance. The voice posts a plan (what to read,
// from where, at which stamp) and copies the stream's frames into its own
// output ring, so everything downstream of that ring (fades, tails, the
// rendered-loop crossfade) works on them unchanged.

#include "kobu/SampleVoice.h"

#include "kobu/AheadStream.h"
#include "kobu/Transport.h"

#include <algorithm>

namespace kobu
{
namespace
{
/** The lead of a stream whose reader waits for it: half a ring, so the
    stream thread runs well ahead of the blocks that read it. */
constexpr int32_t kExactLead = AheadRing::kCapacity / 2;
} // namespace

const IStretcher* SampleVoice::phaseStretcher() const noexcept
{
    if (aheadGap && stretchers[activeSlot] != nullptr)
        return stretchers[activeSlot].get();
    return active;
}

bool SampleVoice::postPlan (int slot, Transport& transport, int64_t firstFrame) noexcept
{
    if (aheadChannel == nullptr || sample == nullptr)
        return false;
    AheadPlan p;
    p.sample = sample;
    p.key = keyNow();
    p.lockedAt = lockedPosition (transport, blockPosition + (firstFrame - clock));
    p.firstFrame = firstFrame;
    p.generation = aheadGen[slot] + 1;
    p.slot = slot;
    p.lead = aheadLead;
    if (primeLikeStart)
    {
        p.primedApart = true;
        p.primedWith = active->primedWith;
    }
    if (! aheadChannel->plans.push (std::move (p)))
        return false; // the plan ring is full: the next block tries again
    ++aheadGen[slot];
    aheadFrom[slot] = firstFrame;
    aheadKey = keyNow();
    aheadOffset = blockPosition - clock;
    stopsOwed = (uint8_t) (stopsOwed & ~(1u << slot));
    return true;
}

void SampleVoice::postStop (int slot) noexcept
{
    if (aheadChannel == nullptr || slot < 0)
        return;
    AheadPlan p;
    p.slot = slot;
    p.generation = aheadGen[slot] + 1;
    if (aheadChannel->plans.push (std::move (p)))
    {
        ++aheadGen[slot]; // whatever that ring still holds is never read again
        stopsOwed = (uint8_t) (stopsOwed & ~(1u << slot));
    }
    else
        stopsOwed = (uint8_t) (stopsOwed | (1u << slot));
}

void SampleVoice::leaveAhead (Transport* restartAt) noexcept
{
    const bool wasReading = aheadState == AheadReading;
    joinsAsStarted = false;
    postStop (aheadSlot);
    postStop (aheadNext);
    leaveGap();
    aheadState = AheadOff;
    aheadSlot = aheadNext = -1;
    aheadFade = -1;
    if (restartAt != nullptr && wasReading && playing && state != nullptr)
    {
        // The live stretcher rested while the stream played: start it again in phase.
        if (! takeProvisionedStretcher (*state, mainFormat))
            resetStretcher();
        readPos = alignToLatency ((int32_t) lockedPosition (*restartAt, blockPosition));
    }
}

bool SampleVoice::streamable() const noexcept
{
    const bool stems
        = stemSet != nullptr && stemSet->sample == sample && (requestedMask != 0 || ! stemFade.isFullMix());
    return aheadChannel != nullptr && aheadChannel->served && sample != nullptr && playing && loopMode
           && settings.engine != EnginePitch && activeSlot == 0 && ! loopNote && sliceIndex < 0 && ! stems
           && ! stopAtLoopEnd && ! renderedAlone();
}

void SampleVoice::readStreamFromStart (PlayerState& ps, Transport& transport) noexcept
{
    // A reader that waits for its streams reads one started at the start's
    // first frame: started where this start started its stretcher, it gives
    // the very frames that stretcher gives, so it takes over from the next
    // block on without a blend and the callback stretches no further.
    aheadChannel = ps.ahead.get();
    if (aheadChannel == nullptr || ! aheadChannel->exact || ! streamable() || renderedTakesPart()
        || mainFormat.engine == EnginePitch || active == nullptr)
        return;
    primeLikeStart = true;
    const bool posted = postPlan (0, transport, frameStamp + ringCount);
    primeLikeStart = false;
    if (! posted)
        return;
    aheadState = AheadJoining; // the rest of this block comes from the callback, the same frames
    aheadSlot = -1;
    aheadNext = 0;
    aheadFade = -1;
    joinsAsStarted = true;
}

void SampleVoice::updateAhead (PlayerState& ps, Transport& transport) noexcept
{
    aheadChannel = ps.ahead.get();
    aheadLead = std::max ({ 2048, 4 * blockSize, aheadGrownLead });
    if (aheadChannel != nullptr && aheadChannel->exact)
        aheadLead = std::max (aheadLead, kExactLead); // a reader that waits: room for the stream to run ahead
    for (int k = 0; k < 2; ++k)
        if ((stopsOwed & (1u << k)) != 0)
            postStop (k);

    const bool can = streamable();
    if (aheadState == AheadOff)
    {
        if (can && gate && fadeOutLeft == 0 && ! renderedTakesPart() && mainFormat.engine != EnginePitch
            && postPlan (0, transport, clock + aheadLead))
        {
            aheadState = AheadJoining;
            aheadNext = 0;
            aheadFade = -1;
        }
        return;
    }
    if (! can)
    {
        leaveAhead (renderedAlone() ? nullptr : &transport);
        return;
    }

    // A change of settings, region or sample, or a jump of the transport,
    // starts a stream one lead ahead; one already crossfading in finishes
    // first. So does a dry ring: its stream fell behind, and a fresh one
    // catches up one lead from now while the resampler plays.
    const bool moved = transport.isPlaying() && blockPosition - clock != aheadOffset;
    const bool behind = aheadGap && aheadNext < 0;
    if ((! moved && ! behind && keyNow().sameKey (aheadKey)) || aheadFade >= 0)
        return;
    const int slot = (aheadState == AheadJoining || aheadNext >= 0) ? aheadNext : (aheadSlot ^ 1);
    if (postPlan (slot, transport, clock + aheadLead))
    {
        aheadNext = (int8_t) slot;
        joinsAsStarted = false; // a stream started later is crossfaded in
    }
}

void SampleVoice::enterGap() noexcept
{
    if (gapStretcher == nullptr || blockTransport == nullptr)
        return;
    const int64_t s = frameStamp + ringCount;
    const auto pos = (int32_t) lockedPosition (*blockTransport, blockPosition + (s - clock));
    ++ringUnderruns;
    if (aheadChannel != nullptr)
        aheadChannel->underruns.fetch_add (1, std::memory_order_relaxed);
    // The stream that takes over from the gap, and every later one, keeps more
    // written ahead: the stall that emptied this ring is outlasted next time.
    const int32_t first = std::max (2048, 4 * blockSize);
    aheadGrownLead = std::min (kAheadLeadGrowth * first, 2 * std::max (aheadLead, first));
    aheadLead = std::max (aheadLead, aheadGrownLead);
    aheadGap = true;
    // The resampler has no latency: it plays in phase from its first frame.
    active = gapStretcher.get();
    active->reset();
    active->setSettings (settings);
    readPos = pos;
    inputEnded = false;
    flushLeft = 0;
}

void SampleVoice::leaveGap() noexcept
{
    if (! aheadGap)
        return;
    aheadGap = false;
    if (stretchers[activeSlot] != nullptr)
        active = stretchers[activeSlot].get();
}

bool SampleVoice::fadeIntoNext (int room) noexcept
{
    const int nx = aheadNext;
    const int64_t s = frameStamp + ringCount;
    AheadRing& next = aheadChannel->rings[nx];
    const int X = crossfadeLength;
    if (aheadFade < 0)
    {
        // Taken over once it holds the crossfade and two blocks besides, so
        // a stream that has only just begun is not read dry at once.
        const int need = std::min (aheadLead, X + 2 * std::max (1, blockSize));
        if (s < aheadFrom[nx])
            return false;
        if (next.available (aheadGen[nx], s, need) < need)
        {
            next.markRead (s); // a late stream catches up to here rather than to where it began
            return false;
        }
        aheadFade = 0;
        if (joinsAsStarted)
        {
            // Both give the same frames from here on: the stream takes over
            // at this frame, nothing is blended.
            joinsAsStarted = false;
            if (aheadState == AheadReading)
                postStop (aheadSlot);
            leaveGap();
            aheadState = AheadReading;
            aheadSlot = (int8_t) nx;
            aheadNext = -1;
            aheadFade = -1;
            const int got = next.read (aheadGen[nx], s, pullLeft.data(), pullRight.data(), room);
            appendToRing (pullLeft.data(), pullRight.data(), got);
            return got > 0;
        }
    }

    int n = std::min (room, X - aheadFade);
    float* oL = pullLeft.data();
    float* oR = pullRight.data();
    if (aheadState == AheadJoining || aheadGap)
    {
        // What plays until now comes out of the stretcher in the callback.
        for (int k = 0; k < 8 && active->outputAvailable() < n; ++k)
            feedInput (std::clamp (active->inputWanted(), 1, kChunk));
        n = std::min (n, active->outputAvailable());
        if (n < 1)
            return false;
        n = active->pullOutput (oL, oR, n);
    }
    else
    {
        const int a = aheadChannel->rings[aheadSlot].read (aheadGen[aheadSlot], s, oL, oR, n);
        std::fill (oL + a, oL + n, 0.0f);
        std::fill (oR + a, oR + n, 0.0f);
    }

    float* iL = inputLeft.data();
    float* iR = inputRight.data();
    const int m = next.read (aheadGen[nx], s, iL, iR, n);
    const float* in = defaultRenderedCurve.data();
    const float* out = defaultLiveCurve.data();
    for (int i = 0; i < m; ++i)
    {
        const int j = aheadFade + i;
        oL[i] = out[j] * oL[i] + in[j] * iL[i];
        oR[i] = out[j] * oR[i] + in[j] * iR[i];
    }
    appendToRing (oL, oR, m);
    aheadFade += m;
    if (aheadFade >= X)
    {
        if (aheadState == AheadReading)
            postStop (aheadSlot); // nothing more is heard from the old stream
        leaveGap();
        aheadState = AheadReading;
        aheadSlot = (int8_t) nx;
        aheadNext = -1;
        aheadFade = -1;
    }
    return true;
}

bool SampleVoice::streamsHold (int frames) const noexcept
{
    if (aheadChannel == nullptr || aheadState == AheadOff)
        return true;
    const int64_t s = frameStamp + ringCount;
    for (const int k : { (int) aheadSlot, (int) aheadNext })
    {
        if (k < 0)
            continue;
        const AheadRing& ring = aheadChannel->rings[k];
        if (ring.currentGeneration() != aheadGen[k] || ring.end() < std::max (s, aheadFrom[k]) + frames)
            return false;
    }
    return true;
}

bool SampleVoice::fillAhead() noexcept
{
    if (aheadChannel == nullptr)
        return false;
    const int64_t s = frameStamp + ringCount;
    int room = std::min ({ kChunk, kRingSize - ringCount, std::max (1, blockSize) });
    if (room < 1)
        return true;
    if (aheadNext >= 0 && fadeIntoNext (room))
        return true;
    if (aheadState != AheadReading)
        return false; // the stretcher in the callback plays until the stream takes over

    // Up to the frame where the next stream takes over, so its crossfade lands there.
    if (aheadNext >= 0 && s < aheadFrom[aheadNext])
        room = (int) std::min<int64_t> (room, aheadFrom[aheadNext] - s);
    const int got = aheadChannel->rings[aheadSlot].read (aheadGen[aheadSlot], s, pullLeft.data(), pullRight.data(), room);
    if (got > 0)
    {
        leaveGap();
        appendToRing (pullLeft.data(), pullRight.data(), got);
        return true;
    }
    aheadChannel->rings[aheadSlot].markRead (s);
    if (! aheadGap)
        enterGap(); // dry: the resampler plays the gap in phase, never silence
    return false;
}
} // namespace kobu
