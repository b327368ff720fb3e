/*
 * Runs a chain of effect slots over a stereo buffer in place. The Rack holds what is wanted of
 * each slot, the units hold what is running, and the two are brought together block by block:
 * process cuts a request into pieces, processBlock walks the units in activeOrder and fades the
 * chain around a reorder, and processUnit handles one slot's kind change, parameter smoothing,
 * effect and fade. prepare has to come first, since it sizes the buffers that the other calls
 * write into.
 */
#include "kobu/fx/RackState.h"

#include <algorithm>
#include <cmath>

namespace kobu::fx
{
namespace
{
constexpr float kAudible = 1e-5f;
constexpr int kTuneInputFade = 240;

bool audible (const float* left, const float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (std::abs (left[i]) > kAudible || std::abs (right[i]) > kAudible)
            return true;
    return false;
}

// Lands exactly on the target instead of passing it: 0.998 with a step of 1/240 gives 1.0, not
// 1.0022. The tests of fades against exactly 0 elsewhere depend on this.
float approach (float value, float target, float step) noexcept
{
    return value < target ? std::min (target, value + step) : std::max (target, value - step);
}

bool knownKind (int32_t k) noexcept
{
    return k >= FxNone && k <= FxTune;
}

// A stored value that is not finite runs as the parameter's default.
float sane (float v, int i, const ParamSpecs& specs) noexcept
{
    if (std::isfinite (v))
        return v;
    return i < specs.count ? specs.specs[i].def : 0.0f;
}
} // namespace

void RackState::prepare (double rate, int block)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    blockSize = std::max (0, block);
    fadeStep = (float) (1.0 / (sampleRate * 0.005));
    const auto lineLength = (size_t) std::ceil (0.12 * sampleRate) + 4;
    for (auto& u : units)
    {
        u.delayLeft.assign (lineLength, 0.0f);
        u.delayRight.assign (lineLength, 0.0f);
        u.kind = FxNone;
        u.fade = 0.0f;
        u.tune = nullptr;
        u.tuneInputFade = 0;
        resetUnit (u);
    }
    for (auto* b : { &wetL, &wetR, &dryL, &dryR, &tuneL, &tuneR })
        b->assign ((size_t) blockSize, 0.0f);
    activeOrder = Rack::kIdentityOrder;
    chainGain = 1.0f;
    tail = 0;
    hasSignal = false;
}

// Clears unit state while leaving kinds and fades as they are, so effects resume at the level they
// had. Tune units are passed over and keep their instance.
void RackState::clearIdle() noexcept
{
    for (auto& u : units)
        if (u.kind != FxTune)
            resetUnit (u);
}

bool RackState::process (Rack& rack, float* left, float* right, int n, TunePool* tunes) noexcept
{
    if (blockSize <= 0 || n <= 0)
    {
        // Nothing to run: report the chain as present or not without touching it.
        bool any = false;
        for (int u = 0; u < Rack::kSlots; ++u)
            any = any || isFxKind (rack.slots[u].kind) || isFxKind (units[u].kind);
        hasSignal = false;
        if (! any || blockSize <= 0)
        {
            tail = 0;
            rack.latency = 0;
            return false;
        }
        return true;
    }
    // A request longer than the buffers runs in pieces, so no sample is left dry.
    bool active = false, signal = false;
    for (int done = 0; done < n;)
    {
        const int count = std::min (n - done, blockSize);
        // processBlock stands on the left of the ||, so a true result from an earlier piece cannot
        // short-circuit the later ones.
        active = processBlock (rack, left + done, right + done, count, tunes) || active;
        // Each processBlock call overwrites hasSignal, so the pieces are gathered here; tail and
        // latency stay as the last piece left them.
        signal = signal || hasSignal;
        done += count;
    }
    hasSignal = signal;
    return active;
}

bool RackState::processBlock (Rack& rack, float* left, float* right, int count, TunePool* tunes) noexcept
{
    bool active = false;
    for (int u = 0; u < Rack::kSlots; ++u)
        active = active || isFxKind (rack.slots[u].kind) || isFxKind (units[u].kind);
    hasSignal = false;
    if (! active)
    {
        tail = 0;
        rack.latency = 0;
        return false;
    }

    hasSignal = audible (left, right, count);

    // A reorder fades the whole chain to dry in the old order, swaps, then
    // fades back in; an order word that is not a permutation runs as identity.
    uint32_t wantedOrder = rack.order.load();
    if (! isValidOrder (wantedOrder))
        wantedOrder = Rack::kIdentityOrder;
    float target = 1.0f;
    if (wantedOrder != activeOrder)
    {
        // The order swaps only at a gain of 0, where the chain is inaudible. With 256-sample
        // blocks at 48 kHz, one block falls to 0 within 240 samples, and the next swaps here with
        // target still 1 and rises. If the old order is wanted again in mid-fade, the gain simply
        // climbs back.
        if (chainGain > 0.0f)
            target = 0.0f;
        else
            activeOrder = wantedOrder;
    }

    const bool crossfade = chainGain < 1.0f || target < 1.0f;
    if (crossfade)
    {
        std::copy (left, left + count, dryL.begin());
        std::copy (right, right + count, dryR.begin());
    }

    const auto effectTail = (int32_t) (0.12 * sampleRate);
    int32_t latencySum = 0;
    tail = 0;
    for (int j = 0; j < Rack::kSlots; ++j)
    {
        // Three bits per position, the lowest bits first: a 4 in bits 3 to 5 puts slot 4 at
        // position 1.
        const int u = (int) ((activeOrder >> (3 * j)) & 7u);
        processUnit (rack.slots[u], units[u], j, rack, left, right, count, tunes);
        const auto& unit = units[u];
        if (unit.kind == FxNone)
            continue;
        tail = std::max (tail, effectTail);
        // A tune adds latency only while it can be heard; a fully bypassed one, or one without an
        // instance, counts for none.
        if (unit.kind == FxTune && unit.tune != nullptr && unit.fade > 0.0f)
        {
            const int32_t l = unit.tune->latency();
            latencySum += l;
            tail = std::max (tail, l + effectTail);
        }
    }
    rack.latency = latencySum;

    if (crossfade)
        for (int i = 0; i < count; ++i)
        {
            chainGain = approach (chainGain, target, fadeStep);
            left[i] = dryL[(size_t) i] + chainGain * (left[i] - dryL[(size_t) i]);
            right[i] = dryR[(size_t) i] + chainGain * (right[i] - dryR[(size_t) i]);
        }

    // Silent input may still leave delay lines ringing, so the output is checked as well.
    if (! hasSignal)
        hasSignal = audible (left, right, count);
    return true;
}

void RackState::changeKind (Slot& slot, Unit& unit, int32_t wanted, TunePool* tunes) noexcept
{
    if (unit.kind == FxTune && tunes != nullptr)
        tunes->release (unit.tune);
    unit.tune = nullptr;
    unit.kind = wanted;
    resetUnit (unit);
    const auto specs = fxParamSpecs (wanted);
    for (int i = 0; i < 8; ++i)
    {
        const float v = sane (slot.params[i].value, i, specs);
        // Seating the smoothed value at the stored one starts the new effect at its own settings
        // rather than gliding from those of the last.
        slot.params[i].smoothed = v;
        unit.params[i] = i < specs.count ? std::clamp (v, specs.specs[i].min, specs.specs[i].max) : v;
    }
    const int mixAt = fxMixIndex (wanted);
    unit.prevMix = mixAt >= 0 ? std::clamp (unit.params[mixAt], 0.0f, 1.0f) : 1.0f;
    if (wanted == FxTune && tunes != nullptr)
    {
        unit.tune = tunes->acquire();
        unit.tuneInputFade = 0;
    }
}

float RackState::runTune (const Slot& slot, Unit& unit, bool live, const float* left, const float* right,
                          int count, TunePool* tunes, int32_t& note, bool& waiting) noexcept
{
    note = -1;
    waiting = false;
    // Tried again on each block, so a unit that found the pool empty picks up an instance once one
    // is released.
    if (unit.tune == nullptr && tunes != nullptr)
    {
        unit.tune = tunes->acquire();
        unit.tuneInputFade = 0;
    }
    if (unit.tune == nullptr)
    {
        // With wet equal to dry, the later blend adds fade times zero and the input passes
        // unaltered to the bit.
        waiting = true;
        std::copy (left, left + count, wetL.begin());
        std::copy (right, right + count, wetR.begin());
        return 0.0f;
    }

    // The choices (key, scale, voice, notes off) act at once as the user set
    // them; the knobs come smoothed. A unit fading out keeps what it had.
    float values[8];
    std::copy (unit.params, unit.params + 8, values);
    if (live)
    {
        const auto specs = fxParamSpecs (FxTune);
        for (const int i : { 0, 1, 4, 7 })
            values[i] = sane (slot.params[i].value, i, specs);
    }
    unit.tune->setSettings (TuneSettings::fromParams (values));
    for (int i = 0; i < count; ++i)
    {
        float g = 1.0f;
        // Runs on across blocks from 0/240 up to 239/240 and then stays at 1, so an instance first
        // hears silence growing into signal rather than a step.
        if (unit.tuneInputFade < kTuneInputFade)
            g = (float) unit.tuneInputFade++ / (float) kTuneInputFade;
        tuneL[(size_t) i] = g * left[i];
        tuneR[(size_t) i] = g * right[i];
    }
    const float* in[2] = { tuneL.data(), tuneR.data() };
    float* out[2] = { wetL.data(), wetR.data() };
    unit.tune->process (in, out, count);
    note = unit.tune->note();
    return unit.tune->cents();
}

void RackState::processUnit (Slot& slot, Unit& unit, int position, Rack& rack, float* left, float* right,
                             int count, TunePool* tunes) noexcept
{
    int32_t wanted = slot.acquireKind();
    if (! knownKind (wanted))
        wanted = FxNone;

    if (wanted != unit.kind && unit.fade <= 0.0f)
        changeKind (slot, unit, wanted, tunes);

    const bool bypass = slot.bypass;
    // Worked out after changeKind, so a unit that has just changed starts to rise in the same
    // block, while one with a change pending falls.
    const float target = (wanted == unit.kind && unit.kind != FxNone && ! bypass) ? 1.0f : 0.0f;
    // A silent unit skips its effect and its smoothing, and clears its readouts so that no old
    // reading lingers.
    if (unit.kind == FxNone || (unit.fade <= 0.0f && target == 0.0f))
    {
        rack.meter[position] = 0.0f;
        rack.note[position] = -1;
        rack.noInstance[position] = false;
        return;
    }

    // While the unit fades out toward another kind it keeps the parameters
    // it had, so the old effect ends as it sounded.
    if (wanted == unit.kind)
    {
        const auto specs = fxParamSpecs (unit.kind);
        // The share of the remaining distance covered per block: 128 samples give 0.25, so a jump
        // from 0 to 12 reads 3 and then 5.25; from 512 samples up it lands at once.
        const float k = std::min ((float) count / 512.0f, 1.0f);
        for (int i = 0; i < 8; ++i)
        {
            auto& p = slot.params[i];
            const float v = sane (p.value, i, specs);
            float s = p.smoothed;
            if (! std::isfinite (s))
                s = v;
            if (v != s)
            {
                s += k * (v - s);
                // Each step may cover only a part of the distance, so this snap ends the glide;
                // for 12 it acts within about 0.0012.
                if (std::abs (v - s) <= std::abs (v) * 1e-4f + 1e-6f)
                    s = v;
            }
            p.smoothed = s;
            unit.params[i] = i < specs.count ? std::clamp (s, specs.specs[i].min, specs.specs[i].max) : s;
        }
    }

    const int mixAt = fxMixIndex (unit.kind);
    const float mix = mixAt >= 0 ? std::clamp (unit.params[mixAt], 0.0f, 1.0f) : 1.0f;
    const MixRamp ramp { unit.prevMix, mix, count };
    unit.prevMix = mix;

    const UnitIo io { left, right, wetL.data(), wetR.data(), count };
    float meter = 0.0f;
    int32_t note = -1;
    bool waiting = false;
    switch (unit.kind)
    {
        case FxComp: meter = processComp (unit, unit.params, sampleRate, io, ramp); break;
        case FxEq8: processEq8 (unit, unit.params, sampleRate, io); break;
        case FxFlanger: processFlanger (unit, unit.params, sampleRate, io, ramp); break;
        case FxPhaser: processPhaser (unit, unit.params, sampleRate, io, ramp); break;
        case FxCrusher: processCrusher (unit, unit.params, io, ramp); break;
        case FxDoubler: processDoubler (unit, unit.params, sampleRate, io, ramp); break;
        case FxTune: meter = runTune (slot, unit, wanted == unit.kind, left, right, count, tunes, note, waiting); break;
        default: break;
    }

    for (int i = 0; i < count; ++i)
    {
        unit.fade = approach (unit.fade, target, fadeStep);
        left[i] += unit.fade * (wetL[(size_t) i] - left[i]);
        right[i] += unit.fade * (wetR[(size_t) i] - right[i]);
    }
    rack.meter[position] = meter;
    rack.note[position] = note;
    rack.noInstance[position] = waiting;
}
} // namespace kobu::fx
