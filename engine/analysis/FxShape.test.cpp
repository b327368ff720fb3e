/*
 * Feeds the measuring code synthetic sounds whose right answers follow from the formulas that
 * generate them, so no audio files are needed. The generators return mono vectors, sampleOf wraps
 * them as a stereo sample, and the tests compare the measured shape with what the formula says.
 * Further tests cover the early returns, damaged samples, the choice between scores and the row
 * filter.
 */
#include "kobu/analysis/FxShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using kobu::SampleData;
using kobu::fx::FxShape;
using kobu::fx::ShapeKind;

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// Both channels are the same, so the mono mix gives back the generated samples and results can be
// checked against the vector itself. The copy is a separate statement because function arguments
// have no fixed order of evaluation: copying next to the move could read an emptied vector.
SampleData sampleOf (std::vector<float> mono, double rate = kRate)
{
    auto copy = mono;
    return SampleData ("fx", "/lib/fx.wav", std::move (mono), std::move (copy), static_cast<float> (rate));
}

// A fixed seed repeats the same noise on each run. The standard fixes the engine's numbers but not
// the distribution's, so another standard library may give other values and checks should not rely
// on exact ones.
std::vector<float> noise (std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = u (rng);
    return x;
}

double dbGain (double db) { return std::pow (10.0, db / 20.0); }

// Noise rising 40 dB over two seconds that stops dead, as a reversed cymbal.
std::vector<float> stoppedRise ()
{
    auto x = noise (static_cast<std::size_t> (2.5 * kRate), 1);
    for (std::size_t t = 0; t < x.size (); ++t)
    {
        const double s = t / kRate;
        // From 40 dB down at the start to full gain at 2 s; the silent half second after it is
        // what lets a cut show.
        x[t] *= s < 2.0 ? static_cast<float> (0.8 * dbGain (-40.0 + 20.0 * s)) : 0.0f;
    }
    return x;
}

// 100 ms of silence, then a noise burst decaying with a 50 ms time constant.
std::vector<float> decayingBurst ()
{
    auto x = noise (static_cast<std::size_t> (1.1 * kRate), 2);
    for (std::size_t t = 0; t < x.size (); ++t)
    {
        const double s = t / kRate - 0.1;
        // 250 ms into the burst the gain has fallen by a factor of exp(-5), some 43 dB, far beyond
        // the 12 dB that earn a hit its full score.
        x[t] *= s < 0.0 ? 0.0f : static_cast<float> (0.9 * std::exp (-s / 0.05));
    }
    return x;
}

// Three sustained sines for 3 s with 10 ms fades.
std::vector<float> steadyPad ()
{
    std::vector<float> x (static_cast<std::size_t> (3.0 * kRate));
    for (std::size_t t = 0; t < x.size (); ++t)
    {
        const double s = t / kRate;
        // The smallest of the three wins: a ramp up, full level, a ramp down. In between, the
        // sound neither swells nor changes colour, as an atmosphere needs.
        const double fade = std::min ({ 1.0, s / 0.01, (3.0 - s) / 0.01 });
        x[t] = static_cast<float> (fade * 0.2
            * (std::sin (2 * kPi * 220.0 * s) + std::sin (2 * kPi * 277.18 * s)
                + std::sin (2 * kPi * 329.63 * s)));
    }
    return x;
}

// Noise through a low-pass closing from 12 kHz to 100 Hz over 2.5 s, at full
// level from its first sample.
std::vector<float> closingSweep ()
{
    auto x = noise (static_cast<std::size_t> (2.5 * kRate), 3);
    double y = 0.0;
    for (std::size_t t = 0; t < x.size (); ++t)
    {
        const double s = t / kRate;
        // The cutoff falls by equal ratios in equal times, passing about 1095 Hz halfway, so the
        // brightness keeps dropping at the points where a fall is tested.
        const double cutoff = 12000.0 * std::pow (100.0 / 12000.0, s / 2.5);
        const double a = 1.0 - std::exp (-2.0 * kPi * cutoff / kRate);
        y += a * (x[t] - y);
        x[t] = static_cast<float> (y * (1.0 - 0.5 * s / 2.5));
    }
    return x;
}

// Noise rising for a second and swelling hard in its last 20 ms, so the
// loudest frame is the very last one.
std::vector<float> riseToTheEnd ()
{
    auto x = noise (static_cast<std::size_t> (1.0 * kRate), 4);
    for (std::size_t t = 0; t < x.size (); ++t)
    {
        const double s = t / kRate;
        // The first term ends at -10 dB. The second is tiny until it grows with a 4 ms time
        // constant to 0.9 at the end, which the last frame, centred at 0.99 s, still covers.
        x[t] *= static_cast<float> (dbGain (-45.0 + 35.0 * s) + 0.9 * std::exp ((s - 1.0) / 0.004));
    }
    return x;
}

// Keeps the first of equal maxima, as measureFxShape does, so both name the same sample when the
// measured part starts at 0.
std::size_t loudestSample (const std::vector<float>& x)
{
    std::size_t f = 0;
    for (std::size_t t = 0; t < x.size (); ++t)
        if (std::abs (x[t]) > std::abs (x[f]))
            f = t;
    return f;
}

void expectOnlySeconds (const FxShape& s, double seconds)
{
    EXPECT_EQ (s.shape, ShapeKind::Unknown);
    EXPECT_DOUBLE_EQ (s.seconds, seconds);
    EXPECT_FALSE (s.reversed);
    EXPECT_EQ (s.peakSeconds, 0.0);
    EXPECT_EQ (s.attackSeconds, 0.0);
    EXPECT_EQ (s.tailSeconds, 0.0);
    EXPECT_FALSE (s.tonal);
    EXPECT_EQ (s.pitchClass, -1);
    EXPECT_EQ (s.pitchConfidence, 0.0);
    EXPECT_EQ (s.confidence, 0.0);
    EXPECT_EQ (s.v, 1);
}

TEST (FrameSpectra, SineAtFortyEightKilohertz)
{
    std::vector<float> sine (static_cast<std::size_t> (0.5 * kRate));
    for (std::size_t t = 0; t < sine.size (); ++t)
        sine[t] = static_cast<float> (0.5 * std::sin (2 * kPi * 1000.0 * t / kRate));
    const auto s = kobu::fx::frameSpectra (sine, kRate);
    EXPECT_EQ (s.hop, 480);
    ASSERT_EQ (s.levelDb.size (), sine.size () / 480);
    ASSERT_EQ (s.centroidHz.size (), s.levelDb.size ());
    ASSERT_EQ (s.peakHz.size (), s.levelDb.size ());
    // The transform reaches 1024 samples to either side, over two hops, so frames near the ends
    // are padded with zeros and are skipped.
    for (std::size_t l = 5; l + 5 < s.levelDb.size (); ++l)
    {
        // 1000 Hz lies at bin 42.67, so the nearest bin alone would be about 8 Hz off; this needs
        // the interpolation between bins.
        EXPECT_NEAR (s.peakHz[l], 1000.0, 1.0) << l;
        EXPECT_LT (s.peakRatio[l], 0.01) << l;
        EXPECT_NEAR (s.levelDb[l], 10.0 * std::log10 (0.125), 0.1) << "the mean square of a 0.5 sine";
    }

    // Set before the call, so the check at frame 0 already stops it.
    std::atomic<bool> cancel { true };
    const auto none = kobu::fx::frameSpectra (sine, kRate, &cancel);
    EXPECT_TRUE (
        none.levelDb.empty () && none.centroidHz.empty () && none.peakRatio.empty () && none.peakHz.empty ());
    EXPECT_EQ (none.hop, 0);
    EXPECT_TRUE (kobu::fx::frameSpectra (sine, std::nan ("")).levelDb.empty ());
    EXPECT_TRUE (kobu::fx::frameSpectra ({}, kRate).levelDb.empty ());
}

TEST (FxShape, SyntheticSoundsGetTheirShapes)
{
    {
        const auto shape = kobu::fx::measureFxShape (sampleOf (stoppedRise ()), 0.0, 1.0);
        EXPECT_EQ (shape.shape, ShapeKind::Rise);
        EXPECT_TRUE (shape.reversed);
        EXPECT_NEAR (shape.peakSeconds, 2.0, 0.01) << "where the sound stops";
        EXPECT_DOUBLE_EQ (shape.seconds, 2.5);
        EXPECT_GT (shape.confidence, 0.0);
    }
    {
        const auto x = decayingBurst ();
        const auto shape = kobu::fx::measureFxShape (sampleOf (x), 0.0, 1.0);
        EXPECT_EQ (shape.shape, ShapeKind::Hit);
        const double loudest = loudestSample (x) / kRate;
        // The search for the transient looks back at most 50 ms from the loudest sample, which
        // gives the lower bound.
        EXPECT_GE (shape.peakSeconds, loudest - 0.05);
        EXPECT_LE (shape.peakSeconds, loudest + 48.0 / kRate) << "no later than W samples after the loudest";
        EXPECT_NEAR (shape.attackSeconds, 0.1, 0.002);
        EXPECT_FALSE (shape.reversed);
    }
    {
        const auto shape = kobu::fx::measureFxShape (sampleOf (steadyPad ()), 0.0, 1.0);
        EXPECT_EQ (shape.shape, ShapeKind::Atmosphere);
        EXPECT_FALSE (shape.reversed);
    }
    {
        const auto shape = kobu::fx::measureFxShape (sampleOf (closingSweep ()), 0.0, 1.0);
        EXPECT_EQ (shape.shape, ShapeKind::Fall);
        // Exact equality holds because a fall takes its peak from the attack time.
        EXPECT_EQ (shape.peakSeconds, shape.attackSeconds);
        EXPECT_LT (shape.attackSeconds, 0.01);
    }
    {
        const auto x = riseToTheEnd ();
        const auto frames = kobu::fx::frameSpectra (x, kRate);
        // Guards the case itself: if the generator changed and the loudest frame moved, the checks
        // below would no longer test a peak at the very end.
        ASSERT_EQ (
            std::max_element (frames.levelDb.begin (), frames.levelDb.end ()) - frames.levelDb.begin (),
            static_cast<std::ptrdiff_t> (frames.levelDb.size ()) - 1)
            << "the loudest frame is the last";
        const auto shape = kobu::fx::measureFxShape (sampleOf (x), 0.0, 1.0);
        EXPECT_EQ (shape.shape, ShapeKind::Rise);
        EXPECT_FALSE (shape.reversed) << "nothing after the last frame can show a cut";
        EXPECT_DOUBLE_EQ (shape.peakSeconds, loudestSample (x) / kRate);
    }
}

TEST (FxShape, TooShortSilentCancelledAndEmptyParts)
{
    expectOnlySeconds (kobu::fx::measureFxShape (sampleOf (noise (480, 5)), 0.0, 1.0), 0.01);
    expectOnlySeconds (kobu::fx::measureFxShape (sampleOf (std::vector<float> (48000)), 0.0, 1.0), 1.0);
    std::atomic<bool> cancel { true };
    expectOnlySeconds (kobu::fx::measureFxShape (sampleOf (decayingBurst ()), 0.0, 1.0, &cancel), 1.1);
    // An end before the start makes an empty part, not an error.
    expectOnlySeconds (kobu::fx::measureFxShape (sampleOf (decayingBurst ()), 0.5, 0.25), 0.0);

    // Part of the burst: its second half has no onset from silence left.
    const auto half = kobu::fx::measureFxShape (sampleOf (decayingBurst ()), 0.5, 1.0);
    EXPECT_DOUBLE_EQ (half.seconds, 0.55);

    // A rate the file does not give reads as 48000 Hz.
    const auto noRate = kobu::fx::measureFxShape (sampleOf (decayingBurst (), 0.0), 0.0, 1.0);
    EXPECT_EQ (noRate.shape, ShapeKind::Hit);
}

TEST (FxShape, BrokenSamplesStayFinite)
{
    std::mt19937 rng (56);
    for (int round = 0; round < 40; ++round)
    {
        // 960 samples are the 20 ms minimum, so no round ends early for its length.
        auto x = noise (960 + rng () % 30000, static_cast<std::uint32_t> (round));
        for (auto& v : x)
            switch (rng () % 50)
            {
            case 0:
                v = std::nanf ("");
                break;
            case 1:
                v = std::numeric_limits<float>::infinity ();
                break;
            case 2:
                // Two such channels would overflow float when added if the samples were not
                // limited first.
                v = -std::numeric_limits<float>::max ();
                break;
            case 3:
                v = 0.0f;
                break;
            default:
                v *= static_cast<float> (rng () % 3);
                break;
            }
        const auto s = kobu::fx::measureFxShape (sampleOf (x), 0.0, 1.0);
        for (double d :
            { s.seconds, s.peakSeconds, s.attackSeconds, s.tailSeconds, s.pitchConfidence, s.confidence })
            ASSERT_TRUE (std::isfinite (d));
        ASSERT_GE (s.pitchClass, -1);
        ASSERT_LE (s.pitchClass, 11);
        ASSERT_LE (s.peakSeconds, s.seconds);
    }
}

TEST (FxShape, DecisionFromTheFourScores)
{
    using kobu::fx::decideFxShape;
    // The confidence equals the top score when the lead is 0.3 or more, as in 0.4 against 0.1; the
    // smaller leads of 0.2 and 0.1 are written out as the formula. In the last row the atmosphere
    // wins from the last place in the order, so the order decides only ties.
    const struct
    {
        double rise, fall, hit, atmosphere;
        ShapeKind shape;
        double confidence;
    } cases[] = {
        { 0.8, 0.2, 0.8, 0.0, ShapeKind::Rise, 0.4 }, // equal top scores: rise by order, half the top
        { 0.1, 0.0, 0.0, 0.0, ShapeKind::Unknown, 0.0 }, // exactly 0.1 is not enough
        { 0.4, 0.1, 0.0, 0.0, ShapeKind::Rise, 0.4 },
        { 0.0, 0.5, 0.3, 0.0, ShapeKind::Fall, 0.5 * (0.5 + 0.5 * (0.2 / 0.3)) },
        { 0.0, 0.0, 0.0, 0.7, ShapeKind::Atmosphere, 0.7 },
        { 0.3, 0.3, 0.9, 1.0, ShapeKind::Atmosphere, 1.0 * (0.5 + 0.5 * (0.1 / 0.3)) },
    };
    for (const auto& c : cases)
    {
        const auto d = decideFxShape (c.rise, c.fall, c.hit, c.atmosphere);
        EXPECT_EQ (d.shape, c.shape) << c.rise << ' ' << c.fall << ' ' << c.hit << ' ' << c.atmosphere;
        EXPECT_NEAR (d.confidence, c.confidence, 1e-12);
    }
}

TEST (FxShape, WhichRowsAreMeasured)
{
    using kobu::library::SampleTags;
    using kobu::library::TagSource;
    // A tag that is not given keeps its default, which stands for a row without that tag.
    auto row = [] (std::optional<int> instrument, std::optional<int> kind)
    {
        SampleTags r;
        r.path = "/lib/x.wav";
        if (instrument)
            r.instrument = { *instrument, 0.95f, TagSource::filename };
        if (kind)
            r.kind = { *kind, 0.95f, TagSource::filename };
        return r;
    };
    EXPECT_TRUE (kobu::fx::wantsFxShape (row (17, {})));
    EXPECT_TRUE (kobu::fx::wantsFxShape (row (17, 0)));
    EXPECT_TRUE (kobu::fx::wantsFxShape (row (17, 1)));
    // Instrument 7 needs kind 1 beside it: another kind or none is not enough, and neither is kind
    // 1 without a fitting instrument.
    EXPECT_TRUE (kobu::fx::wantsFxShape (row (7, 1)));
    EXPECT_FALSE (kobu::fx::wantsFxShape (row (7, 0)));
    EXPECT_FALSE (kobu::fx::wantsFxShape (row (7, {})));
    EXPECT_FALSE (kobu::fx::wantsFxShape (row ({}, 1)));
    EXPECT_FALSE (kobu::fx::wantsFxShape (row (0, 1)));
}
} // namespace
