/*
 * Runs the master section of the mix: a delay and a reverb fed by sends, then a chain of filter,
 * clipper, compressor and limiter over the summed output. For each block the settings are advanced
 * first, the units are configured from the smoothed values, process() adds the returns to the mix
 * and outputStage() finishes it. The ducker is only configured here; the sidechain half and the
 * bus half can be followed apart, each on its own MasterState. Silent input lets sleeping returns
 * and a resting chain be passed over, and a value that is not finite silences its block and resets
 * the units.
 */
#include "kobu/MasterState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kobu
{
namespace
{
// Note divisions of the synced delay in beats, from 1/32 to 2 bars, and the
// straight, triplet and dotted feels.
constexpr double kDivisionBeats[7] = { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0 };
constexpr double kFeelFactor[3] = { 1.0, 2.0 / 3.0, 1.5 };

// Every continuous master setting, for advancing them together; the
// defaults stand in for values that are not finite.
constexpr SmoothedValue MasterState::* kSettings[] = {
    &MasterState::filterPos,       &MasterState::filterRes,        &MasterState::delayTimeNorm,
    &MasterState::delayFeedback,   &MasterState::delayReturn,      &MasterState::delayDrive,
    &MasterState::delayWow,        &MasterState::reverbSize,       &MasterState::reverbDecay,
    &MasterState::reverbDamp,      &MasterState::reverbReturn,     &MasterState::reverbPreDelayMs,
    &MasterState::reverbWidth,     &MasterState::scThresholdDb,    &MasterState::scRatio,
    &MasterState::scAttackMs,      &MasterState::scReleaseMs,      &MasterState::clipDriveDb,
    &MasterState::clipCeilingDb,   &MasterState::clipSoft,         &MasterState::compThresholdDb,
    &MasterState::compRatio,       &MasterState::compAttackMs,     &MasterState::compReleaseMs,
    &MasterState::compMakeupDb,    &MasterState::compMix,          &MasterState::limitCeilingDb,
    &MasterState::limitReleaseMs,  &MasterState::limitGain,        &MasterState::masterVolume,
};
constexpr SmoothedValue dsp::ColourEqControls::* kColourSettings[] = {
    &dsp::ColourEqControls::hpHz,    &dsp::ColourEqControls::lpHz,    &dsp::ColourEqControls::bell1Hz,
    &dsp::ColourEqControls::bell1Db, &dsp::ColourEqControls::bell2Hz, &dsp::ColourEqControls::bell2Db,
};
// Default-built state that is only read: advance() and delaySettings() take their fallback values
// from it.
const MasterState kDefaults;
} // namespace

// With n of 0 the loop gathers nothing and the answer is true. The mask drops the sign bit, so
// -0.0f (0x80000000) counts as silent, while the smallest denormal (0x00000001) does not.
bool MasterFx::silent (const float* left, const float* right, int n) noexcept
{
    // The bits of every value but its sign, gathered without a branch so the
    // loop runs on whole vectors: only zeros of either sign leave none (NaN,
    // and a denormal, are not silence).
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t l, r;
        std::memcpy (&l, left + i, sizeof l);
        std::memcpy (&r, right + i, sizeof r);
        bits |= (l | r) & 0x7fffffffu;
    }
    return bits == 0;
}

// Must run once for each block with its frame count, before anything reads a follower. Advancing
// the same state twice for one block would move its ramps on too far.
void MasterState::advance (int n) noexcept
{
    for (auto field : kSettings)
        (this->*field).retarget (n, (kDefaults.*field).value.load());
    for (auto block : { &MasterState::delayColour, &MasterState::reverbColour })
        for (auto field : kColourSettings)
            ((this->*block).*field).retarget (n, ((kDefaults.*block).*field).value.load());
}

// Copies the written values and switches but no followers, ramps or meters, so the receiving state
// keeps smoothing from where it stands the next time it is advanced.
void MasterState::takeSettings (const MasterState& from) noexcept
{
    for (auto field : kSettings)
        (this->*field).value = (from.*field).value.load();
    for (auto block : { &MasterState::delayColour, &MasterState::reverbColour })
        for (auto field : kColourSettings)
            ((this->*block).*field).value = ((from.*block).*field).value.load();
    delaySync = from.delaySync.load();
    delayFeel = from.delayFeel.load();
    delayPingPong = from.delayPingPong.load();
    sidechainOn = from.sidechainOn.load();
    clipOn = from.clipOn.load();
    compOn = from.compOn.load();
    limitOn = from.limitOn.load();
}

// The fallback works field by field: a NaN in one gain leaves the other five values in force.
dsp::ColourEqSettings MasterFx::colourSettings (const dsp::ColourEqControls& c) noexcept
{
    const dsp::ColourEqSettings flat;
    const auto pick = [] (const SmoothedValue& v, float fallback) {
        return std::isfinite (v.follower) ? v.follower : fallback;
    };
    return { pick (c.hpHz, flat.hpHz),       pick (c.lpHz, flat.lpHz),       pick (c.bell1Hz, flat.bell1Hz),
             pick (c.bell1Db, flat.bell1Db), pick (c.bell2Hz, flat.bell2Hz), pick (c.bell2Db, flat.bell2Db) };
}

// Synced, a knob at 0.5 gives step lround(3.0) = 3, which is one beat: at 120 BPM 1.0 * 60000 /
// 120 = 500 ms, or 750 ms dotted. Free, the time is 4000 to the power of the knob, so it runs from
// 1 ms to 4000 ms, with about 63 ms at the middle.
MasterDelay::Settings MasterFx::delaySettings (const MasterState& m, double tempo) noexcept
{
    MasterDelay::Settings s;
    s.sync = m.delaySync;
    if (s.sync)
    {
        // The division follows the knob's written value at once, so a turn
        // lands on its step without passing through the ones between.
        const long index = std::clamp (std::lroundf (std::clamp (m.delayTimeNorm.finiteValue (kDefaults.delayTimeNorm.value), 0.0f, 1.0f) * 6.0f), 0L, 6L);
        // Clamped because it indexes kFeelFactor: -1 reads as straight and 5 as dotted.
        const int feel = std::clamp ((int) m.delayFeel, 0, 2);
        // The floor of 1 BPM keeps a tempo of 0 from dividing by zero. Two bars at 30 BPM would be
        // 8 * 2000 = 16000 ms and are held at 8000.
        s.timeMs = (float) std::min (8000.0, kFeelFactor[feel] * kDivisionBeats[index] * 60000.0 / std::max (1.0, tempo));
    }
    else
        s.timeMs = std::pow (4000.0f, std::clamp (m.delayTimeNorm.follower, 0.0f, 1.0f));
    s.feedback = m.delayFeedback.follower;
    s.pingPong = m.delayPingPong;
    s.drive = m.delayDrive.follower;
    s.wow = m.delayWow.follower;
    s.colour = colourSettings (m.delayColour);
    return s;
}

// Exponential over the knob, so equal turns multiply the time equally: 0 gives 200 ms, 0.2 about
// 418 ms and 1 gives 200 * 40 = 8000 ms.
float MasterFx::reverbDecayMs (float knob) noexcept
{
    return 200.0f * std::pow (40.0f, std::clamp (knob, 0.0f, 1.0f));
}

// More damping means a lower cutoff, since -log falls towards 0 as the knob nears 1. The floor of
// 0.000001 keeps the logarithm finite at knob 0, and the outer clamp holds the result between 1000
// and 20000 Hz.
float MasterFx::reverbDampingHz (float knob) noexcept
{
    const double damp = std::clamp ((double) knob, 0.000001, 1.0);
    return (float) std::clamp (-std::log (damp) * kDampScaleHz, 1000.0, 20000.0);
}

MasterReverb::Settings MasterFx::reverbSettings (const MasterState& m) noexcept
{
    MasterReverb::Settings s;
    s.preDelayMs = m.reverbPreDelayMs.follower;
    s.size = m.reverbSize.follower;
    s.decayMs = reverbDecayMs (m.reverbDecay.follower);
    s.dampHz = reverbDampingHz (m.reverbDamp.follower);
    s.width = m.reverbWidth.follower;
    s.colour = colourSettings (m.reverbColour);
    return s;
}

// Allocates the audition lines here so that the per-block methods need not. Both returns start
// idle, so silent sends cost nothing until the first sound arrives.
void MasterFx::prepare (double sampleRate, int block)
{
    rate = sampleRate;
    blockSize = std::max (1, block);
    delay.prepare (sampleRate);
    reverb.prepare (sampleRate);
    limiter.prepare (sampleRate);
    clipper.reset();
    filter.reset();
    delayIdle = reverbIdle = true;
    // Read after the rate is set, because the latency differs between sample rates. The floor of 1
    // keeps the lines from being empty.
    const auto length = (size_t) std::max (1, latency());
    auditionDelayLeft.assign (length, 0.0f);
    auditionDelayRight.assign (length, 0.0f);
    auditionPos = 0;
}

// The advance has to come first, since both configure steps read the followers it moves. Use this
// for a single state, or followKey() and followBus() on two separate states.
void MasterFx::follow (MasterState& master, int n, double tempo) noexcept
{
    master.advance (n);
    configureKey (master);
    configureBus (master, tempo);
}

void MasterFx::followKey (MasterState& master, int n) noexcept
{
    master.advance (n);
    configureKey (master);
}

// When the bus has its own state, call takeSettings() on it beforehand, or this block still heads
// for the previous values.
void MasterFx::followBus (MasterState& master, int n, double tempo) noexcept
{
    master.advance (n);
    configureBus (master, tempo);
}

void MasterFx::configureKey (const MasterState& master) noexcept
{
    // A fault cleared on the bus rests the envelope before the ducker's next block.
    if (duckerCleared.exchange (false, std::memory_order_relaxed))
        ducker.envDb = 0.0f;
    dsp::Dynamics::Settings duck;
    duck.on = master.sidechainOn;
    duck.thresholdDb = master.scThresholdDb.follower;
    duck.ratio = master.scRatio.follower;
    duck.attackMs = master.scAttackMs.follower;
    duck.releaseMs = master.scReleaseMs.follower;
    duck.makeupDb = 0.0f;
    duck.mix = 1.0f;
    ducker.configure (duck, rate);
}

void MasterFx::configureBus (const MasterState& master, double tempo) noexcept
{
    filter.configure (master.filterPos.follower, master.filterRes.follower, rate);
    delay.configure (delaySettings (master, tempo));
    reverb.configure (reverbSettings (master));

    clipper.configure ({ master.clipOn, master.clipDriveDb.follower, master.clipCeilingDb.follower,
                         master.clipSoft.follower },
                       rate);

    dsp::Dynamics::Settings comp;
    comp.on = master.compOn;
    comp.thresholdDb = master.compThresholdDb.follower;
    comp.ratio = master.compRatio.follower;
    comp.attackMs = master.compAttackMs.follower;
    comp.releaseMs = master.compReleaseMs.follower;
    comp.makeupDb = master.compMakeupDb.follower;
    comp.mix = master.compMix.follower;
    compressor.configure (comp, rate);

    limiter.configure ({ master.limitOn, master.limitCeilingDb.follower, master.limitReleaseMs.follower }, rate);
}

// The returns are added to outL and outR, which must already hold the mix. If both units sleep on
// silent sends, it returns before the loop: the mix is not written and the return gains do not
// step.
void MasterFx::process (MasterState& master, const float* delayL, const float* delayR, const float* reverbL,
                        const float* reverbR, float* outL, float* outR, int n) noexcept
{
    const bool delayQuiet = silent (delayL, delayR, n);
    const bool reverbQuiet = silent (reverbL, reverbR, n);
    // A sleeping unit wakes within the block that brings sound and runs from that block's first
    // frame, so no part of the send is lost.
    const bool runDelay = ! (delayQuiet && delayIdle);
    const bool runReverb = ! (reverbQuiet && reverbIdle);
    if (! runDelay && ! runReverb)
        return;

    float delayPeak = 0.0f, reverbPeak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // Both gains step on each frame even if only one unit runs, which keeps their ramps in
        // time with the block.
        const float e = master.delayReturn.next();
        const float g = master.reverbReturn.next();
        float dl = 0.0f, dr = 0.0f, rl = 0.0f, rr = 0.0f;
        if (runDelay)
        {
            delay.process (delayL[i], delayR[i], dl, dr);
            delayPeak = std::max ({ delayPeak, std::abs (dl), std::abs (dr) });
        }
        if (runReverb)
        {
            reverb.process (reverbL[i], reverbR[i], rl, rr);
            reverbPeak = std::max ({ reverbPeak, std::abs (rl), std::abs (rr) });
        }
        outL[i] += rl * g + dl * e;
        outR[i] += rr * g + dr * e;
    }

    // A unit sleeps once its send is silent, its output has died and its
    // lines can no longer hold anything audible.
    if (runDelay)
        delayIdle = delayQuiet && delayPeak < 0.000001f && delay.silentSamples() > delay.idleThreshold();
    // A quiet output alone does not prove the tail is over: with a long pre-delay the output is
    // silent while sound is still on its way. Hence the input and the tank must each have been
    // silent for longer than their own threshold.
    if (runReverb)
        reverbIdle = reverbQuiet && reverbPeak < 0.000001f
                  && reverb.silentInputSamples() > reverb.idleInputThreshold()
                  && reverb.silentTankSamples() > reverb.idleTankThreshold();
}

// Changes nothing, so it may be asked ahead of outputStage(). The whole audition line must be
// silent too, because a click still waiting in it has yet to be heard.
bool MasterFx::outputRests (const MasterState& master, const float* outL, const float* outR, const float* monitorL,
                            const float* monitorR, int n) const noexcept
{
    const bool monitor = monitorL != nullptr && monitorR != nullptr;
    if (! silent (outL, outR, n) || (monitor && ! silent (monitorL, monitorR, n))
        || ! silent (auditionDelayLeft.data(), auditionDelayRight.data(), (int) auditionDelayLeft.size()))
        return false;
    if (! filter.restsOnSilence() || ! clipper.restsOnSilence()
        || ! compressor.compressorRestsOnSilence())
        return false;
    // The limiter's line holds the gain of each frame: a ramp still moving
    // would write other values into it.
    return master.limitGain.remaining == 0 && limiter.restsOnSilence (master.limitGain.current);
}

void MasterFx::outputStage (MasterState& master, float* outL, float* outR, const float* monitorL,
                            const float* monitorR, int n, float* takeL, float* takeR) noexcept
{
    const bool take = takeL != nullptr && takeR != nullptr;
    const bool monitor = monitorL != nullptr && monitorR != nullptr;
    const int length = (int) auditionDelayLeft.size();

    // Silence through a chain that holds nothing comes out as silence and
    // leaves every unit as it was: at rest the block is passed without
    // running the chain frame by frame.
    if (outputRests (master, outL, outR, monitorL, monitorR, n))
    {
        // The take buffers are the caller's and may hold old samples, so silence has to be written
        // into them.
        if (take)
        {
            std::fill (takeL, takeL + n, 0.0f);
            std::fill (takeR, takeR + n, 0.0f);
        }
        // Steps the volume ramp by the frames skipped, so music that returns meets the same gain
        // as after a full run.
        for (int i = 0; i < n && master.masterVolume.remaining > 0; ++i)
            master.masterVolume.next();
        // Moves the position as n frames would have: at length 114, position 0 and n 256 it
        // becomes 28.
        auditionPos = length > 0 ? (int) ((auditionPos + n) % length) : 0;
        limiter.passSilence();
        publishMeters (master, 0.0f, 0.0f);
        return;
    }
    float peak = 0.0f, lowestComp = 0.0f;
    bool finite = true;

    for (int i = 0; i < n; ++i)
    {
        float l = outL[i], r = outR[i];
        filter.process (l, r);
        clipper.process (l, r);
        compressor.compress (l, r);
        // envDb is the reduction in dB, so the minimum is the deepest point of the block.
        lowestComp = std::min (lowestComp, compressor.envDb);
        limiter.process (l, r, master.limitGain.next());
        const float v = master.masterVolume.next();
        l *= v;
        r *= v;
        // Taken after the volume but before the monitor pair is added, so clicks and auditions
        // stay out of it. It is clamped whatever finalClamp says.
        if (take)
        {
            takeL[i] = std::clamp (l, -1.0f, 1.0f);
            takeR[i] = std::clamp (r, -1.0f, 1.0f);
        }
        if (length > 0)
        {
            // The monitor pair (click, audition) waits as long as the chain
            // delays the music, so both reach the speakers together.
            const size_t at = (size_t) auditionPos;
            // Each slot is read before it is overwritten, which delays the monitor by exactly
            // length frames. Without a monitor pair zeros go in, so the line empties and the chain
            // can come to rest.
            l += auditionDelayLeft[at];
            r += auditionDelayRight[at];
            auditionDelayLeft[at] = monitor ? monitorL[i] : 0.0f;
            auditionDelayRight[at] = monitor ? monitorR[i] : 0.0f;
            auditionPos = auditionPos + 1 == length ? 0 : auditionPos + 1;
        }
        // Tested ahead of the clamp, which would turn an infinity into 1 and hide the fault. The
        // peak is taken here as well, so the meter can read above 1.
        finite = finite && std::isfinite (l) && std::isfinite (r);
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
        if (finalClamp)
        {
            l = std::clamp (l, -1.0f, 1.0f);
            r = std::clamp (r, -1.0f, 1.0f);
        }
        outL[i] = l;
        outR[i] = r;
    }

    if (! finite)
    {
        clearAfterFault (outL, outR, n, takeL, takeR);
        peak = 0.0f;
        lowestComp = 0.0f;
    }
    publishMeters (master, peak, lowestComp);
}

void MasterFx::publishMeters (MasterState& master, float peak, float lowestComp) noexcept
{
    // The peak falls by 8 percent a block unless a louder one arrives: 1.0, 0.92, 0.846. The fall
    // in seconds therefore depends on the block length.
    master.outPeak = std::max (0.92f * master.outPeak.load(), peak);
    master.compReduction = lowestComp;
    master.limitReduction = limiter.heldReductionDb;
    // Cleared once published, so the next block reports only its own reduction.
    limiter.heldReductionDb = 0.0f;
    master.clipReduction = -clipper.overDb;
}

void MasterFx::clearAfterFault (float* outL, float* outR, int n, float* takeL, float* takeR) noexcept
{
    // A value that is not finite would stay in every filter state, feedback
    // line and running sum it passed through: silence the block and start
    // every unit afresh.
    std::fill (outL, outL + n, 0.0f);
    std::fill (outR, outR + n, 0.0f);
    if (takeL != nullptr && takeR != nullptr)
    {
        std::fill (takeL, takeL + n, 0.0f);
        std::fill (takeR, takeR + n, 0.0f);
    }
    delay.reset();
    reverb.reset();
    // Marked idle because their lines are now empty; the next send that is not silent wakes them.
    delayIdle = reverbIdle = true;
    filter.reset();
    clipper.reset();
    limiter.reset();
    compressor.envDb = 0.0f;
    // The ducker may be in use on another thread, so its envelope is not touched here;
    // configureKey() rests it when it next runs.
    duckerCleared.store (true, std::memory_order_relaxed);
    std::fill (auditionDelayLeft.begin(), auditionDelayLeft.end(), 0.0f);
    std::fill (auditionDelayRight.begin(), auditionDelayRight.end(), 0.0f);
}
} // namespace kobu
