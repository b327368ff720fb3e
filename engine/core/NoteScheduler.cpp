/*
 * Turns a strip's patterns into note-ons and note-offs at sample offsets, one audio block at a
 * time. update() first takes new patterns from the rings and carries out the switch the previous
 * block asked for. scheduleNotes() then maps the block to a window of beats counted from the
 * clip's start, emits the notes of fill bars, the current loop and the loop it switches to, and
 * hands them to the synth, kit or sample voices. Notes still sounding stay in a table between
 * blocks, and their note-offs come from there.
 */
#include "kobu/Engine.h"
#include "kobu/NoteScheduler.h"
#include "kobu/PlayerState.h"
#include "kobu/Transport.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
// --- the scheduler's own state -----------------------------------------------------

void NoteScheduler::reset() noexcept
{
    running = false;
    loopBeat = barBeat = -1.0;
    windowEnd = -1e18;
    soundingCount = 0;
    deferredSwitch = false;
    fillFirstBar = fillLastBar = -1;
}

// Puts the pending pattern in effect. A null one is a valid request too: follow becomes null and
// scheduleNotes() goes back to the strip's own part. When the replaced pattern finds no room,
// false comes back and everything stays pending for a later try.
bool NoteScheduler::commitPending (PlayerState& ps) noexcept
{
    if (! hasPending)
        return true;
    if (! ps.retire (follow, pendingSpare))
        return false;
    follow = std::move (pending);
    pending = nullptr;
    activeId = pendingId;
    activeAnchor = pendingAnchor;
    hasPending = commitRequested = false;
    return true;
}

namespace
{
// Takes the newest pattern of a ring into slot; the replaced one goes to the
// spare or the return ring. Stops while neither has room.
template <typename Ring, typename OnTaken>
void drainInto (PlayerState& ps, Ring& ring, PatternPtr& slot, PatternPtr& spare, OnTaken onTaken) noexcept
{
    while (! ring.empty() && (slot == nullptr || spare == nullptr || ps.retiredPatterns.size() < 15))
    {
        PatternPtr p;
        ring.pop (p);
        if (slot != nullptr)
        {
            if (spare == nullptr)
                spare = std::move (slot);
            else
                ps.retiredPatterns.push (std::move (slot));
        }
        slot = std::move (p);
        onTaken();
    }
}
} // namespace

void NoteScheduler::update (PlayerState& ps) noexcept
{
    // The switch was requested by an earlier block, which still needed both loops. Only here does
    // the new one become current.
    if (commitRequested && hasPending)
    {
        if (commitPending (ps))
            switchedBar = commitBar;
    }
    else if (! hasPending)
    {
        commitRequested = false;
    }

    // The loop is read before the ring: a part pushed before its loop was
    // written is then in the ring, and while any part still waits (the
    // return ring full) the loop in effect stays the one of the part playing.
    const RollLoop written = ps.rollLoop();
    drainInto (ps, ps.partRing, part, partSpare, [] {});
    if (ps.partRing.empty())
        loop = written;

    auto promoteFill = [&] {
        if (! ps.retire (fill, fillSpare))
            return false;
        fill = std::move (pendingFill);
        pendingFill = nullptr;
        fillPending = fillSwitchDue = false;
        return true;
    };
    // A new fill waits while a run of fill bars plays the old one, unless an earlier block already
    // reached the beat of the switch.
    if (fillPending && (fillSwitchDue || ! fillRunInProgress()))
        promoteFill();
    while (pendingFill == nullptr || pendingFillSpare == nullptr || ps.retiredPatterns.size() < 15)
    {
        if (ps.fillRing.empty())
        {
            // Checked once more when the ring is empty, so a fill taken just now is in effect in
            // this block if no run is going on.
            if (fillPending && ! fillRunInProgress())
                promoteFill();
            break;
        }
        PatternPtr p;
        ps.fillRing.pop (p);
        if (pendingFill != nullptr)
        {
            if (pendingFillSpare == nullptr)
                pendingFillSpare = std::move (pendingFill);
            else
                ps.retiredPatterns.push (std::move (pendingFill));
        }
        pendingFill = std::move (p);
        fillPending = true;
        fillSwitchDue = false;
    }

    drainInto (ps, ps.followRing, pending, pendingSpare, [&] {
        hasPending = true;
        pendingId = ps.followId.load();
        // The same id as before keeps its phase; another one starts from 0 until scheduleNotes()
        // works out its anchor.
        pendingAnchor = (follow != nullptr && pendingId == activeId) ? activeAnchor : 0.0;
        commitRequested = false;
    });
}

void NoteScheduler::takePart (PlayerState& ps, const PatternPtr& p) noexcept
{
    if (ps.retire (part, partSpare))
        part = p;
}

void NoteScheduler::setFill (PlayerState& ps, const PatternPtr& p) noexcept
{
    if (! ps.retire (fill, fillSpare))
        return;
    fill = p;
    // A fill set directly outranks one still queued, which would otherwise replace it in a later
    // update().
    if (fillPending && ps.retire (pendingFill, pendingFillSpare))
    {
        pendingFill = nullptr;
        fillPending = fillSwitchDue = false;
    }
}

bool NoteScheduler::queueFollow (PlayerState& ps, const PatternPtr& p, int32_t id, int64_t bar) noexcept
{
    if (hasPending && ! ps.retire (pending, pendingSpare))
        return false;
    pending = p;
    hasPending = true;
    pendingId = id;
    pendingAnchor = (follow != nullptr && id == activeId) ? activeAnchor : 0.0;
    commitRequested = false;
    ps.followId.store (id);
    ps.followBar.store (bar);
    // Otherwise scheduleNotes() would take the request for this bar as already served and not
    // switch.
    if (switchedBar == bar)
        switchedBar = -1;
    return true;
}

void NoteScheduler::emptySpares (PlayerState& ps) noexcept
{
    // Moved into the ring (a refused push leaves the spare as it was): a copy
    // kept here until after the push could outlive the message thread's
    // release and die on this thread.
    for (auto* spare : { &partSpare, &fillSpare, &pendingFillSpare, &pendingSpare })
        if (*spare != nullptr && ps.retiredPatterns.size() < 15)
            ps.retiredPatterns.push (std::move (*spare));
}

void NoteScheduler::addSounding (double endBeat, int32_t pitch, double startBeat, int offset) noexcept
{
    // Half a sample before the note-on, which the note-off code rounds back to the same sample:
    // for offset 10, 9.5 + 0.500001 floors to 10. Other entries of this pitch are cut here, so
    // their note-off cannot fall after the new note-on.
    const double f = blockSamplesPerBeat > 0.0 ? (offset - 0.5) / blockSamplesPerBeat + blockBeat : startBeat;
    const double retriggerEps = blockSamplesPerBeat > 0.0 ? 1e-6 / blockSamplesPerBeat : 0.0;
    bool taken = false;
    for (int i = 0; i < soundingCount; ++i)
    {
        auto& s = sounding[i];
        if (s.pitch != pitch)
            continue;
        if (! taken && s.endBeat > startBeat + retriggerEps)
        {
            // A retrigger of a sounding pitch: one entry, one note-off at the new end.
            s.endBeat = endBeat;
            s.startBeat = startBeat;
            taken = true;
        }
        else if (s.endBeat > f)
        {
            s.endBeat = f;
        }
    }
    if (taken)
        return;
    if (soundingCount < kMaxSounding)
    {
        sounding[soundingCount++] = { endBeat, pitch, startBeat };
        return;
    }
    // The table is full: the entry that would end soonest gives way.
    int first = 0;
    for (int i = 1; i < kMaxSounding; ++i)
        if (sounding[i].endBeat < sounding[first].endBeat)
            first = i;
    sounding[first] = { endBeat, pitch, startBeat };
}

// --- scheduling a block ------------------------------------------------------------

namespace
{
// Rounds to the nearest sample, and the same margin closes one block and opens the next. With 512
// samples, a note at 511.5 is refused because it is not below 511.499999. In the next block it is
// at -0.5, which is accepted and played at offset 0. So a note on the border is neither lost nor
// played twice.
constexpr double kMargin = 0.500001;
constexpr int kMaxNotes = 32;

// Remainder from 0 to below length, also for a negative x: wrap (-1, 4) is 3.
double wrap (double x, double length) noexcept
{
    double r = std::fmod (x, length);
    if (r < 0.0)
        r += length;
    // A tiny negative remainder plus length can round up to length itself, which has to count as
    // 0.
    if (r >= length)
        r = 0.0;
    return r;
}

struct Loop
{
    const Pattern* pattern = nullptr;
    double length = 4.0, start = 0.0, phase = 0.0;

    bool holds (const Note& n) const noexcept
    {
        // Half-open: with start 2 and length 4, a note at 5.5 is held and one at 6 is not, since
        // at beat 6 the loop is back at beat 2.
        const double r = n.start - start;
        return r >= 0.0 && r < length;
    }
    bool hasNotes() const noexcept
    {
        if (pattern == nullptr)
            return false;
        for (const auto& n : pattern->notes)
            if (holds (n))
                return true;
        return false;
    }
};

struct NoteOn
{
    int offset;
    int32_t pitch;
    float velocity;
};

struct NoteOff
{
    int offset;
    int32_t pitch;
};

// A further note of the block on a POLY strip, on the sample voice's sample:
// on a SLICE strip the slice of the note's number, otherwise the voice's play
// region, transposed by the pitch.
void startPolyNote (Engine::StripAudio& sa, int mode, const NoteOn& on) noexcept
{
    const auto& voice = sa.sampler;
    if (voice.sample == nullptr)
        return;
    const int32_t frames = voice.sample->frames;
    if (mode != ModeSlice)
    {
        sa.polyVoices.startNote (voice.sample, on.pitch, voice.regionStart, std::min (voice.regionEnd, frames), false,
                                 on.velocity, false, on.offset);
        return;
    }
    int32_t start = 0, end = 0;
    if (sliceFrames (voice.slices, frames, on.pitch, std::min (voice.regionEndUnsliced(), frames), start, end))
        sa.polyVoices.startNote (voice.sample, on.pitch, start, end, false, on.velocity, true, on.offset);
}

// One strip's pass over the block: all the quantities the algorithm shares.
class Pass
{
public:
    Pass (NoteScheduler& s, PlayerState& p) : sched (s), ps (p) {}

    NoteScheduler& sched;
    PlayerState& ps;
    // spb is samples per beat and eps a millionth of a sample in beats. G is the clip's start in
    // transport beats, and J the window's start counted from G. u is the beat where the followed
    // loop changes and fs the one where the fill does; 1e18 means no change is set.
    double spb = 0, eps = 0, G = 0, J = 0, u = 1e18, fs = 1e18;
    // e is the first sample of the block that may carry a note, and nUsable the number of samples
    // from there on.
    int e = 0, nUsable = 0;
    bool fillsActive = false;
    NoteOn* out = nullptr;
    int count = 0;

    // Bars are counted on the transport, beats from the clip: with G at 6, bar 2 starts at 8 - 6 =
    // 2.
    double barStart (int64_t b) const noexcept { return (double) b * 4.0 - G; }
    bool overlaps (int64_t b) const noexcept
    {
        return barStart (b) <= sched.windowEnd + eps && J + eps < barStart (b) + 4.0;
    }
    static bool playable (const PatternPtr& p) noexcept { return p != nullptr && ! p->notes.empty(); }
    // A bar that starts at or after fs already plays the waiting fill, an earlier one still the
    // old. An empty pattern counts as no fill, so the loop plays on through that bar.
    const Pattern* fillOf (int64_t b) const noexcept
    {
        const auto& f = (sched.fillPending && barStart (b) >= fs - eps) ? sched.pendingFill : sched.fill;
        return playable (f) ? f.get() : nullptr;
    }
    bool covered (double t) const noexcept
    {
        if (! fillsActive)
            return false;
        const auto bar = (int64_t) std::floor ((t + G + eps) / 4.0);
        return bar >= sched.fillFirstBar && bar <= sched.fillLastBar && fillOf (bar) != nullptr;
    }

    void emit (int offset, const Note& n, double startBeat, double endBeat) noexcept
    {
        // Past the limit a note is left out of the table as well, so no note-off remains for a
        // note that did not start.
        if (count >= kMaxNotes)
            return;
        out[count++] = { offset, n.pitch, std::clamp (n.velocity, 0.0f, 1.0f) };
        sched.addSounding (endBeat, n.pitch, startBeat, offset);
    }

    // Beat at which the occurrence of n sounding at x began, or x itself when there is none. Take
    // a loop of 4 beats with phase 0, a note at 1 lasting 2, and x = 6: the position is 2, q is 1,
    // the start is 5 and the end 7, which is past 6, so the result is 5.
    double occurrenceStart (const Note& n, const Loop& loop, double x) const noexcept
    {
        const double r = n.start - loop.start;
        if (r < 0.0 || r >= loop.length)
            return x;
        const double q = wrap (wrap (x + loop.phase, loop.length) - r, loop.length);
        if (q <= eps || q >= loop.length - eps)
            return x;
        const double s = x - q;
        return s + std::max (0.0, n.length) > x + eps ? s : x;
    }

    bool inTable (int32_t pitch, double start) const noexcept
    {
        for (int i = 0; i < sched.soundingCount; ++i)
            if (sched.sounding[i].pitch == pitch && std::abs (sched.sounding[i].startBeat - start) <= eps)
                return true;
        return false;
    }

    // Starts the notes a loop would already be sounding at beat x.
    void startInProgress (const Loop& loop, double x) noexcept
    {
        if (loop.pattern == nullptr || covered (x))
            return;
        const double k = std::max (0.0, (x - J) * spb);
        if (! (k < nUsable - kMargin))
            return;
        const int offset = (int) std::floor (k + kMargin) + e;
        const auto& notes = loop.pattern->notes;
        const double xPos = wrap (x + loop.phase, loop.length);
        for (size_t j = 0; j < notes.size() && count < kMaxNotes; ++j)
        {
            const auto& nj = notes[j];
            if (! loop.holds (nj))
                continue;
            const double g = occurrenceStart (nj, loop, x);
            if (! (g < x - eps))
                continue;
            bool skip = false;
            // Already in the table from the same start, so it carries over without a second
            // note-on.
            for (int s = 0; s < sched.soundingCount && ! skip; ++s)
                skip = sched.sounding[s].pitch == nj.pitch && std::abs (sched.sounding[s].startBeat - g) <= eps
                    && sched.sounding[s].endBeat > x + eps;
            const double endJ = g + std::max (0.0, nj.length);
            for (size_t i = 0; i < notes.size() && ! skip; ++i)
            {
                const auto& ni = notes[i];
                if (i == j || ni.pitch != nj.pitch || ! loop.holds (ni))
                    continue;
                // Signed distance round the loop to the nearest start: in a loop of 4, a note at
                // 3.9 against position 0 gives -0.1 and not 3.9.
                if (std::abs (wrap (ni.start - loop.start - xPos + loop.length * 0.5, loop.length) - loop.length * 0.5)
                    <= eps)
                {
                    skip = true; // another note of this pitch starts right at x
                    break;
                }
                const double gi = occurrenceStart (ni, loop, x);
                if (gi < x - eps && ! inTable (ni.pitch, gi))
                {
                    // Of several notes of one pitch under way, the one that ends last starts; on a
                    // tie the lower index wins.
                    const double endI = gi + std::max (0.0, ni.length);
                    if (endI > endJ + eps || (std::abs (endI - endJ) <= eps && i < j))
                        skip = true;
                }
            }
            if (! skip)
                emit (offset, nj, x, endJ);
        }
    }

    // The main pass of a loop over the window: notes at t with keep(t).
    template <typename Keep>
    void pass (const Loop& loop, Keep keep) noexcept
    {
        if (loop.pattern == nullptr)
            return;
        const double pos = wrap (J + loop.phase, loop.length);
        for (const auto& n : loop.pattern->notes)
        {
            if (! loop.holds (n))
                continue;
            // Samples from the window's start to the note. Just below 0 is a note the last block
            // left to this one, played at the first usable sample; anything earlier has passed and
            // comes round a loop later. With 24000 samples per beat, length 4, position 3 and a
            // note at 1, k is -48000 + 96000 = 48000.
            double k = (n.start - loop.start - pos) * spb;
            if (k < -kMargin)
                k += loop.length * spb;
            else
                k = std::max (0.0, k);
            if (! (k < nUsable - kMargin))
                continue;
            const double t = k / spb + J;
            if (covered (t) || ! keep (t))
                continue;
            emit ((int) std::floor (k + kMargin) + e, n, t, t + std::max (0.0, n.length));
        }
    }
};
} // namespace

int Engine::scheduleNotes (PlayerState& ps, StripAudio& sa, Transport& transport, int n, int mode) noexcept
{
    auto& s = sa.scheduler;
    s.update (ps);
    const bool playing = transport.isPlaying();
    // Nothing is scheduled in these states, so a pending pattern needs no bar line and takes
    // effect at once. Recording its bar as switched keeps the request from being served again.
    if (! playing || ps.clipState != 2 || (mode == ModeLoop && ! ps.loopFollowsRoll))
    {
        const bool had = s.hasPending;
        if (s.commitPending (ps) && had)
            s.switchedBar = ps.followBar.load();
    }
    s.emptySpares (ps);

    const bool anything = Pass::playable (s.part) || Pass::playable (s.fill)
                       || (s.fillPending && Pass::playable (s.pendingFill)) || s.follow != nullptr || s.hasPending;
    const int latency = anything ? std::max (0, startLatency (ps.id)) : 0;

    // --- note-ons ------------------------------------------------------------------
    NoteOn ons[kMaxNotes];
    Pass p (s, ps);
    p.out = ons;
    const int64_t a = transport.getPosition();
    const double spb = transport.samplesPerBeat();
    const double rollLength = s.loop.lengthBeats (s.part.get());
    int onCount = 0;
    if (! playing || n < 1 || ps.clipState != 2 || (mode == ModeLoop && ! ps.loopFollowsRoll) || ! (spb > 0.0)
        || ! (rollLength > 0.0))
    {
        s.reset();
    }
    else
    {
        p.spb = spb;
        p.eps = 1e-6 / spb;
        p.G = ps.clipStartBeat;
        const double now = transport.beatAt (a);
        // Phase that puts a loop in step with its source. Id -2 follows the transport, as block
        // beat plus G is the transport beat; other negative ids follow this clip. For a strip
        // launched at 4, with now at 10 and G at 8, the phase is 8 - 4 = 4, and 2 + 4 gives the 6
        // beats since its launch. A launch still ahead, or NaN, keeps the old phase.
        auto anchorOf = [&] (int32_t id, double old) {
            if (id == -2)
                return p.G;
            if (id < 0)
                return 0.0;
            if (id < kStrips)
            {
                const double lb = launchBeat[(size_t) id];
                if (! std::isnan (lb) && lb <= now + 1e-9)
                    return p.G - lb;
            }
            return old;
        };
        if (s.follow != nullptr)
            s.activeAnchor = anchorOf (s.activeId, s.activeAnchor);
        if (s.hasPending && s.pending != nullptr)
            s.pendingAnchor = anchorOf (s.pendingId, s.pendingAnchor);

        const Loop partLoop { s.part.get(), rollLength, s.loop.startBeats(), 0.0 };
        const Loop current = s.follow != nullptr
                                 ? Loop { s.follow.get(), std::max (4.0, s.follow->lengthBeats), 0.0, s.activeAnchor }
                                 : partLoop;
        const Loop next = ! s.hasPending ? current
                          : s.pending != nullptr
                              ? Loop { s.pending.get(), std::max (4.0, s.pending->lengthBeats), 0.0, s.pendingAnchor }
                              : partLoop;

        // Beat of the block itself. J below looks latency samples further, so note-ons go out
        // ahead of time, while note-offs are timed without latency.
        const double I = now - p.G;
        s.blockBeat = I;
        s.blockSamplesPerBeat = spb;
        if (! s.running && -4.0 < I && I < 0.0)
        {
            const bool startsHere = -I * spb < n;
            s.loopBeat = startsHere ? partLoop.start : -1.0;
            s.barBeat = startsHere ? 0.0 : -1.0;
        }
        else
        {
            s.loopBeat = wrap (I + current.phase, current.length) + current.start;
            s.barBeat = wrap (I, 4.0);
        }

        p.J = transport.beatAt (a + latency) - p.G;
        const bool wasRunning = s.running;
        bool proceed = true;
        if (! s.running && -4.0 < p.J && p.J < 0.0)
        {
            // Samples until the clip starts. With J at -0.01 and 24000 samples per beat, e is 240:
            // a block of 256 then has 16 usable samples, and one of 128 schedules nothing yet.
            p.e = (int) std::floor (-p.J * spb + kMargin);
            if (p.e >= n)
                proceed = false;
            else
            {
                p.J = 0.0;
                s.running = true;
            }
        }
        else
        {
            s.running = true;
            p.e = 0;
        }

        if (proceed)
        {
            p.nUsable = n - p.e;
            const double c = (! wasRunning && I < 0.0)
                                 ? std::min (current.length - 1.0 / spb, p.J - std::max (0.0, s.windowEnd))
                                 : 0.0;
            // Has to be read before windowEnd moves on in the next line.
            const double h = std::max (0.0, s.windowEnd);
            s.windowEnd = transport.beatAt (a + latency + n) - p.G;

            // Fill bars: drop the ones passed, then take the armed bar.
            while (s.fillFirstBar >= 0 && ! p.overlaps (s.fillFirstBar))
            {
                if (s.fillFirstBar == s.fillLastBar)
                    s.fillFirstBar = s.fillLastBar = -1;
                else
                    ++s.fillFirstBar;
            }
            // An armed bar starts a run or extends it by exactly one bar; a bar further on is
            // passed over while the run lasts.
            const int64_t K = ps.fillBar.load();
            if (K >= 0 && p.overlaps (K))
            {
                if (s.fillFirstBar < 0)
                    s.fillFirstBar = s.fillLastBar = K;
                else if (K == s.fillLastBar + 1)
                    s.fillLastBar = K;
            }

            if (s.fillPending)
            {
                const auto bJ = (int64_t) std::floor ((p.J + p.G + p.eps) / 4.0);
                p.fs = (s.fillRunInProgress() && bJ >= s.fillFirstBar && bJ <= s.fillLastBar) ? p.barStart (bJ) + 4.0
                                                                                              : p.J;
                // The promotion itself is left to the next update(), since this block may still
                // need both fills.
                if (p.fs <= s.windowEnd + p.eps)
                    s.fillSwitchDue = true;
            }
            p.fillsActive = s.fillRunInProgress()
                         && (Pass::playable (s.fill) || (s.fillPending && Pass::playable (s.pendingFill)));

            const int64_t followBar = ps.followBar.load();
            if (s.hasPending && followBar >= 0 && followBar != s.switchedBar)
            {
                const auto B = (int64_t) std::floor ((p.J + p.G + p.eps) / 4.0);
                // In a bar before the requested one the change comes at the next bar line,
                // otherwise at once. With G at 4, J at 6 and bar 3 requested, B is 2 and u is 12 -
                // 4 = 8.
                p.u = B < followBar ? (double) (B + 1) * 4.0 - p.G : p.J;
            }

            if (current.hasNotes() || p.fillsActive || s.hasPending || s.deferredSwitch)
            {
                // The change came too late in its own block to get a sample there, so the notes
                // under way at that beat start now.
                if (s.deferredSwitch && s.deferredBeat <= s.windowEnd + p.eps)
                {
                    p.startInProgress (current, s.deferredBeat);
                    s.deferredSwitch = false;
                }

                for (int64_t b = s.fillFirstBar; b >= 0 && b <= s.fillLastBar; ++b)
                {
                    if (! p.overlaps (b))
                        continue;
                    const Pattern* f = p.fillOf (b);
                    if (f == nullptr)
                        continue;
                    const double X = p.barStart (b);
                    for (const auto& note : f->notes)
                    {
                        if (! (note.start >= 0.0 && note.start < 4.0))
                            continue;
                        const double t = X + note.start;
                        const double k = (t - p.J) * spb;
                        if (k >= -kMargin && k < p.nUsable - kMargin)
                            p.emit ((int) std::floor (std::max (0.0, k) + kMargin) + p.e, note, t,
                                    std::min (X + 4.0, t + std::max (0.0, note.length)));
                    }
                }

                if (c > 0.0 && current.hasNotes())
                {
                    const double p0 = wrap (h + current.phase, current.length);
                    for (const auto& note : current.pattern->notes)
                    {
                        if (! current.holds (note))
                            continue;
                        const double x = wrap (note.start - current.start - p0, current.length);
                        if (x >= c)
                            continue;
                        const double t = h + x;
                        if (! p.covered (t) && t < p.u - p.eps)
                            p.emit (p.e, note, t, t + std::max (0.0, note.length));
                    }
                }

                // This pass stops just before u and the one over next begins there, with the same
                // tolerance, so a note right on the change plays once.
                p.pass (current, [&p] (double t) { return t < p.u - p.eps; });

                if (s.hasPending && p.u < 1e18 && p.u <= s.windowEnd + p.eps)
                {
                    const double u = p.u;
                    for (int i = 0; i < s.soundingCount; ++i)
                    {
                        auto& sn = s.sounding[i];
                        // Only notes held across u matter. One that the next loop has with the
                        // same start and end goes on without a break; the others end at u.
                        if (! (sn.startBeat < u - p.eps && sn.endBeat > u))
                            continue;
                        bool continues = false;
                        if (next.pattern != nullptr)
                            for (const auto& note : next.pattern->notes)
                            {
                                if (note.pitch != sn.pitch || ! next.holds (note))
                                    continue;
                                const double g = p.occurrenceStart (note, next, u);
                                if (std::abs (g - sn.startBeat) <= p.eps
                                    && std::abs (g + std::max (0.0, note.length) - sn.endBeat) <= p.eps)
                                {
                                    continues = true;
                                    break;
                                }
                            }
                        if (! continues)
                            sn.endBeat = u;
                    }
                    // u rounds to a sample after this block, so the next one starts the notes
                    // under way.
                    if ((u - p.J) * spb >= p.nUsable - kMargin)
                    {
                        s.deferredSwitch = true;
                        s.deferredBeat = u;
                    }
                    else
                    {
                        p.startInProgress (next, u);
                    }
                    // The commit waits for the next update(), since current and next point into
                    // both patterns until this block is done.
                    s.commitBar = followBar;
                    s.commitRequested = true;
                    p.pass (next, [&p, u] (double t) { return t >= u - p.eps; });
                }
                onCount = p.count;
            }
        }
    }

    ps.rollBeat = s.loopBeat;
    ps.rollBarBeat = s.barBeat;

    // --- note-offs -------------------------------------------------------------------
    NoteOff offs[kMaxNotes];
    int offCount = 0;
    if (s.soundingCount > 0 && n > 0 && spb > 0.0)
    {
        // The same beat as blockBeat, without latency, so an end cut by addSounding() lands on the
        // sample meant there.
        const double b0 = transport.beatAt (a) - ps.clipStartBeat.load();
        int i = 0;
        while (i < s.soundingCount && offCount < kMaxNotes)
        {
            const double f = (s.sounding[i].endBeat - b0) * spb;
            if (f >= n - kMargin)
            {
                ++i;
                continue;
            }
            // An end already past comes out at sample 0, which also serves entries that found no
            // room in the block before.
            offs[offCount++] = { std::min (n - 1, (int) std::floor (std::max (0.0, f) + kMargin)), s.sounding[i].pitch };
            // The last entry fills the gap, so i stays where it is to look at that one next.
            s.sounding[i] = s.sounding[--s.soundingCount];
        }
    }

    // --- hand the notes to the strip's engine ---------------------------------------
    if (mode == ModeSynth || mode == ModeKit)
    {
        auto& list = sa.instrumentEvents;
        for (int k = 0; k < onCount; ++k)
        {
            const auto& on = ons[k];
            // Pitches 0 to 7 need their bit in the pad mask at this offset; other pitches pass
            // unchecked.
            if (mode == ModeKit && on.pitch >= 0 && on.pitch <= 7 && (sa.kit.padMaskAt (on.offset) & (1u << on.pitch)) == 0)
                continue;
            list.add ({ on.offset, InstrumentEvent::NoteOn, on.pitch, on.velocity, 0 });
        }
        if (mode == ModeSynth)
            for (int k = 0; k < offCount; ++k)
                list.add ({ offs[k].offset, InstrumentEvent::NoteOff, offs[k].pitch, 0.0f, 0 });
        return onCount;
    }

    const bool gate = ps.gateOn || (ps.sustainLoop && mode == ModeOneShot);
    const bool poly = ps.poly;
    bool handled[kMaxNotes] {};
    auto sendOff = [&] (int k) {
        handled[k] = true;
        if (! gate)
            return;
        StripCommand c;
        c.kind = StripCommand::NoteOff;
        c.offset = offs[k].offset;
        c.pitch = (float) offs[k].pitch;
        c.velocity = 1.0f;
        ps.commands.tryPush (c);
        if (poly)
            sa.polyVoices.noteOff (offs[k].pitch);
    };
    const int firstOn = onCount > 0 ? ons[0].offset : n;
    // Ends up to the first note-on are queued before it. An old note cut for this one has the same
    // offset, and its end would otherwise follow the new note-on.
    for (int k = 0; k < offCount; ++k)
        if (onCount == 0 || offs[k].offset <= firstOn)
            sendOff (k);
    // The first note goes out as a command to the strip; the others start on the poly voices when
    // poly is on, and are not played when it is off.
    if (onCount > 0)
    {
        StripCommand c;
        c.kind = StripCommand::NoteOn;
        c.offset = ons[0].offset;
        c.startFraction = ps.markerS.value;
        c.pitch = (float) ons[0].pitch;
        c.velocity = ons[0].velocity;
        c.fresh = latency > 0 ? 1 : 0;
        c.latencyFrames = latency;
        ps.commands.tryPush (c);
    }
    for (int k = 1; k < onCount && poly; ++k)
    {
        for (int o = 0; o < offCount; ++o)
            if (! handled[o] && offs[o].pitch == ons[k].pitch && offs[o].offset <= ons[k].offset)
                sendOff (o);
        startPolyNote (sa, mode, ons[k]);
    }
    for (int k = 0; k < offCount; ++k)
        if (! handled[k])
            sendOff (k);
    return onCount;
}
} // namespace kobu
