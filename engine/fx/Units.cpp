/*
 * Sample kernels for a rack of stereo effects, each turning one block of input into wet output. A
 * kernel takes its settings from p and keeps its filter memories, delay lines, phases and counters
 * in the Unit, so consecutive blocks join without a seam. The flanger and the doubler write the
 * Unit's delay lines and read them back through readDelay; resetUnitState clears all of this
 * memory at once. Except in the equaliser, a MixRamp sets the wet share for each frame.
 */
#include "kobu/fx/Units.h"

#include <algorithm>
#include <cmath>

namespace kobu::fx
{
namespace
{
constexpr double kTwoPi = 6.28318530717958647692;
constexpr double kPi = 3.14159265358979323846;
constexpr float kBandHz[8] = { 60, 150, 400, 1000, 2500, 5000, 10000, 16000 };

// Phases count cycles in [0, 1). One subtraction is enough only while the increment stays below 1,
// that is while the LFO rate is under the sample rate.
double wrapPhase (double phase) noexcept
{
    return phase >= 1.0 ? phase - 1.0 : phase;
}
} // namespace

void resetUnitState (Unit& u) noexcept
{
    u.comp.envDb = 0.0f;
    for (auto& b : u.bands)
        b = Unit::Band {};
    // Filled in place, so the lines keep the length they were prepared with; the delay kernels
    // take their wrap point from that size.
    std::fill (u.delayLeft.begin(), u.delayLeft.end(), 0.0f);
    std::fill (u.delayRight.begin(), u.delayRight.end(), 0.0f);
    u.writeIndex = 0;
    u.phase1 = u.phase2 = 0.0;
    for (auto& channel : u.stages)
        for (auto& s : channel)
            s = Unit::AllPass {};
    u.lastOut[0] = u.lastOut[1] = 0.0f;
    u.heldLeft = u.heldRight = 0.0f;
    // Above the longest hold of 32, so the crusher's first frame takes a new sample instead of
    // repeating the zero just stored.
    u.holdCounter = 1e9;
}

float readDelay (const std::vector<float>& line, double position) noexcept
{
    const auto n = (int64_t) line.size();
    // Must come before the loop below, which would add 0 forever to a negative position.
    if (n == 0)
        return 0.0f;
    while (position < 0.0)
        position += (double) n;
    const double whole = std::floor (position);
    // Reads from the chain's units land inside the line; only other
    // positions pay for a division.
    auto i = (int64_t) whole;
    // A tiny negative position plus n can round to exactly n, so this also catches reads that
    // began just below zero.
    if (i >= n)
        i %= n;
    const float frac = (float) (position - whole);
    const float a = line[(size_t) i];
    const float b = line[i + 1 == n ? 0 : (size_t) i + 1];
    return a + frac * (b - a);
}

// One gain computed from both channels is applied to both, which keeps the stereo image still. The
// return value is the meter: the envelope at the end of the block, as 0 or a negative number of
// dB.
float processComp (Unit& u, const float* p, double sampleRate, const UnitIo& io, MixRamp mix) noexcept
{
    dsp::Dynamics::Settings s;
    s.on = true;
    s.thresholdDb = p[0];
    s.ratio = p[1];
    s.attackMs = p[2];
    s.releaseMs = p[3];
    s.makeupDb = p[4];
    u.comp.configure (s, sampleRate);
    for (int i = 0; i < io.n; ++i)
    {
        const float l = io.inL[i], r = io.inR[i];
        const float g = u.comp.gain (l, r);
        const float m = mix.at (i);
        io.wetL[i] = l + m * (l * g - l);
        io.wetR[i] = r + m * (r * g - r);
    }
    return -std::abs (u.comp.envDb);
}

// Centre frequency of a band, held below Nyquist. At 22050 Hz the cap is 0.45 * 22050 = 9922.5, so
// the 10000 and 16000 bands both land there.
float eq8BandHz (int band, double sampleRate) noexcept
{
    const double f = std::min ((double) kBandHz[std::clamp (band, 0, 7)], 0.45 * sampleRate);
    return (float) std::clamp (f, 10.0, 0.49 * sampleRate);
}

void processEq8 (Unit& u, const float* p, double sampleRate, const UnitIo& io) noexcept
{
    int active[8];
    int count = 0;
    for (int b = 0; b < 8; ++b)
    {
        auto& band = u.bands[b];
        const float g = p[b];
        // Coefficients are designed again only when the gain moves. The sample rate is not
        // compared, so a change of rate needs resetUnitState first.
        if (g != band.designedGain)
        {
            const float f = eq8BandHz (b, sampleRate);
            const auto sr = (float) sampleRate;
            if (g == 0.0f)
            {
                // Back at 0 dB the band drops its memory too, so raising it later starts from
                // silence rather than from old samples.
                band = Unit::Band {};
            }
            else
            {
                // Only c is replaced; s1 and s2 carry on, so a gain change does not restart the
                // filter.
                band.c = b == 0   ? dsp::lowShelfBiquad (f, g, sr)
                         : b == 7 ? dsp::highShelfBiquad (f, g, sr)
                                  : dsp::peakingBiquad (f, 1.0f, g, sr);
                band.designedGain = g;
            }
        }
        if (band.designedGain != 0.0f)
            active[count++] = b;
    }

    const float* in[2] = { io.inL, io.inR };
    float* out[2] = { io.wetL, io.wetR };
    for (int ch = 0; ch < 2; ++ch)
    {
        // With every band flat the input is copied bit for bit.
        if (count == 0)
        {
            std::copy (in[ch], in[ch] + io.n, out[ch]);
            continue;
        }
        for (int i = 0; i < io.n; ++i)
        {
            float x = in[ch][i];
            for (int k = 0; k < count; ++k)
            {
                auto& band = u.bands[active[k]];
                const auto& c = band.c;
                // Transposed direct form II with the leading denominator coefficient normalised to
                // 1: c[0] to c[2] weigh the input, c[3] and c[4] the output. Both channels share c
                // but have their own s1 and s2.
                const float y = c[0] * x + band.s1[ch];
                band.s1[ch] = c[1] * x - c[3] * y + band.s2[ch];
                band.s2[ch] = c[2] * x - c[4] * y;
                x = y;
            }
            out[ch][i] = x;
        }
    }
}

void processFlanger (Unit& u, const float* p, double sampleRate, const UnitIo& io, MixRamp mix) noexcept
{
    const double increment = (double) p[0] / sampleRate;
    const double base = (double) p[4] * 0.001 * sampleRate;
    // Depth 1 sweeps over 5 ms: at 48000 Hz the delay moves between base and base + 240 samples.
    const double sweep = (double) p[1] * 0.005 * sampleRate;
    // Loop gain stays below 1, so the echoes die away whatever the setting; 2.0 acts as 0.95.
    const float feedback = std::clamp (p[2], -0.95f, 0.95f);
    const auto length = (int32_t) u.delayLeft.size();
    if (length == 0)
    {
        std::copy (io.inL, io.inL + io.n, io.wetL);
        std::copy (io.inR, io.inR + io.n, io.wetR);
        return;
    }
    for (int i = 0; i < io.n; ++i)
    {
        const double dL = base + sweep * (0.5 + 0.5 * std::sin (kTwoPi * u.phase1));
        const double dR = base + sweep * (0.5 + 0.5 * std::sin (kTwoPi * (u.phase1 + 0.25)));
        // Read before this frame is written: the slot at writeIndex still holds the oldest sample,
        // so the delay has to be at least one sample.
        const float vL = readDelay (u.delayLeft, (double) u.writeIndex - dL);
        const float vR = readDelay (u.delayRight, (double) u.writeIndex - dR);
        const float l = io.inL[i], r = io.inR[i];
        u.delayLeft[(size_t) u.writeIndex] = vL * feedback + l;
        u.delayRight[(size_t) u.writeIndex] = vR * feedback + r;
        if (++u.writeIndex >= length)
            u.writeIndex = 0;
        u.phase1 = wrapPhase (u.phase1 + increment);
        const float m = mix.at (i);
        io.wetL[i] = l + m * (vL - l);
        io.wetR[i] = r + m * (vR - r);
    }
}

void processPhaser (Unit& u, const float* p, double sampleRate, const UnitIo& io, MixRamp mix) noexcept
{
    const double increment = (double) p[0] / sampleRate;
    const float feedback = std::clamp (p[2], -0.9f, 0.9f);
    const double depth = (double) p[1];
    auto coefficient = [&] (double phase) {
        // The corner sweeps from 300 Hz up to 300 * 2^(4 * depth), 4800 Hz at depth 1. The cap
        // keeps tan away from its pole at Nyquist.
        const double f = std::min (0.45 * sampleRate, 300.0 * std::exp2 (4.0 * depth * (0.5 + 0.5 * std::sin (kTwoPi * phase))));
        const double t = std::tan (kPi * f / sampleRate);
        return (float) ((t - 1.0) / (t + 1.0));
    };
    float a[2] = { 0.0f, 0.0f };
    const float* in[2] = { io.inL, io.inR };
    float* out[2] = { io.wetL, io.wetR };
    for (int i = 0; i < io.n; ++i)
    {
        // tan and exp2 are costly, so the corners move every 16 frames. The count starts with the
        // block, so frame 0 always replaces the zeros in a.
        if (i % 16 == 0)
        {
            a[0] = coefficient (u.phase1);
            a[1] = coefficient (u.phase1 + 0.25);
        }
        const float m = mix.at (i);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float dry = in[ch][i];
            float x = dry + feedback * u.lastOut[ch];
            for (auto& s : u.stages[ch])
            {
                // First-order all-pass: the level is untouched and only the phase turns. Notches
                // appear when the result is mixed with the dry signal.
                const float y = a[ch] * x + s.x1 - a[ch] * s.y1;
                s.x1 = x;
                s.y1 = y;
                x = y;
            }
            u.lastOut[ch] = x;
            out[ch][i] = dry + m * (x - dry);
        }
        u.phase1 = wrapPhase (u.phase1 + increment);
    }
}

void processCrusher (Unit& u, const float* p, const UnitIo& io, MixRamp mix) noexcept
{
    const int bits = std::clamp ((int) std::round (p[0]), 1, 16);
    // Steps per unit of amplitude: 1 bit gives q = 1 and the levels -1, 0 and 1; 16 bits give
    // 32768.
    const auto q = (float) (1 << (bits - 1));
    const double hold = std::clamp ((double) p[1], 1.0, 32.0);
    for (int i = 0; i < io.n; ++i)
    {
        const float l = io.inL[i], r = io.inR[i];
        u.holdCounter += 1.0;
        if (u.holdCounter >= hold)
        {
            // Keeping the remainder lets fractional holds average out: at 2.5 the counter restarts
            // from 0.5 and 0 in turn, giving runs of 2 and 3 frames.
            u.holdCounter = std::fmod (u.holdCounter, hold);
            u.heldLeft = std::clamp (std::round (q * l) / q, -1.0f, 1.0f);
            u.heldRight = std::clamp (std::round (q * r) / q, -1.0f, 1.0f);
        }
        const float m = mix.at (i);
        io.wetL[i] = l + m * (u.heldLeft - l);
        io.wetR[i] = r + m * (u.heldRight - r);
    }
}

void processDoubler (Unit& u, const float* p, double sampleRate, const UnitIo& io, MixRamp mix) noexcept
{
    const auto length = (int32_t) u.delayLeft.size();
    if (length < 8)
    {
        std::copy (io.inL, io.inL + io.n, io.wetL);
        std::copy (io.inR, io.inR + io.n, io.wetR);
        return;
    }
    const double w = std::clamp ((double) p[0], 0.0, 1.0);
    const double d = (double) p[2] * 0.001 * sampleRate;
    const double detune = (double) p[1] / 1731.0;
    // A sine delay of depth X samples at f Hz changes its read speed by at most 2 * pi * f * X /
    // sampleRate, so dividing by 2 * pi * f yields the depth for the wanted detune. With p[1] = 8
    // at 48000 Hz that is about 272 samples.
    const double depthA = detune / (kTwoPi * 0.13) * sampleRate;
    const double depthB = detune / (kTwoPi * 0.17) * sampleRate;
    const double maxDelay = (double) (length - 4);
    // The gains sum to 1. Width 0 gives both sides the same half-and-half blend; width 1 leaves
    // voice A on the left and voice B on the right.
    const auto gA = (float) ((1.0 + w) / 2.0), gB = (float) ((1.0 - w) / 2.0);
    const double stepA = 0.13 / sampleRate, stepB = 0.17 / sampleRate;
    for (int i = 0; i < io.n; ++i)
    {
        const float l = io.inL[i], r = io.inR[i];
        // Written before the reads, so even a delay of 0 finds the current sample.
        u.delayLeft[(size_t) u.writeIndex] = l;
        u.delayRight[(size_t) u.writeIndex] = r;
        // 1 + sin is never negative, so the delay does not fall below its base and no read runs
        // ahead of the writer; maxDelay stops it from lapping the line.
        const double delayB = std::min (1.37 * d + depthB * (1.0 + std::sin (kTwoPi * u.phase2 + kPi)), maxDelay);
        const double delayA = std::min (d + depthA * (1.0 + std::sin (kTwoPi * u.phase1)), maxDelay);
        const float vA = readDelay (u.delayLeft, (double) u.writeIndex - delayA);
        const float vB = readDelay (u.delayRight, (double) u.writeIndex - delayB);
        if (++u.writeIndex >= length)
            u.writeIndex = 0;
        u.phase1 = wrapPhase (u.phase1 + stepA);
        u.phase2 = wrapPhase (u.phase2 + stepB);
        const float m = mix.at (i);
        // The voices are added on top of the full dry signal; the mix scales them alone and does
        // not fade the input.
        io.wetL[i] = l + m * (gA * vA + gB * vB);
        io.wetR[i] = r + m * (gA * vB + gB * vA);
    }
}
} // namespace kobu::fx
