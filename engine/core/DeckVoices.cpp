/*
 * Turns a loaded track into blocks of stereo output with two voices, one playing and one that can
 * be armed to replace it. In each voice, inputPos tracks what is fed to the stretcher and
 * outputPos what is heard; the segment table maps both from timeline frames to track frames.
 * supplyStretcher gets a spare stretcher ready and sets the lead time, armHandOver moves that
 * spare into the idle voice, and renderVoices blends the two voices up to the launch sample. The
 * re-sync checks and the stem selection start their hand-overs through planResync. Stretchers and
 * stem sets that are no longer needed go back through return places rather than being dropped
 * first.
 */
#include "kobu/DeckPlayer.h"

#include "kobu/NumberConversion.h"
#include "kobu/SampleData.h"
#include "kobu/StemSet.h"
#include "kobu/Transport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The deck's sound: its two stretcher voices fed through their segment
// tables, the stretcher supply, the arming of a hand-over and its crossfade,
// the re-syncs that keep a synced deck on the transport's beat, and the stem
// weights inside a voice.
namespace kobu
{
namespace
{
constexpr double kHalfPi = 1.57079632679489661923;
constexpr int kMaxFillRounds = 32;

/** The track frame timeline frame x plays through one segment. */
double segmentFrame (const DeckPlayer::Segment& s, double x) noexcept
{
    // Before loopStart a looping segment still plays straight through its offset. With loopStart
    // 1000, loopLength 400 and loopSource 200, x = 1900 gives p = 900, which wraps to 100 and so
    // plays track frame 300.
    if (s.loops && x >= s.loopStart && s.loopLength > 0.0)
    {
        const double p = x - s.loopStart;
        return s.loopSource + (p - std::floor (p / s.loopLength) * s.loopLength);
    }
    return x - s.offset;
}

/** The segment of a voice that applies at timeline frame x. */
int segmentAt (const DeckPlayer::Voice& v, double x) noexcept
{
    // Falls back to segment 0 when x lies before all starts, so a caller gets a usable index for
    // any x. The last match wins, which needs the table in ascending order of from.
    int at = 0;
    for (int i = 1; i < v.segmentCount; ++i)
        if (v.segments[i].from <= x)
            at = i;
    return at;
}

int frameIndex (double x) noexcept { return saturateToInt32 (std::floor (x)); }
} // namespace

StretchSettings DeckPlayer::voiceRequest (
    const PlayerState& ps, double trackRateIn, double deviceRateIn, double rate) noexcept
{
    StretchSettings s = ps.stretchRequest (120.0, trackRateIn, deviceRateIn, 0.0f);
    const int32_t stored = ps.engine.load();
    s.engine = stored == EnginePitch ? (int32_t) EngineSpectral : stored;
    s.rbPitchQuality = 2;
    const double ratio = trackRateIn > 0.0 ? deviceRateIn / trackRateIn : 1.0;
    // Output frames per track frame: the device/track rate ratio divided by the playing rate. A
    // 44100 Hz track on a 48000 Hz device at rate 1.02 gives 1.0884 / 1.02, about 1.067. The floor
    // of 0.001 keeps a zero or negative rate from dividing badly.
    s.timeRatio = std::clamp (ratio / std::max (rate, 0.001), 0.05, 20.0);
    return s;
}

StretchFormat DeckPlayer::wantedFormat (const PlayerState& ps) const noexcept
{
    // The rate is fixed at 1.0 here, so a tempo change alone does not make a spare stretcher count
    // as the wrong format.
    return makeStretchFormat ((int) deviceRate, voiceRequest (ps, trackRate, deviceRate, 1.0));
}

double DeckPlayer::timelineToTrack (const Voice& v, double x) const noexcept
{
    if (v.segmentCount < 1)
        return x;
    return segmentFrame (v.segments[segmentAt (v, x)], x);
}

// --- stretcher supply -------------------------------------------------------------------

void DeckPlayer::supplyStretcher (PlayerState& ps) noexcept
{
    if (track == nullptr)
    {
        // With no track there is no format to ask for, so the lead assumes a latency of 8192: 2048
        // + 64 + 8192 = 10304 frames plus the crossfade.
        lead = 8192 / 4 + 64 + xfadeFrames + 8192;
        return;
    }
    const StretchFormat wanted = wantedFormat (ps);
    if (nextStretcher != nullptr && nextStretcher->format() != wanted)
        retireStretcher (ps, nextStretcher); // with nowhere to go it stays and is used

    auto slotFree = [this] {
        return std::any_of (std::begin (retireSlots), std::end (retireSlots), [] (const auto& s) { return s == nullptr; });
    };
    // A popped stretcher of the wrong format needs somewhere to go, so popping waits for a free
    // return slot. The count of four bounds the work of one call.
    for (int i = 0; i < 4 && nextStretcher == nullptr && slotFree(); ++i)
    {
        std::unique_ptr<IStretcher> s;
        if (! ps.stretcherRing.pop (s))
            break;
        // Counted for each entry taken, a null one or one of the wrong format included, since each
        // leaves a gap in the ring.
        ps.stretcherDemand.fetch_add (1);
        if (s == nullptr)
            continue;
        if (s->format() == wanted)
            nextStretcher = std::move (s);
        else if (! retireStretcher (ps, s))
            s.reset(); // every return place is full
    }
    if (nextStretcher == nullptr && ! ps.stretcherReady)
    {
        // No worker supplies this strip: the one place the deck builds a stretcher itself.
        nextStretcher = makeStretcher ((int) deviceRate, voiceRequest (ps, trackRate, deviceRate, 1.0));
        primeStretcher (*nextStretcher, inputLeft.data(), inputRight.data(), kInputFrames);
    }

    // The latency comes from the spare, else from the playing voice, else it is taken as 8192. An
    // L of 4096 gives a lead of 1024 + 64 + 4096 = 5184 frames plus the crossfade.
    int L = 8192;
    if (nextStretcher != nullptr)
        L = nextStretcher->latency();
    else if (playingVoice().active && playingVoice().stretcher != nullptr)
        L = playingVoice().stretcher->latency();
    L = std::max (0, L);
    lead = L / 4 + 64 + xfadeFrames + L;
}

bool DeckPlayer::spendWork() noexcept
{
    // Takes one unit from a budget that other threads may lower at the same time. A failed
    // exchange reloads left, so the loop ends either with a unit taken or at zero, and the count
    // never goes below zero. Relaxed order is enough because no other data is published through
    // it.
    int32_t left = budget->load (std::memory_order_relaxed);
    while (left > 0)
        if (budget->compare_exchange_weak (left, left - 1, std::memory_order_relaxed))
            return true;
    return false;
}

// --- the hand-over ------------------------------------------------------------------------

void DeckPlayer::armHandOver (PlayerState& ps, const Transport& t) noexcept
{
    if (! jump.pending || jump.armed)
        return;
    if (nextStretcher == nullptr)
    {
        // Waiting for a stretcher: a launch on the grid that can no longer be
        // made in time moves on; one that starts at once just waits.
        if (! jump.now && launchSampleOf (t) - blockStart < (int64_t) blockFrames + lead)
            moveOn (t);
        return;
    }

    const double h = handOverRate (t);
    // The settings go in before the latency is read, because the latency can move with the time
    // ratio and the launch window below is built on it.
    nextStretcher->setSettings (voiceRequest (ps, trackRate, deviceRate, h));
    const int64_t L = std::max (0, nextStretcher->latency());
    bool forced = false;
    if (jump.now)
    {
        if (nextStretcher->format().engine != EngineSpectral)
        {
            // The stretcher can fill its latency at the normal pace, so the launch is set just far
            // enough ahead for that and the crossfade.
            jump.launchSample = blockStart + L + xfadeFrames;
        }
        else
        {
            // Starting at once means running the stretcher through its whole
            // latency in this block: one such start a block over all decks.
            if (! spendWork())
                return;
            jump.launchSample = blockStart + xfadeFrames;
            forced = true;
        }
        // The launch sample has just moved, so the track frame to be heard there has to be worked
        // out again.
        computeTarget (t);
    }
    const int64_t C = launchSampleOf (t);
    if (! forced)
    {
        // Together with the next test this leaves a window one block long. With blockStart 10000,
        // 512 block frames, L = 2048 and a crossfade of 256, a launch from 12304 up to 12815 is
        // armed now; a later one waits for a following block. A Launch skips the second test and
        // is armed even when late.
        if (C - xfadeFrames - L >= blockStart + blockFrames)
            return; // too early
        if (jump.kind != Launch && C - blockStart < L + xfadeFrames)
        {
            moveOn (t); // too late to be ready
            return;
        }
    }
    if (jump.kind == ByBars)
        computeTarget (t);

    auto& playingOne = playingVoice();
    auto& next = voices[1 - activeVoice];
    // The idle voice may still hold the stretcher of an earlier hand-over, which has to leave
    // before the spare takes its place.
    if (! retireStretcher (ps, next.stretcher))
        next.stretcher.reset(); // every return place is full
    next.stretcher = std::move (nextStretcher);
    next.rate = h;
    next.active = true;
    emptyRing (next);
    next.stemMaskWanted = stemMask;
    // Makes chunkStems start at the wanted weights at once instead of ramping to them from what
    // this voice last played.
    next.stemFirst = true;
    if (jump.kind == RateResync || jump.kind == DriftResync || jump.kind == StemSwitch)
    {
        // The loop goes on across the hand-over.
        std::copy (playingOne.segments, playingOne.segments + playingOne.segmentCount, next.segments);
        next.segmentCount = playingOne.segmentCount;
    }
    else
    {
        next.segmentCount = 0;
        Segment& s = next.segments[next.segmentCount++];
        static_cast<LoopSpan&> (s) = jump.loop;
        // Far below any real position, so this single segment applies to the whole timeline.
        s.from = -1e300;
        s.fadeIn = false;
    }
    // The first stretched frame played belongs to outputPos, and the output
    // reaches the target frame exactly at the launch sample.
    const double E = inputPerOutput (h);
    // Output frame k of the stretcher belongs to input E * (k - L) past inputPos, so the input has
    // to start at the target less E * (C - L - blockStart).
    int64_t e = C - L;
    next.skipFrames = 0;
    if (forced)
    {
        // A forced start discards its latency plus one more block of output, and the input starts
        // that much earlier. With E = 1, L = 2048, 512 block frames, a crossfade of 256 and target
        // 50000, input starts at 49232 and 2560 frames are skipped; the first frame heard is then
        // 49744, which is also outputPos.
        next.skipFrames = (int32_t) L + blockFrames;
        e = C + blockFrames;
    }
    next.inputPos = saturateToInt64 (std::round (jump.targetFrame - E * (double) (e - blockStart)));
    next.outputPos = jump.targetFrame - (double) (C - blockStart) * E;
    jump.armedAt = blockStart;
    lastArmedAt = blockStart;
    jump.armed = true;
}

// --- re-syncs ------------------------------------------------------------------------------

void DeckPlayer::planResync (const Transport& t, uint8_t kind) noexcept
{
    beginJump (kind);
    takeDeckGrid();
    if (kind == RateResync)
    {
        jump.atBeat = true;
        jump.step = 1.0;
        // Rounds up to the next half beat: 17.3 gives 35 / 2 = 17.5. The small subtraction keeps a
        // point already on a half beat from being pushed to the next one by rounding error.
        jump.launchBeat = std::ceil (t.beatAt (leadPoint()) * 2.0 - 1e-9) / 2.0;
    }
    else
    {
        jump.now = true;
        jump.atBeat = false;
        // A provisional launch point; armHandOver sets it anew once a stretcher is at hand.
        jump.launchSample = leadPoint();
    }
    computeTarget (t);
}

void DeckPlayer::resyncChecks (const Transport& t) noexcept
{
    auto& v = playingVoice();
    if (state == Synced && ! jump.armed && synced && v.active && hasGrid())
    {
        // Where the synced track should be, in track frames, less where the voice is. If 8 beats
        // have passed since a sync at track beat 4, with 0.5 s per beat and the first beat at 0.1
        // s, the track should be at 12 * 0.5 + 0.1 = 6.1 s, or frame 269010 at 44100 Hz. More than
        // 10 ms off, 441 frames here, asks for a re-sync.
        drift = ((t.beatAt (blockStart) - syncTransportBeat + syncTrackBeat) * secondsPerBeat() + firstBeatSec)
                    * trackRate
                - v.outputPos;
        if (std::abs (drift) > trackRate * 0.01 && ! jump.pending)
        {
            ++driftResyncs;
            planResync (t, DriftResync);
        }
    }
    if (state != Synced || ! v.active)
    {
        // Forgets a change still waiting to settle, so that it cannot trigger a re-sync after the
        // deck syncs again.
        rateChangeSeen = false;
        return;
    }
    const int32_t latencyNow = v.stretcher != nullptr ? v.stretcher->latency() : 0;
    // v.rate still holds what renderVoices stored for the previous block, so this check has to run
    // before the current block is rendered; afterwards both values would agree.
    if (std::abs (rateNow (t) - v.rate) > 1e-12)
    {
        // Each further change restarts the quarter-second wait, so a tempo being moved steadily
        // leads to one re-sync after it comes to rest.
        rateChangeAt = blockStart;
        rateChangeSeen = true;
    }
    else if (v.stretcher.get() == lastStretcher && v.stretcher != nullptr
             && std::abs (latencyNow - lastLatency) > (int32_t) std::floor (deviceRate * 0.001))
    {
        // The stretcher's latency moved with its ratio: the output drifts by that much.
        rateChangeAt = blockStart;
        rateChangeSeen = true;
    }
    // Kept for identity alone and not dereferenced here: latencies are compared between blocks of
    // the same stretcher, as a hand-over brings in another with its own latency.
    lastStretcher = v.stretcher.get();
    lastLatency = latencyNow;
    if (rateChangeSeen && ! jump.pending && (double) (blockStart - rateChangeAt) >= deviceRate * 0.25)
    {
        ++rateResyncs;
        rateChangeSeen = false;
        planResync (t, RateResync);
    }
}

// --- the block of both voices -------------------------------------------------------------

void DeckPlayer::renderVoices (PlayerState& ps, const Transport& t, float* left, float* right, int frames) noexcept
{
    auto& p = playingVoice();
    auto& other = voices[1 - activeVoice];
    // The rates are stored before rendering because renderVoice takes both its stretch ratio and
    // its advance of outputPos from them.
    if (p.active)
        p.rate = rateNow (t);
    const bool handing = jump.armed && other.active;
    if (handing)
        other.rate = handOverRate (t);

    const int pi = activeVoice, oi = 1 - activeVoice;
    renderVoice (ps, p, blockLeft[pi].data(), blockRight[pi].data(), frames);
    renderVoice (ps, other, blockLeft[oi].data(), blockRight[oi].data(), frames);
    const float* pl = blockLeft[pi].data();
    const float* pr = blockRight[pi].data();
    const float* nl = blockLeft[oi].data();
    const float* nr = blockRight[oi].data();

    if (handing)
    {
        const double O = (double) launchSampleOf (t);
        const bool raised = jump.kind == StemSwitch;
        const double x = (double) xfadeFrames;
        for (int k = 0; k < frames; ++k)
        {
            // f runs from 0 at one crossfade length before the launch sample to 1 at the launch
            // sample itself. With x = 256 and the launch 600 frames into the block, k = 344 gives
            // 0, k = 472 gives 0.5 and k = 600 gives 1.
            const double f = std::clamp (((double) k + x + (double) blockStart - O) / x, 0.0, 1.0);
            double u, w;
            if (raised)
            {
                // Both voices play the same material in a stem switch, so the gains sum to 1 and
                // avoid a bump: 0.5 + 0.5 at the middle. The other hand-overs use equal power,
                // with 0.707 on each side there.
                u = 0.5 - 0.5 * std::cos (2.0 * kHalfPi * f);
                w = 1.0 - u;
            }
            else
            {
                u = std::sin (kHalfPi * f);
                w = std::cos (kHalfPi * f);
            }
            left[k] = (float) (u * nl[k] + w * pl[k]);
            right[k] = (float) (u * nr[k] + w * pr[k]);
        }
    }
    else
    {
        std::copy (pl, pl + frames, left);
        std::copy (pr, pr + frames, right);
    }

    if (stopping)
        for (int k = 0; k < frames; ++k)
        {
            // Falls in a straight line across blocks and stays at zero once the count runs out.
            const float g = (float) stopFadeLeft / (float) stopFadeFrames;
            left[k] *= g;
            right[k] *= g;
            if (stopFadeLeft > 0)
                --stopFadeLeft;
        }
}

void DeckPlayer::pullIntoRing (Voice& v) noexcept
{
    while (v.ringFilled < kRingFrames)
    {
        const int32_t available = v.stretcher->outputAvailable();
        if (available <= 0)
            break;
        const int32_t at = (v.ringRead + v.ringFilled) % kRingFrames;
        // Limited by the free space, the frames on offer and the distance to the buffer's end. A
        // write that wraps takes two rounds: with 100 slots before the end and 300 frames on
        // offer, 100 go in first, then 200 at the start.
        const int32_t n = std::min ({ kRingFrames - v.ringFilled, available, kRingFrames - at });
        const int32_t got = v.stretcher->pullOutput (v.ringLeft.data() + at, v.ringRight.data() + at, n);
        if (got < 1)
            break;
        v.ringFilled += got;
    }
}

void DeckPlayer::skipInRing (Voice& v) noexcept
{
    // Drops what the ring holds now and carries the rest of the skip to the next call. It follows
    // each pull, so frames due to be skipped are not counted as playable by the fill loop.
    const int32_t d = std::min (v.skipFrames, v.ringFilled);
    v.ringRead = (v.ringRead + d) % kRingFrames;
    v.ringFilled -= d;
    v.skipFrames -= d;
}

void DeckPlayer::renderVoice (PlayerState& ps, Voice& v, float* left, float* right, int frames) noexcept
{
    std::fill (left, left + frames, 0.0f);
    std::fill (right, right + frames, 0.0f);
    if (! v.active || v.stretcher == nullptr || track == nullptr)
        return;

    v.stretcher->setSettings (voiceRequest (ps, trackRate, deviceRate, v.rate));
    // Advances before the end test and whatever the ring delivers, so outputPos stands for the
    // start of the next block and keeps moving through silence.
    v.outputPos += inputPerOutput (v.rate) * (double) frames;
    if (timelineToTrack (v, v.outputPos) >= (double) track->sample->frames + 64.0)
        return; // past the end of the track: silent, still active

    const bool plain = v.segmentCount == 1 && ! v.segments[0].loops && v.segments[0].offset == 0.0;
    pullIntoRing (v);
    skipInRing (v);
    // The round limit keeps a stretcher that takes input without giving output from holding up the
    // block.
    for (int round = 0; round < kMaxFillRounds && v.ringFilled < frames; ++round)
    {
        const int w = std::clamp ((int) v.stretcher->inputWanted(), 1, (int) kInputFrames);
        // Has to come before fillInput, which copies the stem fade this call sets up.
        const bool withStems = chunkStems (v, w);
        fillInput (v, w, plain, withStems);
        const int took = v.stretcher->pushInput (inputLeft.data(), inputRight.data(), w);
        if (took < 1)
            break;
        // Advances by what was taken, not by what was offered; the remainder is read again in the
        // next round. The stem fade moves by the same amount to stay aligned with the input.
        v.inputPos += took;
        if (withStems)
            v.stemFade.step = std::min (v.stemFade.length, v.stemFade.step + took);
        pullIntoRing (v);
        skipInRing (v);
    }

    // A shortfall leaves the tail of the block at the zeros written at the top and counts as one
    // underrun.
    const int have = std::min ((int) v.ringFilled, frames);
    for (int k = 0; k < have; ++k)
    {
        const auto at = (size_t) ((v.ringRead + k) % kRingFrames);
        left[k] = v.ringLeft[at];
        right[k] = v.ringRight[at];
    }
    v.ringRead = (v.ringRead + have) % kRingFrames;
    v.ringFilled -= have;
    if (have < frames)
        ++underruns;
}

void DeckPlayer::fillInput (Voice& v, int frames, bool plain, bool withStems) noexcept
{
    float* l = inputLeft.data();
    float* r = inputRight.data();
    const SampleData& smp = *track->sample;
    if (plain && ! withStems)
    {
        // Track frames straight, zeros outside the track.
        std::fill (l, l + frames, 0.0f);
        std::fill (r, r + frames, 0.0f);
        const int64_t first = std::max<int64_t> (v.inputPos, 0);
        const int64_t last = std::min<int64_t> (v.inputPos + frames, smp.frames);
        // A right channel shorter than the track marks a mono sample, and the left one then serves
        // both sides.
        const bool mono = smp.right.size() < (size_t) smp.frames;
        for (int64_t f = first; f < last; ++f)
        {
            const auto k = (size_t) (f - v.inputPos);
            l[k] = smp.left[(size_t) f];
            r[k] = mono ? l[k] : smp.right[(size_t) f];
        }
        return;
    }

    // Works on a copy, since the stretcher may take fewer frames than are prepared here;
    // renderVoice moves the voice's own fade by the number taken.
    StemGainFade fade = v.stemFade;
    int at = segmentAt (v, (double) v.inputPos);
    for (int i = 0; i < frames; ++i)
    {
        const double x = (double) (v.inputPos + i);
        while (at + 1 < v.segmentCount && v.segments[at + 1].from <= x)
            ++at;
        stems::StemGains g;
        if (withStems)
        {
            g = fade.current();
            fade.advance();
        }
        const stems::StemGains* gains = withStems ? &g : nullptr;
        const Segment& s = v.segments[at];
        readSegment (s, x, gains, l[i], r[i]);
        // The start of a fading segment is blended at equal power with what the previous segment
        // would have played at the same x. Halfway through loopXfade both gains are 0.707.
        if (s.fadeIn && at > 0 && x - s.from < loopXfade)
        {
            float pl, pr;
            readSegment (v.segments[at - 1], x, gains, pl, pr);
            const double a = (x - s.from) / loopXfade * kHalfPi;
            l[i] = (float) (std::cos (a) * pl + std::sin (a) * l[i]);
            r[i] = (float) (std::cos (a) * pr + std::sin (a) * r[i]);
        }
    }
}

void DeckPlayer::readFrame (double trackFrame, const stems::StemGains* g, float& l, float& r) const noexcept
{
    const SampleData& smp = *track->sample;
    const double x = std::round (trackFrame);
    // Written as a negated range test so that NaN also ends in silence instead of reaching the
    // index conversion.
    if (! (x >= 0.0 && x <= (double) smp.frames - 1.0))
    {
        l = r = 0.0f;
        return;
    }
    const auto f = (size_t) x;
    l = smp.left[f];
    r = f < smp.right.size() ? smp.right[f] : l;
    if (g == nullptr || ! stemsBelong())
        return;
    const float w[3] = { g->drums, g->bass, g->vocals };
    float sl = g->mix * l, sr = g->mix * r;
    // A stem with zero weight is not read at all; the full mix contributes through its own weight.
    for (int s = 0; s < 3; ++s)
        if (w[s] != 0.0f)
        {
            sl += w[s] * stemSet->stem (s, 0)[f];
            sr += w[s] * stemSet->stem (s, 1)[f];
        }
    l = sl;
    r = sr;
}

void DeckPlayer::readSegment (const Segment& s, double x, const stems::StemGains* g, float& l, float& r) const noexcept
{
    if (! (s.loops && x >= s.loopStart && s.loopLength > 0.0))
    {
        readFrame (x - s.offset, g, l, r);
        return;
    }
    const double d = x - s.loopStart;
    const double p = d - std::floor (d / s.loopLength) * s.loopLength;
    readFrame (s.loopSource + p, g, l, r);
    const double b = s.loopLength - p;
    // With loopSource 10000, length 4000 and loopXfade 200, p = 3900 leaves b = 100, so frame 9900
    // is mixed in at 0.707. As b nears 0 the blend reaches loopSource at full gain, just where the
    // next pass begins.
    if (b < loopXfade)
    {
        // Every pass ends by fading into what comes before the loop start, so
        // the wrap back to it joins seamlessly.
        float bl, br;
        readFrame (s.loopSource - b, g, bl, br);
        const double h = (1.0 - b / loopXfade) * kHalfPi;
        l = (float) (std::sin (h) * bl + std::cos (h) * l);
        r = (float) (std::sin (h) * br + std::cos (h) * r);
    }
}

// --- stems ---------------------------------------------------------------------------------

bool DeckPlayer::stemsBelong() const noexcept
{
    // Compares the sample object itself, not its contents, so a set made for another load of the
    // same audio does not match.
    return stemSet != nullptr && track != nullptr && stemSet->sample == track->sample;
}

void DeckPlayer::releaseStemSet (PlayerState& ps, std::shared_ptr<const stems::StemSet>& s) noexcept
{
    // Relies on a push that fails leaving s in place, since the spare slot takes it next.
    if (s == nullptr || ps.retiredStems.push (std::move (s)))
        return;
    if (spareStemSet == nullptr)
        spareStemSet = std::move (s);
    else
        s.reset(); // both return places are full: the reference goes at once
}

void DeckPlayer::takeStemSets (PlayerState& ps) noexcept
{
    if (spareStemSet != nullptr)
        ps.retiredStems.push (std::move (spareStemSet)); // stays when the ring is full

    const SampleData* current = track != nullptr ? track->sample.get() : nullptr;
    const SampleData* waiting = trackPending != nullptr ? trackPending->sample.get() : nullptr;
    // At a track hand-over the waiting track's set becomes the deck's.
    if (stemSet != nullptr && stemSet->sample.get() != current)
        releaseStemSet (ps, stemSet);
    if (stemSet == nullptr && pendingStemSet != nullptr && current != nullptr
        && pendingStemSet->sample.get() == current)
        stemSet = std::move (pendingStemSet);
    if (pendingStemSet != nullptr && pendingStemSet->sample.get() != current
        && pendingStemSet->sample.get() != waiting)
        releaseStemSet (ps, pendingStemSet);

    // Runs while the spare slot is free, so a set released in the loop has a place to go even when
    // the return ring is full.
    while (spareStemSet == nullptr)
    {
        std::shared_ptr<const stems::StemSet> s;
        if (! ps.stemRing.pop (s))
            break;
        if (s == nullptr)
            continue;
        // The swap leaves the replaced set in s for the release below, or null if there was none.
        // A set that is already in use fails the test and just gives back its extra reference.
        if (current != nullptr && s->sample.get() == current && s != stemSet)
            std::swap (stemSet, s);
        else if (waiting != nullptr && s->sample.get() == waiting && s != pendingStemSet)
            std::swap (pendingStemSet, s);
        releaseStemSet (ps, s); // the replaced set, or one of neither track
    }
}

void DeckPlayer::applyStemSelection (PlayerState& ps, const Transport& t) noexcept
{
    const int32_t wanted = ps.stemMask.load() & 15;
    if (wanted == stemMask)
        return;
    // Stored before any re-sync is planned, because armHandOver hands this mask to the new voice.
    stemMask = wanted;
    auto& v = playingVoice();
    // A fresh voice is used for the spectral engine at rate 1 with no pitch shift, while nothing
    // else is pending. In other cases the playing voice gets the new mask and chunkStems ramps to
    // it.
    const bool restart = playing && ! stopping && v.active && v.stretcher != nullptr
                         && v.stretcher->format().engine == EngineSpectral && synced && state == Synced
                         && ! jump.pending && stemsBelong() && std::abs (v.rate - 1.0) <= 1e-9
                         && ps.pitchSemitones.value.load() == 0.0f && ps.detuneCents.value.load() == 0.0f;
    if (restart)
    {
        // The stretcher has smeared the old weights into its output: a fresh
        // voice with the new ones takes over.
        planResync (t, StemSwitch);
        ++stemRestarts;
    }
    else
    {
        v.stemMaskWanted = wanted;
    }
}

void DeckPlayer::writeStemHints() noexcept
{
    if (! stemsBelong())
        return;
    const auto& v = playingVoice();
    double play, loop = -1.0;
    if (v.active)
    {
        play = std::max (0.0, timelineToTrack (v, v.outputPos));
        const Segment* newest = v.segmentCount > 0 ? &v.segments[v.segmentCount - 1] : nullptr;
        // Gives the newest segment's loop start even before playback has reached it; -1 stands for
        // no loop.
        if (newest != nullptr && newest->loops)
            loop = newest->loopSource;
    }
    else
    {
        play = std::max (0.0, cueTimeNow() * trackRate);
        if (loopOn && hasGrid())
            loop = frameOfBeat (loopStartBeat, bpm, firstBeatSec);
    }
    stemSet->hints[0] = saturateToInt32 (std::floor (play));
    stemSet->hints[1] = loop < 0.0 ? -1 : saturateToInt32 (std::floor (loop));
}

bool DeckPlayer::chunkStems (Voice& v, int frames) noexcept
{
    if (! stemsBelong())
        return false;
    auto& fade = v.stemFade;
    // Nothing is selected and no ramp is under way, so the plain track can be read without
    // touching the stems.
    if (v.stemMaskWanted == 0 && fade.isFullMix())
        return false;

    // The track frames this chunk can touch: every loop with its seam, and
    // the chunk's positions through their segments.
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    auto cover = [&lo, &hi] (double a, double b) {
        lo = std::min (lo, a);
        hi = std::max (hi, b);
    };
    for (int i = 0; i < v.segmentCount; ++i)
    {
        const Segment& s = v.segments[i];
        if (s.loops)
            cover (s.loopSource - loopXfade - 2.0, s.loopSource + s.loopLength + 2.0);
    }
    auto coverAt = [&] (double x) {
        const int at = segmentAt (v, x);
        const double f = segmentFrame (v.segments[at], x);
        cover (f - 2.0, f + 2.0);
        if (v.segments[at].fadeIn && at > 0)
        {
            const double g = segmentFrame (v.segments[at - 1], x);
            cover (g - 2.0, g + 2.0);
        }
    };
    // Samples the chunk every 256 frames and then adds its last frame, which the stride can miss:
    // 600 frames give offsets 0, 256, 512 and then 599.
    for (int off = 0; off < frames; off += 256)
        coverAt ((double) (v.inputPos + off));
    coverAt ((double) (v.inputPos + frames - 1));

    auto ready = [this] (double a, double b) {
        return stemSet->rangeReady (frameIndex (a), frameIndex (b) + 1);
    };
    if (! ready (lo, hi))
    {
        // Stem frames this chunk may read are not ready, so it goes to the full mix at once; a
        // ramp would itself need those frames.
        fade.snap (0);
        return false;
    }
    int32_t mask = stemSet->failed.load() ? 0 : v.stemMaskWanted;
    const int32_t step = std::max (1, (int) std::lround (trackRate * 0.005));
    // Asks for frames beyond the chunk before using stems, leaving room to ramp back to the full
    // mix while they are still ready. At 48000 Hz the step is 240 frames, so the range reaches 961
    // frames past hi.
    if (mask != 0 && ! ready (lo, hi + 4.0 * step + 1.0))
        mask = 0;
    if (v.stemFirst)
        fade.snap (mask);
    else if (mask != fade.mask)
        fade.retarget (mask, step);
    v.stemFirst = false;
    return ! fade.isFullMix();
}
} // namespace kobu
