/*
 * Checks how chord progressions are fitted to a melodic line, from laying a table row over a loop
 * to ranking the results. Small builders make lines and hearings by hand, and the tests follow the
 * path of the data: a hearing becomes a line of weighted sixteenths, the line is scored against
 * candidate progressions, and the candidates become a ladder or a list of options. No test depends
 * on another, as each builds its own input.
 */
#include "kobu/harmony/LineFit.h"

#include "kobu/harmony/ChordHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using namespace kobu::harmony;
using kobu::Note;

const ProgressionDef& row (std::string_view id)
{
    for (const auto& r : progressionTable())
        if (r.id == id)
            return r;
    throw std::runtime_error ("no row");
}

std::vector<double> lengths (const std::vector<ChordSpan>& spans)
{
    std::vector<double> out;
    for (const auto& s : spans)
        out.push_back (s.beats);
    return out;
}

TEST (LayOut, FitsRowsToTheLoopOrRefusesThem)
{
    std::vector<ChordSpan> spans;
    // The one vector is reused throughout, and a successful call replaces what it held: after the
    // single span of the drone, the next row leaves two spans and not three.
    ASSERT_TRUE (row ("drone").layOut (0, 0, 4, spans));
    EXPECT_EQ (lengths (spans), (std::vector<double> { 4 }));
    ASSERT_TRUE (row ("minor-i-vi").layOut (0, 0, 4, spans));
    EXPECT_EQ (lengths (spans), (std::vector<double> { 2, 2 }));
    EXPECT_FALSE (row ("pop-axis").layOut (0, 0, 4, spans)) << "a chord of one beat";

    ASSERT_TRUE (row ("i-v-vi-iii-iv-i-iv-v").layOut (-1, 0, 16, spans));
    EXPECT_EQ (lengths (spans), std::vector<double> (8, 2.0));
    EXPECT_FALSE (row ("i-v-vi-iii-iv-i-iv-v").layOut (-1, 0, 8, spans));

    // The row divides into twelve equal units. Over 24 beats a unit is 2 beats, giving 8, 4, 4 and
    // four times 2; over 16 beats it would be 1.33, too short to be accepted.
    EXPECT_FALSE (row ("blues-12").layOut (0, 0, 16, spans));
    ASSERT_TRUE (row ("blues-12").layOut (0, 0, 24, spans));
    EXPECT_EQ (lengths (spans), (std::vector<double> { 8, 4, 4, 2, 2, 2, 2 }));

    ASSERT_TRUE (row ("pop-axis").layOut (0, 0, 32, spans));
    EXPECT_EQ (spans.size(), 8u) << "played twice";
    EXPECT_EQ (spans[4].root, 0);
    // With 22 beats the chords keep 4 beats each and the second pass is cut off inside its second
    // chord, leaving 2 beats. A remainder of 1, as with 21, refuses the row.
    ASSERT_TRUE (row ("pop-axis").layOut (0, 0, 22, spans));
    EXPECT_EQ (lengths (spans), (std::vector<double> { 4, 4, 4, 4, 4, 2 }));
    EXPECT_FALSE (row ("pop-axis").layOut (0, 0, 21, spans)) << "it would end with one beat";
    EXPECT_FALSE (row ("pop-axis").layOut (0, 0, 0, spans));

    // The second argument moves roots and basses together, modulo 12: a root 7 above 7 is 14, so
    // 2, and its bass 6 lies four semitones higher. A bass of -1 means none and must not be moved.
    ASSERT_TRUE (row ("i-v-vi-iii-iv-i-iv-v").layOut (-1, 7, 16, spans));
    EXPECT_EQ (spans[1].root, 2);
    EXPECT_EQ (spans[1].bass, 6);
    EXPECT_EQ (spans[0].bass, -1);
}

TEST (SpanText, NamesChordsAndSixteenths)
{
    EXPECT_EQ (spanText ({ { 0, 4, 0, "M", -1 }, { 4, 2, 7, "M", 11 } }), "0M/-1:16 7M/11:8 ");
    LineFitCandidate c;
    c.complexity = 1.5f;
    // Neighbouring spans on one root merge, so m7 and m on 9 give a single onset, and the next
    // root starts at beat 8, which is sixteenth 32. The chordless end is written as -1 but not
    // counted in roots.
    fillRootTexts (
        c, { { 0, 4, 9, "m7", -1 }, { 4, 4, 9, "m", -1 }, { 8, 4, 5, "M7", -1 }, { 12, 4, -1, "", -1 } });
    EXPECT_EQ (c.onsetText, "9@0 5@32 -1@48 ");
    EXPECT_EQ (c.rootText, "9 5 -1 ");
    EXPECT_EQ (c.roots, 2);
    // The share of sevenths comes off the complexity: they fill 8 of the 12 beats that have a
    // chord, so 1.5 - 0.667 leaves about 0.833. The four chordless beats stay out of the divisor.
    EXPECT_DOUBLE_EQ (c.rootComplexity, 1.5 - (4.0 + 4.0) / 12.0);
}

// Steps are sixteenths, four to a beat. The factor 1.3 is the same for each event, so it cancels
// in the ratios that lineFit is checked against.
LoopLine lineOf (const std::vector<std::pair<int, int>>& stepsAndPitches, double beats)
{
    LoopLine line;
    line.beats = beats;
    for (const auto& [step, pitch] : stepsAndPitches)
        line.events.push_back ({ step, pitch, stepWeight (step) * 1.3 });
    return line;
}

TEST (LineFit, ChordTonesHitAndSemitonesAboveOnTheBeatMiss)
{
    const std::vector<ChordSpan> cMajor { { 0, 4, 0, "M", -1 } };
    const auto quarters = lineOf ({ { 0, 60 }, { 4, 60 }, { 8, 60 }, { 12, 60 } }, 4);
    EXPECT_DOUBLE_EQ (lineFit (quarters, cMajor, false), 1.0);
    const auto bass = lineOf ({ { 0, 36 }, { 4, 36 }, { 8, 36 }, { 12, 36 } }, 4);
    EXPECT_DOUBLE_EQ (lineFit (bass, cMajor, true), 1.0) << "every note is the chord's bass";

    // Pitch 65 is F, a semitone above the E of the chord. At step 4, on a beat, its weight is
    // subtracted; at step 5, off the beat, it only enlarges the total.
    const auto fOnBeat = lineOf ({ { 0, 60 }, { 4, 65 } }, 4);
    const double w0 = stepWeight (0) * 1.3, w4 = stepWeight (4) * 1.3;
    EXPECT_DOUBLE_EQ (lineFit (fOnBeat, cMajor, false), (w0 - w4) / (w0 + w4));
    const auto fOffBeat = lineOf ({ { 0, 60 }, { 5, 65 } }, 4);
    const double w5 = stepWeight (5) * 1.3;
    EXPECT_DOUBLE_EQ (lineFit (fOffBeat, cMajor, false), w0 / (w0 + w5));

    // The span in force moves on at its end; no chord counts in the total only.
    const std::vector<ChordSpan> two { { 0, 2, 0, "M", -1 }, { 2, 2, -1, "", -1 } };
    const double w8 = stepWeight (8) * 1.3, w12 = stepWeight (12) * 1.3;
    EXPECT_DOUBLE_EQ (lineFit (quarters, two, false), (w0 + w4) / (w0 + w4 + w8 + w12));
    EXPECT_EQ (lineFit (LoopLine {}, cMajor, false), 0.0);
}

// Sets the flags that lineOfHearing needs, so a test can clear one in a copy and know that the
// refusal came from it. Times and length are in beats.
Hearing beatsHearing (double length, std::vector<Note> notes)
{
    Hearing h;
    h.tonal = true;
    h.voicing = 1;
    h.beats = true;
    h.length = length;
    h.notes = std::move (notes);
    return h;
}

TEST (LineOfHearing, TakesTheHighestNoteOfEachSixteenth)
{
    // Two beats are eight steps. The 48 fills steps 0 to 3, but 60 lies over it at 0 and 1, and 40
    // fills 6 and 7; steps 4 and 5 are silent and give no event.
    const auto h = beatsHearing (2, { { 0, 1, 48, 0.5f }, { 0, 0.5, 60, 1.0f }, { 1.5, 0.5, 40, 0.5f } });
    const Key cMajor { 0, 0, 1, 1 };
    const auto line = lineOfHearing (h, LoopSpan {}, cMajor);
    ASSERT_TRUE (line.has_value());
    EXPECT_EQ (line->beats, 2);
    ASSERT_EQ (line->events.size(), 6u) << "steps 0..3 and 6, 7";
    EXPECT_EQ (line->events[0].pitch, 60);
    // The expected weights equal the step weight times 0.5 plus velocity: 1.0 * (0.5 + 1.0) for
    // the 60 on step 0, and 0.25 * (0.5 + 0.5) for the 48 on step 2.
    EXPECT_DOUBLE_EQ (line->events[0].weight, 1.0 * 1.5);
    EXPECT_EQ (line->events[2].pitch, 48);
    EXPECT_DOUBLE_EQ (line->events[2].weight, 0.25 * 1.0);
    EXPECT_EQ (line->events[4].step, 6);
    EXPECT_TRUE (line->low) << "the upper median, 48, lies below 52";

    EXPECT_FALSE (lineOfHearing (h, LoopSpan {}, Key {}).has_value()) << "a key without tonic";
    auto quiet = h;
    quiet.tonal = false;
    EXPECT_FALSE (lineOfHearing (quiet, LoopSpan {}, cMajor).has_value());
    auto seconds = h;
    seconds.beats = false;
    EXPECT_FALSE (lineOfHearing (seconds, LoopSpan {}, cMajor).has_value());
    EXPECT_FALSE (lineOfHearing (beatsHearing (4, {}), LoopSpan {}, cMajor).has_value());
}

TEST (LineFitCandidates, OtherFamilyRowsLieOnTheRelativeKeyAndEqualChordsCountOnce)
{
    // Tonic 9 with mode 1 is A minor. Its relative major lies three semitones up, on C, which is
    // why pop-axis is expected to start on root 0.
    const Key aMinor { 9, 1, 1, 1 };
    const auto line = lineOf ({ { 0, 57 }, { 16, 60 }, { 32, 64 }, { 48, 57 } }, 16);
    std::vector<std::string> taken;
    const auto fits = lineFitCandidates (line, aMinor, -1, taken);
    ASSERT_FALSE (fits.empty());
    const auto find = [&fits] (const char* id, int tier) -> const LineFitCandidate*
    {
        for (const auto& f : fits)
            if (f.id == id && f.tier == tier)
                return &f;
        return nullptr;
    };
    const auto* pop = find ("pop-axis", 0);
    ASSERT_NE (pop, nullptr);
    const int roots[] { 0, 7, 9, 5 };
    const char* qualities[] { "M", "M", "m", "M" };
    ASSERT_EQ (pop->track.spans.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (pop->track.spans[i].root, roots[i]);
        EXPECT_EQ (pop->track.spans[i].quality, qualities[i]);
    }
    EXPECT_EQ (pop->track.key.tonic, 9) << "the track keeps the line's key";
    // A minor row lies on A itself. (minor-axis plays the chords of the sad
    // axis on C, which came first and took them.)
    const auto* drone = find ("drone", 0);
    ASSERT_NE (drone, nullptr);
    EXPECT_EQ (drone->track.spans[0].root, 9);
    EXPECT_EQ (find ("minor-axis", 0), nullptr);

    const auto count = [&fits] (const char* id)
    {
        return std::count_if (
            fits.begin(), fits.end(), [id] (const LineFitCandidate& f) { return f.id == id; });
    };
    EXPECT_EQ (count ("one-note"), 1) << "a bare root is the same at every richness";
    EXPECT_EQ (count ("pop-axis"), 3) << "as written it is its triads";
    EXPECT_EQ (taken.size(), fits.size());

    for (std::size_t i = 1; i < fits.size(); ++i)
        EXPECT_GE (fits[i - 1].score, fits[i].score);
    std::vector<std::string> again;
    const auto twice = lineFitCandidates (line, aMinor, -1, again);
    ASSERT_EQ (twice.size(), fits.size());
    for (std::size_t i = 0; i < fits.size(); ++i)
        EXPECT_EQ (twice[i].spanText, fits[i].spanText);
}

TEST (ProgressionLadder, QuotasShareThePlacesAroundTheCentre)
{
    // One place belongs to the centre, the rest are split evenly, and what a short side can't use
    // goes to the other. For (1, 6, 7) six places give 3 and 3, but the first side has only 1, so
    // the second gets 5. For (2, 2, 4) the odd place goes to the first side.
    EXPECT_EQ (ladderQuota (1, 6, 7), std::make_pair (1, 5));
    EXPECT_EQ (ladderQuota (2, 2, 4), std::make_pair (2, 1));
    EXPECT_EQ (ladderQuota (5, 5, 1), std::make_pair (0, 0));
    EXPECT_EQ (ladderQuota (6, 1, 7), std::make_pair (5, 1));
    EXPECT_EQ (ladderQuota (0, 0, 7), std::make_pair (0, 0));
}

// A C major tune of four bars over C, F, G and C.
Hearing tune()
{
    std::vector<Note> notes;
    const int bars[4][4] { { 60, 64, 67, 64 }, { 65, 69, 72, 69 }, { 67, 71, 74, 71 }, { 72, 67, 64, 60 } };
    for (int b = 0; b < 4; ++b)
        for (int q = 0; q < 4; ++q)
            notes.push_back ({ 4.0 * b + q, 1.0, bars[b][q], 0.8f });
    return beatsHearing (16, notes);
}

TEST (ProgressionLadder, StandsTheBestFitInTheMiddle)
{
    const Key cMajor { 0, 0, 1, 1 };
    const auto ladder = progressionLadder (tune(), LoopSpan {}, cMajor, -1, 7);
    ASSERT_FALSE (ladder.rungs.empty());
    ASSERT_LE (ladder.rungs.size(), 7u);
    // Must hold before the index is used: chosen is -1 when there is no centre, and the cast would
    // turn that into a huge index.
    ASSERT_GE (ladder.chosen, 0);
    const auto& centre = ladder.rungs[static_cast<std::size_t> (ladder.chosen)];
    EXPECT_GT (centre.fit, 0.8f);
    for (int i = 0; i < ladder.chosen; ++i)
        EXPECT_LE (ladder.rungs[static_cast<std::size_t> (i)].complexity, centre.complexity);
    for (std::size_t i = static_cast<std::size_t> (ladder.chosen) + 1; i < ladder.rungs.size(); ++i)
        EXPECT_GE (ladder.rungs[i].complexity, centre.complexity);
    for (const auto& r : ladder.rungs)
        EXPECT_EQ (r.track.beats, 16.0);

    const auto again = progressionLadder (tune(), LoopSpan {}, cMajor, -1, 7);
    ASSERT_EQ (again.rungs.size(), ladder.rungs.size());
    for (std::size_t i = 0; i < ladder.rungs.size(); ++i)
        EXPECT_EQ (again.rungs[i].id, ladder.rungs[i].id);

    const auto one = progressionLadder (tune(), LoopSpan {}, cMajor, -1, 1);
    ASSERT_EQ (one.rungs.size(), 1u);
    EXPECT_EQ (one.chosen, 0);
    EXPECT_EQ (one.rungs[0].id, centre.id);

    EXPECT_TRUE (progressionLadder (tune(), LoopSpan {}, cMajor, -1, 0).rungs.empty());
    EXPECT_EQ (progressionLadder (tune(), LoopSpan {}, Key {}, -1, 7).chosen, -1);
}

TEST (ProgressionLadder, AWrittenProgressionIsTheCentre)
{
    // Eight beats against a tune of 16: the ladder's fitted rows take the tune's length, so 8
    // tells the seed's own track from a laid-out one.
    ChordTrack written;
    written.beats = 8;
    written.spans = { { 0, 4, 0, "M7", -1 }, { 4, 4, 5, "M", -1 } };
    written.key = { 0, 0, 1, 1 };
    const auto ladder = progressionLadder (tune(), LoopSpan {}, written.key, -1, 5, written);
    ASSERT_GE (ladder.chosen, 0);
    const auto& seed = ladder.rungs[static_cast<std::size_t> (ladder.chosen)];
    EXPECT_EQ (seed.id, "seed");
    EXPECT_EQ (seed.name, "as written");
    EXPECT_EQ (seed.track.beats, 8.0) << "it keeps its own track";
    EXPECT_EQ (seed.tier, 1) << "half its beats are sevenths: 0.5 rounds up";

    ChordTrack empty;
    const auto plain = progressionLadder (tune(), LoopSpan {}, written.key, -1, 5, empty);
    ASSERT_GE (plain.chosen, 0);
    EXPECT_NE (plain.rungs[static_cast<std::size_t> (plain.chosen)].id, "seed") << "no chords: ignored";
}

TEST (LineFitOptions, OnePerRootSequenceWithItsReport)
{
    // The number is rounded to two decimals, and the word root is singular for one. A fit can be
    // negative, since misses subtract, yet strength below must stay within 0 to 1.
    EXPECT_EQ (lineFitReport (0.8349, 1, 3), "fit 0.83 · tier 1 · 3 roots");
    EXPECT_EQ (lineFitReport (1.0, 0, 1), "fit 1.00 · tier 0 · 1 root");
    EXPECT_EQ (lineFitReport (-0.2, 2, 2), "fit -0.20 · tier 2 · 2 roots");

    const Key cMajor { 0, 0, 1, 1 };
    const auto options = lineFitOptions (tune(), LoopSpan {}, cMajor, -1, 5);
    ASSERT_EQ (options.size(), 5u);
    std::set<std::string> rootSequences;
    for (const auto& o : options)
    {
        EXPECT_TRUE (rootSequences.insert (rootSequenceKey (o.track)).second) << o.id;
        EXPECT_EQ (o.why.rfind ("fit ", 0), 0u);
        EXPECT_GE (o.strength, 0.0f);
        EXPECT_LE (o.strength, 1.0f);
    }
    EXPECT_TRUE (lineFitOptions (tune(), LoopSpan {}, cMajor, -1, 0).empty());
    EXPECT_TRUE (lineFitOptions (tune(), LoopSpan {}, Key {}, -1, 5).empty());
}
} // namespace
