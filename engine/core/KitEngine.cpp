/*
 * Plays one-shot pad samples with a few voices per pad, fed by timed events. A block starts with
 * adoptKits, which swaps in queued kits and hands back finished samples; render then clears the
 * outputs, reads the settings, and cuts the block at event offsets so that each hit or fade lands
 * on its frame. Between cuts renderSpan mixes a pad's voices into an aux group and a main group,
 * drives them, applies volume and gain, and feeds the outputs. Samples and kits are moved to
 * return queues instead of being dropped while rendering. The pad mask is worked out separately:
 * render does not consult it.
 */
#include "kobu/KitEngine.h"

#include "kobu/SampleReaders.h"
#include "kobu/SincKernel.h"
#include "kobu/Transport.h"
#include "kobu/dsp/LogCosh.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
constexpr float kLn2 = 0.69314718f;

// NaN passes every clamp and would poison the whole mix: a setting that is not
// a finite number acts as its default.
inline float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

// A voice with finished set still owns a sample that could not be handed back yet. It makes no
// sound but keeps its slot occupied.
inline bool sounding (const KitEngine::Voice& v) noexcept { return v.sample != nullptr && v.finished == 0; }
} // namespace

// --- drive -------------------------------------------------------------------------

void KitEngine::DriveState::setDrive (float d) noexcept
{
    // Recomputes only when the drive changes, so a steady drive costs one tanh while a ramp costs
    // one per frame.
    if (d == driveSet)
        return;
    driveSet = d;
    // Drive 0.02 gives a pre-gain of 1.18 and a wet share of 0.4; from 0.05 up the signal is fully
    // wet. The wet ramp lets drive grow from zero without a jump.
    preGain = 9.0f * d + 1.0f;
    // Scales the curve so that a steady input of 1 comes out as 1, since tanh (preGain) * norm is
    // 1.
    norm = 1.0f / std::max (1e-6f, std::tanh (preGain));
    wet = std::min (1.0f, d / 0.05f);
}

void KitEngine::DriveState::clear() noexcept
{
    primed = false;
    rawL = rawR = 0.0f;
}

void KitEngine::DriveState::process (float* L, float* R, const float* d, int n) noexcept
{
    // y is the slope of the log-cosh (the antiderivative of tanh) between the
    // previous and the current pre-gained input: tanh averaged over the step,
    // which keeps the saturator from aliasing.
    const auto shape = [this] (float x, float& prevIn, float& prevShape) noexcept
    {
        const float u = preGain * x;
        float F, y;
        // With both inputs far out on the same side, the mean of tanh is 1 or -1 to float
        // precision, so no difference of two large values is needed.
        if (std::abs (u) >= 9.0f && std::abs (prevIn) >= 9.0f && (u > 0.0f) == (prevIn > 0.0f))
        {
            // log (cosh u) nears |u| - ln 2; at |u| = 9 the gap is about 1.5e-8. F must be kept up
            // here too, because the next frame may leave this branch and subtract it.
            F = std::abs (u) - kLn2;
            y = u > 0.0f ? 1.0f : -1.0f;
        }
        else
        {
            F = dsp::logCosh (u);
            const float du = u - prevIn;
            // From 3 to 4 the slope is about 0.998. For steps under 0.01 the difference quotient
            // would be mostly rounding noise, so tanh at the midpoint stands in; that also covers
            // du = 0.
            y = std::abs (du) >= 0.01f ? (F - prevShape) / du : dsp::fastTanh ((u + prevIn) * 0.5f);
        }
        prevIn = u;
        prevShape = F;
        return x + (y * norm - x) * wet;
    };

    for (int i = 0; i < n; ++i)
    {
        const float xl = L[i], xr = R[i];
        // Written as a negated comparison so that a NaN drive counts as off, like zero and
        // negative values. Such frames pass through unchanged.
        if (! (d[i] > 0.0f))
        {
            primed = false;
        }
        else
        {
            setDrive (d[i]);
            if (! primed)
            {
                // Rebuilds the previous input and its log-cosh from the last undriven frame, so
                // drive can switch on mid-sound without a step. It has to follow setDrive, because
                // it uses the new pre-gain: a last frame of 0.3 at drive 1 gives 3.
                prevInL = preGain * rawL;
                prevShapeL = dsp::logCosh (prevInL);
                prevInR = preGain * rawR;
                prevShapeR = dsp::logCosh (prevInR);
                primed = true;
            }
            L[i] = shape (xl, prevInL, prevShapeL);
            R[i] = shape (xr, prevInR, prevShapeR);
        }
        // Keeps the input, not the shaped output, since a later priming applies the pre-gain to it
        // again.
        rawL = xl;
        rawR = xr;
    }
}

// --- set-up and hand-over -------------------------------------------------------------

void KitEngine::prepare (double rate) noexcept
{
    // A zero, negative or NaN rate becomes 48000.
    deviceRate = rate > 0.0 ? rate : 48000.0;
    // Drops sample references directly instead of queueing them, so the last owner of a sample may
    // free it here. The current kit is kept, and hits work again right after this call.
    for (auto& pad : voices)
        for (auto& v : pad)
            v = Voice {};
    for (auto& s : releasedSamples)
        s.reset();
    releasedCount = 0;
    for (int p = 0; p < kPads; ++p)
    {
        padStep[p] = 1.0;
        padActive[p] = padMutedNow[p] = driveActive[p] = false;
        drive[p][0] = drive[p][1] = DriveState {};
    }
    maskBefore = maskAfter = 0xFF;
    maskSwitchAt = 0;
    blockCounter = 0;
    // With seenValid false, the next block only records the held-notes version and does not take
    // it for a change.
    kickSounded = auxSounded = seenValid = false;
}

bool KitEngine::isSounding() const noexcept
{
    for (const auto& pad : voices)
        for (const auto& v : pad)
            if (sounding (v))
                return true;
    return false;
}

void KitEngine::startFade (Voice& v, int frames) noexcept
{
    // A running fade is never restarted, so repeated hits, mutes or releases cannot stretch a
    // voice's tail. The frames argument must be above zero, as it divides the gain.
    if (! sounding (v) || v.fadeOutLeft > 0)
        return;
    v.fadeOutLeft = frames;
    v.gainStep = v.gain / (float) frames;
}

void KitEngine::fadeAll (bool includeLatched) noexcept
{
    for (auto& pad : voices)
        for (auto& v : pad)
            if (includeLatched || v.latched == 0)
                startFade (v, kFadeFrames);
}

void KitEngine::releaseAll() noexcept { fadeAll (true); }

// Moves the sample to the waiting list and empties the slot. If the list is full it returns false
// and leaves the voice as it was, still owning its sample.
bool KitEngine::freeVoice (Voice& v) noexcept
{
    if (v.sample != nullptr)
    {
        if (releasedCount >= kMaxReleased)
            return false;
        releasedSamples[releasedCount++] = std::move (v.sample);
    }
    v = Voice {};
    return true;
}

void KitEngine::returnReleasedSamples (PlayerState& ps) noexcept
{
    // The count drops only after a push succeeds; a refusal ends the loop and leaves the rest for
    // a later call.
    while (releasedCount > 0 && ps.retiredSamples.push (std::move (releasedSamples[releasedCount - 1])))
        --releasedCount;
}

void KitEngine::adoptKits (PlayerState& ps) noexcept
{
    // The first return makes room in the waiting list, which lets finished voices give up their
    // samples below; the second passes those on within the same call.
    returnReleasedSamples (ps);
    for (auto& pad : voices)
        for (auto& v : pad)
            if (v.finished != 0)
                freeVoice (v);
    returnReleasedSamples (ps);

    if (retiringKit != nullptr && ps.kit.retiredKits.push (std::move (retiringKit)))
        retiringKit = nullptr;
    KitPtr incoming;
    // A new kit is taken only while no displaced kit is waiting, so one slot is enough to hold it.
    // If several kits are queued, the loop runs through them and the last one stays. Sounding
    // voices keep their own sample references and play on.
    while (retiringKit == nullptr && ps.kit.kitRing.pop (incoming))
    {
        retiringKit = std::move (kitSet);
        kitSet = std::move (incoming);
        if (retiringKit != nullptr && ps.kit.retiredKits.push (std::move (retiringKit)))
            retiringKit = nullptr;
    }
}

// Puts a kit in place directly. False means an earlier kit is still waiting to be handed back and
// nothing was changed; true may still leave the kit just displaced waiting.
bool KitEngine::queueKit (PlayerState& ps, const KitPtr& kit) noexcept
{
    if (retiringKit != nullptr && ps.kit.retiredKits.push (std::move (retiringKit)))
        retiringKit = nullptr;
    if (retiringKit != nullptr)
        return false;
    retiringKit = std::move (kitSet);
    kitSet = kit;
    if (retiringKit != nullptr && ps.kit.retiredKits.push (std::move (retiringKit)))
        retiringKit = nullptr;
    return true;
}

void KitEngine::updatePadMask (PlayerState& ps, bool transportRunning, int framesToNextBar, int frames) noexcept
{
    // The low eight bits are the wanted pads; bit 8 asks for the switch to happen at once instead
    // of at the bar.
    const uint16_t wanted = ps.kit.padPlaying.load();
    const uint8_t inEffect = ps.kit.padsInEffect;
    maskBefore = maskAfter = inEffect;
    maskSwitchAt = frames;
    const auto bits = (uint8_t) (wanted & 0xFF);
    const bool snap = (wanted & 0x100) != 0;
    if (bits == inEffect && ! snap)
        return;
    // Lands the switch one frame before the bar: 100 frames away gives frame 99, and 0 stays at 0.
    // If that lies beyond this block, padsInEffect is left alone and the next call tries again
    // with a fresh distance.
    const int at = (! snap && transportRunning) ? std::max (0, framesToNextBar - 1) : 0;
    if (at >= frames)
        return;
    maskAfter = bits;
    maskSwitchAt = at;
    ps.kit.padsInEffect = bits;
    // Clears only the request bit, not the whole value, so pad bits changed since the load are
    // kept for the next call.
    if (snap)
        ps.kit.padPlaying.fetchAnd ((uint16_t) ~0x100u);
}

// --- hits ----------------------------------------------------------------------------

int KitEngine::routingClass (int pad) noexcept
{
    // Class 0 goes to aux, class 1 to main only when its duck flag is set, class 2 to main.
    static constexpr int kClass[kPads] = { 0, 1, 1, 2, 2, 2, 2, 2 };
    return pad >= 0 && pad < kPads ? kClass[pad] : 2;
}

// Gives the sample frames to advance per output frame; an octave up gives 2. A time ratio near
// zero counts as 1, a non-finite result falls back to 1, and the rest is held within 1/64 to 64.
double KitEngine::readStep (const PlayerState& ps, const Transport& transport, double rate, double sampleRate) noexcept
{
    const RateAndPitch rp = ps.rateAndPitch (transport.tempo(), sampleRate, rate, 0.0f);
    const double ratio = std::abs (rp.timeRatio) < 1e-9 ? 1.0 : rp.timeRatio;
    const double step = rp.pitchFactor / ratio;
    return std::isfinite (step) ? std::clamp (step, 1.0 / 64.0, 64.0) : 1.0;
}

void KitEngine::hit (PlayerState& ps, int pad, float velocity, bool latched, uint64_t stamp) noexcept
{
    if (pad < 0 || pad >= kPads || kitSet == nullptr || padMutedNow[pad])
        return;
    const SamplePtr& sample = kitSet->pads[(size_t) pad];
    if (sample == nullptr || sample->frames <= 0)
        return;
    // NaN fails the comparison and becomes 0; such a hit still takes a voice and is counted.
    velocity = velocity > 0.0f ? std::min (velocity, 1.0f) : 0.0f;

    auto& own = voices[pad];
    // An equal stamp means the same pad was hit twice in one frame: velocities 0.3 and 0.8 leave
    // one voice at 0.8, counted once. It stays latched only if both hits are latched.
    for (auto& v : own)
        if (sounding (v) && v.fadeOutLeft == 0 && v.stamp == stamp)
        {
            v.velocity = std::max (v.velocity, velocity);
            v.latched = (v.latched != 0 && latched) ? 1 : 0;
            return;
        }

    // A hit on pad 3 chokes pad 4, but only voices with an earlier stamp, so two hits in the same
    // frame ring together whichever event comes first.
    if (pad == 3)
        for (auto& v : voices[4])
            if (v.stamp < stamp)
                startFade (v, kFadeFrames);

    for (auto& v : own)
        startFade (v, kFadeFrames);

    Voice* chosen = nullptr;
    for (auto& v : own)
        if (v.sample == nullptr)
        {
            chosen = &v;
            break;
        }
    // With every slot taken, the voice with the fewest fade frames left goes, as it is the
    // quietest to cut. Finished voices are passed over because they still wait to give up their
    // sample; if the waiting list is full, the hit is dropped.
    if (chosen == nullptr)
    {
        for (auto& v : own)
            if (sounding (v) && v.fadeOutLeft > 0 && (chosen == nullptr || v.fadeOutLeft < chosen->fadeOutLeft))
                chosen = &v;
        if (chosen == nullptr || ! freeVoice (*chosen))
            return;
    }

    Voice& v = *chosen;
    v.sample = sample;
    v.position = 0.0;
    v.step = padStep[pad];
    v.latched = latched ? 1 : 0;
    v.velocity = velocity;
    v.fadeInLeft = kFadeInFrames;
    v.gain = 1.0f;
    v.gainStep = 0.0f;
    v.fadeOutLeft = 0;
    v.finished = 0;
    v.stamp = stamp;
    // The route is fixed when the voice starts, so a later duck change does not move a sounding
    // voice between outputs.
    v.toMain = padToMain[pad] ? 1 : 0;
    ps.kit.padHits[pad].fetch_add (1, std::memory_order_relaxed);
}

// --- rendering -------------------------------------------------------------------------

void KitEngine::render (PlayerState& ps, const Transport& transport, double rate, const InstrumentEvent* events,
                        int count, float* mainL, float* mainR, float* keyL, float* keyR, int frames, float* auxL,
                        float* auxR, float* keyWeight) noexcept
{
    const bool hasKey = keyL != nullptr && keyR != nullptr;
    const bool hasAux = auxL != nullptr && auxR != nullptr;
    // Voices are added into the outputs, so these must start at zero. The key weight starts at 1,
    // the value it keeps where the key pad is quiet.
    for (int i = 0; i < frames; ++i)
    {
        mainL[i] = mainR[i] = 0.0f;
        if (hasKey)
        {
            keyL[i] = keyR[i] = 0.0f;
            if (keyWeight != nullptr)
                keyWeight[i] = 1.0f;
        }
        if (hasAux)
            auxL[i] = auxR[i] = 0.0f;
    }
    kickSounded = auxSounded = false;
    if (frames < 1)
        return;

    ++blockCounter;
    if (rate > 0.0)
        deviceRate = rate;

    const int32_t version = ps.heldNotesVersion.load (std::memory_order_relaxed);
    if (seenValid && version != seenAllNotesOff)
        fadeAll (true);
    seenAllNotesOff = version;
    seenValid = true;

    auto& kit = ps.kit;
    for (int p = 0; p < kPads; ++p)
    {
        // Taken once per block; hit tests this copy, so a mute holds for the whole block.
        padMutedNow[p] = kit.padMuted[p];
        if (padMutedNow[p])
            for (auto& v : voices[p])
                startFade (v, kFadeFrames);
        const int cls = routingClass (p);
        padToMain[p] = cls == 2 || (cls == 1 && kit.padDuck[p]);
    }

    for (int p = 0; p < kPads; ++p)
    {
        const SampleData* own = kitSet != nullptr ? kitSet->pads[(size_t) p].get() : nullptr;
        padStep[p] = own != nullptr ? readStep (ps, transport, deviceRate, own->sampleRate) : 1.0;
        bool active = false;
        for (auto& v : voices[p])
            if (sounding (v))
            {
                // A voice started from an earlier kit may have another sample rate, so its step is
                // worked out from its own sample.
                v.step = v.sample.get() == own ? padStep[p] : readStep (ps, transport, deviceRate, v.sample->sampleRate);
                active = true;
            }
        padActive[p] = active;

        const float volume = finiteOr (kit.padVolume[p].value, 1.0f);
        const float gain = finiteOr (kit.padGain[p].value, 1.0f);
        const float amount = finiteOr (kit.padDrive[p].value, 0.0f);
        // Sounding pads glide to new settings over the block. Quiet pads jump, so a first hit
        // later in this block starts at the set level.
        if (active)
        {
            kit.padVolume[p].retargetTo (volume, frames);
            kit.padGain[p].retargetTo (gain, frames);
            kit.padDrive[p].retargetTo (amount, frames);
        }
        else
        {
            kit.padVolume[p].snapTo (volume);
            kit.padGain[p].snapTo (gain);
            kit.padDrive[p].snapTo (amount);
            drive[p][0].clear();
            drive[p][1].clear();
        }
        // Stays true while the drive ramps down to 0, so the saturator fades out rather than
        // stopping short.
        driveActive[p] = kit.padDrive[p].remaining > 0 || kit.padDrive[p].current != 0.0f;
    }

    const Outputs out { mainL, mainR, hasKey ? keyL : nullptr, hasKey ? keyR : nullptr,
                        hasAux ? auxL : nullptr, hasAux ? auxR : nullptr, hasKey ? keyWeight : nullptr };
    int done = 0;
    for (int k = 0; k < count; ++k)
    {
        const auto& e = events[k];
        const int offset = std::clamp (e.offset, 0, frames - 1);
        // Renders up to the event before applying it. An event with an offset behind the frames
        // already done takes effect at done; rendering does not go back.
        if (offset > done)
        {
            renderSpan (ps, out, done, offset);
            done = offset;
        }
        switch (e.kind)
        {
            case InstrumentEvent::Release: fadeAll (false); break;
            case InstrumentEvent::Stop: fadeAll (true); break;
            case InstrumentEvent::NoteOn:
                // The block count sits above 16 bits of offset, so stamps sort by time across
                // blocks: block 1 offset 200 is 65736, block 2 offset 0 is 131072.
                hit (ps, e.pitch, e.velocity, e.noteSlot != 0, (blockCounter << 16) | (uint64_t) offset);
                break;
            default: break;
        }
    }
    renderSpan (ps, out, done, frames);
}

void KitEngine::renderVoice (Voice& v, float* L, float* R, int n) noexcept
{
    const SampleData& s = *v.sample;
    const double length = (double) s.frames;
    for (int i = 0; i < n; ++i)
    {
        // The sample's end is met with a linear fade that reaches 0 with its
        // last frame, however the step and any earlier fade stand.
        const double left = length - v.position;
        // For 1000 frames at step 1 and a 240-frame fade, this first holds at position 760: f is
        // 240, and frame 999 plays at 1/240. A fade already due to end sooner is left alone.
        if (v.step * kFadeFrames >= left)
        {
            const int f = std::max (1, (int) std::ceil (left / v.step));
            if (v.fadeOutLeft == 0 || f < v.fadeOutLeft)
            {
                v.fadeOutLeft = f;
                v.gainStep = v.gain / (float) f;
            }
        }
        float g = v.gain;
        if (v.fadeInLeft > 0)
        {
            // The fade-in scales a local copy, so v.gain stays free for a fade-out that starts
            // meanwhile. The first frame has gain 0.
            g *= 1.0f - (float) v.fadeInLeft / (float) kFadeInFrames;
            --v.fadeInLeft;
        }
        StereoSample x;
        readSampleClamped (s, v.position, v.step, x.left, x.right);
        const float w = g * v.velocity;
        L[i] += x.left * w;
        R[i] += x.right * w;

        v.position += v.step;
        bool ended = v.position >= length;
        if (v.fadeOutLeft > 0)
        {
            v.gain -= v.gainStep;
            // The countdown stands left of the || so that it runs even when the sample's end was
            // reached.
            ended = --v.fadeOutLeft == 0 || ended;
        }
        if (ended)
        {
            // If the waiting list is full, the voice goes silent and adoptKits tries again. Either
            // way the loop must stop here, since the slot may already be empty.
            if (! freeVoice (v))
                v.finished = 1;
            return;
        }
    }
}

void KitEngine::renderSpan (PlayerState& ps, const Outputs& out, int from, int to) noexcept
{
    auto& kit = ps.kit;
    const bool hasAux = out.auxL != nullptr;
    for (int p = 0; p < kPads; ++p)
    {
        auto& volume = kit.padVolume[p];
        auto& gain = kit.padGain[p];
        auto& amount = kit.padDrive[p];
        float peak = 0.0f;
        for (int c = from; c < to; c += kChunk)
        {
            const int n = std::min (kChunk, to - c);
            // group 0: aux, group 1: main
            float gl[2][kChunk], gr[2][kChunk];
            std::fill (gl[0], gl[0] + n, 0.0f);
            std::fill (gr[0], gr[0] + n, 0.0f);
            std::fill (gl[1], gl[1] + n, 0.0f);
            std::fill (gr[1], gr[1] + n, 0.0f);
            bool any[2] = { false, false };
            for (auto& v : voices[p])
                if (sounding (v))
                {
                    // Without aux outputs, every voice goes to the main group.
                    const int group = (v.toMain != 0 || ! hasAux) ? 1 : 0;
                    any[group] = true;
                    renderVoice (v, gl[group], gr[group], n);
                }

            if (! any[0] && ! any[1])
            {
                // Settings ramps keep time while the pad is quiet.
                for (int i = 0; i < n && (volume.remaining > 0 || gain.remaining > 0 || amount.remaining > 0); ++i)
                {
                    volume.next();
                    gain.next();
                    amount.next();
                }
                drive[p][0].clear();
                drive[p][1].clear();
                continue;
            }
            if (p == 0)
                kickSounded = true;
            if (any[0])
                auxSounded = true;

            if (driveActive[p])
            {
                float d[kChunk];
                // The ramp is written out once so that both groups follow the same drive values
                // and it advances one step per frame.
                if (amount.remaining > 0)
                    for (int i = 0; i < n; ++i)
                        d[i] = amount.next();
                else
                    std::fill (d, d + n, amount.current);
                drive[p][0].process (gl[0], gr[0], d, n);
                drive[p][1].process (gl[1], gr[1], d, n);
            }
            else
            {
                // Remembers the last undriven frame, so that drive turned on in a later block
                // starts from the real signal and not from silence.
                for (int group = 0; group < 2; ++group)
                {
                    drive[p][group].primed = false;
                    drive[p][group].rawL = gl[group][n - 1];
                    drive[p][group].rawR = gr[group][n - 1];
                }
            }

            const bool key = p == 0 && out.keyL != nullptr;
            for (int i = 0; i < n; ++i)
            {
                const float v = volume.next();
                const float g = gain.next();
                // The key output gets volume but not gain; the gain travels separately as
                // keyWeight.
                const float ml = gl[1][i] * v, mr = gr[1][i] * v;
                const float al = gl[0][i] * v, ar = gr[0][i] * v;
                out.mainL[c + i] += ml * g;
                out.mainR[c + i] += mr * g;
                if (hasAux)
                {
                    out.auxL[c + i] += al * g;
                    out.auxR[c + i] += ar * g;
                }
                const float l = ml + al, r = mr + ar;
                if (key)
                {
                    out.keyL[c + i] += l;
                    out.keyR[c + i] += r;
                    if (out.keyWeight != nullptr)
                        out.keyWeight[c + i] = g;
                }
                peak = std::max (peak, std::max (std::abs (l), std::abs (r)) * std::abs (g));
            }
        }
        // Only raises the stored peak, so the loudest span stays readable until something else
        // resets it.
        if (peak > kit.padPeak[p].load())
            kit.padPeak[p] = peak;
    }
}
} // namespace kobu
