/*
 * Moves a session between its stored form and the live state of the engine. applySession writes
 * tempo, master settings and players into the transport, master and strips, while captureSession
 * reads the settings back but takes no notes or fills. Patterns travel separately, through a part
 * ring and a fill ring on each strip; whatever a full ring refuses stays in a list that the caller
 * keeps and passes to retryPending until it reports done. The two schedule functions queue changes
 * tied to a bar and report whether the queue took them.
 */
#include "kobu/Engine.h"
#include "kobu/PlayerState.h"
#include "kobu/Transport.h"
#include "kobu/synth/PlayerPreset.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
// Sets the target; with snap the running value jumps to it as well, so an opened session starts on
// its settings instead of gliding there from the old ones.
void put (SmoothedValue& v, float x, bool snap) noexcept
{
    v.value = x;
    if (snap)
        v.snap();
}
} // namespace

// Leaves pan, mute, solo, the insert slots and the notes alone; applySession sets those itself.
// Without withMix the mixer settings stay as they are, and without withRollLoop the loop does, so
// that it can arrive later together with its pattern.
void PlayerState::applyPlayer (const SessionData::Player& p, bool snap, bool withMix, bool withRollLoop) noexcept
{
    mode = p.mode;
    put (markerL, p.markerL, snap);
    put (markerS, p.markerS, snap);
    put (markerE, p.markerE, snap);
    linkSL = p.linkSL;
    put (markerLS, p.markerLS, snap);
    put (markerLE, p.markerLE, snap);
    sustainLoop = p.sustainLoop;
    put (loopXfadeMs, p.loopXfadeMs, snap);
    synth::applyPreset (*this, p.synth, snap, false);
    // Bits 0 to 7 say which pads play and bit 8 asks for a snap, so all pads on with snap gives
    // 0x1FF. The mask is built in a local and stored once, so a reader does not see it half
    // filled.
    uint16_t playing = snap ? 0x100 : 0;
    for (int i = 0; i < 8; ++i)
    {
        put (kit.padVolume[i], std::clamp (p.kit.volumes[(size_t) i], 0.0f, 1.5f), snap);
        put (kit.padDrive[i], std::clamp (p.kit.drives[(size_t) i], 0.0f, 1.0f), snap);
        kit.padMuted[i] = p.kit.muted[(size_t) i];
        if (p.kit.playing[(size_t) i])
            playing |= (uint16_t) (1u << i);
    }
    kit.padPlaying = playing;
    sliceType = p.sliceType;
    sliceGridDiv32 = p.sliceGridDiv32;
    transientAmount = p.transientAmount;
    loopLengthBarsX100 = p.loopLengthBarsX100;
    // Length and start go in as one pair, the same form handOver uses when the loop comes with a
    // pattern.
    if (withRollLoop)
        setRollLoop ({ p.seqLengthBarsX100, p.loopStartBarsX100 });
    loopFollowsRoll = p.loopFollowsRoll;
    put (sampleBpm, p.sampleBpm, snap);
    bpmManual = p.bpmManual;
    put (pitchSemitones, p.pitchSemitones, snap);
    put (detuneCents, p.detuneCents, snap);
    put (fadeInMs, p.fadeInMs, snap);
    // Only the four low bits are kept, so a stored 0x1F becomes 15. captureSession applies the
    // same mask on the way out.
    stemMask = p.stems & 15;
    put (fadeOutMs, p.fadeOutMs, snap);
    gateOn = p.gateOn;
    put (gateReleaseMs, p.gateReleaseMs, snap);
    if (withMix)
        applyMix (p, snap);
    engine = p.engine;
    pitchMode = p.pitchMode;
    poly = p.poly;
    sigBlock = p.sigBlock;
    sigInterval = p.sigInterval;
    sigTonality = p.sigTonality;
    sigFormant = p.sigFormant;
    sigFormantComp = p.sigFormantComp;
    sigFormantBase = p.sigFormantBase;
    bungeeHop = p.bungeeHop;
    rbEngine = p.rbEngine;
    rbWindow = p.rbWindow;
    rbTransients = p.rbTransients;
    rbDetector = p.rbDetector;
    rbPhase = p.rbPhase;
    rbPitchQuality = p.rbPitchQuality;
    rbSmoothing = p.rbSmoothing;
    rbStereoTog = p.rbStereoTog;
    rbFormantOn = p.rbFormantOn;
    rbFormantScale = p.rbFormantScale;
}

// Not the exact mirror of captureMixer. That one also reads pan, mute, solo and the insert slots,
// while the pad key source and ducks set here are read back in captureSession. A new mixer field
// needs a line on both sides.
void PlayerState::applyMix (const SessionData::Player& p, bool snap) noexcept
{
    put (volume, p.volume, snap);
    put (delaySend, p.delaySend, snap);
    put (reverbSend, p.reverbSend, snap);
    put (sidechainAmount, p.sidechainAmount, snap);
    isSidechainSource = p.isSidechainSource;
    // A stored value outside 0 to 2 lands on the nearer end, so 7 becomes 2. The clamp comes
    // before the cast because narrowing first would turn 256 into 0.
    kit.keySource = (uint8_t) std::clamp (p.kit.keySource, 0, 2);
    for (int i = 0; i < 8; ++i)
        kit.padDuck[i] = p.kit.ducks[(size_t) i];
    put (eqHpFreq, p.eqHpFreq, snap);
    put (eqHpRes, p.eqHpRes, snap);
    put (eqLpFreq, p.eqLpFreq, snap);
    put (eqLpRes, p.eqLpRes, snap);
    put (eqMidFreq, p.eqMidFreq, snap);
    put (eqMidGainDb, p.eqMidGainDb, snap);
    put (eqLowGainDb, p.eqLowGainDb, snap);
    put (eqHighGainDb, p.eqHighGainDb, snap);
    put (drive, p.drive, snap);
}

// Adds the pan that applyMix leaves out, held to -1 to 1. applySession sets the pan directly
// instead, since its applyPlayer call has already run applyMix.
void PlayerState::applyMixAndPan (const SessionData::Player& p, bool snap) noexcept
{
    applyMix (p, snap);
    put (pan, std::clamp (p.pan, -1.0f, 1.0f), snap);
}

// The stored slots are in chain order, so entry i goes to the unit at position i. A rearranged
// chain therefore comes back with its effects in the same sequence, though not in the same units.
void fx::Rack::loadSlots (const std::array<SessionData::Player::InsertSlot, kSlots>& from) noexcept
{
    // Reset before the loop, because unitAt turns positions into units and must do so by the new
    // order.
    order = kIdentityOrder;
    for (int i = 0; i < kSlots; ++i)
    {
        auto& u = slots[unitAt (i)];
        const auto& stored = from[(size_t) i];
        // Eight parameter targets per slot, written without a snap. The three cases below differ
        // in when this runs relative to the change of kind.
        auto setParams = [&] {
            for (int k = 0; k < 8; ++k)
                u.params[k].value = stored.p[(size_t) k];
        };
        if (u.kind == stored.kind)
        {
            // The kind stays, so the unit only takes new values and there is no change to publish.
            u.bypass = stored.bypass;
            setParams();
        }
        else if (u.kind == FxNone || u.bypass)
        {
            // An empty or bypassed unit gets its values and bypass state first and its kind last,
            // so they are already in place when the new kind is published.
            setParams();
            u.bypass = stored.bypass;
            u.publishKind (stored.kind);
        }
        else
        {
            // This unit is in use with another kind. The kind changes before the parameters, so
            // the new effect's values are not stored while the old kind is still set.
            u.kind = stored.kind;
            u.bypass = stored.bypass;
            setParams();
        }
    }
}

// Works on the MasterState passed in and touches no other engine state, so it can fill one that
// belongs to no engine. Switches and modes are assigned directly; the continuous values go through
// put.
void Engine::applyMasterSettings (const SessionData& d, MasterState& m, bool snap) noexcept
{
    put (m.masterVolume, d.masterVolume, snap);
    put (m.filterPos, d.filterPos, snap);
    put (m.filterRes, d.filterRes, snap);
    put (m.delayTimeNorm, d.delayTimeNorm, snap);
    m.delaySync = d.delaySync;
    m.delayFeel = d.delayFeel;
    put (m.delayFeedback, d.delayFeedback, snap);
    m.delayPingPong = d.delayPingPong;
    put (m.delayReturn, d.delayReturn, snap);
    put (m.delayDrive, d.delayDrive, snap);
    put (m.delayWow, d.delayWow, snap);
    // Shared by the delay and the reverb, whose colour equalisers have the same six controls.
    auto colour = [&] (dsp::ColourEqControls& c, const dsp::ColourEqSettings& v) {
        put (c.hpHz, v.hpHz, snap);
        put (c.lpHz, v.lpHz, snap);
        put (c.bell1Hz, v.bell1Hz, snap);
        put (c.bell1Db, v.bell1Db, snap);
        put (c.bell2Hz, v.bell2Hz, snap);
        put (c.bell2Db, v.bell2Db, snap);
    };
    colour (m.delayColour, d.delayColour);
    put (m.reverbSize, d.reverbSize, snap);
    put (m.reverbDecay, d.reverbDecay, snap);
    put (m.reverbDamp, d.reverbDamp, snap);
    put (m.reverbReturn, d.reverbReturn, snap);
    put (m.reverbPreDelayMs, d.reverbPreDelayMs, snap);
    put (m.reverbWidth, d.reverbWidth, snap);
    colour (m.reverbColour, d.reverbColour);
    m.sidechainOn = d.sidechainOn;
    put (m.scThresholdDb, d.scThresholdDb, snap);
    put (m.scRatio, d.scRatio, snap);
    put (m.scAttackMs, d.scAttackMs, snap);
    put (m.scReleaseMs, d.scReleaseMs, snap);
    m.clipOn = d.clipOn;
    put (m.clipDriveDb, d.clipDriveDb, snap);
    put (m.clipCeilingDb, d.clipCeilingDb, snap);
    put (m.clipSoft, d.clipSoft, snap);
    m.compOn = d.compOn;
    put (m.compThresholdDb, d.compThresholdDb, snap);
    put (m.compRatio, d.compRatio, snap);
    put (m.compAttackMs, d.compAttackMs, snap);
    put (m.compReleaseMs, d.compReleaseMs, snap);
    put (m.compMakeupDb, d.compMakeupDb, snap);
    put (m.compMix, d.compMix, snap);
    m.limitOn = d.limitOn;
    put (m.limitCeilingDb, d.limitCeilingDb, snap);
    put (m.limitReleaseMs, d.limitReleaseMs, snap);
    // The session stores decibels but the live value is a linear factor. A non-finite gain counts
    // as 0 dB and the rest is held to 0 to 12 dB: 6 dB becomes about 1.995, and -3 dB becomes 0
    // dB, a factor of 1.
    const float gainDb = std::isfinite (d.limitGainDb) ? std::clamp (d.limitGainDb, 0.0f, 12.0f) : 0.0f;
    put (m.limitGain, std::pow (10.0f, gainDb / 20.0f), snap);
}

// Returns the patterns that found no room. The caller has to hold on to them and call retryPending
// again, or those notes never reach their strip.
std::vector<Engine::PendingPattern> Engine::applySession (const SessionData& d, Transport& transport)
{
    std::vector<PendingPattern> pending;
    transport.setTempo (d.bpm);
    applyMasterSettings (d, master, true);
    // Players beyond kStrips are ignored, and strips beyond a shorter list keep what they had.
    const size_t count = std::min<size_t> (d.players.size(), kStrips);
    for (size_t i = 0; i < count; ++i)
    {
        const auto& p = d.players[i];
        auto& ps = *strips[i];
        // With notes, the roll loop is left out of applyPlayer and travels with the pattern.
        // Otherwise a full ring would leave the new loop running over the old notes.
        const bool withPart = ! p.notes.empty();
        ps.applyPlayer (p, true, true, ! withPart);
        put (ps.pan, std::clamp (p.pan, -1.0f, 1.0f), true);
        ps.mute = p.mute;
        ps.solo = p.solo;
        ps.fx.loadSlots (p.fx);
        if (withPart)
            pending.push_back ({ (int) i, false, makePartPattern (p.notes, p.seqLengthBarsX100),
                                 RollLoop { p.seqLengthBarsX100, p.loopStartBarsX100 } });
        if (! p.fill.empty())
        {
            auto fill = std::make_shared<Pattern>();
            fill->notes = p.fill;
            // A fill is given four beats here whatever the part's length, and it carries no loop.
            fill->lengthBeats = 4.0;
            pending.push_back ({ (int) i, true, std::move (fill), std::nullopt });
        }
    }
    retryPending (pending);
    return pending;
}

// Compacts the list in place: entries that stay are moved to the front in their old order and the
// tail is erased at the end. The report has one bit per strip for parts, fills and loops taken in
// this call only.
Engine::PendingReport Engine::retryPending (std::vector<PendingPattern>& pending) noexcept
{
    // Each strip's patterns keep their order: one that waits holds back the
    // later ones of its ring.
    PendingReport report;
    // Two flags per strip, the part at strip * 2 and the fill right after it, so the fill of strip
    // 5 uses index 11. A full part ring thus does not hold back the fills.
    std::array<bool, 2 * kStrips> blocked {};
    size_t kept = 0;
    for (size_t k = 0; k < pending.size(); ++k)
    {
        auto& item = pending[k];
        // An entry with no such strip could never be delivered, so it is dropped without being
        // reported. Keeping it would stop done from ever becoming true.
        if (item.strip < 0 || item.strip >= kStrips)
        {
            item.pattern = nullptr;
            continue;
        }
        auto& stuck = blocked[(size_t) (item.strip * 2 + (item.fill ? 1 : 0))];
        auto& ps = *strips[(size_t) item.strip];
        // The same condition under which handOver sets the loop, so the loops bit matches what was
        // applied.
        const bool withLoop = item.loop.has_value() && ! item.fill;
        if (! stuck && handOver (ps, item))
        {
            const uint32_t bit = 1u << item.strip;
            (item.fill ? report.fills : report.parts) |= bit;
            if (withLoop)
                report.loops |= bit;
            continue;
        }
        // Set whether the ring refused this entry or an earlier one did. Without it, room that
        // appears during the loop could let a later pattern overtake.
        stuck = true;
        // While nothing has been removed, the entry is already in its place and moving it onto
        // itself is avoided.
        if (kept != k)
            pending[kept] = std::move (item);
        ++kept;
    }
    pending.erase (pending.begin() + (std::ptrdiff_t) kept, pending.end());
    report.done = pending.empty();
    return report;
}

// Returns false and leaves the item as it was when the ring is full, so the same item can be
// offered again.
bool Engine::handOver (PlayerState& ps, PendingPattern& item) noexcept
{
    if (! (item.fill ? ps.fillRing : ps.partRing).push (item.pattern))
        return false;
    // Set only once the pattern is in the ring, so a refused pattern leaves the current loop
    // alone.
    if (item.loop.has_value() && ! item.fill)
        ps.setRollLoop (*item.loop);
    item.pattern = nullptr;
    return true;
}

// Stores a pattern for a later retry. One already waiting for the same strip and the same ring is
// replaced where it stands, so the newest notes win and the list does not grow with repeated
// edits.
void Engine::keepPending (std::vector<PendingPattern>& pending, PendingPattern item)
{
    for (auto& waiting : pending)
    {
        if (waiting.strip != item.strip || waiting.fill != item.fill)
            continue;
        // A newer pattern without a loop takes over the waiting one's, because that loop has not
        // been applied yet and would be lost with the entry it came in.
        if (! item.loop.has_value())
            item.loop = waiting.loop;
        waiting = std::move (item);
        return;
    }
    pending.push_back (std::move (item));
}

// Reads the targets, not the running values, so a capture in the middle of a glide records where
// the setting is going.
SessionData Engine::captureSession (const Transport& transport) const
{
    SessionData d;
    // A tempo set by an open or a restore waits for the next block; a save
    // before it must not write the old one.
    const double pendingTempo = transport.getPendingTempo();
    // A value above zero means a tempo is waiting; otherwise the one in force is saved.
    d.bpm = pendingTempo > 0.0 ? pendingTempo : transport.tempo();
    const auto& m = master;
    d.masterVolume = m.masterVolume.value;
    d.filterPos = m.filterPos.value;
    d.filterRes = m.filterRes.value;
    d.delayTimeNorm = m.delayTimeNorm.value;
    d.delaySync = m.delaySync;
    d.delayFeel = m.delayFeel;
    d.delayFeedback = m.delayFeedback.value;
    d.delayPingPong = m.delayPingPong;
    d.delayReturn = m.delayReturn.value;
    d.delayDrive = m.delayDrive.value;
    d.delayWow = m.delayWow.value;
    auto colour = [] (const dsp::ColourEqControls& c, dsp::ColourEqSettings& v) {
        // The list is positional, so its order has to match the fields of ColourEqSettings.
        v = { c.hpHz.value, c.lpHz.value, c.bell1Hz.value, c.bell1Db.value, c.bell2Hz.value, c.bell2Db.value };
    };
    colour (m.delayColour, d.delayColour);
    d.reverbSize = m.reverbSize.value;
    d.reverbDecay = m.reverbDecay.value;
    d.reverbDamp = m.reverbDamp.value;
    d.reverbReturn = m.reverbReturn.value;
    d.reverbPreDelayMs = m.reverbPreDelayMs.value;
    d.reverbWidth = m.reverbWidth.value;
    colour (m.reverbColour, d.reverbColour);
    d.sidechainOn = m.sidechainOn;
    d.scThresholdDb = m.scThresholdDb.value;
    d.scRatio = m.scRatio.value;
    d.scAttackMs = m.scAttackMs.value;
    d.scReleaseMs = m.scReleaseMs.value;
    d.clipOn = m.clipOn;
    d.clipDriveDb = m.clipDriveDb.value;
    d.clipCeilingDb = m.clipCeilingDb.value;
    d.clipSoft = m.clipSoft.value;
    d.compOn = m.compOn;
    d.compThresholdDb = m.compThresholdDb.value;
    d.compRatio = m.compRatio.value;
    d.compAttackMs = m.compAttackMs.value;
    d.compReleaseMs = m.compReleaseMs.value;
    d.compMakeupDb = m.compMakeupDb.value;
    d.compMix = m.compMix.value;
    d.limitOn = m.limitOn;
    d.limitCeilingDb = m.limitCeilingDb.value;
    d.limitReleaseMs = m.limitReleaseMs.value;
    // The reverse of the conversion in applyMasterSettings. The floor of 1e-6 keeps log10 away
    // from zero, so a gain of 0 is recorded as -120 dB.
    d.limitGainDb = 20.0f * std::log10 (std::max (1e-6f, m.limitGain.value.load()));

    // The result has kStrips players, however many the opened session had.
    d.players.resize (kStrips);
    for (size_t i = 0; i < (size_t) kStrips; ++i)
    {
        const auto& ps = *strips[i];
        auto& p = d.players[i];
        p.mode = ps.mode;
        p.markerL = ps.markerL.value;
        p.markerS = ps.markerS.value;
        p.markerE = ps.markerE.value;
        p.linkSL = ps.linkSL;
        p.markerLS = ps.markerLS.value;
        p.markerLE = ps.markerLE.value;
        p.sustainLoop = ps.sustainLoop;
        p.loopXfadeMs = ps.loopXfadeMs.value;
        p.synth = synth::presetFromPlayer (ps);
        // Read once, so the eight pads come from the same mask. The loop stops at bit 7 and leaves
        // out the snap request in bit 8.
        const uint16_t playing = ps.kit.padPlaying;
        for (size_t k = 0; k < 8; ++k)
        {
            p.kit.volumes[k] = ps.kit.padVolume[k].value;
            p.kit.drives[k] = ps.kit.padDrive[k].value;
            p.kit.muted[k] = ps.kit.padMuted[k];
            p.kit.playing[k] = (playing >> k) & 1u;
            p.kit.ducks[k] = ps.kit.padDuck[k];
        }
        p.kit.keySource = ps.kit.keySource;
        p.sliceType = ps.sliceType;
        p.sliceGridDiv32 = ps.sliceGridDiv32;
        p.transientAmount = ps.transientAmount;
        p.loopLengthBarsX100 = ps.loopLengthBarsX100;
        p.seqLengthBarsX100 = ps.seqLengthBarsX100;
        p.loopStartBarsX100 = ps.loopStartBarsX100;
        p.loopFollowsRoll = ps.loopFollowsRoll;
        p.sampleBpm = ps.sampleBpm.value;
        p.bpmManual = ps.bpmManual;
        p.pitchSemitones = ps.pitchSemitones.value;
        p.detuneCents = ps.detuneCents.value;
        p.fadeInMs = ps.fadeInMs.value;
        p.stems = ps.stemMask & 15;
        p.fadeOutMs = ps.fadeOutMs.value;
        p.gateOn = ps.gateOn;
        p.gateReleaseMs = ps.gateReleaseMs.value;
        ps.captureMixer (p);
        p.engine = ps.engine;
        p.pitchMode = ps.pitchMode;
        p.poly = ps.poly;
        p.sigBlock = ps.sigBlock;
        p.sigInterval = ps.sigInterval;
        p.sigTonality = ps.sigTonality;
        p.sigFormant = ps.sigFormant;
        p.sigFormantComp = ps.sigFormantComp;
        p.sigFormantBase = ps.sigFormantBase;
        p.bungeeHop = ps.bungeeHop;
        p.rbEngine = ps.rbEngine;
        p.rbWindow = ps.rbWindow;
        p.rbTransients = ps.rbTransients;
        p.rbDetector = ps.rbDetector;
        p.rbPhase = ps.rbPhase;
        p.rbPitchQuality = ps.rbPitchQuality;
        p.rbSmoothing = ps.rbSmoothing;
        p.rbStereoTog = ps.rbStereoTog;
        p.rbFormantOn = ps.rbFormantOn;
        p.rbFormantScale = ps.rbFormantScale;
    }
    return d;
}

void PlayerState::captureMixer (SessionData::Player& p) const noexcept
{
    p.volume = volume.value;
    p.delaySend = delaySend.value;
    p.reverbSend = reverbSend.value;
    p.sidechainAmount = sidechainAmount.value;
    p.isSidechainSource = isSidechainSource;
    p.eqHpFreq = eqHpFreq.value;
    p.eqHpRes = eqHpRes.value;
    p.eqLpFreq = eqLpFreq.value;
    p.eqLpRes = eqLpRes.value;
    p.eqMidFreq = eqMidFreq.value;
    p.eqMidGainDb = eqMidGainDb.value;
    p.eqLowGainDb = eqLowGainDb.value;
    p.eqHighGainDb = eqHighGainDb.value;
    p.drive = drive.value;
    p.pan = pan.value;
    p.mute = mute;
    p.solo = solo;
    for (int pos = 0; pos < fx::Rack::kSlots; ++pos)
    {
        // Goes through unitAt, so the slots are saved in the order they run. The order itself
        // needs no field of its own, which is why loadSlots can reset it.
        const auto& u = fx.slots[fx.unitAt (pos)];
        auto& slot = p.fx[(size_t) pos];
        slot.kind = u.kind;
        slot.bypass = u.bypass;
        for (size_t k = 0; k < 8; ++k)
            slot.p[k] = u.params[k].value;
    }
}

// Returns false when the ring is full. The values are copied into the entry, so the caller may
// reuse its array, and the parameter type accepts only arrays of exactly kStrips floats.
bool Engine::scheduleTranspose (int64_t bar, const float (&semitones)[kStrips]) noexcept
{
    TransposeEntry e;
    e.bar = bar;
    std::copy (std::begin (semitones), std::end (semitones), e.semitones);
    return transposeRing.push (std::move (e));
}

bool Engine::schedulePitchMode (int strip, int64_t bar, bool pitchMode) noexcept
{
    // One comparison covers both ends: as unsigned, -1 becomes a very large number and fails like
    // a strip that is too high.
    if ((unsigned) strip >= (unsigned) kStrips)
        return false;
    return pitchModeRing.push (PitchModeChange { strip, bar, pitchMode });
}
} // namespace kobu
