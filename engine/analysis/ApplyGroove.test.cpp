#include "kobu/analysis/ApplyGroove.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
using kobu::Note;
using kobu::groove::applyGroove;
using kobu::groove::ApplyOptions;
using kobu::groove::Groove;
using kobu::groove::settleBpm;
using kobu::groove::straighten;
using kobu::groove::TempoTags;

Note note (double start, int32_t pitch = 0, float velocity = 0.8f)
{
    Note n;
    n.start = start;
    n.pitch = pitch;
    n.velocity = velocity;
    return n;
}

/** A groove with every step's offset and accent chosen, then tidied as every
    groove the program meets is. */
Groove grooveOf (const std::array<float, 16>& offset, const std::array<float, 16>& accent = {})
{
    Groove g;
    g.offset = offset;
    g.accent = accent;
    kobu::groove::tidyOffsets (g.offset);
    return g;
}

TEST (ApplyGroove, AmountZeroMovesNothingButSortsAndAccents)
{
    std::array<float, 16> offset {}, accent {};
    for (std::size_t k = 0; k < 16; ++k)
    {
        offset[k] = k % 2 == 1 ? 0.4f : 0.1f;
        accent[k] = static_cast<float> (k) / 15.0f;
    }
    const Groove g = grooveOf (offset, accent);

    std::vector<Note> notes
        = { note (2.75, 0, 0.5f), note (0.0, 1, 0.5f), note (1.3, 2, 0.5f), note (0.25, 3, 0.5f) };
    std::vector<Note> straightOnly = notes;
    applyGroove (straightOnly, g, { 0.0f, false });
    applyGroove (notes, g, { 0.0f, true });

    const double starts[] = { 0.0, 0.25, 1.3, 2.75 };
    const int32_t pitches[] = { 1, 3, 2, 0 };
    const std::size_t steps[] = { 0, 1, 5, 11 }; // 1.3 beats = 5.2 sixteenths: step 5
    for (std::size_t i = 0; i < notes.size (); ++i)
    {
        EXPECT_NEAR (notes[i].start, starts[i], 1e-12) << i;
        EXPECT_EQ (notes[i].pitch, pitches[i]) << i;
        EXPECT_FLOAT_EQ (notes[i].velocity, (0.6f + 0.4f * g.accent[steps[i]]) * 0.5f) << i;
        EXPECT_EQ (straightOnly[i].pitch, pitches[i]);
        EXPECT_EQ (straightOnly[i].velocity, 0.5f) << "accents off keep the velocity";
    }
}

TEST (ApplyGroove, AccentsScaleVelocityAndClamp)
{
    struct Case
    {
        float accent, velocity, expected;
    };
    const Case cases[] = { { 0.0f, 1.0f, 0.6f }, { 1.0f, 0.7f, 0.7f }, { 0.5f, 0.5f, 0.4f },
        { 3.0f, 0.9f, 1.0f }, { -5.0f, 0.9f, 0.0f } };
    for (const auto& c : cases)
    {
        std::array<float, 16> accent {};
        accent[6] = c.accent;
        std::vector<Note> notes = { note (1.5, 0, c.velocity) }; // step 6
        applyGroove (notes, grooveOf ({}, accent), { 1.0f, true });
        EXPECT_FLOAT_EQ (notes[0].velocity, c.expected) << c.accent << " " << c.velocity;
    }
}

TEST (ApplyGroove, StepFifteenLeadsToTheNextBarsFirstStep)
{
    std::array<float, 16> offset {};
    offset[0] = 0.4f;
    offset[15] = 0.2f;
    const Groove g = grooveOf (offset);
    ASSERT_EQ (g.offset[15], 0.2f);

    std::vector<Note> notes = { note (3.75), note (3.875), note (7.875) };
    applyGroove (notes, g, { 1.0f, false });
    // Step 15 at 15.2 sixteenths, the next bar's step 0 at 16.4: halfway is 15.8.
    EXPECT_NEAR (notes[0].start, 15.2 / 4.0, 1e-7);
    EXPECT_NEAR (notes[1].start, 15.8 / 4.0, 1e-7);
    EXPECT_NEAR (notes[2].start, 31.8 / 4.0, 1e-7);

    applyGroove (notes = { note (3.875) }, g, { 0.5f, false });
    EXPECT_NEAR (notes[0].start, (15.1 + 0.5 * (16.2 - 15.1)) / 4.0, 1e-7);
}

TEST (Straighten, StepsBackFromStepZeroToStepFifteen)
{
    std::array<float, 16> offset {};
    offset[0] = 0.5f;
    offset[15] = 0.25f;
    const Groove g = grooveOf (offset);

    // 0.1 sixteenths lies before step 0's grooved place (0.5), so it sits
    // between step 15 of the bar before (−0.75) and step 0.
    std::vector<Note> notes = { note (0.025) };
    straighten (notes, g, { 1.0f, false });
    EXPECT_NEAR (notes[0].start, (-1.0 + 0.85 / 1.25) / 4.0, 1e-12);

    applyGroove (notes, g, { 1.0f, false });
    EXPECT_NEAR (notes[0].start, 0.025, 1e-12);
}

TEST (Straighten, FindsStepsGroovedMoreThanASixteenthEarly)
{
    // Allowed by tidyOffsets: steps 1 and 2 of a beat pulled almost onto the beat.
    std::array<float, 16> offset {};
    offset[1] = -0.9f;
    offset[2] = -1.8f;
    const Groove g = grooveOf (offset);
    ASSERT_EQ (g.offset[2], offset[2]);

    // Step 2 is grooved to 0.2 and step 3 stays at 3, so 2.2 sixteenths
    // moves to 0.76: before step 1's place would be after it.
    std::vector<Note> notes = { note (2.2 / 4.0) };
    applyGroove (notes, g, { 1.0f, false });
    ASSERT_LT (notes[0].start * 4.0, 1.0);
    straighten (notes, g, { 1.0f, false });
    EXPECT_NEAR (notes[0].start, 2.2 / 4.0, 1e-12);
}

TEST (Straighten, UndoesApplyForRandomNotesAndGrooves)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> anyOffset (-3.0f, 3.0f);
    std::uniform_real_distribution<double> anyStart (-2.0, 32.0);
    for (int round = 0; round < 40; ++round)
    {
        std::array<float, 16> offset {};
        for (auto& o : offset)
            o = anyOffset (rng);
        const Groove g = grooveOf (offset);

        std::vector<Note> notes;
        for (int32_t i = 0; i < 64; ++i)
        {
            // Half the notes sit exactly on a step, the others anywhere.
            const double start = anyStart (rng);
            notes.push_back (note (i % 2 == 0 ? std::round (start * 4.0) / 4.0 : start, i));
        }
        std::stable_sort (
            notes.begin (), notes.end (), [] (const Note& a, const Note& b) { return a.start < b.start; });

        for (const float amount : { 0.3f, 1.0f })
        {
            SCOPED_TRACE (::testing::Message () << "round " << round << " amount " << amount);
            std::vector<Note> moved = notes;
            applyGroove (moved, g, { amount, false });
            for (std::size_t i = 0; i < moved.size (); ++i)
                ASSERT_EQ (moved[i].pitch, notes[i].pitch) << "grooving keeps the order of the notes";
            straighten (moved, g, { amount, true });
            for (std::size_t i = 0; i < moved.size (); ++i)
            {
                EXPECT_EQ (moved[i].pitch, notes[i].pitch);
                EXPECT_NEAR (moved[i].start, notes[i].start, 1e-9) << notes[i].start;
                EXPECT_EQ (moved[i].velocity, notes[i].velocity) << "straighten never touches velocity";
            }
        }
    }
}

TEST (ApplyGroove, LeavesUnplayableStartsAndSortsStably)
{
    std::array<float, 16> offset {};
    offset[2] = 0.3f;
    const Groove g = grooveOf (offset);
    const double nan = std::numeric_limits<double>::quiet_NaN ();

    std::vector<Note> notes
        = { note (0.5, 0), note (nan, 1), note (1e300, 2), note (0.5, 3), note (0.25, 4), note (-0.0, 5) };
    applyGroove (notes, g, { 1.0f, false });
    const int32_t grooved[] = { 5, 4, 0, 3, 2, 1 };
    for (std::size_t i = 0; i < notes.size (); ++i)
        EXPECT_EQ (notes[i].pitch, grooved[i]) << i << ": equal starts keep their order, NaN goes last";
    EXPECT_NEAR (notes[2].start, 0.5 + 0.3 / 4.0, 1e-7);
    EXPECT_EQ (notes[4].start, 1e300);
    EXPECT_TRUE (std::isnan (notes[5].start));

    // A NaN amount applies nothing; an amount above 1 applies the whole groove.
    applyGroove (notes, g, { std::numeric_limits<float>::quiet_NaN (), false });
    EXPECT_NEAR (notes[2].start, 0.5 + 0.3 / 4.0, 1e-7);
    straighten (notes, g, { 2.0f, false });
    EXPECT_NEAR (notes[2].start, 0.5, 1e-12);
    EXPECT_NEAR (notes[3].start, 0.5, 1e-12);
    EXPECT_EQ (notes[4].start, 1e300);
}

TEST (SwingGroove, ClampsAndMovesTheOffBeatSixteenths)
{
    struct Case
    {
        int32_t percent;
        double swing16;
        float late;
    };
    const Case cases[] = { { 40, 50.0, 0.0f }, { 50, 50.0, 0.0f }, { 60, 60.0, 0.2f }, { 90, 75.0, 0.5f },
        { std::numeric_limits<int32_t>::min (), 50.0, 0.0f },
        { std::numeric_limits<int32_t>::max (), 75.0, 0.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        const Groove g = kobu::groove::swingGroove (c.percent);
        EXPECT_EQ (g.swing16, c.swing16);
        EXPECT_EQ (g.swing8, 50.0);
        EXPECT_EQ (g.bpm, 0.0);
        EXPECT_EQ (g.bars, 0);
        EXPECT_EQ (g.v, 1);
        for (std::size_t k = 0; k < 16; ++k)
        {
            EXPECT_FLOAT_EQ (g.offset[k], k % 2 == 1 ? c.late : 0.0f) << k;
            EXPECT_EQ (g.accent[k], 0.0f);
            EXPECT_EQ (g.hits[k], 0);
        }
    }
}

Groove measured (double bpm, double seconds, double bpmConfidence = 0.0, double confidence = 0.0)
{
    Groove g;
    g.bpm = bpm;
    g.seconds = seconds;
    g.bpmConfidence = bpmConfidence;
    g.confidence = confidence;
    return g;
}

TEST (Regroove, MovesNotesFromOneGrooveToAnotherKeepingVelocity)
{
    // An off-beat sixteenth played with swing 60 sits 0.2 of a sixteenth late.
    const auto swung = kobu::groove::swingGroove (60);
    const auto harder = kobu::groove::swingGroove (70);
    const auto straight = kobu::groove::swingGroove (50);
    std::vector<Note> notes = { note (0.25 * 1.2, 1, 0.5f), note (0.0, 2, 0.9f), note (0.5, 3, 0.7f) };
    std::vector<Note> expected = notes;

    kobu::groove::regroove (notes, swung, harder);
    ASSERT_EQ (notes.size (), 3u);
    EXPECT_EQ (notes[0].pitch, 2) << "sorted by start";
    EXPECT_NEAR (notes[1].start, 0.25 * 1.4, 1e-6);
    EXPECT_EQ (notes[1].velocity, 0.5f) << "accents stay out";
    EXPECT_NEAR (notes[2].start, 0.5, 1e-9) << "on-beat steps stay";

    kobu::groove::regroove (notes, harder, straight);
    EXPECT_NEAR (notes[1].start, 0.25, 1e-6);
    kobu::groove::regroove (notes, straight, swung);
    EXPECT_NEAR (notes[1].start, expected[0].start, 1e-6) << "and back where it was played";
    EXPECT_EQ (notes[2].velocity, 0.7f);
}

TEST (SettleBpm, KeepsTheTagUnlessOnlyTheMeasurementFitsWholeBars)
{
    const auto tagged = [] (int32_t bpm, bool fromAudio = false)
    {
        TempoTags t;
        t.bpm = bpm;
        t.bpmFromAudio = fromAudio;
        return t;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN ();
    const auto loopOf = [] (std::optional<int32_t> instrument, int32_t kind = 0)
    {
        TempoTags t;
        t.kind = kind;
        t.instrument = instrument;
        return t;
    };
    const auto oneShotOf = [&] (int32_t instrument) { return loopOf (instrument, 1); };
    // A measurement with no grid confidence, as a loop without sixteenths gives.
    const auto wholeBars = [] (double bpm, const char* from, double bpmConfidence)
    {
        auto g = measured (bpm, 8.0, bpmConfidence, 0.1);
        g.bpmFrom = from;
        return g;
    };
    // Sure of its tempo and grid, as two bars of one kick at 180 would read.
    auto sureFromLength = measured (180.0, 2.66, 0.9, 0.9);
    sureFromLength.bpmFrom = "length";
    struct Case
    {
        const char* what;
        TempoTags tags;
        std::optional<Groove> groove;
        std::optional<int32_t> expected;
    };
    const Case cases[] = {
        { "tag fits two bars exactly", tagged (120), measured (126.0, 4.0), 120 },
        { "only the measurement fits whole bars", tagged (100), measured (120.0, 4.0), 120 },
        { "double time within 3%", tagged (60), measured (122.0, 3.9), 60 },
        { "half time within 3%", tagged (140), measured (69.0, 5.0), 140 },
        { "neither fits", tagged (100), measured (117.0, 3.0), 100 },
        { "tag within 1% of whole bars", tagged (121), measured (127.0, 3.98), 121 },
        { "measured tempo rounded", tagged (100), measured (119.6, 4.0131), 120 },
        { "no measurement", tagged (100), std::nullopt, 100 },
        { "measurement without tempo", tagged (100), measured (0.0, 4.0), 100 },
        { "measurement without length", tagged (100), measured (120.0, 0.0), 100 },
        { "measured tempo not finite", tagged (100), measured (nan, 4.0, 1.0, 1.0), 100 },
        { "measured tempo beyond 32 bits", tagged (100), measured (1.2e12, 4.0e-10), 100 },
        { "untagged and sure", TempoTags {}, measured (127.6, 4.0, 0.8, 0.9), 128 },
        { "untagged at the confidence floors", TempoTags {}, measured (90.4, 4.0, 0.7, 0.8), 90 },
        { "untagged, tempo unsure", TempoTags {}, measured (127.6, 4.0, 0.69, 0.9), std::nullopt },
        { "untagged, grid unsure", TempoTags {}, measured (127.6, 4.0, 0.8, 0.79), std::nullopt },
        { "untagged, no measurement", TempoTags {}, std::nullopt, std::nullopt },
        { "untagged, tempo rounds to 0", TempoTags {}, measured (0.4, 4.0, 1.0, 1.0), std::nullopt },
        { "tag 0 counts as untagged", tagged (0), measured (127.6, 4.0, 0.8, 0.9), 128 },
        { "negative tag counts as untagged", tagged (-120), std::nullopt, std::nullopt },
        { "tempo heard from audio counts as untagged", tagged (120, true), measured (127.6, 4.0, 0.8, 0.9),
            128 },
        { "unsure measurement over a heard tempo", tagged (120, true), measured (127.6, 4.0, 0.5, 0.9),
            std::nullopt },
        { "a pitched loop of whole bars, off the grid", loopOf (std::nullopt), wholeBars (120.0, "length", 0.6), 120 },
        { "a chords loop fitting whole bars by its name", loopOf (13), wholeBars (100.0, "length+name", 1.0), 100 },
        { "a pitched loop, tempo heard freely", loopOf (11), wholeBars (127.6, "audio", 0.9), std::nullopt },
        { "a pitched loop, whole bars unsure", loopOf (11), wholeBars (120.0, "length", 0.59), std::nullopt },
        { "a drum loop needs its grid", loopOf (9), wholeBars (120.0, "length", 1.0), std::nullopt },
        { "a one-shot has no tempo to keep", oneShotOf (13), wholeBars (120.0, "length", 1.0), std::nullopt },
        { "a kick one-shot heard surely from its length keeps none either", oneShotOf (0), sureFromLength,
            std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (settleBpm (c.tags, c.groove), c.expected) << c.what;
}

TEST (IsDrumLoop, LoopsOfTheTenDrumInstruments)
{
    struct Case
    {
        std::optional<int32_t> kind, instrument;
        bool expected;
    };
    const Case cases[] = {
        { 0, 0, true },
        { 0, 4, true },
        { 0, 9, true },
        { 0, 10, false },
        { 0, 17, false },
        { 0, -1, false },
        { 1, 0, false },
        { 1, 9, false },
        { 2, 5, false },
        { std::nullopt, 0, false },
        { 0, std::nullopt, false },
    };
    for (const auto& c : cases)
    {
        TempoTags t;
        t.kind = c.kind;
        t.instrument = c.instrument;
        EXPECT_EQ (kobu::library::isDrumLoop (t), c.expected)
            << c.kind.value_or (-99) << " " << c.instrument.value_or (-99);
    }
}
} // namespace

namespace
{
TEST (TempoTagsOf, AnAudioTempoCountsAsUntagged)
{
    kobu::library::SampleTags row;
    row.bpm.value = 128;
    row.bpm.source = kobu::library::TagSource::audio;
    row.kind.value = 0;
    row.instrument.value = 9;
    const auto t = kobu::groove::tempoTagsOf (row);
    EXPECT_EQ (t.bpm, 128);
    EXPECT_TRUE (t.bpmFromAudio);
    EXPECT_EQ (t.kind, 0);
    EXPECT_EQ (t.instrument, 9);
    row.bpm.source = kobu::library::TagSource::filename;
    EXPECT_FALSE (kobu::groove::tempoTagsOf (row).bpmFromAudio);
}
} // namespace
