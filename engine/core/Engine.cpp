/*
 * Renders the mixer block by block. mixBlock takes queued changes, renders the strips (on a pool
 * when that pays) into lanes of their own, sums their key signals, renders the extra channels,
 * runs the ducker over the key bus and then mixes the channels into the output and the send buses.
 * render wraps this with the master effects, monitoring and the output stage; renderMix stops at
 * the mix. prepare sizes the shared buffers and must run first. Strips may render in parallel
 * because each writes its own lanes and borrows scratch buffers by thread number.
 */
#include "kobu/Engine.h"

#include "kobu/Transport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kobu
{
namespace
{
// A count of zero or less writes nothing.
void zero (float* p, int n) noexcept { std::fill_n (p, n, 0.0f); }

// Puts volume, trim and pan at their targets without a ramp. Used for idle channels, so that one
// that wakes does not glide from where it stood when it went quiet.
void snapMix (PlayerState& ps) noexcept
{
    ps.volume.snap();
    ps.trimGain.snap();
    ps.pan.snap();
}

// Moves a gain toward its target by at most step, never past it.
float approach (float value, float target, float step) noexcept
{
    // The min and max make the last step land exactly on the target: 0.9 going to 1.0 by 0.2 gives
    // 1.0, not 1.1. Code that compares such a value for equality relies on this.
    if (value < target)
        return std::min (value + step, target);
    if (value > target)
        return std::max (value - step, target);
    return value;
}

// The largest absolute sample of either side, 0 for an empty block.
float peakOf (const float* l, const float* r, int n) noexcept
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max ({ p, std::abs (l[i]), std::abs (r[i]) });
    return p;
}
} // namespace

namespace
{
// A channel's live input for this block: its gain follows the feed's (from
// where it stands when the input was already live, at once when it starts).
InputFeed takeInput (const InputFeed* feeds, int index, SmoothedValue& gain, bool& live, int n) noexcept
{
    // Stays empty when there is no feed array. A null left side is what marks a channel as having
    // no input.
    InputFeed feed;
    if (feeds != nullptr)
        feed = feeds[index];
    if (feed.left != nullptr)
    {
        // The target is set first. On the first live block snap moves the gain onto it, so the
        // ramp set up by retarget is flat; on later blocks it runs from the old gain to the new
        // one across n frames.
        gain.value = feed.gain;
        if (! live)
            gain.snap();
        gain.retarget (n);
    }
    // Recorded on blocks without input too, so that an input which stops and returns starts at its
    // own gain again.
    live = feed.left != nullptr;
    return feed;
}
} // namespace

// The first bar start at or after pos. With bars starting at 0, 96000 and 192000, position 96000
// gives 96000 itself and 96001 gives 192000.
int64_t nextBarStart (const Transport& transport, int64_t pos) noexcept
{
    const int64_t b = transport.barAt (pos);
    const int64_t s = transport.sampleAtBar (b);
    return s == pos ? s : transport.sampleAtBar (b + 1);
}

// Creates the channel states with their numbers: strips count from 0 and the extra channels go on
// from kStrips. Effect racks and audio buffers come later, in prepare.
Engine::Engine()
{
    std::fill (std::begin (pendingStart), std::end (pendingStart), -1);
    for (int i = 0; i < kStrips; ++i)
    {
        strips[(size_t) i] = std::make_unique<PlayerState>();
        strips[(size_t) i]->id = i;
        stripAudio[(size_t) i] = std::make_unique<StripAudio>();
    }
    for (int k = 0; k < kExtraChannels; ++k)
    {
        extras[(size_t) k] = std::make_unique<PlayerState>();
        extras[(size_t) k]->id = kStrips + k;
    }
}

Engine::~Engine() = default;

// Call it before the first prepare. The flag makes prepare accept that the banks are not built yet
// instead of asking for finished ones, and mixBlock picks them up later. Once a store is held, the
// flag changes nothing.
void Engine::takeWavetablesWhenBuilt()
{
    wavetablesWhenBuilt = true;
    synth::buildWavetableBanksAhead();
}

void Engine::adoptWavetables() noexcept
{
    // Gives null until the banks are built; the caller then tries again at the next block.
    const auto* built = synth::wavetableBanksIfBuilt();
    if (built == nullptr)
        return;
    // Each synth gets the store before the member is set, because a set member stops mixBlock from
    // calling this again.
    for (auto& sa : stripAudio)
        sa->synth.useStore (built);
    wavetables.store (built, std::memory_order_relaxed);
}

// Sizes the buffers and resets the audio state for a sample rate and block size. It reallocates
// what the render path reads, so it must not run while a block is being rendered.
void Engine::prepare (double sr, int b)
{
    sampleRate = sr;
    // Later blocks are cut to this size: of a longer request the first blockSize frames are
    // rendered and the rest is set to zero.
    blockSize = std::clamp (b, 1, kMaxBlock);
    // A store taken earlier is kept across restarts. Otherwise the flag decides between taking
    // what is built now, possibly null, and asking for the finished banks.
    if (wavetables.load (std::memory_order_relaxed) == nullptr)
        wavetables.store (wavetablesWhenBuilt ? synth::wavetableBanksIfBuilt() : &synth::wavetableBanks(),
                          std::memory_order_relaxed);
    audioScheduling.forget(); // a device may play on a thread of its own
    const auto n = (size_t) blockSize;

    for (auto* v :
         { &keyL, &keyR, &delaySendL, &delaySendR, &reverbSendL, &reverbSendR, &monitorL, &monitorR })
        v->assign (n, 0.0f);
    for (auto& t : scratch)
        for (auto* v : { &t.workL, &t.workR, &t.tailL, &t.tailR, &t.keySrcL, &t.keySrcR })
            v->assign (n, 0.0f);
    // A gain of 1 means no ducking.
    duck.assign (n, 1.0f);
    // One array holds the lanes of all strips, strip i starting at i * blockSize. With blocks of
    // 512, strip 3 owns frames 1536 to 2047.
    for (auto* v : { &stripOutL, &stripOutR, &stripAuxL, &stripAuxR, &stripKeyL, &stripKeyR })
        v->assign (n * kStrips, 0.0f);
    stripLive.fill (false);
    stripKeyed.fill (false);

    for (int i = 0; i < kStrips; ++i)
    {
        auto& sa = *stripAudio[(size_t) i];
        sa.sampler.prepare (sr, getDeviceBlockSize());
        sa.deck.prepare (sr, blockSize);
        // The decks share one budget, which mixBlock sets back to 1 at the start of each block.
        sa.deck.setWorkBudget (&workBudget);
        sa.polyVoices.reset();
        sa.eq.clear();
        sa.synth.prepare (sr, blockSize, wavetables.load (std::memory_order_relaxed));
        sa.kit.prepare (sr);
        sa.keyEq.clear();
        sa.auxEq.clear();
        sa.auxLive = sa.auxUsed = false;
        sa.auxXfade = 0.0f;
        sa.instrumentEvents.clear();
        // The rack is made once and kept; a later prepare only prepares it again.
        if (sa.rack == nullptr)
            sa.rack = std::make_unique<fx::RackState>();
        sa.rack->prepare (sr, blockSize);
        sa.tailSamples = 0;
        sa.gains = {};
    }

    extraOutL.assign (n * kExtraChannels, 0.0f);
    extraOutR.assign (n * kExtraChannels, 0.0f);
    for (auto& c : extraAudio)
    {
        c.eq.clear();
        if (c.rack == nullptr)
            c.rack = std::make_unique<fx::RackState>();
        c.rack->prepare (sr, blockSize);
        c.inputLive = c.audible = c.processed = false;
        c.tailSamples = 0;
        c.gains = {};
        c.silent = true;
    }

    masterFx.prepare (sr, blockSize);
    tunePool.prepare (sr, blockSize);
    master.masterVolume.snap();
    audition.prepare (sr);
    // The gain step per frame for mute and solo: a full move from 0 to 1 takes 5 ms. At 48000 Hz
    // that is 240 frames of about 0.00417 each.
    rampStep = (float) (1.0 / (sr * 0.005));
    std::fill (std::begin (pendingStart), std::end (pendingStart), -1);
    std::fill (std::begin (pendingStartBeat), std::end (pendingStartBeat), 0.0);
    wasPlaying = false;
    // A snapshot still waiting for its bar stays: the transport keeps its
    // place across the restart, so it lands on that bar as asked. One whose
    // lanes have begun goes.
    if (currentOption != nullptr && currentOption->begun && ! retiredOptions.full())
        retiredOptions.push (std::move (currentOption));
    // Stays set while a snapshot is still to be carried out or more wait in the ring.
    optionQueued = (currentOption != nullptr && ! currentOption->done) || ! optionRing.empty();
}

// Puts an extra channel back to neutral: fader at 0.85, filters fully open, no EQ gain, no sends,
// no effects. An index out of range does nothing.
void Engine::resetExtraChannel (int k) noexcept
{
    if (k < 0 || k >= kExtraChannels)
        return;
    auto& ps = *extras[(size_t) k];
    // Only the targets are written here. The followers that the audio code reads are moved by the
    // render path.
    ps.volume.value = 0.85f;
    ps.pan.value = 0.0f;
    ps.trimGain.value = 1.0f;
    ps.delaySend.value = 0.0f;
    ps.reverbSend.value = 0.0f;
    ps.sidechainAmount.value = 0.0f;
    ps.eqHpFreq.value = 20.0f;
    ps.eqHpRes.value = 0.0f;
    ps.eqLpFreq.value = 20000.0f;
    ps.eqLpRes.value = 0.0f;
    ps.eqMidFreq.value = 1000.0f;
    ps.eqMidGainDb.value = 0.0f;
    ps.eqLowGainDb.value = 0.0f;
    ps.eqHighGainDb.value = 0.0f;
    ps.drive.value = 0.0f;
    ps.mute = false;
    ps.solo = false;
    ps.isSidechainSource = false;
    for (auto& slot : ps.fx.slots)
    {
        slot.kind = FxNone;
        slot.bypass = false;
    }
    // The effect order goes back too, or effects added later would run in the order chosen before
    // the reset.
    ps.fx.order = fx::Rack::kIdentityOrder;
}

int64_t Engine::underruns() const noexcept
{
    // The counts are kept by the strips' samplers; extra channels have none.
    int64_t sum = 0;
    for (const auto& sa : stripAudio)
        sum += sa->sampler.underruns;
    return sum;
}

// --- mixer arithmetic ------------------------------------------------------------

void Engine::addInput (SmoothedValue& gain, const float* inL, const float* inR, float* outL, float* outR,
                       int n) noexcept
{
    // Adds to what the output already holds. The gain moves one step per frame, so it must have
    // been aimed at this block by takeInput beforehand.
    for (int f = 0; f < n; ++f)
    {
        const float g = gain.next();
        outL[f] += g * inL[f];
        outR[f] += g * inR[f];
    }
}

// Null goes back to rendering on the calling thread. The scratch buffers are resized here, so no
// block may be rendering meanwhile.
void Engine::useRenderPool (StripRenderPool* pool)
{
    renderPool = pool;
    if (pool != nullptr)
        pool->followAudioThread (&audioScheduling);
    // One set of buffers per render thread, picked by thread number in renderStripJob. There must
    // be at least one: the serial path and the extra channels use set 0.
    scratch.resize (pool != nullptr ? (size_t) pool->renderThreads() : 1u);
    for (auto& t : scratch)
        for (auto* v : { &t.workL, &t.workR, &t.tailL, &t.tailR, &t.keySrcL, &t.keySrcR })
            v->assign ((size_t) blockSize, 0.0f);
}

// Adds a fading engine onto the work pair. The mode's own engine must have written that pair
// first.
void Engine::addTail (RenderScratch& s, int n) noexcept
{
    for (int f = 0; f < n; ++f)
    {
        s.workL[(size_t) f] += s.tailL[(size_t) f];
        s.workR[(size_t) f] += s.tailR[(size_t) f];
    }
}

// Moves the EQ and drive followers on by one block. It runs once per channel and block, before
// runChannelEq, which may then filter the main, aux and key signals with the same settings.
void Engine::advanceEq (PlayerState& ps, int n) noexcept
{
    for (auto* v : { &ps.eqHpFreq, &ps.eqHpRes, &ps.eqLpFreq, &ps.eqLpRes, &ps.eqMidFreq, &ps.eqMidGainDb,
                     &ps.eqLowGainDb, &ps.eqHighGainDb, &ps.drive })
        v->retarget (n);
}

void Engine::runChannelEq (dsp::ChannelEq& eq, PlayerState& ps, float from, float to, float* L, float* R,
                           int n) noexcept
{
    // Filled from the followers and not the targets, so a turned knob reaches the filter smoothly.
    dsp::ChannelEq::Spec spec;
    spec.hpFreq = ps.eqHpFreq.follower;
    spec.hpRes = ps.eqHpRes.follower;
    spec.lpFreq = ps.eqLpFreq.follower;
    spec.lpRes = ps.eqLpRes.follower;
    spec.midFreq = ps.eqMidFreq.follower;
    spec.midGainDb = ps.eqMidGainDb.follower;
    spec.lowGainDb = ps.eqLowGainDb.follower;
    spec.highGainDb = ps.eqHighGainDb.follower;
    const float drive = ps.drive.follower;

    // With the opening at rest one design serves the whole block. The equality is reached because
    // approach lands exactly on its target.
    if (from == to)
    {
        eq.configure (dsp::ChannelEq::opened (spec, from), drive, sampleRate);
        eq.processBlock (L, R, n);
        return;
    }

    // The synth opening moves: redesign every 32 frames so the sweep is smooth.
    const float d = std::clamp (drive, 0.0f, 1.0f);
    // Drive 0 to 1 becomes a tanh gain of 1 to 10. The factor below divides by tanh of that gain,
    // so a full-scale sample stays at 1 whatever the drive.
    const float pg = 9.0f * d + 1.0f;
    const float norm = 1.0f / std::max (1e-6f, std::tanh (pg));
    for (int start = 0; start < n; start += 32)
    {
        const int end = std::min (n, start + 32);
        // Each stretch uses the opening at its end, so the last one reaches the target exactly.
        // With 128 frames going from 0 to 0.0625, the first stretch uses 0.015625.
        const float x = from + (to - from) * ((float) end / (float) n);
        eq.design (dsp::ChannelEq::opened (spec, x), sampleRate);
        for (int f = start; f < end; ++f)
        {
            eq.tick (L[f], R[f]);
            // Skipped without drive, since even at gain 1 the tanh would bend the signal.
            if (d > 0.0f)
            {
                L[f] = std::tanh (pg * L[f]) * norm;
                R[f] = std::tanh (pg * R[f]) * norm;
            }
        }
    }
}

float Engine::measure (PlayerState& ps, const float* wl, const float* wr, const float* al, const float* ar,
                       bool withAux, int n, float& mainPeak, float& auxPeak) noexcept
{
    // The main peak is kept apart from the level, because the strip uses it to decide whether its
    // own chain is still ringing.
    mainPeak = peakOf (wl, wr, n);
    float level = mainPeak;
    if (withAux)
    {
        auxPeak = peakOf (al, ar, n);
        // With aux the level is taken from the sum, frame by frame. Adding the two peaks would
        // overstate it: they may fall on different frames, or cancel, as 0.5 and -0.5 do.
        level = 0.0f;
        for (int f = 0; f < n; ++f)
            level = std::max ({ level, std::abs (wl[f] + al[f]), std::abs (wr[f] + ar[f]) });
    }
    // The meter jumps up at once and falls by 8 percent per block: 1.0, 0.92, 0.846 and so on.
    ps.levelPre = std::max (0.92f * ps.levelPre.load(), level);
    return level;
}

void Engine::applyFader (PlayerState& ps, ChannelGains& gains, const float* wl, const float* wr, float* outL,
                         float* outR, float* auxL, float* auxR, bool withAux, bool keyFromChannel,
                         const float* ksL, const float* ksR, bool keyFromPads, float* keyOutL, float* keyOutR,
                         int n) noexcept
{
    // The fader stage: volume times mute gain, applied to the main signal, the aux signal and the
    // key. The key outputs are added to, so the caller must have cleared them.
    ps.volume.retarget (n);
    const float target = ps.mute ? 0.0f : 1.0f;
    for (int f = 0; f < n; ++f)
    {
        // Mute is a ramp of 5 ms and not a switch, which avoids a click.
        gains.muteGain = approach (gains.muteGain, target, rampStep);
        const float g = ps.volume.next() * gains.muteGain;
        outL[f] = g * wl[f];
        outR[f] = g * wr[f];
        if (withAux)
        {
            // Aux is scaled in place, and this must come before the key sum below, which reads it
            // after the fader.
            auxL[f] *= g;
            auxR[f] *= g;
        }
        // Keying from the whole channel wins over keying from the pads. In both cases the key
        // follows the fader, so a muted source stops ducking others.
        if (keyFromChannel)
        {
            keyOutL[f] += outL[f] + (withAux ? auxL[f] : 0.0f);
            keyOutR[f] += outR[f] + (withAux ? auxR[f] : 0.0f);
        }
        else if (keyFromPads)
        {
            keyOutL[f] += g * ksL[f];
            keyOutR[f] += g * ksR[f];
        }
    }
}

// Adds one channel to the output and the send buses. The duck buffer must already hold this
// block's gains, so it runs after all key signals are in.
void Engine::mixChannel (PlayerState& ps, ChannelGains& gains, bool anySolo, const float* inL, const float* inR,
                         const float* auxL, const float* auxR, bool withAux, float* outL, float* outR,
                         int n) noexcept
{
    ps.sidechainAmount.retarget (n);
    ps.trimGain.retarget (n);
    ps.pan.retarget (n);
    // Without a solo anywhere all channels are open; otherwise only the soloed ones are.
    const float soloTarget = (! anySolo || ps.solo) ? 1.0f : 0.0f;
    ps.delaySend.retarget (n);
    ps.reverbSend.retarget (n);

    float blockPeak = 0.0f;
    for (int f = 0; f < n; ++f)
    {
        const float d = duck[(size_t) f];
        // The amount blends between no ducking and the full duck gain: gain 0.25 with amount 0.5
        // gives 0.625, and amount 0 gives 1.
        const float duckFactor = (d - 1.0f) * ps.sidechainAmount.next() + 1.0f;
        gains.soloGain = approach (gains.soloGain, soloTarget, rampStep);
        const float g = gains.soloGain * ps.trimGain.next();
        float L = g * duckFactor * inL[f];
        float R = g * duckFactor * inR[f];
        if (withAux)
        {
            // The aux signal takes solo and trim but not the duck factor, which is why it travels
            // in lanes of its own up to here.
            L += g * auxL[f];
            R += g * auxR[f];
        }
        const float pan = ps.pan.next();
        // The sine and cosine are worked out again only when the pan has moved; a resting pan
        // reuses the stored gains.
        if (pan != gains.lastPan)
        {
            gains.lastPan = pan;
            const float p = std::clamp (pan, -1.0f, 1.0f);
            // Equal-power pan scaled so that the centre is 1: pan 0 gives pi/4 and 1 on both
            // sides, hard left gives about 1.414 and 0.
            const float theta = (p + 1.0f) * 0.78539816f;
            gains.panL = 1.41421356f * std::cos (theta);
            gains.panR = 1.41421356f * std::sin (theta);
        }
        L *= gains.panL;
        R *= gains.panR;
        blockPeak = std::max ({ blockPeak, std::abs (L), std::abs (R) });
        outL[f] += L;
        outR[f] += R;
        const float ds = ps.delaySend.next();
        const float rs = ps.reverbSend.next();
        // The sends are taken after fader, ducking, solo and pan, so they follow what the channel
        // puts into the mix.
        delaySendL[(size_t) f] += ds * L;
        delaySendR[(size_t) f] += ds * R;
        reverbSendL[(size_t) f] += rs * L;
        reverbSendR[(size_t) f] += rs * R;
    }
    ps.levelPost = std::max (0.92f * ps.levelPost.load(), blockPeak);
}

// Stands in for rendering on an idle channel. The meters go on falling, and mute and solo gains
// jump to where a ramp would have ended, so a note that wakes the channel starts at full gain.
void Engine::settleIdle (PlayerState& ps, ChannelGains& gains, bool anySolo) noexcept
{
    ps.levelPre = ps.levelPre.load() * 0.92f;
    snapMix (ps);
    gains.muteGain = ps.mute ? 0.0f : 1.0f;
    gains.soloGain = (anySolo && ! ps.solo) ? 0.0f : 1.0f;
    ps.levelPost = ps.levelPost.load() * 0.92f;
}

// --- the block ---------------------------------------------------------------------

void Engine::takeTranspositions (Transport& transport, int64_t pos, int n, bool playing) noexcept
{
    // The ring is emptied and the newest entry wins, also over one that was still waiting for its
    // bar.
    TransposeEntry entry;
    while (transposeRing.pop (entry))
    {
        transposeNow = entry;
        transposePending = true;
    }
    if (! transposePending)
        return;

    // When stopped, or with a negative bar, the change is due at once.
    const int64_t at = (playing && transposeNow.bar >= 0) ? transport.sampleAtBar (transposeNow.bar) : pos;
    // A bar inside the block counts as due. With pos 1000 and 512 frames, a bar at 1511 lands now
    // and one at 1512 waits for the next block.
    if (playing && at >= pos + n)
        return;

    // A bar already behind the playhead lands here and not in the past.
    const double beat = transport.beatAt (std::max (at, pos));
    for (int i = 0; i < kStrips; ++i)
    {
        auto& ps = *strips[(size_t) i];
        auto& sa = *stripAudio[(size_t) i];
        ps.pitchSemitones.value = transposeNow.semitones[i];
        sa.synth.transposeNow = true;
        // The change measured in beats from the clip's start, which is how the sounding notes are
        // compared. In a clip begun at beat 4, a change at beat 8 gives 4.
        const double d = beat - ps.clipStartBeat.load();
        for (int s = 0; s < sa.scheduler.soundingCount; ++s)
        {
            auto& note = sa.scheduler.sounding[s];
            // Notes held across the change end on it. For d = 4, a note from 3 to 5 now ends at 4,
            // while notes starting later keep their length.
            if (note.startBeat < d && note.endBeat > d)
                note.endBeat = d;
        }
    }
    transposePending = false;
}

void Engine::takePitchModes (Transport& transport, int64_t pos, int n, bool playing) noexcept
{
    // Each strip has one waiting change, so a newer one for the same strip replaces it.
    PitchModeChange change;
    while (pitchModeRing.pop (change))
    {
        if (change.strip < 0 || change.strip >= kStrips)
            continue;
        pendingPitchMode[change.strip] = { change.bar, change.pitchMode, true };
        // Set when the change arrives and not when it lands, so the wish for the stretcher is
        // known while the change waits for its bar.
        strips[(size_t) change.strip]->stretcherWanted = ! change.pitchMode;
    }
    for (int i = 0; i < kStrips; ++i)
    {
        auto& p = pendingPitchMode[i];
        if (! p.pending)
            continue;
        auto& ps = *strips[(size_t) i];
        // Waiting makes sense only for a clip that is playing and a bar still ahead; in the other
        // cases the change takes effect in this block.
        const bool lands = ! playing || ps.clipState != 2 || p.bar < 0 || transport.sampleAtBar (p.bar) < pos + n;
        if (! lands)
            continue;
        ps.pitchMode = p.pitchMode;
        // The wish has served its purpose once the mode itself is set.
        ps.stretcherWanted = false;
        p.pending = false;
    }
}

void Engine::render (Transport& transport, float* outL, float* outR, int frames, const float* clickL,
                     const float* clickR, const InputFeed* stripInputs, float* takeL, float* takeR,
                     const InputFeed* extraInputs) noexcept
{
    // Nothing is written on null outputs or an empty request. mixBlock needs at least one frame,
    // since it reads the last duck gain.
    if (outL == nullptr || outR == nullptr || frames <= 0)
        return;
    audioScheduling.takeOnAudioThread();
    const int n = std::min (frames, blockSize);
    if (frames > n && takeL != nullptr && takeR != nullptr)
    {
        // mixBlock clears the part of the output beyond the block; the take buffers are cleared
        // here.
        zero (takeL + n, frames - n);
        zero (takeR + n, frames - n);
    }
    mixBlock (transport, outL, outR, frames, stripInputs, extraInputs, true);

    // Runs after mixBlock, which has just filled the send buses that feed the delay and reverb.
    masterFx.process (master, delaySendL.data(), delaySendR.data(), reverbSendL.data(), reverbSendR.data(), outL,
                      outR, n);

    audition.setTempo (transport.tempo());
    const float* monL = clickL;
    const float* monR = clickR;
    if (! audition.isIdle())
    {
        if (clickL != nullptr && clickR != nullptr)
        {
            // The click is copied first, so the audition can add to it without changing the
            // caller's buffers.
            std::memcpy (monitorL.data(), clickL, sizeof (float) * (size_t) n);
            std::memcpy (monitorR.data(), clickR, sizeof (float) * (size_t) n);
        }
        else
        {
            zero (monitorL.data(), n);
            zero (monitorR.data(), n);
        }
        // The mixed buffers replace the click only when the audition has rendered something.
        if (audition.render (transport, monitorL.data(), monitorR.data(), n))
        {
            monL = monitorL.data();
            monR = monitorR.data();
        }
    }

    // The monitor signal is handed over apart from the mix, next to the take buffers.
    masterFx.outputStage (master, outL, outR, monL, monR, n, takeL, takeR);
}

// Renders one block up to the mix and returns how many frames were done. The order matters
// throughout: queued changes, strips, key bus, ducker, mix.
int Engine::mixBlock (Transport& transport, float* outL, float* outR, int frames, const InputFeed* stripInputs,
                      const InputFeed* extraInputs, bool followsBus) noexcept
{
    if (wavetables.load (std::memory_order_relaxed) == nullptr)
        adoptWavetables();
    const int n = std::min (frames, blockSize);
    if (frames > n)
    {
        zero (outL + n, frames - n);
        zero (outR + n, frames - n);
    }

    // Read once, so all strips of the block work from the same position and play state.
    const int64_t pos = transport.getPosition();
    const bool playing = transport.isPlaying();

    // One budget for the whole block, shared by the decks of all strips.
    workBudget.store (1, std::memory_order_relaxed);
    zero (outL, n);
    zero (outR, n);
    for (auto* v : { &keyL, &keyR, &delaySendL, &delaySendR, &reverbSendL, &reverbSendR })
        zero (v->data(), n);

    // renderMix has no master stage after it and so moves on just the part that the key needs.
    if (followsBus)
        masterFx.follow (master, n, transport.tempo());
    else
        masterFx.followKey (master, n);
    // These four steps come before the strips because they change the clip, pitch and note state
    // that the strips read.
    adoptQueuedOption (transport, pos, n);
    followTransport (transport, pos, n);

    takeTranspositions (transport, pos, n, playing);
    takePitchModes (transport, pos, n, playing);

    for (int i = 0; i < kStrips; ++i)
    {
        auto& ps = *strips[(size_t) i];
        // NaN marks a strip without a playing clip. It compares unequal to every beat, itself
        // included.
        launchBeat[(size_t) i] = ps.clipState == 2 ? ps.clipStartBeat.load() : std::numeric_limits<double>::quiet_NaN();
        for (auto& peak : ps.kit.padPeak)
            if (peak.load() > 0.0f)
                peak = peak.load() * 0.92f;
    }

    // Strips and extra channels form one solo group, so a solo on either side silences the others
    // on both.
    bool anySolo = false;
    for (const auto& ps : strips)
        anySolo = anySolo || ps->solo;
    for (const auto& ps : extras)
        anySolo = anySolo || ps->solo;

    const int64_t next = nextBarStart (transport, pos);
    // Frames to the next bar, capped at n + 1. Values below n lie inside the block: with n = 512,
    // a bar 700 frames away gives 513 and one at the playhead gives 0.
    const int barOffset = (int) std::min<int64_t> (n + 1, std::max<int64_t> (0, next - pos));

    // Must be complete before the pool starts, since the jobs read it from other threads.
    stripBlock = { &transport, pos, n, playing, anySolo, stripInputs, barOffset };
    int liveBefore = 0;
    // Counts last block's live strips, because this block's are known only after rendering.
    for (bool live : stripLive)
        liveBefore += live ? 1 : 0;
    // Waking the workers pays only when more than one strip has work.
    if (renderPool != nullptr && renderPool->workers() > 0 && liveBefore > 1)
    {
        int first = 0, last = kStrips;
        for (int i = 0; i < kStrips; ++i)
        {
            // Stretching strips take the first places and the others fill up from the back. Of
            // eight strips with 2 and 5 stretching, the order is 2, 5, 7, 6, 4, 3, 1, 0.
            const bool stretching = stripLive[(size_t) i] && stripAudio[(size_t) i]->sampler.stretchesWithin (n);
            renderOrder[(size_t) (stretching ? first++ : --last)] = i;
        }
        // All that follows reads what the jobs wrote, so this call has to last until the final job
        // is done.
        renderPool->run (&Engine::renderStripJob, this, kStrips);
    }
    else
        for (int i = 0; i < kStrips; ++i)
            renderStrip (i, scratch[0], stripBlock);
    for (int i = 0; i < kStrips; ++i)
    {
        // A lane not keyed in this block still holds old samples and must be left out. Summing
        // here, in strip order, keeps the bus independent of which thread finished first.
        if (! stripKeyed[(size_t) i])
            continue;
        const size_t at = (size_t) i * (size_t) blockSize;
        for (int f = 0; f < n; ++f)
        {
            keyL[(size_t) f] += stripKeyL[at + (size_t) f];
            keyR[(size_t) f] += stripKeyR[at + (size_t) f];
        }
    }
    // After the strips, because the extra channels use scratch set 0 and add straight to the
    // shared key bus.
    for (int k = 0; k < kExtraChannels; ++k)
        renderExtra (k, n, anySolo, extraInputs);

    // The ducker follows the key bus frame by frame; a silent key bus leaves
    // a ducker at rest where it is, with the same gain on every frame.
    float keyPeak = 0.0f, lowest = 1.0f;
    if (masterFx.ducker.restsOnSilence() && MasterFx::silent (keyL.data(), keyR.data(), n))
    {
        const float g = masterFx.ducker.restingGain();
        std::fill (duck.begin(), duck.begin() + n, g);
        lowest = std::min (lowest, g);
    }
    else
        for (int f = 0; f < n; ++f)
        {
            const float kl = keyL[(size_t) f], kr = keyR[(size_t) f];
            keyPeak = std::max ({ keyPeak, std::abs (kl), std::abs (kr) });
            // The ducker keeps state from frame to frame, so it must be asked once per frame, in
            // order.
            duck[(size_t) f] = masterFx.ducker.gain (kl, kr);
            lowest = std::min (lowest, duck[(size_t) f]);
        }
    master.keyPeak = keyPeak;
    // This meter falls with a time constant of 150 ms whatever the block size. At 48000 Hz, 480
    // frames multiply it by about 0.936.
    master.keyLevel = std::max (keyPeak, master.keyLevel.load() * (float) std::exp (-n / (0.15 * sampleRate)));
    master.duckGain = duck[(size_t) n - 1];
    master.duckMin = lowest;

    for (int i = 0; i < kStrips; ++i)
    {
        // Idle strips returned early, and their lanes still hold an earlier block.
        if (! stripLive[(size_t) i])
            continue;
        auto& sa = *stripAudio[(size_t) i];
        const size_t at = (size_t) i * (size_t) blockSize;
        // auxUsed tells whether the aux lanes belong to this block; otherwise they are ignored.
        mixChannel (*strips[(size_t) i], sa.gains, anySolo, &stripOutL[at], &stripOutR[at], &stripAuxL[at],
                    &stripAuxR[at], sa.auxUsed, outL, outR, n);
    }
    for (int k = 0; k < kExtraChannels; ++k)
    {
        auto& c = extraAudio[(size_t) k];
        if (c.processed)
        {
            const size_t at = (size_t) k * (size_t) blockSize;
            mixChannel (*extras[(size_t) k], c.gains, anySolo, &extraOutL[at], &extraOutR[at], nullptr, nullptr,
                        false, outL, outR, n);
        }
        c.silent = ! c.processed && c.tailSamples == 0;
    }
    return n;
}

// The mix without live inputs, master effects or output stage. Returns the frames mixed, which may
// be fewer than asked for, or 0 when it refuses the call.
int Engine::renderMix (Transport& transport, float* outL, float* outR, int frames) noexcept
{
    if (outL == nullptr || outR == nullptr || frames <= 0)
        return 0;
    return mixBlock (transport, outL, outR, frames, nullptr, nullptr, false);
}

// The pool's entry point: the item number is looked up in renderOrder to get the strip, and the
// thread number picks the scratch set. No two threads may run with the same number at once.
void Engine::renderStripJob (void* engine, int item, int thread) noexcept
{
    auto& e = *static_cast<Engine*> (engine);
    const int strip = e.renderOrder[(size_t) item];
    e.renderStrip (strip, e.scratch[(size_t) thread], e.stripBlock);
}

void Engine::setPolySettings (PlayerState& ps, StripAudio& sa, double tempo) noexcept
{
    auto& poly = sa.polyVoices;
    const auto& sample = sa.sampler.sample;
    // Without a usable rate in the sample the engine's own is taken, which makes the rate ratio 1.
    const double sourceRate = sample != nullptr && sample->sampleRate > 0.0f ? (double) sample->sampleRate : sampleRate;
    // LOOP strips play their sample's tempo at the transport's.
    double x = sampleRate / sourceRate;
    // A 90 BPM loop at tempo 120 turns x into 0.75 of itself, and dividing by it below plays the
    // loop a third faster. The floor of 20 keeps a missing tempo from dividing by zero.
    if (ps.mode == ModeLoop)
        x *= std::max (20.0, (double) ps.sampleBpm.value) / std::max (20.0, tempo);
    const double semitones = (double) ps.detuneCents.value / 100.0 + (double) ps.pitchSemitones.value;
    // Twelve semitones double the ratio. A 44100 Hz sample on a 48000 Hz engine has x of about
    // 1.088 and so plays at about 0.919 source frames per output frame.
    poly.setBaseRatio (std::exp2 (semitones / 12.0) / std::clamp (x, 0.05, 20.0));
    poly.gate = ps.gateOn;
    // At least one frame, so a release time of 0 still leaves a length to work with.
    poly.releaseFrames = std::max (1, (int) ((double) ps.gateReleaseMs.value / 1000.0 * sampleRate));
    poly.fadeOutMs = std::max (0.0f, (float) ps.fadeOutMs.value);
    poly.fadeInMs = std::max (0.0f, (float) ps.fadeInMs.value);
    // Sustain is off unless a valid loop is found below, so no loop points from an earlier sample
    // remain.
    poly.sustainStart = poly.sustainEnd = -1;
    poly.sustainCrossfade = 0;
    if (sample == nullptr)
        return;
    const PlayRegion r = ps.playRegion (sample->frames, (float) sourceRate, ps.loopLengthBarsX100);
    if (r.loopStart >= 0 && r.loopStart < r.loopEnd)
    {
        poly.sustainStart = r.loopStart;
        poly.sustainEnd = r.loopEnd;
        const auto xfade = std::lround (std::max (0.0, (double) ps.loopXfadeMs.value) * 0.001 * sourceRate);
        // Crossfade in source frames, no longer than the audio before the loop or the loop itself:
        // 2000 wanted with a loop start of 500 and a length of 4000 gives 500.
        poly.sustainCrossfade = (int32_t) std::max<long> (0, std::min<long> ({ xfade, r.loopStart, r.loopEnd - r.loopStart }));
    }
}

void Engine::renderPoly (PlayerState& ps, StripAudio& sa, float* l, float* r, int n) noexcept
{
    auto& poly = sa.polyVoices;
    poly.stemSet = sa.sampler.stemSet.get();
    poly.stemMask = ps.stemMask & 15;
    // Stem changes cross over in 5 ms, 240 frames at 48000 Hz.
    poly.stemCrossfadeFrames = (int32_t) std::lround (sampleRate * 0.005);
    // Callers pass the work pair after another engine has written it, so this relies on the voices
    // adding to the buffers.
    poly.render (l, r, n);
}

// Renders one strip up to its fader into its own lanes. It may run on a worker, so it must touch
// nothing that another strip writes, apart from what is made for sharing. The steps follow the
// signal: engines, input, inserts, EQ, meter, key, fader.
void Engine::renderStrip (int i, RenderScratch& scratch, const StripBlock& b) noexcept
{
    Transport& transport = *b.transport;
    const int n = b.n;
    const bool playing = b.playing, anySolo = b.anySolo;
    const InputFeed* stripInputs = b.stripInputs;
    const int barOffset = b.barOffset;
    auto& ps = *strips[(size_t) i];
    auto& sa = *stripAudio[(size_t) i];
    const int mode = ps.mode;
    const size_t at = (size_t) i * (size_t) blockSize;
    float* outL = &stripOutL[at];
    float* outR = &stripOutR[at];
    float* auxL = &stripAuxL[at];
    float* auxR = &stripAuxR[at];

    // a. live input
    const InputFeed feed = takeInput (stripInputs, i, sa.inputGain, sa.inputLive, n);
    const bool hasInput = feed.left != nullptr;
    // A mono feed plays on both sides.
    const float* inRight = feed.right != nullptr ? feed.right : feed.left;

    // b. engine choice
    const bool instrument = mode == ModeSynth || mode == ModeKit;
    const bool deck = sa.deck.isDeckStrip (ps);
    sa.instrumentEvents.clear();
    if (deck)
    {
        const int mask = ps.stemMask & 15;
        // True when bit 0 is part of a real selection: masks 1 and 5 count, while 0 and 15 do not.
        const int drums = (mask != 0 && mask != 15 && (mask & 1) != 0) ? 1 : 0;
        // The side-chain role is written only when that answer flips, so a choice made by hand in
        // between stays. The -1 from a block without a deck keeps the first deck block from
        // changing it.
        if (sa.lastStemKey >= 0 && drums != sa.lastStemKey)
            ps.isSidechainSource = drums != 0;
        sa.lastStemKey = drums;
    }
    else
    {
        sa.lastStemKey = -1;
    }

    // c. poly voices: this block's settings on the poly path; they leave when
    // the strip stops being a poly sample strip
    const bool polyPath = ps.poly && ! instrument;
    if (polyPath)
        setPolySettings (ps, sa, transport.tempo());
    else if (! instrument && sa.polyVoices.isActive())
    {
        // The held keys are cleared with the voices and the version moves on, so readers see the
        // change and no key stays held for voices that are gone.
        sa.polyVoices.reset();
        ps.heldNotes[0].store (0);
        ps.heldNotes[1].store (0);
        ps.heldNotesVersion.fetch_add (1);
    }

    // d. slice sets
    if (sa.slicesOut != nullptr && ps.retiredSlices.push (std::move (sa.slicesOut)))
        sa.slicesOut = nullptr;
    std::shared_ptr<const SliceSet> incoming;
    // A new set is taken only when the previous one has been handed on. If the retired queue is
    // full, the old set waits in slicesOut and the incoming ones stay in their ring, so no set is
    // dropped on this thread.
    while (sa.slicesOut == nullptr && ps.sliceRing.pop (incoming))
    {
        sa.slicesOut = std::move (sa.slices);
        sa.slices = std::move (incoming);
        if (sa.slicesOut != nullptr && ps.retiredSlices.push (std::move (sa.slicesOut)))
            sa.slicesOut = nullptr;
    }
    // A plain pointer; sa.slices keeps the set alive while the sampler reads it.
    sa.sampler.slices = mode == ModeSlice ? sa.slices.get() : nullptr;

    // e. samples the poly voices let go of
    sa.polyVoices.returnRetired (ps.retiredSamples);

    // f. kit upkeep, whatever the mode
    sa.kit.adoptKits (ps);
    sa.kit.updatePadMask (ps, playing, barOffset, n);

    // g. the block's scheduled notes
    scheduleNotes (ps, sa, transport, n, mode);

    // h. commands become events on instrument strips
    if (instrument)
    {
        StripCommand c;
        while (ps.commands.tryPop (c))
        {
            InstrumentEvent e;
            // Instruments have no loop to start, so a Start is taken from the queue and passed
            // over.
            if (c.kind == StripCommand::Start)
                continue;
            if (! toInstrumentEvent (c, e))
                e.kind = InstrumentEvent::NoteOn;
            // Kept inside the block, so a late or early offset still sounds on a valid frame.
            e.offset = std::clamp (c.offset, 0, n - 1);
            e.pitch = (int32_t) std::lround (c.pitch);
            e.velocity = c.velocity;
            e.noteSlot = c.noteSlot;
            e.live = 1;
            sa.instrumentEvents.add (e); // beyond 128 the command is taken and lost
        }
        // The commands were appended behind what the list already held, so it has to be sorted
        // before an engine reads it.
        sortInstrumentEvents (sa.instrumentEvents.events, sa.instrumentEvents.count);
    }
    else if (sa.wasInstrument && mode == ModeLoop && ps.clipState == 2 && playing)
    {
        // Leaving SYNTH or KIT while the clip plays: resume the loop in phase.
        StripCommand start;
        start.kind = StripCommand::Start;
        start.velocity = 1.0f;
        // Anchored at the beat where the clip began, not at the present one, which is what keeps
        // the loop in phase.
        start.anchorBeat = ps.clipStartBeat;
        ps.commands.tryPush (start);
    }
    sa.wasInstrument = instrument;

    // i. idle test. Whether the synth sounds is asked once: its ten voices
    // lie far apart in memory, and a synth that is silent now stays so until
    // it renders.
    const bool synthSounding = sa.synth.anySounding();
    const bool busy = sa.sampler.needsRender (ps) || sa.polyVoices.isActive() || synthSounding
                   || sa.kit.isSounding() || sa.instrumentEvents.count > 0 || hasInput || sa.audible || sa.auxLive
                   || sa.tailSamples != 0 || (polyPath && (ps.heldNotes[0].load() | ps.heldNotes[1].load()) != 0)
                   || sa.deck.isSounding() || (deck && sa.deck.needsRender (ps));
    // A waiting command alone keeps the strip live, since an idle strip returns before its engine
    // could take it.
    const bool live = busy || ps.commands.hasReady();
    // Done once, on the way into idle, so that old filter and effect state does not sound when the
    // strip wakes.
    if (! live && stripLive[(size_t) i])
    {
        sa.eq.clear();
        sa.keyEq.clear();
        sa.auxEq.clear();
        sa.rack->clearIdle();
    }
    stripLive[(size_t) i] = live;
    stripKeyed[(size_t) i] = false;
    sa.auxUsed = false;

    // j. synth opening
    const float openTarget = mode == ModeSynth ? 1.0f : 0.0f;
    const float openFrom = sa.synthOpening;
    if (! live)
        sa.synthOpening = openTarget;
    else
        sa.synthOpening = approach (sa.synthOpening, openTarget, (float) n / 2048.0f);
    // The opening moves over 2048 frames, so a block of 512 covers a quarter of the way. An idle
    // strip jumped to its target above, as nobody hears it.
    const float openTo = sa.synthOpening;

    // k. idle strip
    if (! live)
    {
        ps.sounding = false;
        // The output lanes are left as they are; stripLive is false, so the mix does not read
        // them.
        settleIdle (ps, sa.gains, anySolo);
        return;
    }

    // l. the mode's own engine, the others as fading tails
    float* wl = scratch.workL.data();
    float* wr = scratch.workR.data();
    bool sounding = false;
    bool kitAux = false;
    // The engines a mode does not use fade out as tails into the work pair.
    auto samplerTail = [&] {
        if (! sa.sampler.needsRender (ps))
            return;
        // Stopped first and then rendered, so what comes out is the fade and not the sound going
        // on.
        sa.sampler.stop();
        sa.sampler.render (ps, transport, scratch.tailL.data(), scratch.tailR.data(), n, false);
        addTail (scratch, n);
    };
    auto kitTail = [&] {
        if (! sa.kit.isSounding())
            return;
        sa.kit.releaseAll();
        // A kit that fades out may still write aux lanes, and the aux steps further down must then
        // run in the other modes too.
        kitAux = ps.kit.kitMixFlag;
        sa.kit.render (ps, transport, sampleRate, nullptr, 0, scratch.tailL.data(), scratch.tailR.data(), nullptr,
                       nullptr, n,
                       kitAux ? auxL : nullptr, kitAux ? auxR : nullptr, nullptr);
        addTail (scratch, n);
    };
    auto deckTail = [&] {
        if (! sa.deck.isSounding())
            return;
        sa.deck.stopForModeChange();
        sa.deck.render (ps, transport, scratch.tailL.data(), scratch.tailR.data(), n, false);
        addTail (scratch, n);
    };
    auto synthTail = [&] {
        // The answer from the idle test is still good, because the synth has not rendered since.
        if (! synthSounding)
            return;
        sa.synth.silenceAll();
        sa.synth.render (ps, transport, nullptr, 0, scratch.tailL.data(), scratch.tailR.data(), n);
        addTail (scratch, n);
    };
    auto polyTail = [&] {
        if (! sa.polyVoices.isActive())
            return;
        sa.polyVoices.fadeOutAll();
        // Goes straight into the work pair without the tail buffers.
        renderPoly (ps, sa, wl, wr, n);
    };
    if (mode == ModeSynth)
    {
        sa.synth.render (ps, transport, sa.instrumentEvents.events, sa.instrumentEvents.count, wl, wr, n);
        sounding = sa.synth.anySounding();
        samplerTail();
        deckTail();
        kitTail();
        polyTail();
        sounding = sounding || sa.sampler.isSounding() || sa.kit.isSounding() || sa.deck.isSounding();
    }
    else if (mode == ModeKit)
    {
        // The pads feed the key in separate buffers, so the ducker can follow them without the
        // rest of the kit.
        const bool keyPads = ps.isSidechainSource && ps.kit.keySource == 0;
        kitAux = ps.kit.kitMixFlag;
        sa.kit.render (ps, transport, sampleRate, sa.instrumentEvents.events, sa.instrumentEvents.count, wl, wr,
                       keyPads ? scratch.keySrcL.data() : nullptr, keyPads ? scratch.keySrcR.data() : nullptr,
                       n, kitAux ? auxL : nullptr, kitAux ? auxR : nullptr, nullptr);
        ps.kit.duckGain = 1.0f;
        samplerTail();
        deckTail();
        synthTail();
        polyTail();
        sounding = sa.kit.isSounding() || sa.sampler.isSounding() || (synthSounding && sa.synth.anySounding())
                || sa.deck.isSounding();
    }
    else
    {
        // Deck and sampler trade places: one renders the strip and the other, if still sounding,
        // fades out.
        if (deck)
        {
            sa.deck.render (ps, transport, wl, wr, n, true);
            samplerTail();
        }
        else
        {
            sa.sampler.render (ps, transport, wl, wr, n, true);
            deckTail();
        }
        synthTail();
        kitTail();
        if (polyPath)
        {
            // The held keys the sample voice does not play itself.
            const auto& voice = sa.sampler;
            const int32_t frames = voice.sample != nullptr ? voice.sample->frames : 0;
            const bool sliced = mode == ModeSlice;
            // Held to the sample's length, which is 0 without a sample, so the voices get no
            // region past the data.
            const int32_t end = std::min (sliced ? voice.regionEndUnsliced() : voice.regionEnd, frames);
            // The key the sample voice already plays, a slice number in SLICE and a rounded pitch
            // otherwise. Leaving it out keeps that key from sounding twice.
            const int skipKey = sliced ? voice.noteSliceIndex : (int) std::lround (voice.notePitch);
            sa.polyVoices.applyHeldNotes (ps, voice.sample, voice.regionStart, end, mode == ModeLoop,
                                          voice.noteVelocity, skipKey, voice.held, sliced ? sa.slices.get() : nullptr);
            renderPoly (ps, sa, wl, wr, n);
        }
        sounding = sa.deck.isSounding() || (synthSounding && sa.synth.anySounding()) || sa.sampler.isSounding();
    }
    ps.sounding = sounding;

    // m. what the poly voices let go of this block
    sa.polyVoices.returnRetired (ps.retiredSamples);

    // n. live input
    if (hasInput)
        addInput (sa.inputGain, feed.left, inRight, wl, wr, n);

    // o. the kit's aux pads join the insert chain when the strip has one and
    // no ducking of its own
    bool auxUsed = false;
    if (kitAux)
    {
        bool anyEffect = false;
        for (const auto& slot : ps.fx.slots)
            anyEffect = anyEffect || isFxKind (slot.kind);
        // Joining the main signal would put the aux pads under the strip's ducking, so any
        // side-chain amount keeps them apart.
        const float X = (anyEffect && ! (ps.sidechainAmount.value > 0.0f)) ? 1.0f : 0.0f;
        if (! sa.kit.auxSounded)
        {
            // With no aux sound there is nothing to cross over, so the share jumps.
            sa.auxXfade = X;
        }
        else if (sa.auxXfade > 0.0f || X > 0.0f)
        {
            for (int f = 0; f < n; ++f)
            {
                sa.auxXfade = approach (sa.auxXfade, X, rampStep);
                // The share is added to the main signal before the aux is scaled down, so the sum
                // stays the same: 0.8 with a share of 0.25 gives 0.2 and leaves 0.6.
                wl[f] += sa.auxXfade * auxL[f];
                wr[f] += sa.auxXfade * auxR[f];
                auxL[f] *= 1.0f - sa.auxXfade;
                auxR[f] *= 1.0f - sa.auxXfade;
            }
        }
        // Once fully joined the aux path can stop, but auxLive keeps it going while its EQ still
        // rings.
        auxUsed = (sa.kit.auxSounded && ! (sa.auxXfade >= 1.0f && X >= 1.0f)) || sa.auxLive;
    }
    else
    {
        auxUsed = sa.auxLive;
    }

    // p. insert rack
    if (sa.rack->process (ps.fx, wl, wr, n, &tunePool))
        sa.tailSamples = sa.rack->hasSignal ? sa.rack->tail : std::max (0, sa.tailSamples - n);
    else
        sa.tailSamples = 0;

    // q. channel EQ
    advanceEq (ps, n);
    // Follows advanceEq, whose followers it reads, and sweeps from the old opening to the new one
    // within the block.
    runChannelEq (sa.eq, ps, openFrom, openTo, wl, wr, n);

    // r. aux EQ
    if (auxUsed)
    {
        // When the kit wrote no aux this block the lanes hold old samples. They are cleared so
        // that the EQ rings out on silence.
        if (! kitAux)
        {
            zero (auxL, n);
            zero (auxR, n);
        }
        runChannelEq (sa.auxEq, ps, openFrom, openTo, auxL, auxR, n);
    }
    else
    {
        sa.auxEq.clear();
    }

    // s. level
    float mainPeak = 0.0f, auxPeak = 0.0f;
    // Measured after the EQ and before the fader, so the level does not depend on volume or mute.
    measure (ps, wl, wr, auxL, auxR, auxUsed, n, mainPeak, auxPeak);
    const bool loud = mainPeak > kSilence;
    if (instrument || hasInput)
        sa.audible = loud;
    else
        sa.audible = sa.audible && loud;
    sa.auxLive = auxUsed && auxPeak > kSilence;

    // t. key EQ
    bool keyFromPads = false;
    if (mode == ModeKit)
    {
        const bool keyPads = ps.isSidechainSource && ps.kit.keySource == 0;
        if (keyPads && sa.kit.kickSounded)
        {
            // The pads get the channel's EQ and drive with filter state of their own, so the key
            // matches their sound without disturbing the main filter.
            runChannelEq (sa.keyEq, ps, openFrom, openTo, scratch.keySrcL.data(), scratch.keySrcR.data(), n);
            keyFromPads = true;
        }
        else
        {
            sa.keyEq.clear();
        }
    }

    // u. fader
    const bool keyFromChannel = ps.isSidechainSource && (mode != ModeKit || ps.kit.keySource == 1);
    float* keyOutL = &stripKeyL[at];
    float* keyOutR = &stripKeyR[at];
    if (keyFromChannel || keyFromPads)
    {
        // Cleared just when the lane is used, because the fader adds to it. The flag tells
        // mixBlock to sum it.
        zero (keyOutL, n);
        zero (keyOutR, n);
        stripKeyed[(size_t) i] = true;
    }
    applyFader (ps, sa.gains, wl, wr, outL, outR, auxL, auxR, auxUsed, keyFromChannel, scratch.keySrcL.data(),
                scratch.keySrcR.data(), keyFromPads, keyOutL, keyOutR, n);
    sa.auxUsed = auxUsed;
}

// The extra channels' shorter chain: input, inserts, EQ, fader. It runs after the strips, on the
// calling thread.
void Engine::renderExtra (int k, int n, bool anySolo, const InputFeed* extraInputs) noexcept
{
    auto& ps = *extras[(size_t) k];
    auto& c = extraAudio[(size_t) k];

    const InputFeed feed = takeInput (extraInputs, k, c.inputGain, c.inputLive, n);
    const bool hasInput = feed.left != nullptr;

    if (! hasInput && ! c.audible && c.tailSamples == 0)
    {
        // The filters and rack are cleared once, on the first idle block after a processed one.
        if (c.processed)
        {
            c.eq.clear();
            c.rack->clearIdle();
        }
        c.processed = false;
        settleIdle (ps, c.gains, anySolo);
        // settleIdle leaves the EQ and drive alone, so they are moved to their targets here and do
        // not sweep when input returns.
        for (auto* v : { &ps.drive, &ps.eqHpFreq, &ps.eqHpRes, &ps.eqLpFreq, &ps.eqLpRes, &ps.eqMidFreq,
                         &ps.eqMidGainDb, &ps.eqLowGainDb, &ps.eqHighGainDb })
            v->snap();
        return;
    }

    c.processed = true;
    float* wl = scratch[0].workL.data();
    float* wr = scratch[0].workR.data();
    zero (wl, n);
    zero (wr, n);
    if (hasInput)
        addInput (c.inputGain, feed.left, feed.right != nullptr ? feed.right : feed.left, wl, wr, n);
    // While the rack has signal the tail is set to its full length, then it counts down by the
    // block: 1000 with blocks of 512 goes to 488 and then 0.
    if (c.rack->process (ps.fx, wl, wr, n, &tunePool))
        c.tailSamples = c.rack->hasSignal ? c.rack->tail : std::max (0, c.tailSamples - n);
    else
        c.tailSamples = 0;
    advanceEq (ps, n);
    // Equal openings of 0 take the path with one design per block, as these channels have no
    // synth.
    runChannelEq (c.eq, ps, 0.0f, 0.0f, wl, wr, n);

    const float peak = peakOf (wl, wr, n);
    ps.levelPre = std::max (0.92f * ps.levelPre.load(), peak);
    // Keeps the channel processed for another block after the input ends, until the ringing falls
    // to kSilence.
    c.audible = peak > kSilence;

    const size_t at = (size_t) k * (size_t) blockSize;
    // The key goes straight to the shared bus, which mixBlock cleared and to which the strips have
    // already been added.
    applyFader (ps, c.gains, wl, wr, &extraOutL[at], &extraOutR[at], nullptr, nullptr, false, ps.isSidechainSource,
                nullptr, nullptr, false, keyL.data(), keyR.data(), n);
}
} // namespace kobu
