#include "kobu/analysis/Groove.h"

#include "kobu/analysis/ApplyGroove.h"

#include "SyntheticLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using kobu::groove::Groove;
using kobu::groove::GrooveRequest;
using kobu::groove::measureGroove;
using kobu::test::Drum;
using kobu::test::Hit;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Groove measure (const std::vector<Hit>& hits, double seconds, double rate = 48000.0, GrooveRequest request = {})
{
    const auto mono = kobu::test::renderHits (hits, rate, seconds);
    return measureGroove (kobu::test::asSample (mono, static_cast<float> (rate)), request);
}

std::vector<Hit> shifted (std::vector<Hit> hits, double seconds)
{
    for (auto& h : hits)
        h.seconds += seconds;
    return hits;
}

TEST (MeasureGroove, StraightSixteenthsAreOnTheGrid)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto g = measure (kobu::test::sixteenths (120.0, 16.0), 16.0, rate);
        EXPECT_EQ (g.bpmFrom, "length");
        EXPECT_DOUBLE_EQ (g.bpm, 120.0);
        EXPECT_EQ (g.bars, 8);
        EXPECT_DOUBLE_EQ (g.seconds, 16.0);
        EXPECT_EQ (g.swing8, 50.0);
        EXPECT_EQ (g.swing16, 50.0);
        for (std::size_t k = 0; k < 16; ++k)
        {
            EXPECT_EQ (g.hits[k], 8) << k;
            EXPECT_NEAR (g.offset[k], 0.0f, 0.02f) << k;
            EXPECT_NEAR (g.accent[k], 1.0f, 0.15f) << k;
        }
        EXPECT_GE (g.confidence, 0.9);
        EXPECT_NEAR (g.density, 16.0, 0.01);
        EXPECT_NEAR (g.bandDensity[1], 16.0, 0.01);
        EXPECT_NEAR (g.bandDensity[2], 16.0, 0.01);
        EXPECT_FALSE (g.kick) << "hats carry no low band";
        EXPECT_EQ (g.kickShare, 0.0);
        EXPECT_EQ (g.v, 1);
    }
}

TEST (MeasureGroove, SwungSixteenthsGiveTheirSwing)
{
    for (const double swing : { 54.0, 62.0, 66.0 })
    {
        SCOPED_TRACE (swing);
        const auto g = measure (kobu::test::sixteenths (120.0, 16.0, swing), 16.0);
        EXPECT_DOUBLE_EQ (g.bpm, 120.0);
        EXPECT_NEAR (g.swing16, swing, 0.5);
        EXPECT_NEAR (g.swing8, 50.0, 0.5);
        // Off-beat sixteenths sit late by (swing - 50) / 50 of a sixteenth.
        for (std::size_t k = 0; k < 16; ++k)
            EXPECT_NEAR (g.offset[k], k % 2 == 1 ? (swing - 50.0) / 50.0 : 0.0, 0.02) << k;
        EXPECT_GE (g.confidence, 0.9);
    }
}

TEST (MeasureGroove, SwungEighthsLeaveTheSixteenthsStraight)
{
    std::vector<Hit> hits;
    for (double beat = 0.0; beat < 16.0; beat += 0.5)
    {
        hits.push_back ({ beat, Drum::hat });
        hits.push_back ({ beat + 0.5 * 0.6, Drum::hat });
    }
    const auto g = measure (hits, 16.0);
    EXPECT_NEAR (g.swing8, 60.0, 0.25);
    EXPECT_EQ (g.swing16, 50.0);
    for (const std::size_t k : { 0u, 2u, 4u, 6u, 8u, 10u, 12u, 14u })
        EXPECT_EQ (g.hits[k], 8) << k;
    for (const std::size_t k : { 1u, 3u, 5u, 7u, 9u, 11u, 13u, 15u })
    {
        EXPECT_EQ (g.hits[k], 0) << k;
        EXPECT_EQ (g.accent[k], 0.0f) << k;
    }
    // Step 2 is the swung eighth: 0.6 of a beat is 2.4 sixteenths.
    EXPECT_NEAR (g.offset[2], 0.4f, 0.02f);
}

TEST (MeasureGroove, AccentsFollowTheLoudestStep)
{
    auto hits = kobu::test::sixteenths (120.0, 8.0);
    for (std::size_t i = 0; i < hits.size(); ++i)
        hits[i].gain = i % 4 == 0 ? 0.8f : 0.1f;
    const auto g = measure (hits, 8.0);
    EXPECT_FLOAT_EQ (std::max ({ g.accent[0], g.accent[4], g.accent[8], g.accent[12] }), 1.0f);
    for (std::size_t k = 0; k < 16; ++k)
    {
        if (k % 4 == 0)
            EXPECT_GT (g.accent[k], 0.95f) << k;
        else
            EXPECT_LT (g.accent[k], 0.3f) << k;
    }
}

TEST (MeasureGroove, KickOnEveryBeat)
{
    const auto g = measure (kobu::test::beats (120.0, 16.0, Drum::kick), 16.0);
    EXPECT_TRUE (g.kick);
    EXPECT_GE (g.kickShare, 0.9);
    EXPECT_NEAR (g.bandDensity[0], 4.0, 0.01);
    for (std::size_t k = 0; k < 16; ++k)
        EXPECT_EQ (g.hits[k], k % 4 == 0 ? 8 : 0) << k;
}

TEST (MeasureGroove, ConfidenceDropsForANamedTempoAndOffTheGrid)
{
    struct Case
    {
        const char* what;
        std::vector<Hit> hits;
        double seconds;
        std::optional<double> name;
        const char* from;
        double low, high;
    };
    const auto straight = kobu::test::sixteenths (120.0, 16.0);
    const Case cases[] = {
        // One second is too short for a whole-bar tempo or an estimate.
        { "tempo from the name only", kobu::test::sixteenths (120.0, 1.0), 1.0, 120.0, "name", 0.45, 0.5 },
        { "10 ms late stays on the grid", shifted (straight, 0.010), 16.0, std::nullopt, "length", 0.9, 1.0 },
        { "20 ms late is off the grid", shifted (straight, 0.020), 16.0, std::nullopt, "length", 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GrooveRequest request;
        request.nameBpm = c.name;
        const auto g = measure (c.hits, c.seconds, 48000.0, request);
        EXPECT_EQ (g.bpmFrom, c.from);
        EXPECT_DOUBLE_EQ (g.bpm, 120.0);
        EXPECT_GE (g.confidence, c.low);
        EXPECT_LE (g.confidence, c.high);
    }
}

TEST (MeasureGroove, MeasuresOnlyThePartAsked)
{
    // 8 s of sixteenths, then 8 s of silence: the second half has no onsets.
    const auto mono = kobu::test::renderHits (kobu::test::sixteenths (120.0, 8.0), 48000.0, 16.0);
    const auto sample = kobu::test::asSample (mono, 48000.0f);

    struct Case
    {
        double start, end, seconds;
        int32_t bars;
    };
    for (const auto c : { Case { 0.0, 0.5, 8.0, 4 }, Case { -1.0, 0.25, 4.0, 2 }, Case { 0.5, 1.0, 8.0, 0 },
                          Case { 0.6, 0.4, 0.0, 0 }, Case { 0.5, 0.51, 0.16, 0 }, Case { kNan, 0.5, 0.0, 0 },
                          Case { 0.0, kInf, 0.0, 0 } })
    {
        GrooveRequest request;
        request.start = c.start;
        request.end = c.end;
        request.nameBpm = 120.0;
        const auto g = measureGroove (sample, request);
        SCOPED_TRACE (testing::Message() << c.start << " .. " << c.end);
        EXPECT_NEAR (g.seconds, c.seconds, 1e-9);
        EXPECT_EQ (g.bars, c.bars);
        if (c.seconds < 0.5)
        {
            EXPECT_EQ (g.bpm, 0.0);
            EXPECT_EQ (g.bpmFrom, "");
        }
        if (c.bars == 0)
        {
            EXPECT_EQ (g.hits, (std::array<uint16_t, 16> {}));
        }
    }
}

TEST (MeasureGroove, CancelledOrRatelessSamples)
{
    const auto mono = kobu::test::renderHits (kobu::test::sixteenths (120.0, 4.0), 48000.0, 4.0);
    std::atomic<bool> cancel { true };
    const auto cancelled = measureGroove (kobu::test::asSample (mono, 48000.0f), {}, &cancel);
    EXPECT_DOUBLE_EQ (cancelled.seconds, 4.0);
    EXPECT_EQ (cancelled.bpm, 0.0);
    EXPECT_EQ (cancelled.bars, 0);
    EXPECT_EQ (cancelled.swing16, 50.0);

    const auto known = measureGroove (kobu::test::asSample (mono, 48000.0f), {});
    for (const float rate : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        const auto g = measureGroove (kobu::test::asSample (mono, rate), {});
        EXPECT_DOUBLE_EQ (g.seconds, 4.0) << rate;
        EXPECT_DOUBLE_EQ (g.bpm, known.bpm) << rate;
        EXPECT_EQ (g.offset, known.offset) << rate;
    }
}

TEST (MeasureGroove, AbsurdTaggedTempoStopsAfterTheTempo)
{
    // A one-second loop takes its tempo from the name; a name that makes more
    // bars than any integer holds must not reach the step arithmetic.
    GrooveRequest request;
    request.nameBpm = 1.0e12;
    const auto g = measure (kobu::test::sixteenths (120.0, 1.0), 1.0, 48000.0, request);
    EXPECT_EQ (g.bpmFrom, "name");
    EXPECT_EQ (g.bars, 0);
    EXPECT_EQ (g.hits, (std::array<uint16_t, 16> {}));

    request.nameBpm = 1.0e6;
    const auto fast = measure (kobu::test::sixteenths (120.0, 1.0), 1.0, 48000.0, request);
    EXPECT_EQ (fast.bars, 4167);
    EXPECT_GE (fast.confidence, 0.0);
    EXPECT_LE (fast.confidence, 0.5);
}

// Samples come from files anyone can make: random lengths, rates, ranges,
// names and damaged values must give a bounded, finite groove.
TEST (MeasureGroove, SurvivesRandomInput)
{
    std::mt19937 rng (20240611);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const double odd[] = { kNan, kInf, -kInf, 0.0, -3.0, 1.0e300, 1.0e-300 };
    const auto pick = [&] (double usual) { return unit (rng) < 0.2 ? odd[rng() % 7] : usual; };

    for (int round = 0; round < 60; ++round)
    {
        const float rate = static_cast<float> (pick (8000.0 + unit (rng) * 88000.0));
        const auto frames = static_cast<std::size_t> (unit (rng) * 96000.0);
        std::vector<float> left (frames), right (frames);
        const double density = unit (rng);
        for (std::size_t i = 0; i < frames; ++i)
        {
            const bool strike = unit (rng) < density * 0.01;
            left[i] = strike ? static_cast<float> (unit (rng) * 2.0 - 1.0) : left[i > 0 ? i - 1 : 0] * 0.99f;
            right[i] = static_cast<float> (pick (left[i]));
        }
        if (frames > 0 && round % 3 == 0)
            right.resize (frames / 2); // channels of unequal length
        GrooveRequest request;
        request.start = pick (unit (rng) * 0.3);
        request.end = pick (0.5 + unit (rng));
        if (round % 2 == 0)
            request.nameBpm = pick (60.0 + unit (rng) * 120.0);

        const auto g = measureGroove (kobu::SampleData ("fuzz", "fuzz.wav", left, right, rate), request);
        SCOPED_TRACE (round);
        for (const double v : { g.bpmConfidence, g.swing8, g.swing16, g.density, g.kickShare, g.confidence, g.seconds })
            ASSERT_TRUE (std::isfinite (v));
        ASSERT_TRUE (std::isfinite (g.bpm));
        ASSERT_GE (g.confidence, 0.0);
        ASSERT_LE (g.confidence, 1.0);
        ASSERT_GE (g.kickShare, 0.0);
        ASSERT_LE (g.kickShare, 1.0);
        ASSERT_GE (g.bars, 0);
        for (std::size_t k = 0; k < 16; ++k)
        {
            ASSERT_TRUE (std::isfinite (g.offset[k]));
            ASSERT_GE (g.accent[k], 0.0f);
            ASSERT_LE (g.accent[k], 1.0f);
        }
    }
}

// ---- onset refinement -------------------------------------------------------

TEST (RefineOnset, FindsTheStartOfTheRise)
{
    const double rate = 48000.0;
    for (const std::size_t onset : { 0u, 700u, 5000u })
        for (const int64_t foundAt : { -200, 0, 256, 500 })
        {
            const auto mono = kobu::test::renderHits ({ { static_cast<double> (onset) / rate, Drum::hat } }, rate, 0.5);
            const double t = kobu::groove::refineOnset (mono, static_cast<int64_t> (onset) + foundAt, rate);
            EXPECT_NEAR (t * rate, static_cast<double> (onset), 3.0) << onset << " found at +" << foundAt;
        }

    // Over a steady noise floor the rise is still found, not the floor.
    auto noisy = kobu::test::renderHits ({ { 0.1, Drum::hat } }, rate, 0.5);
    std::mt19937 rng (3);
    std::normal_distribution<float> floor (0.0f, 0.002f);
    for (auto& v : noisy)
        v += floor (rng);
    EXPECT_NEAR (kobu::groove::refineOnset (noisy, 4800 + 256, rate) * rate, 4800.0, 3.0);
}

TEST (RefineOnset, TooLittleSignalGivesTheIndexItself)
{
    struct Case
    {
        std::size_t samples;
        int64_t index;
        double seconds;
    };
    for (const auto c : { Case { 5, 100, 4.0 / 48000.0 }, Case { 0, 10, 0.0 }, Case { 3000, 3600, 2999.0 / 48000.0 },
                          Case { 3000, -600, 0.0 } })
        EXPECT_DOUBLE_EQ (kobu::groove::refineOnset (std::vector<float> (c.samples, 0.3f), c.index, 48000.0), c.seconds)
            << c.samples << " @ " << c.index;

    for (const double rate : { 0.0, -48000.0, kNan, kInf })
        EXPECT_EQ (kobu::groove::refineOnset (std::vector<float> (2000, 0.3f), 1000, rate), 0.0) << rate;
}

// ---- tidying ----------------------------------------------------------------

TEST (TidyOffsets, KeepsTheStepsOfEveryBeatInOrder)
{
    struct Case
    {
        const char* what;
        std::array<float, 4> in, out;
    };
    const Case cases[] = {
        { "early beat, crossing steps", { -0.2f, -2.0f, 5.0f, 0.99f }, { 0.0f, -0.95f, 1.9f, 0.95f } },
        { "tidy already", { 0.1f, 0.24f, 0.0f, 0.24f }, { 0.1f, 0.24f, 0.0f, 0.24f } },
        { "late beat", { 0.8f, 0.0f, 0.0f, 0.0f }, { 0.5f, 0.0f, 0.0f, 0.0f } },
        { "a step pushed past the next", { 0.0f, 2.0f, 0.5f, 0.0f }, { 0.0f, 2.0f, 1.05f, 0.1f } },
        { "not numbers", { NAN, INFINITY, -INFINITY, 0.3f }, { 0.0f, 0.0f, 0.0f, 0.3f } },
    };
    for (const auto& c : cases)
        for (std::size_t beat = 0; beat < 4; ++beat)
        {
            std::array<float, 16> offsets {};
            for (std::size_t k = 0; k < 4; ++k)
                offsets[4 * beat + k] = c.in[k];
            kobu::groove::tidyOffsets (offsets);
            for (std::size_t k = 0; k < 16; ++k)
                EXPECT_NEAR (offsets[k], k / 4 == beat ? c.out[k % 4] : 0.0f, 1e-6f) << c.what << ", step " << k;
        }

    // The upper limits are worked out in single precision, to the bit.
    std::array<float, 16> limits {};
    limits.fill (100.0f);
    kobu::groove::tidyOffsets (limits);
    EXPECT_EQ (limits[1], 2.8499999f);
    EXPECT_EQ (limits[2], 1.9000001f);
    EXPECT_EQ (limits[3], 0.95000005f);
}
} // namespace

namespace
{
// What the hear pass keeps of a loop named without a tempo: the tempo settled
// from its measurement, where its onsets (or its changes of harmony) repeat.
std::optional<int32_t> keptTempo (const std::vector<float>& mono, double rate, std::optional<int32_t> instrument)
{
    kobu::groove::TempoTags tags;
    tags.kind = 0;
    tags.instrument = instrument;
    return kobu::groove::hearLoopTempo (kobu::test::asSample (mono, static_cast<float> (rate)), tags, std::nullopt).kept;
}

TEST (MeasureGroove, DrumLoopsNamedWithoutATempoGetTheirTempoAtEveryLength)
{
    for (const double bpm : { 90.0, 120.0, 174.0 })
        for (const int bars : { 2, 4 })
        {
            SCOPED_TRACE (std::to_string (bpm) + " BPM, " + std::to_string (bars) + " bars");
            const auto loop = kobu::test::fourOnTheFloor (bpm, bars, 44100.0);
            const auto g = measureGroove (kobu::test::asSample (loop, 44100.0f), {});
            EXPECT_NEAR (g.bpm, bpm, 0.01 * bpm);
            EXPECT_EQ (g.bars, bars);
            EXPECT_GE (g.bpmConfidence, 0.7) << "a steady kick on every beat is evidence enough";
            const auto kept = keptTempo (loop, 44100.0, 9);
            ASSERT_TRUE (kept.has_value());
            EXPECT_NEAR (*kept, bpm, 0.01 * bpm);
        }
}

TEST (MeasureGroove, PitchedLoopsNamedWithoutATempoGetTheirTempo)
{
    const auto& progression = kobu::test::popProgression();
    for (const double bpm : { 90.0, 100.0, 120.0 })
    {
        SCOPED_TRACE (std::to_string (bpm) + " BPM");
        const auto pad = kobu::test::padProgression (bpm, progression, 44100.0);
        const auto kept = keptTempo (pad, 44100.0, std::nullopt);
        ASSERT_TRUE (kept.has_value()) << "a legato progression with no instrument tagged";
        EXPECT_NEAR (*kept, bpm, 0.01 * bpm);
        EXPECT_EQ (keptTempo (pad, 44100.0, 13), kept) << "tagged chords";
    }
    // A bass line of eighths, two bars at 128.
    std::vector<Hit> eighths;
    for (int i = 0; i < 16; ++i)
        eighths.push_back ({ i * 60.0 / 128.0 / 2.0, i % 2 == 0 ? Drum::kick : Drum::hat, 0.6f });
    const auto bass = kobu::test::renderHits (eighths, 44100.0, 2.0 * 240.0 / 128.0);
    const auto kept = keptTempo (bass, 44100.0, 11);
    ASSERT_TRUE (kept.has_value());
    EXPECT_NEAR (*kept, 128, 1.3);

    const auto held = kobu::test::padProgression (30.0, { progression[0] }, 44100.0);
    EXPECT_FALSE (keptTempo (held, 44100.0, 13)) << "one chord held has no tempo to give";
}

TEST (MeasureGroove, ShortLegatoLoopsGetTheirTempo)
{
    // One bar of a legato line: no note jumps out, so only the even onsets
    // of a row tagged a loop show its beat; and the same bar with its tail
    // cut short, as packs trim their loops.
    for (const double share : { 1.0, 0.95 })
    {
        SCOPED_TRACE ("a bar cut to " + std::to_string (share));
        const auto line = kobu::test::legatoLine (138.0, share * 240.0 / 138.0, 44100.0);
        const auto kept = keptTempo (line, 44100.0, 11);
        ASSERT_TRUE (kept.has_value());
        EXPECT_NEAR (*kept, 138, 1.38);
    }
    const auto held = kobu::test::padProgression (138.0, { kobu::test::popProgression()[0] }, 44100.0);
    EXPECT_FALSE (keptTempo (held, 44100.0, 13)) << "one chord held a bar has no tempo to give";
}
} // namespace
