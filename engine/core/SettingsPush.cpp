#include "kobu/Engine.h"
#include "kobu/PlayerState.h"
#include "kobu/synth/PlayerPreset.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
void put (SmoothedValue& v, float x, bool snap) noexcept
{
    v.value = x;
    if (snap)
        v.snap();
}
} // namespace

void PlayerState::applyPlayer (const SessionData::Player& p, bool snap, bool withMix) noexcept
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
    seqLengthBarsX100 = p.seqLengthBarsX100;
    loopStartBarsX100 = p.loopStartBarsX100;
    loopFollowsRoll = p.loopFollowsRoll;
    put (sampleBpm, p.sampleBpm, snap);
    bpmManual = p.bpmManual;
    put (pitchSemitones, p.pitchSemitones, snap);
    put (detuneCents, p.detuneCents, snap);
    put (fadeInMs, p.fadeInMs, snap);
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

void PlayerState::applyMix (const SessionData::Player& p, bool snap) noexcept
{
    put (volume, p.volume, snap);
    put (delaySend, p.delaySend, snap);
    put (reverbSend, p.reverbSend, snap);
    put (sidechainAmount, p.sidechainAmount, snap);
    isSidechainSource = p.isSidechainSource;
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

void PlayerState::applyMixAndPan (const SessionData::Player& p, bool snap) noexcept
{
    applyMix (p, snap);
    put (pan, std::clamp (p.pan, -1.0f, 1.0f), snap);
}

void fx::Rack::loadSlots (const std::array<SessionData::Player::InsertSlot, kSlots>& slots) noexcept
{
    order = kIdentityOrder;
    for (int i = 0; i < kSlots; ++i)
    {
        auto& u = units[unitAt (i)];
        const auto& stored = slots[(size_t) i];
        auto setParams = [&] {
            for (int k = 0; k < 8; ++k)
                u.params[k].value = stored.params[(size_t) k];
        };
        if (u.kind == stored.kind)
        {
            u.bypass = stored.bypass;
            setParams();
        }
        else if (u.kind == FxNone || u.bypass)
        {
            setParams();
            u.bypass = stored.bypass;
            u.kind = stored.kind;
        }
        else
        {
            u.kind = stored.kind;
            u.bypass = stored.bypass;
            setParams();
        }
    }
}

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
    auto colour = [&] (dsp::ColourEqControls& c, const std::array<float, 6>& v) {
        SmoothedValue* parts[] = { &c.hpHz, &c.lpHz, &c.bell1Hz, &c.bell1Db, &c.bell2Hz, &c.bell2Db };
        for (int i = 0; i < 6; ++i)
            put (*parts[i], v[(size_t) i], snap);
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
    const float gainDb = std::isfinite (d.limitGainDb) ? std::clamp (d.limitGainDb, 0.0f, 12.0f) : 0.0f;
    put (m.limitGain, std::pow (10.0f, gainDb / 20.0f), snap);
}

void Engine::scheduleTranspose (int64_t bar, const float (&semitones)[kStrips]) noexcept
{
    TransposeEntry e;
    e.bar = bar;
    std::copy (std::begin (semitones), std::end (semitones), e.semitones);
    transposeRing.push (std::move (e));
}

void Engine::schedulePitchMode (int strip, int64_t bar, bool pitchMode) noexcept
{
    if ((unsigned) strip >= (unsigned) kStrips)
        return;
    pitchModeRing.push (PitchModeChange { strip, bar, pitchMode });
}
} // namespace kobu
