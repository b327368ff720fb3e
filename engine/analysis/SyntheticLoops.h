#pragma once

// Loops the analysis tests and benchmarks build for themselves: hat-like noise
// bursts and kick-like low thumps at chosen times, with a fixed seed, so
// every run hears exactly the same signal.

#include "kobu/SampleData.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace kobu::test
{
enum class Drum
{
    hat, ///< 30 ms of broadband noise decaying over 4 ms
    kick, ///< 300 ms of a 55 Hz sine decaying over 80 ms
};

struct Hit
{
    double seconds = 0.0;
    Drum drum = Drum::hat;
    float gain = 0.5f;
};

/** A mono signal of `seconds` at `rate` holding every hit. */
inline std::vector<float> renderHits (
    const std::vector<Hit>& hits, double rate, double seconds, uint32_t seed = 1)
{
    std::vector<float> out (static_cast<std::size_t> (std::llround (seconds * rate)), 0.0f);
    uint32_t state = seed == 0 ? 1u : seed;
    const auto noise = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state) / 2147483648.0f - 1.0f;
    };
    for (const auto& h : hits)
    {
        const auto first = static_cast<std::size_t> (std::llround (h.seconds * rate));
        const bool hat = h.drum == Drum::hat;
        const auto length = static_cast<std::size_t> ((hat ? 0.03 : 0.3) * rate);
        for (std::size_t i = 0; i < length && first + i < out.size (); ++i)
        {
            const double t = static_cast<double> (i) / rate;
            const double v = hat ? noise () * std::exp (-t / 0.004)
                                 : std::sin (2.0 * 3.14159265358979323846 * 55.0 * t) * std::exp (-t / 0.08);
            out[first + i] += h.gain * static_cast<float> (v);
        }
    }
    return out;
}

/** One hit on every sixteenth of `seconds` at `bpm`; the odd sixteenths sit
    at `swing16` percent of their eighth (50 is straight). */
inline std::vector<Hit> sixteenths (double bpm, double seconds, double swing16 = 50.0, Drum drum = Drum::hat)
{
    std::vector<Hit> hits;
    const double beat = 60.0 / bpm;
    for (int64_t step = 0;; ++step)
    {
        const double beatStart = static_cast<double> (step / 4) * beat;
        const int64_t k = step % 4;
        const double eighth = beat / 2.0;
        const double within = (k / 2) * eighth + ((k % 2) != 0 ? eighth * swing16 / 100.0 : 0.0);
        const double t = beatStart + within;
        if (t >= seconds)
            return hits;
        hits.push_back ({ t, drum });
    }
}

/** One hit on every beat. */
inline std::vector<Hit> beats (double bpm, double seconds, Drum drum)
{
    std::vector<Hit> hits;
    for (double t = 0.0; t < seconds - 1e-9; t += 60.0 / bpm)
        hits.push_back ({ t, drum, 0.8f });
    return hits;
}

/** Adds a snare at each time: 150 ms of noise decaying over 40 ms, with
    `tone` of a 190 and 330 Hz body. */
inline void addSnares (std::vector<float>& out, const std::vector<double>& times, double rate, double tone)
{
    uint32_t state = 99;
    for (const double t : times)
    {
        const auto first = static_cast<std::size_t> (std::llround (t * rate));
        for (std::size_t i = 0; i < static_cast<std::size_t> (0.15 * rate) && first + i < out.size (); ++i)
        {
            state = state * 1664525u + 1013904223u;
            const double noise = static_cast<double> (state >> 8) / 8388608.0 - 1.0;
            const double s = static_cast<double> (i) / rate;
            const double body = std::sin (2.0 * 3.14159265358979323846 * 190.0 * s)
                + 0.6 * std::sin (2.0 * 3.14159265358979323846 * 330.0 * s);
            const double mix = tone > 0.0 ? body * tone + noise * 0.6 : noise;
            out[first + i] += static_cast<float> (0.35 * mix * std::exp (-s / 0.04));
        }
    }
}

/** A drum track: kick on beats 1 and 3, snare on 2 and 4, hats on the
    eighths, the first kick at `offset` seconds and silence before it. */
inline std::vector<float> drumTrack (double bpm, double seconds, double rate, double offset)
{
    const double beat = 60.0 / bpm;
    std::vector<Hit> hits;
    std::vector<double> snares;
    for (int64_t i = 0;; ++i)
    {
        const double t = offset + static_cast<double> (i) * beat;
        if (t >= seconds)
            break;
        if (i % 2 == 0)
            hits.push_back ({ t, Drum::kick, 0.8f });
        else
            snares.push_back (t);
        hits.push_back ({ t, Drum::hat, 0.15f });
        hits.push_back ({ t + beat / 2.0, Drum::hat, 0.1f });
    }
    auto out = renderHits (hits, rate, seconds, 7);
    addSnares (out, snares, rate, 0.5);
    return out;
}

/** Adds sustained triads that change on every bar of four beats from
    `offset`, cycling A minor, F major, C major, G major. */
inline void addBarChords (std::vector<float>& out, double bpm, double rate, double offset)
{
    const double bar = 240.0 / bpm;
    const double roots[4][3] = { { 220.0, 261.63, 329.63 }, { 174.61, 220.0, 261.63 },
        { 261.63, 329.63, 392.0 }, { 196.0, 246.94, 293.66 } };
    for (std::size_t i = 0; i < out.size (); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        if (t < offset)
            continue;
        const auto chord = static_cast<std::size_t> (std::floor ((t - offset) / bar)) % 4;
        double v = 0.0;
        for (const double hz : roots[chord])
            v += std::sin (2.0 * 3.14159265358979323846 * hz * t);
        out[i] += static_cast<float> (0.06 * v);
    }
}

/** A drum loop of `bars` bars at `bpm`: a kick on every beat, a snare on 2
    and 4, hats on the eighths, starting on the first sample. */
inline std::vector<float> fourOnTheFloor (double bpm, int bars, double rate)
{
    const double beat = 60.0 / bpm, seconds = 4.0 * bars * beat;
    std::vector<Hit> hits;
    for (int b = 0; b < 4 * bars; ++b)
    {
        const double t = b * beat;
        hits.push_back ({ t, Drum::kick, 0.8f });
        hits.push_back ({ t, Drum::hat, 0.15f });
        hits.push_back ({ t + beat / 2.0, Drum::hat, 0.1f });
    }
    auto out = renderHits (hits, rate, seconds, 7);
    std::vector<double> snares;
    for (int b = 1; b < 4 * bars; b += 2)
        snares.push_back (b * beat);
    addSnares (out, snares, rate, 0.0);
    return out;
}

/** A drum loop of `bars` bars at `bpm` from three rows of sixteen steps, one
    bar each ('x' a hit, anything else a rest): kick, snare and hats, the
    first step on the first sample. */
inline std::vector<float> drumPattern (double bpm, int bars, double rate, const char* kick, const char* snare,
                                       const char* hat)
{
    const double step = 15.0 / bpm, seconds = 16.0 * bars * step;
    std::vector<Hit> hits;
    std::vector<double> snares;
    for (int b = 0; b < bars; ++b)
        for (int k = 0; k < 16; ++k)
        {
            const double t = (16 * b + k) * step;
            if (kick[k] == 'x')
                hits.push_back ({ t, Drum::kick, 0.8f });
            if (hat[k] == 'x')
                hits.push_back ({ t, Drum::hat, 0.12f });
            if (snare[k] == 'x')
                snares.push_back (t);
        }
    auto out = renderHits (hits, rate, seconds, 7);
    addSnares (out, snares, rate, 0.5);
    return out;
}

/** MIDI notes of the chords C, G, Am and F, the way a pad voices them. */
inline const std::vector<std::vector<int>>& popProgression ()
{
    static const std::vector<std::vector<int>> chords { { 48, 60, 64, 67 }, { 43, 59, 62, 67 },
        { 45, 60, 64, 69 }, { 41, 60, 65, 69 } };
    return chords;
}

/** A legato pad playing `chords`, one a bar of four beats at `bpm`: each
    chord swells in over `swell` seconds and rings on for `release` seconds
    into the next, so the level never jumps where the harmony changes. Four
    partials a note, falling in level. */
inline std::vector<float> padProgression (
    double bpm, const std::vector<std::vector<int>>& chords, double rate, double release = 0.6, double swell = 0.08)
{
    const double bar = 240.0 / bpm, seconds = bar * static_cast<double> (chords.size ());
    std::vector<float> out (static_cast<std::size_t> (std::llround (seconds * rate)), 0.0f);
    for (std::size_t c = 0; c < chords.size (); ++c)
    {
        const double from = bar * static_cast<double> (c), to = from + bar;
        for (const int note : chords[c])
        {
            const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            for (auto i = static_cast<std::size_t> (from * rate); i < out.size (); ++i)
            {
                const double t = static_cast<double> (i) / rate;
                if (t > to + 6.0 * release)
                    break;
                const double in = std::min (1.0, (t - from) / swell);
                const double gain = t <= to ? in : in * std::exp (-(t - to) / release);
                double v = 0.0;
                for (int k = 1; k <= 4; ++k)
                    v += std::sin (2.0 * 3.14159265358979323846 * hz * k * t) / (k * k);
                out[i] += static_cast<float> (0.08 * gain * v);
            }
        }
    }
    return out;
}

/** `chords` struck on every beat of four at `bpm`, one chord a bar, each
    strike dying away over 150 ms as a piano's does. Four partials a note. */
inline std::vector<float> struckChords (double bpm, const std::vector<std::vector<int>>& chords, double rate)
{
    const double beat = 60.0 / bpm, seconds = 4.0 * beat * static_cast<double> (chords.size ());
    std::vector<float> out (static_cast<std::size_t> (std::llround (seconds * rate)), 0.0f);
    for (std::size_t i = 0; i < out.size (); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        const auto strike = static_cast<std::size_t> (std::floor (t / beat));
        const double since = t - static_cast<double> (strike) * beat;
        double v = 0.0;
        for (const int note : chords[std::min (strike / 4, chords.size () - 1)])
        {
            const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            for (int k = 1; k <= 4; ++k)
                v += std::sin (2.0 * 3.14159265358979323846 * hz * k * t) / (k * k);
        }
        out[i] = static_cast<float> (0.08 * v * std::exp (-since / 0.15));
    }
    return out;
}

/** A legato bass line at `bpm`, one note a sixteenth jumping an octave, over
    `seconds`: each note starts 5 dB over where the one before faded, never
    the jump of a struck note, and the tone never stops. Four partials. */
inline std::vector<float> legatoLine (double bpm, double seconds, double rate)
{
    const double step = 15.0 / bpm;
    std::vector<float> out (static_cast<std::size_t> (std::llround (seconds * rate)), 0.0f);
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size (); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        const auto note = static_cast<int64_t> (std::floor (t / step));
        phase += (note % 2 == 0 ? 55.0 : 110.0) / rate;
        const double into = t - static_cast<double> (note) * step;
        double v = 0.0;
        for (int k = 1; k <= 4; ++k)
            v += std::sin (2.0 * 3.14159265358979323846 * k * phase) / k;
        out[i] = static_cast<float> (0.3 * (0.55 + 0.45 * std::exp (-into / 0.04)) * v);
    }
    return out;
}

/** The signal as a sample, the same samples in both channels. */
inline SampleData asSample (const std::vector<float>& mono, float rate)
{
    return SampleData ("loop", "loops/loop.wav", mono, mono, rate);
}
} // namespace kobu::test
