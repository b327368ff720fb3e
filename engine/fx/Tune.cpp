/*
 * Pulls the pitch of a mono or stereo stream towards allowed notes. Tune::process feeds a mono mix
 * to the tracker and the signal to the shifter, in chunks that stop at each analysis point. There
 * analyse turns the tracked period into a MIDI pitch, NoteCorrector::step answers with a smoothed
 * correction in semitones, and that becomes the ratio the shifter glides to over the next hop. The
 * correction is therefore heard one hop after it is measured. prepare sizes the mix buffer and the
 * hop countdown process relies on, so it comes first.
 */
#include "kobu/fx/Rack.h"
#include "kobu/fx/TunePool.h"

#include <algorithm>
#include <cmath>

namespace kobu::fx
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kHoldGap = 0.15;           // seconds a note is held through silence
constexpr double kDeviationSeconds = 0.11666666666666667;
constexpr double kReleaseSeconds = 0.02;    // the correction's decay without a pitch
constexpr double kMaxSemitones = 12.0;
constexpr double kMaxPrediction = 0.35;     // semitones the latency guess may add
constexpr double kLowestHz = 55.0;

int rounded (float v, int lo, int hi, int fallback) noexcept
{
    // lround has no defined result for NaN or infinity, so these leave before the conversion.
    if (! std::isfinite (v))
        return fallback;
    return (int) std::clamp (std::lround ((double) v), (long) lo, (long) hi);
}

float clamped (float v, float lo, float hi, float fallback) noexcept
{
    return std::isfinite (v) ? std::clamp (v, lo, hi) : fallback;
}
} // namespace

TuneSettings TuneSettings::fromParams (const float* p) noexcept
{
    TuneSettings s;
    s.key = rounded (p[0], 0, 11, 0);
    s.scale = rounded (p[1], 0, 12, 0);
    s.speed = clamped (p[2], 0.0f, 400.0f, 20.0f);
    s.amount = clamped (p[3], 0.0f, 1.0f, 1.0f);
    s.voice = rounded (p[4], 0, 2, 1);
    s.humanize = clamped (p[5], 0.0f, 1.0f, 0.0f);
    s.vibrato = clamped (p[6], 0.0f, 1.0f, 0.0f);
    // The slot stores the notes switched off, the mask those left on: 2 becomes 4095 - 2 = 4093.
    s.notesMask = (uint16_t) (~(unsigned) rounded (p[7], 0, 4095, 0) & 4095u);
    return s;
}

void NoteCorrector::prepare (double secondsPerAnalysis) noexcept
{
    dt = secondsPerAnalysis > 0.0 ? secondsPerAnalysis : 128.0 / 48000.0;
    reset();
}

void NoteCorrector::reset() noexcept
{
    current = -1;
    timeOnNote = 0.0;
    // Longer than kHoldGap, so the first pitch after a reset is chosen without favouring an old
    // note.
    unvoicedTime = 1.0;
    slow1 = slow2 = deviationEnergy = correction = centsOff = 0.0;
}

void NoteCorrector::setSettings (const TuneSettings& s) noexcept
{
    settings = s;
    settings.amount = std::clamp (std::isfinite (s.amount) ? s.amount : 1.0f, 0.0f, 1.0f);
    settings.humanize = std::clamp (std::isfinite (s.humanize) ? s.humanize : 0.0f, 0.0f, 1.0f);
    settings.vibrato = std::clamp (std::isfinite (s.vibrato) ? s.vibrato : 0.0f, 0.0f, 1.0f);
    settings.speed = std::max (std::isfinite (s.speed) ? s.speed : 20.0f, 0.0f);
    allowedMask = (uint32_t) s.notesMask & tuneScaleMask (s.key, s.scale) & 4095u;
}

double NoteCorrector::step (double p) noexcept
{
    // Written as a negation so that NaN also counts as no pitch.
    if (! (p > 0.0) || allowedMask == 0)
    {
        unvoicedTime += dt;
        if (unvoicedTime >= kHoldGap)
            current = -1;
        // Fades out rather than dropping to zero, which would jump the pitch; at 2.67 ms per step
        // about 87.5% remains each time.
        correction += (1.0 - std::exp (-dt / kReleaseSeconds)) * (0.0 - correction);
        centsOff = 0.0;
        return settings.amount * correction;
    }

    const int hold = (unvoicedTime >= kHoldGap || current == -1) ? -1 : current;
    unvoicedTime = 0.0;
    // Ranges from 0.2 to 0.6 semitones: the more the voice wavers, the further it may stray before
    // the note changes.
    const double tolerance = std::min (1.2 * std::sqrt (deviationEnergy), 0.4) + 0.2;
    const int f = snapToScale (p, allowedMask, hold, tolerance);
    if (f == current)
        timeOnNote += dt;
    else
    {
        current = f;
        timeOnNote = 0.0;
        // Restarting both followers here keeps the leap between notes out of the deviation
        // estimate.
        slow1 = slow2 = p;
    }

    const double a = 1.0 - std::exp (-4.0 * kPi * dt); // a 2 Hz follower
    slow1 += a * (p - slow1);
    slow2 += a * (slow1 - slow2);
    deviationEnergy += (1.0 - std::exp (-dt / kDeviationSeconds)) * ((p - slow2) * (p - slow2) - deviationEnergy);

    // Settled: 0 for the first 120 ms on a note, rising to 1 at 320 ms.
    const double u = std::clamp ((timeOnNote - 0.12) / 0.2, 0.0, 1.0);
    const double settled = u * u * (3.0 - 2.0 * u);
    // VIBRATO swaps the momentary pitch for its slow average, so the wobble survives. With f 69, p
    // 69.3, slow2 69.1 and full settled VIBRATO the target is -0.1, giving 69.2.
    const double target = std::clamp (f - (p + settings.vibrato * settled * (slow2 - p)), -kMaxSemitones, kMaxSemitones);
    const double time = settings.speed + settings.humanize * settled * 250.0;
    // The time is in milliseconds and spans three time constants, about 95% of the way; zero jumps
    // straight to the target.
    const double k = time > 0.0 ? 1.0 - std::exp (-dt / (time / 3000.0)) : 1.0;
    correction += k * (target - correction);
    centsOff = (p - f) * 100.0;
    return std::clamp (settings.amount * correction, -kMaxSemitones, kMaxSemitones);
}

void Tune::prepare (double rate, int channelCount)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    channels = std::clamp (channelCount, 1, 2);
    hop = std::max (16, (int) std::lround (sampleRate / 375.0));
    tracker.prepare (sampleRate);
    corrector.prepare (hop / sampleRate);
    shifter.prepare (sampleRate, channels, sampleRate / kLowestHz);
    mono.assign ((size_t) hop, 0.0f);
    tracker.setVoice (settings.voice);
    corrector.setSettings (settings);
    reset();
}

void Tune::reset() noexcept
{
    tracker.reset();
    corrector.reset();
    shifter.reset();
    untilAnalysis = hop;
    ratioTarget = 1.0;
    lastMidi = predictedMidi = -1.0;
    period = 0.0;
    slope = 0.0;
}

void Tune::setSettings (const TuneSettings& s) noexcept
{
    if (s.voice != settings.voice)
        tracker.setVoice (s.voice);
    settings = s;
    corrector.setSettings (s);
}

int Tune::latency() const noexcept
{
    const double f = settings.voice == 0 ? 330.0 : settings.voice == 2 ? 110.0 : 196.0;
    return (int) std::lround (sampleRate * 0.5 / f) + 4;
}

void Tune::process (const float* const* inputs, float* const* outputs, int count) noexcept
{
    for (int done = 0; done < count;)
    {
        // Never beyond the next analysis, so mono cannot overflow and analyses fall on the same
        // samples whatever the block size.
        const int chunk = std::min (count - done, untilAnalysis);
        for (int i = 0; i < chunk; ++i)
            mono[(size_t) i] = channels == 2 ? (inputs[0][done + i] + inputs[1][done + i]) * 0.5f : inputs[0][done + i];
        tracker.push (mono.data(), chunk);

        const double r = shifter.currentRatio();
        // A straight ramp over the hop: from 1.0 to 1.02, a 64-sample chunk with 128 left ends at
        // 1.01, and the next reaches 1.02.
        const double reach = r + (ratioTarget - r) * chunk / untilAnalysis;
        const float* in[2] = { inputs[0] + done, channels == 2 ? inputs[1] + done : nullptr };
        float* out[2] = { outputs[0] + done, channels == 2 ? outputs[1] + done : nullptr };
        shifter.process (in, out, chunk, reach, period);

        done += chunk;
        untilAnalysis -= chunk;
        if (untilAnalysis == 0)
            analyse();
    }
}

void Tune::analyse() noexcept
{
    period = tracker.estimate();
    double m = -1.0;
    if (period > 0.0)
    {
        m = 12.0 * std::log2 (sampleRate / period / 440.0) + 69.0;
        // A move of half a semitone or more in one hop is taken as a new note, where extrapolating
        // would overshoot.
        if (m > 0.0 && lastMidi > 0.0 && std::abs (m - lastMidi) < 0.5)
        {
            slope += 0.5 * ((m - lastMidi) - slope);
            // Steer for where the pitch will be once the shifter plays it.
            const double lagHops = std::max (0.0, (hop * 0.5 + tracker.centreDelay() - shifter.delay()) / hop);
            predictedMidi = m + std::clamp (lagHops * slope, -kMaxPrediction, kMaxPrediction);
        }
        else
        {
            slope = 0.0;
            predictedMidi = m;
        }
    }
    else
    {
        slope = 0.0;
        predictedMidi = -1.0;
    }
    lastMidi = m;
    // Twelve semitones double the ratio; -0.466 gives 0.9734. Without a pitch step receives -1 and
    // the ratio drifts back to 1.
    ratioTarget = std::exp2 (corrector.step (predictedMidi) / 12.0);
    untilAnalysis = hop;
}
} // namespace kobu::fx
