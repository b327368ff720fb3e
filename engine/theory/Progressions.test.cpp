/*
 * Checks the progression table's data, the seeded ranking, the spelling of rows and the merging of
 * options by root sequence. The mask test rebuilds each step's masks from scale rules held in the
 * test itself, while the ranking tests compare ids, rounded scores and reasons with fixed lists.
 * Those lists, the row counts and the jitter values rest on the table and the hash, so an edit to
 * either has to be carried over here.
 */
#include "kobu/harmony/Progressions.h"

#include "kobu/harmony/Chord.h"
#include "kobu/harmony/PitchClass.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using namespace kobu::harmony;

Scale scale (int tonic, const char* mode) { return *makeScale (tonic, mode); }

// Throws for an unknown id because the returned reference has to name a real row; the test then
// fails with that id in the message.
const ProgressionDef& row (std::string_view id)
{
    for (const auto& r : progressionTable())
        if (r.id == id)
            return r;
    throw std::runtime_error ("no row " + std::string (id));
}

TEST (ProgressionTable, HoldsTheRowsAndTheirMoodWords)
{
    const auto& table = progressionTable();
    ASSERT_EQ (table.size(), 78u);
    std::set<std::string_view> ids;
    int common = 0;
    for (const auto& r : table)
    {
        EXPECT_TRUE (ids.insert (r.id).second) << r.id;
        common += r.weight == 3;
        EXPECT_GE (r.stepCount, 1);
        EXPECT_LE (r.stepCount, 8);
        EXPECT_GE (r.moodCount, 2);
        EXPECT_LE (r.moodCount, 3);
        EXPECT_LT (r.genreBits, 1u << 19);
        for (int i = 0; i < r.stepCount; ++i)
            EXPECT_TRUE (isChordQuality (r.steps[i].written)) << r.id;
    }
    EXPECT_EQ (common, 23);
    EXPECT_EQ (table.front().id, "pop-axis");
    EXPECT_EQ (table.back().id, "root-fifth");

    const auto& moods = progressionMoods();
    ASSERT_EQ (moods.size(), 90u);
    EXPECT_EQ (moods.front(), "anthemic");
    EXPECT_EQ (moods.back(), "yearning");
    // Binary search needs sorted words, which the set inside progressionMoods provides; the equal
    // addresses below show that the list is built once and shared.
    EXPECT_TRUE (std::binary_search (moods.begin(), moods.end(), "laid-back"));
    EXPECT_EQ (&progressionMoods(), &moods);
}

// Every step's masks from the chord-scale rule: the row mode's scale on the
// tonic, except for the steps outside it, which take their function's scale,
// and the bare roots, which carry their colour notes.
TEST (ProgressionTable, EveryStepsMasksFollowItsChordScale)
{
    // Keyed by the row's mode number, in the order of rowModeWord, with notes in semitones from
    // the tonic.
    const std::map<int, std::vector<int>> modeScales {
        { 0, { 0, 2, 4, 5, 7, 9, 11 } },
        { 1, { 0, 2, 3, 5, 7, 8, 10 } },
        { 2, { 0, 2, 4, 5, 7, 9, 10 } },
        { 3, { 0, 2, 3, 5, 7, 9, 10 } },
        { 4, { 0, 1, 3, 5, 7, 8, 10 } },
    };
    const std::vector<int> harmonic { 0, 2, 3, 5, 7, 8, 11 };
    // Moves a scale to start on t: on (harmonic, 9) gives { 9, 11, 0, 2, 4, 5, 8 }. The result is
    // unsorted, which does no harm because maskOf ignores order.
    const auto on = [] (const std::vector<int>& steps, int t)
    {
        std::vector<int> out;
        for (const int s : steps)
            out.push_back ((s + t) % 12);
        return out;
    };
    // Replaces the row mode's scale for the steps of one row on one root. A quality narrows it
    // further, as with cliche, where it applies to the m chord on 5 and the 7 chord on 0.
    struct Exception
    {
        const char* id;
        int root;
        const char* quality; // empty: any
        std::vector<int> scale;
    };
    std::vector<Exception> exceptions;
    // Harmonic minor on the tonic holds 11, the major third above root 7, where plain minor has
    // 10. Built on 9, as for the next two rows, it holds 8, the major third above root 4.
    for (const char* id : { "rising-sun", "dark-cadence", "minor-two-five-one", "andalusian", "harmonic-turn",
             "minor-cadence" })
        exceptions.push_back ({ id, 7, "", on (harmonic, 0) });
    for (const char* id : { "two-of-us", "creep" })
        exceptions.push_back ({ id, 4, "", on (harmonic, 9) });
    exceptions.push_back ({ "hijaz", 0, "", on (harmonic, 5) });
    const auto minor = modeScales.at (1), mixolydian = modeScales.at (2);
    exceptions.push_back ({ "minor-plagal", 5, "", minor });
    exceptions.push_back ({ "cliche", 5, "m", minor });
    exceptions.push_back ({ "creep", 5, "m", minor });
    exceptions.push_back ({ "mario", 8, "", minor });
    exceptions.push_back ({ "backdoor", 5, "", minor });
    exceptions.push_back ({ "backdoor", 10, "", minor });
    exceptions.push_back ({ "two-of-us", 7, "", mixolydian });
    exceptions.push_back ({ "two-of-us", 0, "", mixolydian });
    exceptions.push_back ({ "cliche", 0, "7", mixolydian });
    exceptions.push_back ({ "mario", 10, "", mixolydian });
    // Mixolydian moved to 5 holds 3, ten semitones above that root; for root 7 the major scale
    // holds 11, its major third.
    for (const char* id : { "blues-12", "blues-8", "blues-two-step" })
        exceptions.push_back ({ id, 5, "", on (mixolydian, 5) });
    for (const char* id : { "blues-12", "blues-8" })
        exceptions.push_back ({ id, 7, "", modeScales.at (0) });
    exceptions.push_back ({ "rising-sun", 5, "", on (modeScales.at (3), 0) });
    // Colour notes of bare roots are listed by row and root, since the same root can differ: 0
    // carries { 3, 7, 10 } in one-note but { 4, 7, 9 } in one-note-major. The lookup uses at, so a
    // bare step added to the table needs an entry here or the test throws.
    const std::map<std::pair<std::string, int>, std::vector<int>> bareColour {
        { { "one-note", 0 }, { 3, 7, 10 } },
        { { "root-fall", 0 }, { 3, 7, 10 } },
        { { "root-drop", 0 }, { 3, 7, 10 } },
        { { "root-fifth", 0 }, { 3, 7, 10 } },
        { { "one-note-major", 0 }, { 4, 7, 9 } },
        { { "root-half-step", 0 }, { 1, 3, 7 } },
        { { "root-fall", 10 }, { 3, 7 } },
        { { "root-drop", 8 }, { 3, 7, 10 } },
        { { "root-half-step", 1 }, { 3, 7 } },
        { { "root-fifth", 7 }, { 3, 10 } },
    };
    // Sets one bit for each pitch class, so { 0, 4, 7 } gives 1 + 16 + 128 = 145 in any order.
    const auto maskOf = [] (const std::vector<int>& pcs)
    {
        std::uint16_t m = 0;
        for (const int p : pcs)
            m |= static_cast<std::uint16_t> (1u << (p % 12));
        return m;
    };

    int checked = 0, excepted = 0;
    for (const auto& r : progressionTable())
        for (int i = 0; i < r.stepCount; ++i)
        {
            const auto& step = r.steps[i];
            SCOPED_TRACE (std::string (r.id) + " step " + std::to_string (i));
            std::vector<int> tones;
            for (const int interval : qualityIntervals (step.written))
                tones.push_back (wrapPitchClass (step.root + interval));
            EXPECT_EQ (step.toneMask, maskOf (tones));
            ++checked;
            if (step.written == "1")
            {
                EXPECT_EQ (step.colourMask, maskOf (bareColour.at ({ std::string (r.id), step.root })));
                EXPECT_EQ (step.avoidMask, 0);
                continue;
            }
            auto chordScale = modeScales.at (r.mode);
            // The loop runs on after a match, so a later matching entry replaces an earlier one
            // and both are counted.
            for (const auto& e : exceptions)
                if (r.id == e.id && step.root == e.root && (*e.quality == 0 || step.written == e.quality))
                {
                    chordScale = e.scale;
                    ++excepted;
                }
            // A scale note outside the chord is avoided when it lies a semitone above a chord
            // tone; (n + 11) % 12 is the note just below n. For 0, 4, 7 in major, 5 sits above 4
            // and is avoided, while 2, 9 and 11 become colours.
            std::vector<int> colour, avoid;
            for (const int n : chordScale)
            {
                const auto isTone = [&tones] (int p)
                { return std::find (tones.begin(), tones.end(), p) != tones.end(); };
                if (isTone (n))
                    continue;
                (isTone ((n + 11) % 12) ? avoid : colour).push_back (n);
            }
            EXPECT_EQ (step.colourMask, maskOf (colour));
            EXPECT_EQ (step.avoidMask, maskOf (avoid));
        }
    EXPECT_GT (checked, 200);
    // One exception can match several steps of its row, so the total may exceed the length of the
    // list.
    EXPECT_GE (excepted, int (exceptions.size())) << "every exception names a step of the table";

    const auto& c = row ("pop-axis").steps[0];
    EXPECT_EQ (c.toneMask, maskOf ({ 0, 4, 7 }));
    EXPECT_EQ (c.colourMask, maskOf ({ 2, 9, 11 }));
    EXPECT_EQ (c.avoidMask, maskOf ({ 5 }));
}

// The values are pinned because the order of tied rows rests on them. They are written to 15
// decimals, so the tolerance is half of the last place.
TEST (ProgressionJitter, IsTheSeededHashBelowOneHundredth)
{
    EXPECT_NEAR (progressionJitter (0, "pop-axis"), 0.008672280905708, 5e-16);
    EXPECT_NEAR (progressionJitter (1, "pop-axis"), 0.002951130431626, 5e-16);
    EXPECT_NEAR (progressionJitter (0, "drone"), 0.005330052982565, 5e-16);
}

// A null third field skips the reason text. A wrong size leaves the helper before the loop, so
// neither list is read past its end.
void expectRanking (const std::vector<Progression>& got,
    const std::vector<std::tuple<const char*, double, const char*>>& expected)
{
    ASSERT_EQ (got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ (got[i].id, std::get<0> (expected[i])) << i;
        EXPECT_DOUBLE_EQ (got[i].score, std::get<1> (expected[i])) << got[i].id;
        if (std::get<2> (expected[i]) != nullptr)
        {
            EXPECT_EQ (got[i].why, std::get<2> (expected[i])) << got[i].id;
        }
    }
}

// Without scale, genre or moods a row of weight 3 scores 0.75 plus jitter; for seed 0, pop-axis
// gets 0.75867, shown as 0.76. The six equal scores are still in order, by their unrounded values.
TEST (ProgressionCandidates, WithoutABriefTheCommonRowsInSeededOrder)
{
    ProgressionQuery q;
    q.count = 6;
    const auto got = progressionCandidates (q, std::nullopt);
    expectRanking (got,
        { { "mixo-cadence", 0.76, "common 3" }, { "funk-one", 0.76, "common 3" },
            { "pop-axis", 0.76, "common 3" }, { "minor-circle", 0.76, "common 3" },
            { "minor-two-step", 0.76, "common 3" }, { "minor-stab", 0.76, "common 3" } });
    EXPECT_TRUE (got[0].chords.empty()) << "not spelled without a scale";

    q.exclude = { "mixo-cadence" };
    q.count = 3;
    expectRanking (progressionCandidates (q, std::nullopt),
        { { "funk-one", 0.76, nullptr }, { "pop-axis", 0.76, nullptr }, { "minor-circle", 0.76, nullptr } });
    q.count = 0;
    EXPECT_TRUE (progressionCandidates (q, std::nullopt).empty());
}

// minor-axis earns 3 for mode, 2 for genre, 2 for two moods and 0.75 for weight, and jitter lifts
// 7.75 to a rounded 7.76. one-note shares the 6.75 base of the three rows before it, but its
// jitter is below 0.005 and rounds away.
TEST (ProgressionCandidates, ModeGenreAndMoodsRankTheFamily)
{
    ProgressionQuery q;
    q.genre = 0;
    q.moods = { "dark", "driving", "deep" };
    q.count = 6;
    const auto minor = progressionCandidates (q, scale (0, "minor"));
    expectRanking (minor,
        { { "minor-axis", 7.76, "mode minor · genre house · mood dark, driving · common 3" },
            { "root-fall", 7.5, "mode minor · genre house · mood dark, driving · common 2" },
            { "minor-two-step", 6.76, "mode minor · genre house · mood deep · common 3" },
            { "minor-stab", 6.76, "mode minor · genre house · mood deep · common 3" },
            { "minor-i-vi", 6.76, "mode minor · genre house · mood dark · common 3" },
            { "one-note", 6.75, "mode minor · genre house · mood dark · common 3" } });
    EXPECT_FALSE (minor[0].chords.empty()) << "spelled in the scale";

    // dorian-axis stays in at 3 + 0.5 without genre or mood, and minor-circle at 1.5 + 0.75
    // through the minor family.
    ProgressionQuery funk;
    funk.genre = 16;
    funk.moods = { "funky" };
    funk.count = 4;
    expectRanking (progressionCandidates (funk, scale (0, "dorian")),
        { { "dorian-vamp", 6.76, "mode dorian · genre funk · mood funky · common 3" },
            { "dorian-sway", 5.51, "mode dorian · genre funk · common 2" },
            { "dorian-axis", 3.51, "mode dorian · common 2" },
            { "minor-circle", 2.26, "mode minor (its family) · common 3" } });

    // No row word is harmonic, so each row that is kept gets the family reason. Calling rfind with
    // position 0 tests for a prefix.
    ProgressionQuery all;
    all.count = 78;
    const auto harmonic = progressionCandidates (all, scale (0, "harmonic"));
    ASSERT_FALSE (harmonic.empty());
    for (const auto& p : harmonic)
    {
        EXPECT_TRUE (p.mode == "minor" || p.mode == "dorian" || p.mode == "phrygian") << p.id;
        EXPECT_EQ (p.why.rfind ("mode " + p.mode + " (its family)", 0), 0u) << p.id;
    }
}

TEST (ProgressionById, SpellsARowAtARichness)
{
    const auto sevenths = progressionById ("pop-axis", scale (0, "major"), 1);
    ASSERT_TRUE (sevenths.has_value());
    EXPECT_EQ (sevenths->richness, 1);
    const std::vector<Chord> chords { { 0, "M7", 4, -1 }, { 7, "7", 4, -1 }, { 9, "m7", 4, -1 },
        { 5, "M7", 4, -1 } };
    EXPECT_EQ (sevenths->chords, chords);
    EXPECT_EQ (sevenths->track.beats, 16.0);
    ASSERT_EQ (sevenths->track.spans.size(), 4u);
    const int roots[] { 0, 7, 9, 5 };
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (sevenths->track.spans[i].start, 4.0 * double (i));
        EXPECT_EQ (sevenths->track.spans[i].root, roots[i]);
    }
    ASSERT_EQ (sevenths->tones.size(), 4u);
    EXPECT_EQ (sevenths->tones[0].colour, (std::vector<int32_t> { 2, 9, 11 }));
    EXPECT_EQ (sevenths->tones[1].avoid, (std::vector<int32_t> { 0 }));
    EXPECT_EQ (sevenths->genres.front(), "house");
    EXPECT_EQ (sevenths->moods, (std::vector<std::string> { "uplifting", "anthemic", "bittersweet" }));

    const auto triads = progressionById ("pop-axis", scale (0, "major"), 0);
    ASSERT_TRUE (triads.has_value());
    std::vector<std::string> qualities;
    for (const auto& c : triads->chords)
        qualities.push_back (c.quality);
    EXPECT_EQ (qualities, (std::vector<std::string> { "M", "M", "m", "M" }));
    // Both values lie outside 0 to 2 and are stored as -1, which selects the written quality.
    for (const int odd : { 5, -3 })
    {
        const auto written = progressionById ("pop-axis", scale (0, "major"), odd);
        ASSERT_TRUE (written.has_value());
        EXPECT_EQ (written->richness, -1);
        EXPECT_EQ (written->chords[1].quality, "M");
    }

    // On tonic 7 roots and basses move together: the second step has root 7 over bass 11, so 14
    // wraps to 2 and 18 wraps to 6.
    const auto walk = progressionById ("i-v-vi-iii-iv-i-iv-v", scale (7, "major"), -1);
    ASSERT_TRUE (walk.has_value());
    ASSERT_EQ (walk->track.spans.size(), 8u);
    for (const auto& s : walk->track.spans)
        EXPECT_EQ (s.beats, 2.0);
    EXPECT_EQ (walk->track.spans[1].root, 2);
    EXPECT_EQ (walk->track.spans[1].bass, 6);
    EXPECT_EQ (walk->track.spans[3].root, 11);
    EXPECT_EQ (walk->track.spans[3].quality, "m");
    EXPECT_EQ (walk->track.spans[3].bass, 2);
    EXPECT_EQ (walk->track.spans[5].root, 7);
    EXPECT_EQ (walk->track.spans[5].bass, 11);

    EXPECT_FALSE (progressionById ("no-such-row", scale (0, "major"), 0).has_value());
    EXPECT_FALSE (progressionById ("Pop-Axis", scale (0, "major"), 0).has_value());
}

TEST (LibraryOptions, OneOptionPerRootSequenceAndTheChoiceFirst)
{
    ProgressionQuery q;
    q.count = 6;
    const auto major = libraryOptions ("", q, scale (0, "major"), 78);
    ASSERT_FALSE (major.empty());
    // The four rows counted here share one root sequence, so exactly one may survive.
    int zeroFive = 0;
    std::set<std::string> keys;
    for (const auto& o : major)
    {
        EXPECT_TRUE (keys.insert (rootSequenceKey (o.track)).second) << o.id;
        zeroFive += o.id == "maj7-two-step" || o.id == "afro-two-chord" || o.id == "blues-two-step"
            || o.id == "cliche";
        EXPECT_GE (o.strength, 0.0f);
        EXPECT_LE (o.strength, 1.0f);
    }
    EXPECT_EQ (zeroFive, 1);
    EXPECT_EQ (major.front().strength, 1.0f);

    const auto minor = libraryOptions ("", q, scale (0, "minor"), 78);
    int oneRoot = 0;
    for (const auto& o : minor)
        oneRoot += o.id == "drone" || o.id == "minor-stab" || o.id == "one-note";
    EXPECT_EQ (oneRoot, 1);

    // A minor scale drops pop-axis from the ranking, so it comes in by id with score 0 and thus
    // strength 0. It still goes first and is spelled on tonic 9.
    const auto chosen = libraryOptions ("pop-axis", q, scale (9, "minor"), 3);
    ASSERT_EQ (chosen.size(), 3u);
    EXPECT_EQ (chosen[0].id, "pop-axis");
    EXPECT_EQ (chosen[0].why, "the producer's choice");
    EXPECT_EQ (chosen[0].strength, 0.0f);
    EXPECT_EQ (chosen[0].track.spans[0].root, 9) << "spelled on the minor tonic";
    EXPECT_EQ (chosen[0].track.spans[0].quality, "M");
    EXPECT_NE (chosen[1].id, "pop-axis");

    const auto ranked = libraryOptions ("minor-axis", q, scale (9, "minor"), 2);
    ASSERT_EQ (ranked.size(), 2u);
    EXPECT_EQ (ranked[0].id, "minor-axis");
    EXPECT_NE (ranked[0].why, "the producer's choice") << "a ranked choice keeps its reasons";
    // An unknown choice adds nothing, and the ranking fills both places.
    EXPECT_EQ (libraryOptions ("nothing", q, scale (9, "minor"), 2).size(), 2u);
    EXPECT_TRUE (libraryOptions ("", q, scale (9, "minor"), 0).empty());
}

TEST (RootSequenceKey, MergesRepeatedRoots)
{
    ChordTrack t;
    t.beats = 16;
    // The two spans on 5 differ in quality yet merge, since the key looks at roots alone.
    t.spans = { { 0, 4, 9, "m", -1 }, { 4, 4, 5, "M", -1 }, { 8, 4, 5, "M7", -1 }, { 12, 4, 0, "M", -1 } };
    EXPECT_EQ (rootSequenceKey (t), "9 5 0 ");
    EXPECT_EQ (rootSequenceKey (ChordTrack {}), "");
}
} // namespace
