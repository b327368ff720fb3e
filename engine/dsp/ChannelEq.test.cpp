/*
 * Checks the channel EQ by playing sines through it and comparing settled levels, then checks the
 * peaking biquad design and the ducker's steady gain. sineGainDb() and steadyDuckDb() do the
 * measuring: each runs its processor long enough for the start-up to die away before reading a
 * level. An EQ passed to sineGainDb() keeps its filter memory afterwards, so tests that measure
 * the same one again after a change call clear() first. Where a setting change must act exactly
 * like a fresh design, a second EQ configured only once serves as the reference.
 */
#include "kobu/dsp/Biquad.h"
#include "kobu/dsp/ChannelEq.h"
#include "kobu/dsp/Dynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Gain in dB of a sine through the EQ after it has settled, by RMS over the
// second half second (a whole number of cycles for the test frequencies).
double sineGainDb (kobu::dsp::ChannelEq& eq, double hz, double rate = 48000.0)
{
    // The length is fixed in samples, not in time: at 96 kHz the whole run lasts half a second and
    // the measured part a quarter, which still holds 1000 full cycles of 4 kHz.
    const int n = 48000;
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
        l[(size_t) i] = r[(size_t) i] = (float) (0.5 * std::sin (2.0 * kPi * hz * i / rate));
    eq.processBlock (l.data(), r.data(), n);
    double sum = 0;
    for (int i = n / 2; i < n; ++i)
        sum += (double) l[(size_t) i] * l[(size_t) i];
    const double rms = std::sqrt (sum / (n / 2));
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), so an unchanged signal reads 0 dB.
    return 20.0 * std::log10 (rms / (0.5 / std::sqrt (2.0)));
}

TEST (ChannelEq, NeutralPassesMidbandAtUnity)
{
    kobu::dsp::ChannelEq eq;
    eq.configure ({}, 0.0f, 48000.0);
    // The one-pole stage behind the 20 Hz high-pass costs about 0.02 dB here.
    EXPECT_NEAR (sineGainDb (eq, 1000.0), 0.0, 0.03);
    EXPECT_FALSE (eq.shelvesOn);
}

TEST (ChannelEq, EdgesAndBands)
{
    struct Case { const char* what; kobu::dsp::ChannelEq::Spec spec; double hz; double lo, hi; };
    kobu::dsp::ChannelEq::Spec hp200;
    hp200.hpFreq = 200.0f;
    kobu::dsp::ChannelEq::Spec lp1k;
    lp1k.lpFreq = 1000.0f;
    kobu::dsp::ChannelEq::Spec mid6;
    mid6.midFreq = 2000.0f;
    mid6.midGainDb = 6.0f;
    kobu::dsp::ChannelEq::Spec lowShelf;
    lowShelf.lowGainDb = -12.0f;
    // Each cut is third order, 18 dB per octave: one octave gives about 18 dB and two give about
    // 36. The bounds are wide because the slope is not yet straight close to the corner.
    const Case cases[] = {
        { "an octave below a 200 Hz high-pass falls by about 18 dB", hp200, 100.0, -22.0, -14.0 },
        { "two octaves above a 1 kHz low-pass falls by about 36 dB", lp1k, 4000.0, -42.0, -30.0 },
        { "a 6 dB mid band at its centre", mid6, 2000.0, 5.9, 6.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new EQ per case keeps one filter's ringing out of the next measurement.
        kobu::dsp::ChannelEq eq;
        eq.configure (c.spec, 0.0f, 48000.0);
        const double db = sineGainDb (eq, c.hz);
        EXPECT_GE (db, c.lo);
        EXPECT_LE (db, c.hi);
    }
}

TEST (ChannelEq, ShelvesAddTheirGainOnTopOfTheEdges)
{
    kobu::dsp::ChannelEq neutral, shelved;
    kobu::dsp::ChannelEq::Spec spec;
    spec.lowGainDb = -12.0f;
    neutral.configure ({}, 0.0f, 48000.0);
    shelved.configure (spec, 0.0f, 48000.0);
    EXPECT_TRUE (shelved.shelvesOn);
    // The neutral EQ is subtracted because its 20 Hz high-pass already takes something off at 40
    // Hz; what remains is the shelf alone. At 8 kHz the low shelf must have let go entirely.
    EXPECT_NEAR (sineGainDb (shelved, 40.0) - sineGainDb (neutral, 40.0), -12.0, 0.8);
    EXPECT_NEAR (sineGainDb (shelved, 8000.0) - sineGainDb (neutral, 8000.0), 0.0, 0.05);
}

// The EQ keeps its last design and skips the same settings again: every
// setting and the rate must still reach the filters when they change, and
// going back must sound as the first time.
TEST (ChannelEq, EveryChangedSettingReachesTheFilters)
{
    using Spec = kobu::dsp::ChannelEq::Spec;
    // Each case changes a default Spec through a captureless lambda and is measured at a frequency
    // where that change is plainly audible.
    struct Case { const char* what; void (*change) (Spec&); double hz; double rate; };
    const Case cases[] = {
        { "high-pass frequency", [] (Spec& s) { s.hpFreq = 400.0f; }, 100.0, 48000.0 },
        { "high-pass resonance", [] (Spec& s) { s.hpFreq = 400.0f; s.hpRes = 0.9f; }, 400.0, 48000.0 },
        { "low-pass frequency", [] (Spec& s) { s.lpFreq = 1000.0f; }, 4000.0, 48000.0 },
        { "low-pass resonance", [] (Spec& s) { s.lpFreq = 1000.0f; s.lpRes = 0.9f; }, 1000.0, 48000.0 },
        { "mid frequency", [] (Spec& s) { s.midGainDb = 9.0f; s.midFreq = 500.0f; }, 500.0, 48000.0 },
        { "mid gain", [] (Spec& s) { s.midGainDb = -9.0f; }, 1000.0, 48000.0 },
        { "low shelf", [] (Spec& s) { s.lowGainDb = -12.0f; }, 40.0, 48000.0 },
        { "high shelf", [] (Spec& s) { s.highGainDb = -12.0f; }, 12000.0, 48000.0 },
        { "rate", [] (Spec& s) { s.lpFreq = 2000.0f; }, 4000.0, 96000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Spec changed;
        c.change (changed);
        if (c.rate != 48000.0)
        {
            // The same settings at another rate move the edge.
            kobu::dsp::ChannelEq eq, fresh;
            // The first configure() stores a design for 48 kHz. The second differs in the rate
            // alone, so it would be skipped if the comparison left the rate out.
            eq.configure (changed, 0.0f, 48000.0);
            eq.configure (changed, 0.0f, c.rate);
            fresh.configure (changed, 0.0f, c.rate);
            eq.clear();
            EXPECT_NEAR (sineGainDb (eq, c.hz, c.rate), sineGainDb (fresh, c.hz, c.rate), 1e-9);
            continue;
        }
        kobu::dsp::ChannelEq eq, fresh;
        eq.configure ({}, 0.0f, 48000.0);
        const double neutral = sineGainDb (eq, c.hz);
        eq.configure (changed, 0.0f, 48000.0);
        // configure() keeps the memory of the sine just played; without clearing, the match with
        // the fresh EQ to 1e-9 dB could fail.
        eq.clear();
        fresh.configure (changed, 0.0f, 48000.0);
        const double shaped = sineGainDb (eq, c.hz);
        // Guards the comparison below: if the change had no effect on either EQ, the two would
        // agree and prove nothing.
        EXPECT_GT (std::abs (shaped - neutral), 1.0);
        EXPECT_NEAR (shaped, sineGainDb (fresh, c.hz), 1e-9);
        eq.configure ({}, 0.0f, 48000.0);
        eq.clear();
        EXPECT_NEAR (sineGainDb (eq, c.hz), neutral, 1e-9) << "back to neutral";
    }
}

TEST (ChannelEq, ResonanceOpeningAndDrive)
{
    EXPECT_DOUBLE_EQ (kobu::dsp::ChannelEq::qForResonance (0.0f), 0.5);
    // 0.5 * 36^1 = 18. The next line checks that a resonance above 1 is held at 1.
    EXPECT_DOUBLE_EQ (kobu::dsp::ChannelEq::qForResonance (1.0f), 18.0);
    EXPECT_DOUBLE_EQ (kobu::dsp::ChannelEq::qForResonance (7.0f), 18.0);

    kobu::dsp::ChannelEq::Spec spec;
    spec.hpFreq = 200.0f;
    spec.hpRes = 0.8f;
    spec.lpFreq = 2000.0f;
    spec.lpRes = 0.6f;
    spec.midGainDb = 3.0f;
    const auto full = kobu::dsp::ChannelEq::opened (spec, 1.0f);
    EXPECT_EQ (full.hpFreq, 20.0f);
    EXPECT_EQ (full.lpFreq, 20000.0f);
    EXPECT_EQ (full.hpRes, 0.0f);
    EXPECT_EQ (full.lpRes, 0.0f);
    EXPECT_EQ (full.midGainDb, 3.0f) << "the mid band is never opened";
    const auto half = kobu::dsp::ChannelEq::opened (spec, 0.5f);
    // Halfway open is the geometric mean of the corner and 20 Hz: sqrt(200 * 20), about 63.2 Hz.
    // The resonance falls linearly instead, 0.8 * 0.5 = 0.4.
    EXPECT_NEAR (half.hpFreq, std::sqrt (200.0 * 20.0), 0.01);
    EXPECT_NEAR (half.hpRes, 0.4f, 1e-6);
    EXPECT_EQ (kobu::dsp::ChannelEq::opened (spec, 0.0f).hpFreq, 200.0f);

    // Drive 1 is tanh(10 y) / tanh(10) on top of the filters.
    kobu::dsp::ChannelEq clean, driven;
    clean.configure ({}, 0.0f, 48000.0);
    driven.configure ({}, 1.0f, 48000.0);
    std::vector<float> a (4800), b (4800), c (4800), d (4800);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = b[i] = c[i] = d[i] = (float) (0.3 * std::sin (2.0 * kPi * 500.0 * (double) i / 48000.0));
    // Both EQs get the same input from rest, so their filter outputs match sample by sample and
    // the drive curve can be checked directly on the clean output.
    clean.processBlock (a.data(), b.data(), 4800);
    driven.processBlock (c.data(), d.data(), 4800);
    // A stride of 37 shares no factor with the 96-sample period of the sine, so the checks fall on
    // many different phases of the wave.
    for (size_t i = 0; i < a.size(); i += 37)
        EXPECT_NEAR (c[i], std::tanh (10.0f * a[i]) / std::tanh (10.0f), 1e-5);
}

TEST (ChannelEq, ClearingForgetsTheRinging)
{
    kobu::dsp::ChannelEq::Spec spec;
    spec.lpFreq = 500.0f;
    spec.lpRes = 1.0f;
    kobu::dsp::ChannelEq eq;
    eq.configure (spec, 0.0f, 48000.0);
    // One impulse into a strongly resonant low-pass leaves energy in its states. If clear() missed
    // the low-pass memory, the silent frame that follows would not come out as exactly zero.
    float l = 1.0f, r = 1.0f;
    eq.tick (l, r);
    eq.clear();
    float silence = 0.0f, silenceR = 0.0f;
    eq.tick (silence, silenceR);
    EXPECT_EQ (silence, 0.0f);
}

TEST (PeakingBiquad, IdentityAtZeroAndClampedCentre)
{
    const auto id = kobu::dsp::peakingBiquad (1000.0f, 0.7f, 0.0f, 48000.0f);
    EXPECT_EQ (id, kobu::dsp::kIdentityBiquad);
    // Centres outside 10 Hz to 0.49 of the rate must give the very same coefficients as the
    // nearest limit.
    EXPECT_EQ (kobu::dsp::peakingBiquad (1.0f, 0.7f, 6.0f, 48000.0f),
               kobu::dsp::peakingBiquad (10.0f, 0.7f, 6.0f, 48000.0f));
    EXPECT_EQ (kobu::dsp::peakingBiquad (40000.0f, 0.7f, 6.0f, 48000.0f),
               kobu::dsp::peakingBiquad (0.49f * 48000.0f, 0.7f, 6.0f, 48000.0f));
}

// The ducker's gain once its envelope has settled on a steady key.
double steadyDuckDb (bool on, float keyDb, float thresholdDb, float ratio)
{
    kobu::dsp::Dynamics d;
    kobu::dsp::Dynamics::Settings s;
    s.on = on;
    s.thresholdDb = thresholdDb;
    s.ratio = ratio;
    s.attackMs = 1.0f;
    s.releaseMs = 5.0f;
    d.configure (s, 48000.0);
    const float key = std::pow (10.0f, keyDb / 20.0f);
    float g = 1.0f;
    // One second is about 1000 attack times of 1 ms, so the envelope has long stopped moving when
    // the last gain is read.
    for (int i = 0; i < 48000; ++i)
        g = d.gain (key, -key * 0.5f);
    return 20.0 * std::log10 ((double) g);
}

TEST (Dynamics, DuckerSteadyState)
{
    // Reduction in dB per dB over the threshold: at ratio 20 it is 0.95, so 10 dB over gives -9.5
    // dB. At the threshold the knee gives -0.95 * 3 * 3 / 12, which is -0.75 * 0.95.
    const double slope20 = 1.0 - 1.0 / 20.0;
    struct Case { const char* what; bool on; float key, threshold, ratio; double db; };
    const Case cases[] = {
        { "below the knee", true, -20.1f, -17.0f, 20.0f, 0.0 },
        { "at the threshold: the knee's midpoint", true, -17.0f, -17.0f, 20.0f, -0.75 * slope20 },
        { "10 dB over at ratio 20", true, -7.0f, -17.0f, 20.0f, -9.5 },
        { "ratio below 1 acts as 1", true, 0.0f, -17.0f, 0.5f, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (steadyDuckDb (c.on, c.key, c.threshold, c.ratio), c.db, 1e-3) << c.what;

    // With the default settings the ducker must return 1 even for a full-scale key, and its
    // envelope must stay at rest.
    kobu::dsp::Dynamics off;
    EXPECT_EQ (off.gain (1.0f, 1.0f), 1.0f) << "switched off the gain is exactly 1";
    EXPECT_EQ (off.envDb, 0.0f);
}
} // namespace
