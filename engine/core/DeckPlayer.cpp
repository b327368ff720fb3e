/*
 * Plays one track in step with the transport, block by block: render() hands back finished objects
 * and swaps tracks, applies queued commands and events, plans and arms a jump, sounds the voices
 * and publishes a status. While the deck plays, a change of place goes through the single Jump:
 * the idle one of two voices takes over at the launch sample, and completeHandOver() makes it the
 * playing voice and adopts the jump's grid. Requests that come while a jump is armed are held and
 * replayed after that hand-over. Old tracks and stretchers leave through rings, with parking
 * places for when a ring is full. prepare() has to come before render(), because it sets the
 * rates, fade lengths and buffer sizes.
 */
#include "kobu/DeckPlayer.h"

#include "kobu/NumberConversion.h"
#include "kobu/SampleData.h"
#include "kobu/Transport.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/** A grid tempo as the deck keeps it: 0 (no grid) for anything not above 0,
    else held within the usable range. */
double gridTempo (double bpm) noexcept
{
    // Written as a negated test so that NaN also ends up as no grid; bpm <= 0.0 would be false for
    // NaN and let it through to the clamp.
    if (! (bpm > 0.0))
        return 0.0;
    return std::clamp (bpm, DeckPlayer::kMinGridBpm, DeckPlayer::kMaxGridBpm);
}

/** A time or length from outside, finite, held within the deck's range. */
double held (double v) noexcept
{
    // Infinity is pulled to the limit, but NaN passes through std::clamp unchanged, so callers
    // test std::isfinite first.
    return std::clamp (v, -DeckPlayer::kMaxMagnitude, DeckPlayer::kMaxMagnitude);
}
double finiteOrZero (double v) noexcept { return std::isfinite (v) ? held (v) : 0.0; }

// The small addition keeps a beat that rounding left just under a bar line in the bar it belongs
// to: 7.9999999999 / 4 would floor to 1, with the addition it gives 2. Beats before the first one
// give negative bars, so -1 is in bar -1.
int32_t barOfBeat (double beat) noexcept { return saturateToInt32 (std::floor (beat / 4.0 + 1e-9)); }

// The bar comes in as 64 bits so that callers can add to it without overflow before it is clamped.
// last must not be below 0, which lastBar() ensures.
int32_t clampBar (int64_t bar, int32_t last) noexcept { return (int32_t) std::clamp<int64_t> (bar, 0, last); }

// Adds in 64 bits and then clamps, since overflow of a signed 32-bit sum is undefined. Repeated
// bar jumps can therefore pile up without wrapping round.
int32_t addSaturated (int32_t a, int32_t b) noexcept
{
    return (int32_t) std::clamp<int64_t> (
        (int64_t) a + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

} // namespace

DeckPlayer::Voice::Voice()
    : ringLeft ((size_t) kRingFrames, 0.0f)
    , ringRight ((size_t) kRingFrames, 0.0f)
{
}

DeckPlayer::DeckPlayer() noexcept
    : inputLeft ((size_t) kInputFrames, 0.0f)
    , inputRight ((size_t) kInputFrames, 0.0f)
{
}
DeckPlayer::~DeckPlayer() = default;

// Resizes the block buffers, so it must not run at the same time as render(). render() cuts a
// longer request down to maxBlock, so block has to be the largest size that will be asked for.
void DeckPlayer::prepare (double rate, int block)
{
    deviceRate = (rate > 0.0 && std::isfinite (rate)) ? rate : 48000.0;
    maxBlock = std::max (1, block);
    for (int i = 0; i < 2; ++i)
    {
        blockLeft[i].assign ((size_t) maxBlock, 0.0f);
        blockRight[i].assign ((size_t) maxBlock, 0.0f);
    }
    // Fade lengths are in device frames: at 48000 Hz the crossfade is 480 frames and the stop fade
    // 240. Both are at least 1, so a very low rate can't produce a fade of no length.
    xfadeFrames = std::max (1, (int) std::lround (deviceRate * 0.01));
    stopFadeFrames = std::max (1, (int) std::lround (deviceRate * 0.005));
}

bool DeckPlayer::isDeckStrip (const PlayerState& ps) const noexcept
{
    // A track still waiting in the ring counts too, so the strip is a deck strip even before
    // render() has picked up its first track.
    return ps.mode == ModeLoop && (holdsTrack() || ! ps.deck.trackRing.empty());
}

bool DeckPlayer::isSounding() const noexcept { return anyVoiceActive() || stopping; }

bool DeckPlayer::needsRender (const PlayerState& ps) const noexcept
{
    // True in silence as well while there is something to act on. Rendering only when isSounding()
    // is true would leave commands and tracks sitting in their rings.
    return anyVoiceActive() || stopping || jump.pending || playing || trackPending != nullptr
        || ejectRequested || restartPending || ! ps.deck.commandRing.empty() || ! ps.deck.trackRing.empty();
}

void DeckPlayer::stopForModeChange() noexcept
{
    // Has to be cleared here because stop() leaves it alone; endStopFade() would otherwise launch
    // the deck again when the fade ends.
    restartPending = false;
    if (playing || anyVoiceActive())
        stop();
}

// --- the block ----------------------------------------------------------------------

void DeckPlayer::render (
    PlayerState& ps, const Transport& t, float* left, float* right, int frames, bool takeEvents) noexcept
{
    frames = std::clamp (frames, 0, (int) maxBlock);
    std::fill (left, left + frames, 0.0f);
    std::fill (right, right + frames, 0.0f);
    blockStart = t.getPosition();
    blockFrames = frames;
    // Refills the deck's own budget for this block. A budget that belongs to someone else is left
    // as it stands.
    if (budget == &ownBudget)
        ownBudget.store (1, std::memory_order_relaxed);

    // Goes first so that a parked track or stretcher can leave before handOverTracks() looks for
    // room; a track still parked in trackOut holds up the next swap.
    pushRetired (ps);
    handOverTracks (ps, t);
    takeStemSets (ps);
    supplyStretcher (ps);

    // Commands go before events, so a grid, cue or bar sent ahead of a start in the same block
    // already applies when that start is planned.
    for (DeckCommand c; ps.deck.commandRing.pop (c);)
        takeCommand (ps, t, c);
    if (takeEvents)
        for (StripCommand e; ps.commands.tryPop (e);)
            takeEvent (t, e);

    applyStemSelection (ps, t);
    writeStemHints();

    if (playing && ! stopping && t.isPlaying() && track != nullptr)
    {
        glideCheck (t);
        // Arming is tried on both sides of the resync checks, so a jump pending before them and
        // one pending after them both get their chance within this block.
        armHandOver (ps, t);
        resyncChecks (t);
        armHandOver (ps, t);
    }
    else
    {
        rateChangeSeen = false;
    }

    const auto& p = playingVoice();
    // Reports -1 while a stem fade is still running, the mask once it has finished, and 0 when no
    // voice plays or the stems don't belong to the track.
    if (p.active && stemsBelong())
        ps.stemPlayState = p.stemFade.step < p.stemFade.length ? -1 : p.stemFade.mask;
    else
        ps.stemPlayState = 0;

    if (anyVoiceActive() || stopping)
        renderVoices (ps, t, left, right, frames);
    // Runs after the voices are rendered, because both may sound in this block. A launch exactly
    // at the block's end counts as reached: a block at 1000 with 512 frames completes a launch at
    // 1512, so the next block starts with the new voice as the playing one.
    if (jump.armed && blockStart + frames >= launchSampleOf (t))
        completeHandOver (ps, t);
    if (stopping && stopFadeLeft < 1)
        endStopFade (ps, t);

    publish (ps);
}

void DeckPlayer::pushRetired (PlayerState& ps) noexcept
{
    // Stops at the first refusal, since the ring is full then. The code counts on a refused push()
    // leaving the pointer in its slot, to be offered again next block.
    for (auto& slot : retireSlots)
        if (slot != nullptr && ! ps.retiredStretchers.push (std::move (slot)))
            break;
    if (trackOut != nullptr)
        ps.deck.retiredTracks.push (std::move (trackOut));
}

// Gives s to the ring or, if that is full, to a free parking slot; a null s counts as done. On
// false the caller still owns the stretcher and has to decide what becomes of it.
bool DeckPlayer::retireStretcher (PlayerState& ps, std::unique_ptr<IStretcher>& s) noexcept
{
    if (s == nullptr || ps.retiredStretchers.push (std::move (s)))
        return true;
    for (auto& slot : retireSlots)
        if (slot == nullptr)
        {
            slot = std::move (s);
            return true;
        }
    return false;
}

// --- tracks ---------------------------------------------------------------------------

bool DeckPlayer::handBackTrack (PlayerState& ps) noexcept
{
    // No track counts as handed back. With the ring full there is one parking place, trackOut; if
    // that is taken too, the deck keeps its track and the caller has to try again later.
    if (track == nullptr || ps.deck.retiredTracks.push (std::move (track)))
        return true;
    if (trackOut != nullptr)
        return false;
    trackOut = std::move (track);
    return true;
}

void DeckPlayer::handOverTracks (PlayerState& ps, const Transport& t) noexcept
{
    // A waiting swap is carried out once no voice is active and the stop fade is over, because
    // until then the voices still play from the held track.
    if ((trackPending != nullptr || ejectRequested) && ! anyVoiceActive() && ! stopping)
    {
        if (! handBackTrack (ps))
            return;
        // Read before the move below, which empties trackPending. It tells a new track from a
        // plain eject, after which nothing should start.
        const bool taken = trackPending != nullptr;
        takeTrack (ps, std::move (trackPending));
        ejectRequested = false;
        if (taken && resumeAfterLoad && t.isPlaying())
        {
            playing = true;
            launchAt (t, nextBar (t), blockStart);
        }
        resumeAfterLoad = false;
        return;
    }
    // One swap at a time: the next track stays in the ring until the current swap is finished and
    // the old track has left trackOut.
    if (trackPending != nullptr || ejectRequested || trackOut != nullptr)
        return;

    DeckTrackPtr incoming;
    if (! ps.deck.trackRing.pop (incoming))
        return;
    if (playing || isSounding())
    {
        // The new track waits out the stop fade. resumeAfterLoad has to be taken before stop(),
        // which clears playing.
        trackPending = std::move (incoming);
        resumeAfterLoad = playing;
        stop();
        return;
    }
    if (! handBackTrack (ps))
    {
        trackPending = std::move (incoming); // the held track has nowhere to go yet
        return;
    }
    takeTrack (ps, std::move (incoming));
    // The strip already counts as playing (barJump() sets the same clipState when it launches), so
    // the new track joins in at the next bar instead of waiting for another start.
    if (track != nullptr && t.isPlaying() && ps.clipState == 2)
    {
        playing = true;
        launchAt (t, nextBar (t), blockStart);
    }
}

// Puts the deck onto a new track, or empties it when incoming is null. handBackTrack() must have
// succeeded first, since the assignment would otherwise let go of the old track right here. Cue
// and loop are cleared for a new track, as they were measured on the old one.
void DeckPlayer::takeTrack (PlayerState& ps, DeckTrackPtr incoming) noexcept
{
    track = std::move (incoming);
    if (track == nullptr)
    {
        bpm = 0.0;
        firstBeatSec = 0.0;
        state = Empty;
        retireStretcher (ps, nextStretcher);
    }
    else
    {
        const double sr = track->sample != nullptr ? (double) track->sample->sampleRate : 0.0;
        // A sample without a usable rate is taken to run at the device rate, which keeps trackRate
        // above 0 for the divisions in beatOfFrame() and inputPerOutput().
        trackRate = (sr > 0.0 && std::isfinite (sr)) ? sr : deviceRate;
        bpm = gridTempo (track->bpm);
        firstBeatSec = finiteOrZero (track->firstBeatSec);
        // Four beats to the bar: startBar 3 gives beat 12. startSec is kept beside it as the start
        // point for a track without a grid.
        startBeat = (double) track->startBar * 4.0;
        startSec = finiteOrZero (track->startSec);
        cueSet = false;
        cueInBeats = true;
        cueBeat = cueSec = cueLoopBeats = 0.0;
        cueHeld = false;
        loopOn = false;
        loopStartBeat = loopBeats = 0.0;
        state = Loaded;
        // Counted in track frames, unlike xfadeFrames, which is in device frames: a 44100 Hz track
        // gets 441.
        loopXfade = std::max (1.0, trackRate * 0.01);
    }
    synced = false;
    // Relaxed order passes on the flag alone. A reader can't conclude from it that other data
    // written here is visible yet.
    ps.deck.hasTrack.store (track != nullptr, std::memory_order_relaxed);
}

// --- commands and events ------------------------------------------------------------------

void DeckPlayer::takeCommand (PlayerState& ps, const Transport& t, const DeckCommand& c) noexcept
{
    // Worked out afresh for each command, so a SetGrid earlier in the same batch already lets the
    // bar commands after it through.
    const bool hasTrack = track != nullptr;
    const bool gridded = hasTrack && hasGrid();
    switch (c.kind)
    {
        case DeckCommand::SetGrid:
            // A grid that is not a number is no grid the deck can follow: the command is dropped.
            if (hasTrack && std::isfinite (c.bpm) && std::isfinite (c.firstBeatSec))
                setGrid (t, gridTempo (c.bpm), held (c.firstBeatSec));
            break;
        case DeckCommand::JumpToBar:
            if (gridded)
                barJump (ps, t, c.bar, false);
            break;
        case DeckCommand::SetCueTime:
            if (hasTrack && std::isfinite (c.value))
                seek (ps, t, held (c.value));
            break;
        case DeckCommand::Eject:
            if (playing || isSounding())
            {
                // stop() starts the fade, and handOverTracks() lets the track go in a later block.
                // resumeAfterLoad is cleared so that a restart asked for earlier doesn't outlive
                // the eject.
                ejectRequested = true;
                resumeAfterLoad = false;
                stop();
            }
            else if (hasTrack)
            {
                // A silent deck ejects in the next block, because handOverTracks() has already run
                // in this one.
                ejectRequested = true;
            }
            break;
        case DeckCommand::SetLaunch:
            if (c.grid >= ui::deck::Bar && c.grid <= ui::deck::Now)
                launchGrid = c.grid;
            break;
        case DeckCommand::JumpBars:
            if (gridded && c.bar != 0)
                jumpBars (t, c.bar);
            break;
        case DeckCommand::LoopSet:
            if (gridded && std::isfinite (c.value))
                loopAction (DeckCommand::LoopSet, held (c.value), kNaN);
            break;
        case DeckCommand::LoopHalve:
        case DeckCommand::LoopDouble:
        case DeckCommand::LoopExit:
            if (gridded)
                loopAction (c.kind, 0.0, kNaN);
            break;
        case DeckCommand::CueDown:
            if (hasTrack && ! cueHeld)
                cueDown (ps, t);
            break;
        case DeckCommand::CueUp:
            // If a start event came while CUE was down it has cleared cueHeld, so letting go then
            // changes nothing and the deck plays on. Otherwise the deck stops first and its start
            // point goes back to the cue.
            if (cueHeld)
            {
                cueHeld = false;
                if (playing || isSounding())
                    stop();
                playing = false;
                backToCue();
            }
            break;
        case DeckCommand::RestoreCue:
            if (hasTrack)
            {
                cueInBeats = true;
                // A value that isn't finite means there is no cue; the beat is then 0. The start
                // point follows the cue only on a stopped deck, so playback isn't disturbed.
                cueSet = std::isfinite (c.value);
                cueBeat = cueSet ? held (c.value) : 0.0;
                cueLoopBeats = c.loopBars > 0.0 ? loopBeatsOfBars (c.loopBars) : 0.0;
                if (! playing)
                    backToCue();
            }
            break;
        case DeckCommand::LaunchBar:
            if (gridded)
                barJump (ps, t, c.bar, true);
            break;
        default:
            break; // an unknown kind is dropped
    }
}

void DeckPlayer::takeEvent (const Transport& t, const StripCommand& e) noexcept
{
    // Keeps the event inside the block. An empty block gives offset 0.
    const int offset = std::clamp (e.offset, 0, std::max (0, blockFrames - 1));
    if (e.kind == StripCommand::Start)
    {
        // A start event isn't a pad press. Forgetting the pressed bar keeps barJump() from
        // treating the next pad as a second press and cancelling this launch.
        pressedBar = kNoBar;
        if (track == nullptr && trackPending == nullptr)
            return;
        if (cueHeld)
        {
            cueHeld = false; // the deck plays on once CUE is let go
        }
        else if (trackPending != nullptr || ejectRequested)
        {
            // The launch is left to handOverTracks(), which starts the new track at the next bar
            // once the swap is done.
            resumeAfterLoad = true;
        }
        else
        {
            const double beat = std::isfinite (e.anchorBeat) ? e.anchorBeat : t.beatAt (blockStart + offset);
            if (stopping)
            {
                // The voices are still busy with the fade. The beat is kept and endStopFade()
                // launches from it, so the deck comes in at the place it would have reached had it
                // started on time.
                restartPending = true;
                restartBeat = beat;
            }
            else
            {
                playing = true;
                launchAt (t, beat, blockStart + offset);
            }
        }
    }
    else if (e.kind == StripCommand::Release || e.kind == StripCommand::Stop)
    {
        pressedBar = kNoBar;
        restartPending = false;
        cueHeld = false;
        if (playing || isSounding())
            stop();
        playing = false;
        if (hasGrid() && cueLoopBeats > 0.0 && ! loopOn && atCuePoint())
            setLoopAtStart (cueLoopBeats);
    }
    // Notes from the MIDI router are taken off the queue and dropped.
}

// --- planning -------------------------------------------------------------------------------

void DeckPlayer::stop() noexcept
{
    // Drops the planned jump and what was held back for its hand-over, so none of it turns up in a
    // later playback. Sounding voices fade and are released by endStopFade(); with no active voice
    // the deck is at rest at once. restartPending is left to the callers.
    playing = false;
    deferredGrid = false;
    deferredTime = false;
    deferredBar = kNoBar;
    deferredBars = 0;
    queuedLoopCount = 0;
    resetJump();
    if (anyVoiceActive())
    {
        // A fade already running goes on from where it is: starting it again
        // would jump back to full level.
        if (! stopping)
            stopFadeLeft = stopFadeFrames;
        stopping = true;
    }
    else
    {
        synced = false;
        state = track != nullptr ? Loaded : Empty;
        stopping = false;
    }
}

void DeckPlayer::resetJump() noexcept { jump = Jump {}; }

// There is one jump at a time, and starting a new one wipes the old. Whatever is still needed from
// the old jump must be copied first; planToBar (t, jump.bar) works because the bar is passed by
// value.
void DeckPlayer::beginJump (uint8_t kind) noexcept
{
    resetJump();
    jump.pending = true;
    jump.kind = kind;
}

// Picks the launch point from the launch grid. With the lead point at beat 9.3, Sixteenth launches
// at 9.5 and the bar grid at 12, while Now takes the lead point itself as a sample. step is how
// far moveOn() pushes the launch back.
void DeckPlayer::placeByGrid (const Transport& t) noexcept
{
    switch (launchGrid)
    {
        case ui::deck::Sixteenth:
            jump.atBeat = true;
            jump.step = 0.25;
            jump.launchBeat = nextSixteenth (t);
            break;
        case ui::deck::Now:
            jump.now = true;
            jump.atBeat = false;
            jump.launchSample = leadPoint();
            break;
        default:
            jump.atBeat = true;
            jump.step = 4.0;
            jump.launchBeat = nextBar (t);
            break;
    }
}

// The jump carries its own copy of the grid because a GridResync holds a different one from the
// deck's; completeHandOver() writes the copy back to the deck.
void DeckPlayer::takeDeckGrid() noexcept
{
    jump.hasGrid = true;
    jump.bpm = bpm;
    jump.firstBeatSec = firstBeatSec;
}

void DeckPlayer::launchFromStart (const Transport& t) noexcept
{
    beginJump (Launch);
    if (! hasGrid())
    {
        // Without a grid there are no beats to line up, so the launch is a plain sample and the
        // target comes from startSec.
        jump.atBeat = false;
        jump.launchSample = leadPoint();
        jump.targetFrame = startSec * trackRate;
        return;
    }
    takeDeckGrid();
    jump.loop = deckLoopSpan();
    jump.trackBeat = startBeat;
    if (launchGrid == ui::deck::Bar)
    {
        // With startBeat 6 and the next bar at transport beat 12, the launch is at 12 + (6 - 4) =
        // 14. The track then reaches its own bar line, beat 8, at transport beat 16, so the bars
        // coincide.
        jump.atBeat = true;
        jump.step = 4.0;
        // The start point keeps its place within the bar.
        jump.launchBeat = nextBar (t) + (startBeat - std::floor (startBeat / 4.0 + 1e-9) * 4.0);
    }
    else
    {
        placeByGrid (t);
    }
    computeTarget (t);
}

// Plans a launch whose bar belongs at the given transport beat. W is the first beat of the bar
// that holds the start point: with startBeat 6, W is 4, and a launch for beat 8 sounds at 8 + 6 -
// 4 = 10 from track beat 6.
void DeckPlayer::launchAt (const Transport& t, double beat, int64_t notBefore) noexcept
{
    beginJump (Launch);
    jump.transportBeat = beat;
    const int64_t F = t.sampleAtBeat (beat);
    if (! hasGrid())
    {
        jump.atBeat = false;
        jump.launchSample = std::max (F, notBefore);
        jump.targetFrame = startSec * trackRate;
        return;
    }
    takeDeckGrid();
    jump.loop = deckLoopSpan();
    const double W = std::floor (startBeat / 4.0 + 1e-9) * 4.0;
    if (F < notBefore)
    {
        // The beat has gone: start at once, caught up by the beats since then.
        jump.atBeat = false;
        // Here the pair of beat and W stays as the reference, and computeTarget() adds the time
        // lost: for beat 8 and W 4, a launch that lands at transport beat 11 starts at track beat
        // 7.
        jump.launchSample = leadPoint();
        jump.trackBeat = W;
    }
    else
    {
        jump.atBeat = true;
        jump.step = 4.0;
        jump.launchBeat = beat + startBeat - W;
        jump.trackBeat = startBeat;
    }
    computeTarget (t);
}

void DeckPlayer::planToBar (const Transport& t, int32_t bar) noexcept
{
    beginJump (ToBar);
    jump.bar = bar;
    placeOnGrid (t);
}

// The order matters: computeTarget() reads both the jump's grid and its launch point, so both must
// be in place first.
void DeckPlayer::placeOnGrid (const Transport& t) noexcept
{
    takeDeckGrid();
    placeByGrid (t);
    computeTarget (t);
}

void DeckPlayer::planBarResync (const Transport& t) noexcept
{
    beginJump (BarResync);
    jump.atBeat = true;
    jump.step = 4.0;
    jump.launchBeat = nextBar (t);
    takeDeckGrid();
    // Where the playing voice gets to by the launch when it runs at the new
    // ratio from here, then the nearest bar of the track.
    const auto& v = playingVoice();
    // Seconds until the launch, turned into track beats below. At tempo 126 on a 120 grid, 2 s
    // cover 2.1 s of track, or 4.2 beats; from beat 9 that leads to 13.2, and the nearest bar is
    // beat 12. Needs bpm above 0.
    const double ahead = (double) (t.sampleAtBeat (jump.launchBeat) - blockStart) / deviceRate;
    const double O
        = beatOfFrame (timelineToTrack (v, v.outputPos)) + ahead * (t.tempo() / bpm) / secondsPerBeat();
    jump.trackBeat = std::round (O / 4.0) * 4.0;
    jump.transportBeat = jump.launchBeat;
    jump.targetFrame = frameOfBeat (jump.trackBeat, bpm, firstBeatSec);
}

double DeckPlayer::launchBeatOf (const Transport& t) const noexcept
{
    return jump.atBeat ? jump.launchBeat : t.beatAt (jump.launchSample);
}

// A launch given in beats is converted anew on each call, so it follows a tempo change; one given
// as a sample stays where it is.
int64_t DeckPlayer::launchSampleOf (const Transport& t) const noexcept
{
    return jump.atBeat ? t.sampleAtBeat (jump.launchBeat) : jump.launchSample;
}

// Works out where in the track the new voice starts for the present launch point. It has to run
// again whenever the launch point, the bar, the bar count or the jump's grid changes, as moveOn()
// and jumpBars() do.
void DeckPlayer::computeTarget (const Transport& t) noexcept
{
    const double C = launchBeatOf (t);
    switch (jump.kind)
    {
        case Launch:
        {
            if (! jump.hasGrid)
                return;
            double beat = jump.trackBeat;
            if (! jump.atBeat && ! jump.now)
                beat = C - jump.transportBeat + jump.trackBeat; // caught up since the missed beat
            else
                jump.transportBeat = C;
            jump.targetFrame = frameOfBeat (beat, jump.bpm, jump.firstBeatSec);
            break;
        }
        case ToBar:
            jump.transportBeat = C;
            jump.trackBeat = (double) jump.bar * 4.0;
            jump.targetFrame = frameOfBeat (jump.trackBeat, jump.bpm, jump.firstBeatSec);
            jump.loop = {}; // a bar jump leaves the loop
            break;
        case ByBars:
        {
            const auto& v = playingVoice();
            // The beat the playing voice will have reached at the launch, not the one it is at
            // now; the jump is measured from there.
            const double b = voiceBeatAt (t, C);
            double n = (double) jump.bars;
            double f;
            const Segment* loop = (v.active && v.segmentCount > 0 && v.segments[v.segmentCount - 1].loops)
                ? &v.segments[v.segmentCount - 1]
                : nullptr;
            if (loop != nullptr)
            {
                // The loop moves by whole bars, the position inside it stays.
                const double lo = std::ceil (-loop->loopStartBeat / 4.0 - 1e-9);
                // The limits keep the moved loop inside the track. A loop at beat 8 of 4 beats in
                // a track of 64 may move by -2 to 13 bars, so a request for -5 becomes -2 and the
                // loop lands on beat 0.
                const double hi = std::max (
                    lo, std::floor ((trackBeats() - (loop->loopStartBeat + loop->loopBeats)) / 4.0 + 1e-9));
                n = std::clamp (n, lo, hi);
                f = n * 4.0 + b;
            }
            else
            {
                // Clamps the target bar but keeps the place within it: from beat 21 by -8 bars f
                // is -11, which lies in bar -3; raising that to bar 0 adds 12 and gives beat 1, as
                // 21 is also beat 1 of its bar.
                const double g = std::floor ((n * 4.0 + b + 1e-4) / 4.0);
                f = n * 4.0 + b + (std::clamp (g, 0.0, (double) lastBar()) - g) * 4.0;
            }
            double rounding = 0.0;
            if (launchGrid != ui::deck::Now)
            {
                // The launch falls on a grid step, so the target is rounded to the same step: on
                // sixteenths 25.02 becomes 25. rounding remembers the shift for the loop below.
                const double step = launchGrid == ui::deck::Sixteenth ? 0.25 : 4.0;
                const double r = std::round (f / step) * step;
                rounding = r - f;
                f = r;
            }
            jump.transportBeat = C;
            jump.trackBeat = f;
            jump.bar = barOfBeat (f);
            jump.targetFrame = frameOfBeat (f, jump.bpm, jump.firstBeatSec);
            jump.loop = {};
            // The loop moves by the same bars and the same rounding, so the voice keeps its
            // position inside it. Shifts up to 1e-4 are ignored, which keeps the loop's start from
            // creeping off its beat.
            if (loop != nullptr)
                jump.loop = spanOfBeats (
                    loop->loopStartBeat + n * 4.0 + (std::abs (rounding) > 1e-4 ? rounding : 0.0),
                    loop->loopBeats);
            break;
        }
        case GridResync:
            // The voice's beat under the old grid lands where the same beat of the new grid belongs.
            jump.trackBeat = voiceBeatAt (t, C);
            jump.transportBeat = C;
            jump.targetFrame = frameOfBeat (jump.trackBeat, jump.bpm, jump.firstBeatSec);
            jump.loop = {};
            break;
        case RateResync:
        case DriftResync:
        case StemSwitch:
            // These resyncs stay on the line fixed at the last hand-over: if transport beat 16 met
            // track beat 4, a launch at 20 aims at track beat 8.
            jump.transportBeat = syncTransportBeat;
            jump.trackBeat = syncTrackBeat;
            jump.targetFrame = frameOfBeat (C - syncTransportBeat + syncTrackBeat, bpm, firstBeatSec);
            break;
        default:
            break; // BarResync and ToTime are fixed when planned
    }
}

// Sends the deck to a bar, now or at the hand-over. launchBar marks a pad press, which can also
// start a stopped deck and which cancels its own request when repeated; a plain jump does neither.
void DeckPlayer::barJump (PlayerState& ps, const Transport& t, int32_t bar, bool launchBar) noexcept
{
    if (! playing)
    {
        startBeat = (double) bar * 4.0;
        loopOn = false;
        // The bar is already kept as the start point. A launch follows only for a pad press on an
        // idle strip with no CUE held and no track change under way.
        if (! launchBar || ps.clipState != 0 || cueHeld || trackPending != nullptr || ejectRequested)
            return;
        if (! t.isPlaying())
        {
            ps.clipState = 1; // queued: the transport's start sends the start event
            return;
        }
        pressedBar = bar;
        playing = true;
        launchFromStart (t);
        ps.clipStartBeat = std::floor (launchBeatOf (t) / 4.0 + 1e-9) * 4.0;
        ps.clipState = 2;
        return;
    }

    // Until it is armed, a launch can still be moved or dropped. pressedBar tells one begun by a
    // pad from one begun by a start event, which a pad must not cancel.
    const bool launchWaits = jump.pending && jump.kind == Launch && ! jump.armed;
    if (launchBar && launchWaits && pressedBar != kNoBar && bar == pressedBar)
    {
        // The same pad again before its launch lands: cancelled.
        playing = false;
        pressedBar = kNoBar;
        resetJump();
        ps.clipState = 0;
        return;
    }
    if (launchWaits && pressedBar != kNoBar)
    {
        // Another pad before the first one sounds: the launch is planned again from the new bar.
        startBeat = (double) bar * 4.0;
        loopOn = false;
        pressedBar = bar;
        launchFromStart (t);
        return;
    }
    if (jump.armed)
    {
        // An armed jump can't be altered any more. Pressing the bar it is already heading for
        // changes nothing, pressing a held bar again takes it back, and any other bar replaces
        // what was held, bar steps included.
        if (launchBar && jump.kind == ToBar && bar == jump.bar && deferredBar == kNoBar && deferredBars == 0)
            return;
        if (launchBar && deferredBar != kNoBar && bar == deferredBar)
        {
            deferredBar = kNoBar;
            return;
        }
        deferredBar = bar;
        deferredBars = 0;
        return;
    }
    if (launchBar && jump.pending && jump.kind == ToBar && bar == jump.bar)
    {
        resetJump();
        return;
    }
    adoptPendingGrid();
    planToBar (t, bar);
}

// A new jump is about to wipe the pending one. If that was a grid change, its grid has to reach
// the deck first, or the change would be lost with it.
void DeckPlayer::adoptPendingGrid() noexcept
{
    if (jump.pending && jump.kind == GridResync)
    {
        bpm = jump.bpm;
        firstBeatSec = jump.firstBeatSec;
    }
}

void DeckPlayer::moveStartByBars (int32_t n) noexcept
{
    const double c = std::floor (startBeat / 4.0 + 1e-9);
    // Clamps the bar, not the beat, so the place within the bar survives: start beat 6 moved by -3
    // bars goes from bar 1 to bar 0, which is beat 2. A set loop shifts by the same amount.
    const double to = std::clamp (c + (double) n, 0.0, (double) lastBar());
    const double delta = (to - c) * 4.0;
    startBeat += delta;
    if (loopOn)
        loopStartBeat += delta;
}

void DeckPlayer::jumpBars (const Transport& t, int32_t n) noexcept
{
    if (! playing)
    {
        moveStartByBars (n);
        return;
    }
    if (jump.armed)
    {
        // Steps pressed while a jump is armed add up; if a bar is already held, they move that bar
        // instead.
        if (deferredBar == kNoBar)
            deferredBars = addSaturated (deferredBars, n);
        else
            deferredBar = clampBar ((int64_t) deferredBar + n, lastBar());
        return;
    }
    if (jump.pending)
    {
        // Further steps are folded into the pending jump, so several quick presses give one jump
        // by their sum. Resync kinds fall through and are replaced by a bar jump.
        switch (jump.kind)
        {
            case ToBar:
                jump.bar = clampBar ((int64_t) jump.bar + n, lastBar());
                computeTarget (t);
                return;
            case ByBars:
                jump.bars = addSaturated (jump.bars, n);
                computeTarget (t);
                return;
            case Launch:
            {
                const double beat = jump.transportBeat;
                moveStartByBars (n);
                launchAt (t, beat, blockStart);
                return;
            }
            default:
                break;
        }
    }
    // With no voice playing there is no position to count the bars from, so the steps are dropped.
    if (! playingVoice().active)
        return;
    adoptPendingGrid();
    beginJump (ByBars);
    jump.bars = n;
    placeOnGrid (t);
}

// Changes the grid in the way the deck's state asks for: at once when nothing sounds, through a
// glide when it played without a grid, through a hand-over when it is in sync. A tempo of 0 takes
// the grid away. An armed jump holds the change back, and the last one sent wins.
void DeckPlayer::setGrid (const Transport& t, double tempo, double first) noexcept
{
    if (jump.armed)
    {
        deferredGrid = true;
        deferredBpm = tempo;
        deferredFirstBeat = first;
        return;
    }
    auto& v = playingVoice();
    if (! playing || ! v.active)
    {
        bpm = tempo;
        firstBeatSec = first;
        // A launch that is already planned was worked out on the old grid, so it is planned again
        // for the same transport beat.
        if (jump.pending && jump.kind == Launch)
            launchAt (t, jump.transportBeat, blockStart);
        return;
    }
    if (tempo > 0.0)
    {
        switch (state)
        {
            case Free:
                bpm = tempo;
                firstBeatSec = first;
                resetJump();
                // Over one bar rateNow() moves from the present speed to the tempo-matched one;
                // glideCheck() then plans the jump that lines up the bars. The lower limit of 1
                // keeps the division by glideSamples valid.
                glideStart = blockStart;
                glideSamples = std::max (1.0, t.samplesPerBar());
                glideFromRate = v.rate;
                glideDone = false;
                state = Gliding;
                break;
            case Gliding:
                // The glide keeps its start and length; rateNow() reads the new bpm as its target
                // from here on.
                bpm = tempo;
                firstBeatSec = first;
                queuedLoopCount = 0;
                if (jump.pending && jump.kind == ToBar)
                    planToBar (t, jump.bar);
                else
                    resetJump();
                break;
            case Synced:
                if (jump.pending && jump.kind == ToBar)
                {
                    // The bar jump sets a new position anyway, so the grid is taken at once and
                    // the jump planned again on it, with no separate resync.
                    bpm = tempo;
                    firstBeatSec = first;
                    planToBar (t, jump.bar);
                }
                else
                {
                    // The deck's own grid changes at the hand-over, on the next beat.
                    beginJump (GridResync);
                    jump.atBeat = true;
                    jump.step = 1.0;
                    jump.launchBeat = nextBeat (t);
                    jump.hasGrid = true;
                    jump.bpm = tempo;
                    jump.firstBeatSec = first;
                    computeTarget (t);
                }
                break;
            default:
                bpm = tempo;
                firstBeatSec = first;
                break;
        }
        return;
    }
    if (state == Synced)
        voiceLoopAction (v, DeckCommand::LoopExit, 0.0, kNaN);
    queuedLoopCount = 0;
    bpm = 0.0;
    firstBeatSec = 0.0;
    synced = false;
    state = Free;
    // Positions in beats mean nothing without a grid. A jump to a time is held in track frames and
    // stays valid.
    if (jump.pending && jump.kind != ToTime)
        resetJump();
}

void DeckPlayer::seek (PlayerState& ps, const Transport& t, double seconds) noexcept
{
    if (hasGrid())
    {
        const double beats = (seconds - firstBeatSec) / secondsPerBeat();
        if (playing)
        {
            // While playing, the deck goes to the bar that holds the time: with the first beat at
            // 0.5 s and 120 bpm, 10.5 s is beat 20, so bar 5. A stopped deck moves its start point
            // instead, snapped to the launch grid.
            barJump (ps, t, saturateToInt32 (std::floor (beats / 4.0)), false);
        }
        else
        {
            startBeat = snap (beats);
            loopOn = false;
        }
        return;
    }
    if (! playing)
    {
        startSec = seconds;
    }
    else if (jump.armed)
    {
        deferredTime = true;
        deferredTimeSec = seconds;
    }
    else
    {
        beginJump (ToTime);
        jump.atBeat = false;
        jump.launchSample = leadPoint();
        jump.targetFrame = seconds * trackRate;
    }
}

void DeckPlayer::glideCheck (const Transport& t) noexcept
{
    if (state != Gliding || glideDone || (double) (blockStart - glideStart) < glideSamples)
        return;
    // Set even if another jump is pending, so the bar resync is planned at most once per glide.
    glideDone = true;
    if (! jump.pending && playingVoice().active)
        planBarResync (t);
}

// --- the voices --------------------------------------------------------------------------

double DeckPlayer::inputPerOutput (double rate) const noexcept
{
    // Device frames per track frame. A 44100 Hz track at rate 1 on a 48000 Hz device gives about
    // 1.088, and the result is 0.91875 track frames per device frame. The floor on rate avoids
    // dividing by 0.
    const double ratio = std::clamp ((deviceRate / trackRate) / std::max (rate, 0.001), 0.05, 20.0);
    return 1.0 / ratio;
}

double DeckPlayer::rateNow (const Transport& t) const noexcept
{
    // A 120 bpm track under a transport at 126 runs at 1.05. Halfway through a glide from 1.0 the
    // rate is 1.025.
    const double target = bpm > 0.0 ? t.tempo() / bpm : 1.0;
    switch (state)
    {
        case Synced:
            return target;
        case Gliding:
        {
            const double f = std::clamp ((double) (blockStart - glideStart) / glideSamples, 0.0, 1.0);
            return glideFromRate + (target - glideFromRate) * f;
        }
        case Free:
            return 1.0;
        default:
            return playingVoice().rate;
    }
}

double DeckPlayer::handOverRate (const Transport& t) const noexcept
{
    // Uses the jump's grid rather than the deck's, since the deck takes that grid over only when
    // the hand-over completes.
    return jump.hasGrid && jump.bpm > 0.0 ? t.tempo() / jump.bpm : 1.0;
}

// Puts the launch off to a later point: by one step if it is on a beat, otherwise to the new lead
// point. The target is then worked out again, so a late launch is caught up by the extra time too.
void DeckPlayer::moveOn (const Transport& t) noexcept
{
    if (jump.kind == BarResync)
    {
        // Planned from scratch, because the nearest bar of the track depends on where the voice
        // will be at the new launch.
        planBarResync (t);
        return;
    }
    if (jump.atBeat)
    {
        jump.launchBeat += jump.step;
        if (jump.kind == Launch)
            jump.transportBeat += jump.step;
    }
    else
    {
        jump.launchSample = leadPoint();
    }
    computeTarget (t);
}

// Makes the new voice the playing one. The jump's values must be copied before resetJump() wipes
// them, and replayDeferred() goes last because it may plan the next jump from the state set here.
void DeckPlayer::completeHandOver (PlayerState& ps, const Transport& t) noexcept
{
    auto& old = playingVoice();
    if (! retireStretcher (ps, old.stretcher))
        old.stretcher.reset(); // every return place is full
    old.active = false;
    emptyRing (old);
    activeVoice = 1 - activeVoice;
    if (rateChangeSeen && rateChangeAt < jump.armedAt)
        rateChangeSeen = false; // the new voice already runs at the changed rate
    lastTrackBeat = jump.trackBeat;
    lastTransportBeat = jump.transportBeat;
    lastLaunchSample = launchSampleOf (t);
    if (jump.kind == Launch)
        loopOn = false; // the voice carries the loop now
    if (jump.hasGrid)
    {
        bpm = jump.bpm;
        firstBeatSec = jump.firstBeatSec;
        // This pair is the reference for a deck in sync: voiceBeatAt() and the later resyncs
        // derive the track position from the transport beats that have passed since.
        syncTransportBeat = jump.transportBeat;
        syncTrackBeat = jump.trackBeat;
        synced = true;
        state = Synced;
    }
    else
    {
        synced = false;
        state = Free;
    }
    resetJump();
    replayDeferred (ps, t);
}

void DeckPlayer::replayDeferred (PlayerState& ps, const Transport& t) noexcept
{
    // The grid comes first, because the loops and bars after it are measured in it.
    if (deferredGrid)
    {
        deferredGrid = false;
        setGrid (t, deferredBpm, deferredFirstBeat);
    }
    // Works on a copy with the queue already emptied, so that an action which has to be queued
    // again finds room and isn't run twice.
    QueuedLoop queued[kMaxQueuedLoops];
    const int count = queuedLoopCount;
    std::copy (queuedLoops, queuedLoops + count, queued);
    queuedLoopCount = 0;
    for (int i = 0; i < count; ++i)
        loopAction (queued[i].action, queued[i].value, queued[i].at);

    // Taken out and cleared before the calls, since barJump() and jumpBars() may write to the same
    // fields.
    const int32_t bar = deferredBar;
    const int32_t bars = deferredBars;
    deferredBar = kNoBar;
    deferredBars = 0;
    if (! jump.pending && bar != kNoBar)
        barJump (ps, t, bar, false);
    else if (! jump.pending && bars != 0)
        jumpBars (t, bars);

    if (deferredTime)
    {
        deferredTime = false;
        if (! jump.pending)
            seek (ps, t, deferredTimeSec);
    }
}

void DeckPlayer::endStopFade (PlayerState& ps, const Transport& t) noexcept
{
    // Releases both voices, as the stop may have come in the middle of a hand-over.
    for (auto& v : voices)
    {
        retireStretcher (ps, v.stretcher);
        v.active = false;
        emptyRing (v);
    }
    stopping = false;
    synced = false;
    // A launch asked for during the fade (CUE held, a pad pressed) stays planned.
    if (! playing)
        resetJump();
    state = track != nullptr ? Loaded : Empty;
    if (restartPending && track != nullptr && t.isPlaying())
    {
        restartPending = false;
        playing = true;
        // This block is already rendered, so the launch can't come before its end. If the beat has
        // gone by, launchAt() makes up for it.
        launchAt (t, restartBeat, blockStart + blockFrames);
    }
}

// --- positions ---------------------------------------------------------------------------

double DeckPlayer::frameOfBeat (double beat, double gridBpm, double gridFirst) const noexcept
{
    // gridBpm must be above 0. Beat 8 at 120 bpm with the first beat at 0.5 s is 4.5 s, or frame
    // 198450 at 44100 Hz.
    return (beat * 60.0 / gridBpm + gridFirst) * trackRate;
}

double DeckPlayer::beatOfFrame (double frame) const noexcept
{
    return (frame / trackRate - firstBeatSec) / secondsPerBeat();
}

double DeckPlayer::trackBeats() const noexcept
{
    if (track == nullptr || ! hasGrid())
        return 0.0;
    return ((double) track->sample->frames / trackRate - firstBeatSec) / secondsPerBeat();
}

int32_t DeckPlayer::lastBar() const noexcept
{
    if (track == nullptr || ! hasGrid())
        return 0;
    // The last bar that fits whole, counted from the first beat: 66 beats hold 16 full bars, so it
    // is bar 15. A track of less than two bars gives 0.
    return saturateToInt32 (std::max (0.0, std::floor (trackBeats() / 4.0) - 1.0));
}

double DeckPlayer::snap (double beat) const noexcept
{
    switch (launchGrid)
    {
        case ui::deck::Sixteenth:
            // Snaps downwards: beat 9.3 becomes 9.25 on sixteenths and 8 on bars, and stays as it
            // is with Now.
            return std::floor (4.0 * beat + 1e-9) / 4.0;
        case ui::deck::Now:
            return beat;
        default:
            return std::floor (beat / 4.0 + 1e-9) * 4.0;
    }
}

// The first sample a new jump may be placed on: past the end of this block, plus lead.
int64_t DeckPlayer::leadPoint() const noexcept { return blockStart + blockFrames + lead; }

double DeckPlayer::nextBar (const Transport& t) const noexcept
{
    // The small subtraction lets a lead point that rounding left just after a bar line count as
    // that bar: 8.0000000001 gives 8, not 12.
    return std::ceil (t.beatAt (leadPoint()) / 4.0 - 1e-9) * 4.0;
}

double DeckPlayer::nextSixteenth (const Transport& t) const noexcept
{
    return std::ceil (t.beatAt (leadPoint()) * 4.0 - 1e-9) / 4.0;
}

double DeckPlayer::nextBeat (const Transport& t) const noexcept
{
    return std::ceil (t.beatAt (leadPoint()) - 1e-9);
}

DeckPlayer::LoopSpan DeckPlayer::spanOfBeats (double startBeatIn, double beats) const noexcept
{
    LoopSpan s;
    s.loops = true;
    // Loop positions are in track frames on the deck's present grid: 4 beats at 120 bpm are 88200
    // frames at 44100 Hz. The span needs a grid, which deckLoopSpan() checks before asking for
    // one.
    s.loopSource = frameOfBeat (startBeatIn, bpm, firstBeatSec);
    s.loopStart = s.loopSource;
    s.loopLength = beats * secondsPerBeat() * trackRate;
    s.loopStartBeat = startBeatIn;
    s.loopBeats = beats;
    return s;
}

DeckPlayer::LoopSpan DeckPlayer::deckLoopSpan() const noexcept
{
    if (! loopOn || ! hasGrid())
        return {};
    return spanOfBeats (loopStartBeat, loopBeats);
}

double DeckPlayer::voiceBeatAt (const Transport& t, double transportBeat) const noexcept
{
    const auto& v = playingVoice();
    double x;
    // In sync, the position follows from the transport beats since the last hand-over; otherwise
    // it is carried forward from the voice's present place at its present rate.
    if (synced && hasGrid())
        x = frameOfBeat (transportBeat - syncTransportBeat + syncTrackBeat, bpm, firstBeatSec);
    else
        x = v.outputPos + inputPerOutput (v.rate) * (double) (t.sampleAtBeat (transportBeat) - blockStart);
    return beatOfFrame (timelineToTrack (v, x));
}

bool DeckPlayer::queuedSetWaits() const noexcept
{
    for (int i = 0; i < queuedLoopCount; ++i)
        if (queuedLoops[i].action == DeckCommand::LoopSet)
            return true;
    return false;
}

// --- status ------------------------------------------------------------------------------

void DeckPlayer::publish (PlayerState& ps) noexcept
{
    // Builds one snapshot at the end of the block, so it already shows a hand-over or stop
    // completed in it.
    DeckStatus s;
    s.loaded = track != nullptr;
    s.playing = playing;
    s.state = state;
    const bool grid = hasGrid();
    int32_t loopWaiting = DeckStatus::WaitNothing;
    const auto& v = playingVoice();
    if (v.active)
    {
        s.timeSec = timelineToTrack (v, v.outputPos) / trackRate;
        s.rate = v.rate;
        const Segment* newest = v.segmentCount > 0 ? &v.segments[v.segmentCount - 1] : nullptr;
        // A loop being left still shows as on until the voice reaches the exit point.
        if (newest != nullptr && (newest->loops || (newest->exiting && newest->exitAt > v.outputPos)))
        {
            s.loopOn = true;
            s.loopStartBar = newest->loopStartBeat / 4.0;
            s.loopEndBar = (newest->loopStartBeat + newest->loopBeats) / 4.0;
            if (newest->exiting)
                loopWaiting = DeckStatus::WaitLoopExit;
            else if (newest->loopStart > v.outputPos)
                loopWaiting = DeckStatus::WaitLoopAhead;
        }
        else if (queuedSetWaits())
        {
            loopWaiting = DeckStatus::WaitLoopArmed;
        }
    }
    else
    {
        // With no voice active the status shows the start point, so the display stands where the
        // next launch will begin.
        s.rate = 0.0;
        if (grid)
        {
            s.timeSec = startBeat * secondsPerBeat() + firstBeatSec;
            if (loopOn)
            {
                s.loopOn = true;
                s.loopStartBar = loopStartBeat / 4.0;
                s.loopEndBar = (loopStartBeat + loopBeats) / 4.0;
                loopWaiting = DeckStatus::WaitStoppedLoop;
            }
        }
        else
        {
            s.timeSec = startSec;
        }
    }
    if (grid)
    {
        // Worked back from the time, which covers both the playing and the stopped case. The bar
        // is negative before the first beat.
        s.beat = (s.timeSec - firstBeatSec) / secondsPerBeat();
        s.bar = saturateToInt32 (std::floor (s.beat / 4.0));
    }

    // One waiting item is shown, in this order: a pending bar jump, a held bar, held bar steps,
    // then whatever the loop waits for.
    if (jump.pending && jump.kind == ToBar)
    {
        s.waitingBar = jump.bar;
        s.waiting = DeckStatus::WaitBarJump;
    }
    else if (jump.pending && jump.kind == ByBars)
    {
        s.waitingBar = jump.bar;
        s.waiting = DeckStatus::WaitBarsJump;
    }
    else if (deferredBar != kNoBar)
    {
        s.waitingBar = deferredBar;
        s.waiting = DeckStatus::WaitBarJump;
    }
    else
    {
        s.waiting = deferredBars != 0 ? (int32_t) DeckStatus::WaitBarsJump : loopWaiting;
    }

    s.launchGrid = launchGrid;
    s.startBar = barOfBeat (startBeat);
    // NaN tells the reader that there is no grid and so no beat, which 0 could not, being a real
    // beat.
    s.startBeat = grid ? startBeat : kNaN;
    s.cueBeat = grid ? cueBeatNow() : kNaN;
    s.cueSec = cueTimeNow();
    s.cueSet = cueSet;
    s.cueLoopBars = cueLoopBeats / 4.0;
    s.cueHeld = cueHeld;
    s.endSample = blockStart + blockFrames;
    ps.deck.publish (s);
}
} // namespace kobu
