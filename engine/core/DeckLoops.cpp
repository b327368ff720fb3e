/*
 * Carries out loop commands and the CUE press on a deck. loopAction sends a command one of three
 * ways: to the stopped deck's fields, to the playing voice's segment table, or into a short queue
 * while the voice cannot take it yet. An edit of the table leaves the newest segment as it is and
 * appends a changed copy that holds from a given timeline frame. The stopped loop and the cue
 * share state: a loop that starts on the cue beat is remembered in cueLoopBeats, and backToCue
 * switches it on again.
 */
#include "kobu/DeckPlayer.h"

#include "kobu/Transport.h"

#include <algorithm>
#include <cmath>

// The deck's loops (on a stopped deck and inside a playing voice's segment
// table) and its CUE button.
namespace kobu
{
namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Bounds the search for a loop start in voiceLoopAction; with a step of 0.25 beat the start can
// move 16 beats at most.
constexpr int kMaxLoopStartSteps = 64;
} // namespace

// --- loops ----------------------------------------------------------------------------------

void DeckPlayer::loopAction (uint8_t action, double value, double at) noexcept
{
    auto& v = playingVoice();
    const bool launchTakesLoop = jump.pending && jump.kind == Launch && ! jump.armed;
    // A playing deck whose launch is still waiting, with no active voice, has no segments to edit,
    // so it takes the stopped path, which also updates jump.loop.
    if (! playing || (! anyVoiceActive() && launchTakesLoop))
    {
        stoppedLoopAction (action, value);
        return;
    }
    if (state == Synced && v.active && ! jump.armed)
    {
        voiceLoopAction (v, action, value, at);
        return;
    }
    const bool queueWithoutBeat = state == Synced && jump.armed;
    if (queueWithoutBeat || (state == Gliding && v.active))
    {
        if (queuedLoopCount >= kMaxQueuedLoops)
            return;
        auto& q = queuedLoops[queuedLoopCount++];
        q.action = action;
        q.value = value;
        // NaN stands for "no beat known": passed on as at, it fails the isfinite test in
        // voiceLoopAction, which then counts from the present beat.
        q.at = queueWithoutBeat ? kNaN : beatOfFrame (timelineToTrack (v, v.outputPos));
        return;
    }
    // Playing Free or Loaded: a loop has nothing to hold on to and is dropped.
}

void DeckPlayer::stoppedLoopAction (uint8_t action, double value) noexcept
{
    switch (action)
    {
        case DeckCommand::LoopSet:
        {
            const double L = loopBeatsOfBars (value);
            if (! loopOn)
            {
                // The start snaps down to a grid step no longer than the loop itself. With
                // startBeat 6.5 on the four-beat step, L = 8 gives d = 4 and a start at beat 4,
                // while L = 1 gives a start at beat 6. The 1e-9 keeps a beat that rounding left
                // just under a line from falling a whole step back.
                const double d = launchGrid == ui::deck::Sixteenth ? std::min (L, 0.25) : std::min (L, 4.0);
                loopStartBeat
                    = launchGrid == ui::deck::Now ? startBeat : std::floor (startBeat / d + 1e-9) * d;
                loopOn = true;
            }
            loopBeats = L;
            break;
        }
        case DeckCommand::LoopHalve:
            if (loopOn && loopBeats / 2.0 >= kMinLoopBeats - 1e-9)
                loopBeats /= 2.0;
            break;
        case DeckCommand::LoopDouble:
            if (loopOn && loopBeats * 2.0 <= kMaxLoopBeats + 1e-9)
                loopBeats *= 2.0;
            break;
        case DeckCommand::LoopExit:
            // Leaving a loop that sits on the cue also clears it from the cue, or backToCue would
            // switch it on again.
            if (loopOn && std::abs (loopStartBeat - cueBeatNow()) < 1e-6)
                cueLoopBeats = 0.0;
            loopOn = false;
            break;
        default:
            break;
    }
    if (loopOn && std::abs (loopStartBeat - cueBeatNow()) < 1e-6)
        cueLoopBeats = loopBeats;
    if (jump.pending && jump.kind == Launch && ! jump.armed)
        jump.loop = deckLoopSpan();
}

void DeckPlayer::voiceLoopAction (Voice& v, uint8_t action, double value, double at) noexcept
{
    if (v.segmentCount < 1 || ! hasGrid())
        return;
    const Segment& newest = v.segments[v.segmentCount - 1];
    double input = (double) v.inputPos;
    // While the newest segment is still fading in, the edit takes effect only after that fade.
    if (newest.fadeIn)
        input = std::max (input, newest.from + loopXfade);

    switch (action)
    {
        case DeckCommand::LoopSet:
        {
            const double L = loopBeatsOfBars (value);
            if (newest.loops)
            {
                relength (v, L, input);
                return;
            }
            const double present = beatOfFrame (timelineToTrack (v, v.outputPos));
            double from = present;
            if (std::isfinite (at) && at <= present + 1e-9 && present - at < L)
                from = at; // the beat at which the loop was asked for
            double d = L;
            double C = from;
            if (launchGrid != ui::deck::Now)
            {
                d = launchGrid == ui::deck::Sixteenth ? std::min (L, 0.25) : std::min (L, 4.0);
                C = std::floor (from / d + 1e-9) * d;
            }
            // A loop that would end before the voice has read up to it starts a grid step later.
            const double inputBeat = beatOfFrame (timelineToTrack (v, input));
            const double fadeBeats = loopXfade / trackRate / secondsPerBeat();
            // In beats, C = 5, L = 0.5 and fadeBeats = 0.01 put the start of the end fade at 5.49;
            // an inputBeat of 5.495 is past it, so with d = 0.5 the loop starts at 5.5.
            for (int i = 0; i < kMaxLoopStartSteps && C + L - fadeBeats <= inputBeat; ++i)
                C += d;
            LoopSpan span = spanOfBeats (C, L);
            // loopSource is a track frame and loopStart a timeline frame; the offset between them,
            // left by earlier loops, must carry over or the sound would jump.
            span.offset = newest.offset;
            span.loopStart = span.loopSource + span.offset;
            appendSegment (v, span, input, false);
            return;
        }
        case DeckCommand::LoopHalve:
            if (newest.loops && newest.loopBeats / 2.0 >= kMinLoopBeats - 1e-9)
                relength (v, newest.loopBeats / 2.0, input);
            return;
        case DeckCommand::LoopDouble:
            if (newest.loops && newest.loopBeats * 2.0 <= kMaxLoopBeats + 1e-9)
                relength (v, newest.loopBeats * 2.0, input);
            return;
        case DeckCommand::LoopExit:
        {
            if (! newest.loops)
                return;
            LoopSpan span = newest;
            span.loops = false;
            if (input < newest.loopStart)
            {
                // Not begun yet: cancelled, playing straight on.
                span.exiting = false;
                appendSegment (v, span, input, false);
                return;
            }
            const double len = newest.loopLength;
            // w is where the pass being read began. With loopStart 1000, len 400 and input 1950, w
            // is 1800 and exitAt 2200. Input inside the closing crossfade belongs to the next
            // pass: with loopXfade 50, input 2170 gives w = 2200 and exitAt = 2600.
            double w = newest.loopStart + std::floor ((input - newest.loopStart) / len) * len;
            double from = input;
            if (input >= w + len - loopXfade)
            {
                w += len;
                from = w;
            }
            span.offset = w - newest.loopSource;
            span.exiting = true;
            span.exitAt = w + len;
            appendSegment (v, span, from, false);
            return;
        }
        default:
            return;
    }
}

// Changes the length but keeps the loop's source start. Once the loop has begun, the current pass
// becomes the new anchor, so earlier passes of the old length no longer count.
void DeckPlayer::relength (Voice& v, double beats, double input) noexcept
{
    const Segment& newest = v.segments[v.segmentCount - 1];
    LoopSpan span = newest;
    const double oldLength = newest.loopLength;
    const double newLength = beats * secondsPerBeat() * trackRate;
    span.loopBeats = beats;
    span.loopLength = newLength;
    double from = input;
    bool fadeIn = false;
    if (input >= newest.loopStart && oldLength > 0.0)
    {
        double o = newest.loopStart + std::floor ((input - newest.loopStart) / oldLength) * oldLength;
        if (input >= o + oldLength - loopXfade)
        {
            o += oldLength;
            from = o;
        }
        span.loopStart = o;
        span.offset = o - span.loopSource;
        // With o = 1800, from = 1950 and newLength 100, the voice is 150 frames into a loop of
        // 100, so the position has to jump and the segment asks for a fade.
        fadeIn = from - o >= newLength - loopXfade; // already past the new end
    }
    appendSegment (v, span, from, fadeIn);
}

// The span must not refer into v.segments, because dropping entries shifts the table before span
// is read; callers pass local copies.
void DeckPlayer::appendSegment (Voice& v, const LoopSpan& span, double from, bool fadeIn) noexcept
{
    auto dropOldest = [&v] {
        std::move (v.segments + 1, v.segments + v.segmentCount, v.segments);
        --v.segmentCount;
    };
    // Reading and output can be in different segments, so the front one goes only when both are
    // past the next one's start and crossfade. A table that is still full then loses its oldest
    // entry regardless.
    while (v.segmentCount > 1 && (double) v.inputPos >= v.segments[1].from + loopXfade
        && v.outputPos >= v.segments[1].from + loopXfade)
        dropOldest();
    if (v.segmentCount >= kMaxSegments)
        dropOldest();
    Segment& s = v.segments[v.segmentCount++];
    static_cast<LoopSpan&> (s) = span;
    s.from = from;
    s.fadeIn = fadeIn;
}

// --- CUE -----------------------------------------------------------------------------------

void DeckPlayer::cueDown (PlayerState& ps, const Transport& t) noexcept
{
    if (playing)
    {
        restartPending = false;
        stop();
        ps.clipState = 0;
        backToCue();
        return;
    }
    if (atCuePoint())
    {
        // Held at the CUE point: the deck plays until CUE is let go.
        if (t.isPlaying())
        {
            backToCue();
            playing = true;
            cueHeld = true;
            launchFromStart (t);
        }
        return;
    }
    cueSet = true;
    if (! hasGrid())
    {
        cueSec = startSec;
        cueInBeats = false;
        cueLoopBeats = 0.0;
        return;
    }
    cueInBeats = true;
    // startBeat moves to the snapped beat too, so the next press finds atCuePoint true instead of
    // setting the cue again.
    startBeat = snap (startBeat);
    cueBeat = startBeat;
    if (loopOn && std::abs (loopStartBeat - cueBeat) < 1e-6)
    {
        cueLoopBeats = loopBeats;
    }
    else
    {
        cueLoopBeats = 0.0;
        loopOn = false;
    }
}

void DeckPlayer::backToCue() noexcept
{
    if (! hasGrid())
    {
        startSec = cueTimeNow();
        loopOn = false;
        return;
    }
    startBeat = cueBeatNow();
    loopOn = false;
    // Must follow the change of startBeat, which setLoopAtStart takes as the loop's start; a
    // length of 0 means the cue has no loop.
    if (cueLoopBeats > 0.0)
        setLoopAtStart (cueLoopBeats);
}

void DeckPlayer::setLoopAtStart (double beats) noexcept
{
    loopOn = true;
    loopStartBeat = startBeat;
    loopBeats = beats;
}

bool DeckPlayer::atCuePoint() const noexcept
{
    if (! hasGrid())
        return std::abs (startSec - cueTimeNow()) < 1e-9;
    return std::abs (startBeat - cueBeatNow()) < 1e-6;
}

double DeckPlayer::cueBeatNow() const noexcept
{
    if (! cueSet)
        return 0.0;
    if (cueInBeats)
        return cueBeat;
    // A cue set in seconds before there was a grid is converted on demand: firstBeatSec 0.5, half
    // a second per beat and cueSec 2.5 give beat 4.
    return hasGrid() ? (cueSec - firstBeatSec) / secondsPerBeat() : 0.0;
}

double DeckPlayer::cueTimeNow() const noexcept
{
    if (! cueInBeats)
        return cueSec;
    return hasGrid() ? firstBeatSec + cueBeatNow() * secondsPerBeat() : 0.0;
}
} // namespace kobu
