/*
 * Checks the arpeggio generator in layers: step orders first, then the notes arp() builds from
 * them, then placement around a melody, genre presets and the median pitch. Tests start from
 * plain() or a preset, change a few settings and compare with fixed values. With passing and
 * colour at zero, degrees follow from the settings alone and the seed moves just the velocities.
 * Where those touches are switched on, the test checks rules that must hold over a range of seeds.
 */
#include "kobu/harmony/Arp.h"

#include "kobu/harmony/GenreWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace kobu::harmony;
using K = DegreeKind;

// A word missing from kGenreWords gives the list's size, not -1, so a misspelt word reaches the
// presets as an index one past the end.
int genre (std::string_view word)
{
    const auto& w = kobu::library::kGenreWords;
    return (int) (std::find (w.begin(), w.end(), word) - w.begin());
}

// Switches off passing and colour notes, which would otherwise replace ladder notes. Fields not
// set here keep their defaults, and tests lean on those, such as sixteenth steps over four beats.
ArpSettings plain (uint8_t order, int octaves)
{
    ArpSettings a;
    a.order = order;
    a.octaves = octaves;
    a.passing = 0.0f;
    a.colour = 0.0f;
    return a;
}

// Bass becomes 0, which stays distinct because ladder degrees in these tests start at 1. Passing
// and colour notes become -100, so a stray one fails the comparison.
std::vector<int32_t> ladderDegrees (const DegreePart& part)
{
    std::vector<int32_t> out;
    for (const auto& n : part.notes)
        out.push_back (n.kind == K::Ladder ? n.degree : n.kind == K::Bass ? 0 : -100);
    return out;
}

TEST (ArpOrders, UpDownCustomAndBrokenPhrases)
{
    // Up-down does not repeat its ends: 6 positions give 2 * 6 - 2 = 10 steps, and 3 give 4. The
    // cycle can loop without striking its top or bottom twice in a row.
    EXPECT_EQ (arpOrder (plain (2, 2), 6), (std::vector<int32_t> { 0, 1, 2, 3, 4, 5, 4, 3, 2, 1 }));
    EXPECT_EQ (arpOrder (plain (2, 1), 3), (std::vector<int32_t> { 0, 1, 2, 1 }));
    EXPECT_EQ (arpOrder (plain (1, 1), 3), (std::vector<int32_t> { 2, 1, 0 }));
    EXPECT_EQ (arpOrder (plain (0, 1), 3), (std::vector<int32_t> { 0, 1, 2 }));
    EXPECT_EQ (arpOrder (plain (7, 1), 3), (std::vector<int32_t> { 0, 1, 2 }));

    auto custom = plain (3, 1);
    // Sixteen steps are filled, and a stepCount of 20 is cut to 16. A rest, -1, passes through
    // unchanged, while 9 is lowered to 7.
    custom.steps = { 0, -1, 9, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5 };
    custom.stepCount = 20;
    const auto order = arpOrder (custom, 3);
    ASSERT_EQ (order.size(), 16u);
    EXPECT_EQ (order[1], -1);
    EXPECT_EQ (order[2], 7);
    EXPECT_EQ (order[15], 5);
    custom.stepCount = 0;
    EXPECT_EQ (arpOrder (custom, 3), (std::vector<int32_t> { 0, 1, 2 })) << "no steps: the rising order";

    auto broken = plain (2, 1);
    broken.feel = 1;
    // The phrase covers the positions after the first, which arp() gives to the bass: 4 positions
    // yield 3 entries and 1 yields none. Over 8 positions the three tones repeat to fill 7 places.
    EXPECT_EQ (brokenChordPhrase (broken, 3, 4, 0), (std::vector<int32_t> { 0, 1, 2 }));
    EXPECT_EQ (brokenChordPhrase (broken, 3, 4, 1), (std::vector<int32_t> { 2, 1, 0 }));
    EXPECT_EQ (brokenChordPhrase (broken, 3, 8, 2), (std::vector<int32_t> { 0, 1, 2, 0, 1, 2, 0 }));
    EXPECT_TRUE (brokenChordPhrase (broken, 3, 1, 0).empty());
    EXPECT_EQ (arpToneOrder (broken, 3, 4, 1), brokenChordPhrase (broken, 3, 4, 1));
}

// arpOrder turns round within one cycle, but arpToneOrder turns from pass to pass: order 2 rises
// on passes 0 and 2 and falls on pass 1. Custom steps ignore the pass and loop, so two steps over
// three places give 7, -1, 7.
TEST (ArpOrders, ToneOrderPerPass)
{
    auto steps = plain (3, 1);
    steps.steps[0] = 9;
    steps.steps[1] = -1;
    steps.stepCount = 2;
    struct Case
    {
        ArpSettings settings;
        int positions, pass;
        std::vector<int32_t> order;
    };
    const std::vector<Case> cases = {
        { plain (2, 1), 4, 0, { 0, 1, 2 } },
        { plain (2, 1), 4, 1, { 2, 1, 0 } },
        { plain (2, 1), 4, 2, { 0, 1, 2 } },
        { plain (1, 1), 4, 0, { 2, 1, 0 } },
        { plain (0, 1), 4, 1, { 0, 1, 2 } },
        { steps, 4, 0, { 7, -1, 7 } },
        { steps, 4, 1, { 7, -1, 7 } },
        { plain (2, 1), 1, 0, {} },
        { plain (2, 1), 0, 0, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (arpToneOrder (c.settings, 3, c.positions, c.pass), c.order)
            << "order " << (int) c.settings.order << ", " << c.positions << " positions, pass " << c.pass;
}

TEST (Arp, SynthArpWalksItsOrderAndRestsOnCustomRests)
{
    auto a = plain (2, 2);
    const auto part = arp (a, std::nullopt);
    EXPECT_EQ (part.lengthBeats, 4.0);
    EXPECT_EQ (part.anchor, -5);
    EXPECT_TRUE (part.ok);
    ASSERT_EQ (part.notes.size(), 16u);
    // Degrees are the order plus 1. The ten-step cycle plays once, then its first six steps fill
    // the 16 slots.
    const std::vector<int32_t> expected = { 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ (ladderDegrees (part), expected);
    for (size_t j = 0; j < 16; ++j)
    {
        EXPECT_EQ (part.notes[j].start, 0.25 * (double) j);
        EXPECT_TRUE (part.notes[j].follows);
        EXPECT_EQ (part.notes[j].octave, 0);
    }

    auto custom = plain (3, 1);
    custom.steps = { 0, -1, 9, 2 };
    custom.stepCount = 4;
    const auto rests = arp (custom, std::nullopt);
    // One slot in four is a rest, so 16 - 4 = 12 notes remain. Rests leave no entry in the list,
    // which makes notes[1] slot 2, at 2 * 0.25 = 0.5.
    ASSERT_EQ (rests.notes.size(), 12u);
    EXPECT_EQ (rests.notes[1].start, 0.5) << "step 1 is a rest";
    EXPECT_EQ (rests.notes[1].degree, 8) << "9 plays as 7, the step #8";

    auto eighths = plain (0, 1);
    eighths.bars = 3;
    EXPECT_EQ (arp (eighths, std::nullopt).notes.size(), 32u) << "3 bars snap to 4; eighths";
    auto triplets = plain (0, 1);
    triplets.rate = 2;
    EXPECT_EQ (arp (triplets, std::nullopt).notes.size(), 24u);
}

TEST (Arp, BrokenChordGroupsAndGates)
{
    ArpSettings b = plain (2, 1);
    b.feel = 1;
    b.rate = 0;
    b.gate = 1.0f;
    const auto part = arp (b, std::nullopt);
    ASSERT_EQ (part.notes.size(), 8u);
    EXPECT_EQ (ladderDegrees (part), (std::vector<int32_t> { 0, 1, 2, 3, 0, 3, 2, 1 }));
    // At full gate a note rings to the end of its two-beat group: the bass for 2 beats, the tone
    // half a beat later for 1.5. A gate of 0.999 still counts as full; at 0.45 the length is gate
    // times step, 0.45 * 0.5 = 0.225.
    const std::vector<double> lengths = { 2.0, 1.5, 1.0, 0.5, 2.0, 1.5, 1.0, 0.5 };
    for (size_t j = 0; j < 8; ++j)
        EXPECT_DOUBLE_EQ (part.notes[j].length, lengths[j]) << j;
    b.gate = 0.999f;
    EXPECT_DOUBLE_EQ (arp (b, std::nullopt).notes[1].length, 1.5);
    b.gate = 0.45f;
    for (const auto& n : arp (b, std::nullopt).notes)
        EXPECT_NEAR (n.length, 0.225, 1e-7);

    auto synth = plain (0, 1);
    // A hundredth of a step is far below the shortest length allowed, so the three rates end at
    // the same floor of 1/32 beat.
    synth.gate = 0.01f;
    for (const uint8_t rate : { 0, 1, 2 })
    {
        synth.rate = rate;
        EXPECT_EQ (arp (synth, std::nullopt).notes.front().length, 0.03125) << (int) rate;
    }
    synth.rate = 1;
    synth.gate = 0.2f;
    EXPECT_NEAR (arp (synth, std::nullopt).notes.front().length, 0.05, 1e-7);
}

TEST (Arp, TouchesOnlyOffTheBeatAndBetweenSoundingNeighbours)
{
    auto a = plain (0, 1);
    // These amounts make a touch certain wherever the rules permit one, so the note kinds must not
    // vary with the seed.
    a.passing = 1.0f;
    a.colour = 2.0f;
    for (uint64_t seed = 0; seed < 20; ++seed)
    {
        a.seed = seed;
        const auto part = arp (a, std::nullopt);
        for (const auto& n : part.notes)
        {
            // Starts are multiples of 0.25, which a double holds exactly, so the exact comparison
            // works.
            const bool onBeat = std::fmod (n.start, 1.0) == 0.0;
            EXPECT_EQ (n.kind == K::Ladder, onBeat) << n.start;
        }
        // Step 1 has two sounding neighbours and takes the passing note;
        // step 2 then has a passing neighbour and can only be a colour.
        EXPECT_EQ (part.notes[1].kind, K::Passing);
        EXPECT_EQ (part.notes[2].kind, K::Colour);
    }

    auto custom = plain (3, 1);
    // Step 2 of each group is silent, so steps 1 and 3 both lie next to a rest, and a passing note
    // needs two sounding neighbours.
    custom.steps = { 0, 1, -1, 2 };
    custom.stepCount = 4;
    custom.passing = 1.0f;
    const auto part = arp (custom, std::nullopt);
    for (const auto& n : part.notes)
        EXPECT_NE (n.kind, K::Passing) << n.start << ": a rest beside every off-beat step";
}

TEST (Arp, PurePatternsAndSeededVelocities)
{
    auto a = plain (2, 1);
    a.seed = 77;
    const auto first = arp (a, 3);
    const auto second = arp (a, 3);
    ASSERT_EQ (first.notes.size(), second.notes.size());
    for (size_t i = 0; i < first.notes.size(); ++i)
    {
        EXPECT_EQ (first.notes[i].velocity, second.notes[i].velocity);
        EXPECT_EQ (first.notes[i].kind, K::Ladder);
        // Without rests the note index is also the sixteenth slot: 0.9 on the beat, 0.75 on the
        // half beat, 0.65 between. The seed shifts a velocity by up to 0.03, and 1e-6 allows for
        // float rounding.
        const double base = i % 4 == 0 ? 0.9 : i % 2 == 0 ? 0.75 : 0.65;
        EXPECT_NEAR (first.notes[i].velocity, base, 0.03 + 1e-6) << i;
    }
    a.seed = 78;
    const auto other = arp (a, 3);
    EXPECT_EQ (ladderDegrees (other), ladderDegrees (first));
    bool anyDifferent = false;
    for (size_t i = 0; i < first.notes.size(); ++i)
        anyDifferent = anyDifferent || other.notes[i].velocity != first.notes[i].velocity;
    EXPECT_TRUE (anyDifferent);

    auto b = plain (0, 1);
    b.feel = 1;
    b.rate = 0;
    for (const auto& n : arp (b, std::nullopt).notes)
        if (n.kind == K::Bass)
        {
            EXPECT_NEAR (n.velocity, 0.85, 0.03 + 1e-6);
        }
}

TEST (ArpPlacement, AroundTheMelody)
{
    const auto house = arpSettingsForGenre (genre ("house"), 14);
    EXPECT_EQ (house.order, 2);
    EXPECT_EQ (house.octaves, 2);
    const auto profile = arpProfile (house, 6);
    EXPECT_EQ (profile.median, 9);
    EXPECT_EQ (profile.top, 23);
    struct Case
    {
        std::optional<int32_t> centre;
        int anchor, octaves;
    };
    // The listed centres cut the preset's two octaves to one; with no centre both stay and the
    // anchor is -5.
    for (const auto& c : std::vector<Case> { { 30, 12, 1 }, { 0, 6, 1 }, { -20, -12, 1 }, { std::nullopt, -5, 2 } })
    {
        const auto p = placeArp (house, c.centre);
        EXPECT_EQ (p.anchor, c.anchor) << c.centre.value_or (-99);
        EXPECT_EQ (p.octaves, c.octaves) << c.centre.value_or (-99);
    }
    EXPECT_EQ (arp (house, 30).anchor, 12);

    ArpSettings broken = plain (0, 1);
    broken.feel = 1;
    broken.rate = 0;
    const auto bp = arpProfile (broken, 3);
    EXPECT_EQ (bp.median, 2);
    EXPECT_EQ (bp.top, 11);
    // The median of 2 lands an octave from the melody: 10 + 2 = 12 lies an octave above 0, and 6 +
    // 2 = 8 an octave below 20.
    EXPECT_EQ (placeArp (broken, 0).anchor, 10);
    EXPECT_EQ (placeArp (broken, 20).anchor, 6) << "an octave below fits";
    EXPECT_EQ (arpProfile (plain (3, 1), 3).median, 6) << "no estimate at all";
}

TEST (ArpPresets, GenresAndKinds)
{
    const auto keys = arpSettingsForGenre (genre ("house"), 12);
    EXPECT_EQ (keys.feel, 1);
    EXPECT_EQ (keys.rate, 0);
    EXPECT_EQ (keys.order, 0);
    EXPECT_FLOAT_EQ (keys.colour, 0.25f);
    EXPECT_EQ (keys.bars, 2);

    auto expected = synthArpSettings (-1);
    expected.bars = 2;
    EXPECT_EQ (arpSettingsForGenre (genre ("rock"), -3), expected);
    EXPECT_EQ (arpSettingsForGenre (genre ("rock"), 5).feel, 1) << "the genre decides other kinds";
    EXPECT_EQ (arpSettingsForGenre (genre ("rock"), 5).order, 2);
    EXPECT_FLOAT_EQ (arpSettingsForGenre (genre ("soul"), -2).colour, 0.6f);
    const auto funk = arpSettingsForGenre (genre ("funk"), 12);
    EXPECT_EQ (funk.rate, 1);
    EXPECT_FLOAT_EQ (funk.gate, 0.45f);

    const auto disco = synthArpSettings (genre ("disco"));
    EXPECT_EQ (disco.order, 3);
    EXPECT_EQ (disco.stepCount, 4);
    // Custom steps are not limited by the ladder size: step 3 comes back as it is although just
    // three positions were passed.
    EXPECT_EQ (arpOrder (disco, 3), (std::vector<int32_t> { 0, 3, 1, 3 }));
    EXPECT_EQ (synthArpSettings (genre ("trap")).rate, 2);
    EXPECT_FLOAT_EQ (synthArpSettings (genre ("dubstep")).gate, 0.6f);
    EXPECT_EQ (synthArpSettings (genre ("cinematic")).octaves, 2);

    EXPECT_TRUE (genreIn (genre ("lo-fi"), { "pop", "lo-fi" }));
    EXPECT_FALSE (genreIn (-1, { "house" }));
    EXPECT_FALSE (genreIn (19, { "house" }));
    EXPECT_FALSE (genreIn (0, { "House", "jazz" }));
}

TEST (ArpPresets, MedianPitch)
{
    const auto notesOf = [] (std::vector<int> pitches) {
        std::vector<kobu::Note> out;
        for (const int p : pitches)
            out.push_back ({ 0, 1, p, 0.8f });
        return out;
    };
    // An even count takes the lower of the two middle pitches, 64 out of 60, 64, 67, 72, with no
    // averaging. The input need not be sorted, and an empty list gives 0.
    EXPECT_EQ (medianPitch (notesOf ({ 60, 64, 67, 72 })), 64);
    EXPECT_EQ (medianPitch (notesOf ({ 72, 60, 67, 64 })), 64);
    EXPECT_EQ (medianPitch (notesOf ({ 60, 62, 64, 67 })), 62);
    EXPECT_EQ (medianPitch (notesOf ({ 5, 5, 5 })), 5);
    EXPECT_EQ (medianPitch ({}), 0);
}
} // namespace
