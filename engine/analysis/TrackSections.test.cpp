/*
 * Tests section finding on synthetic bars whose results can be worked out by hand. barOf makes one
 * bar, blocks strings bars together from a letter layout, and trackOf wraps them in a track for
 * findTrackSections. The scoring helpers and placeCues are also called directly with small inputs,
 * which pins their exact constants and limits.
 */
#include "kobu/analysis/TrackSections.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace kobu;

// The chroma forms a major triad on root, with the modulo wrapping it into the 12 pitch classes:
// root 5 fills 5, 9 and 0. The onset counts for low and high are fixed fractions of the total.
TrackAnalysis::Bar barOf (float low, float mid, float high, float onsets, int root)
{
    TrackAnalysis::Bar b;
    b.lowDb = low;
    b.midDb = mid;
    b.highDb = high;
    b.loudness = (low + mid + high) / 3.0f;
    b.onsets = onsets;
    b.lowOnsets = onsets / 4.0f;
    b.highOnsets = onsets / 2.0f;
    b.chroma[static_cast<std::size_t> (root % 12)] = 0.5f;
    b.chroma[static_cast<std::size_t> ((root + 4) % 12)] = 0.3f;
    b.chroma[static_cast<std::size_t> ((root + 7) % 12)] = 0.2f;
    return b;
}

/** A record at 120 BPM (2 s bars) from 0 holding these bars. */
TrackAnalysis trackOf (std::vector<TrackAnalysis::Bar> bars, int32_t phraseBar = 0)
{
    TrackAnalysis a;
    a.bpm = 120.0;
    // The length is exactly that of the bars, so the last one lies fully inside the track and
    // findTrackSections counts them all.
    a.seconds = 2.0 * static_cast<double> (bars.size ());
    a.phraseBar = phraseBar;
    for (std::size_t i = 0; i < bars.size (); ++i)
        bars[i].startSec = 2.0 * static_cast<double> (i);
    a.bars = std::move (bars);
    return a;
}

// Letter 'A' gives bars strong in the low band with root 0; any other letter gives bars strong in
// the mid and high bands with root 5. Bars of one letter are identical, so novelty arises just
// around block edges.
std::vector<TrackAnalysis::Bar> blocks (std::initializer_list<std::pair<char, int>> layout)
{
    std::vector<TrackAnalysis::Bar> bars;
    for (const auto& [kind, count] : layout)
        for (int i = 0; i < count; ++i)
            bars.push_back (kind == 'A' ? barOf (-10, -20, -30, 16, 0) : barOf (-30, -12, -18, 4, 5));
    return bars;
}

TEST (TrackSections, PhrasePriorAndLengthPenalty)
{
    // Negative offsets stand for bar lines ahead of the phrase bar and must rate the same as their
    // positive counterparts.
    const struct
    {
        int32_t offset;
        double prior;
    } cases[] = { { 0, 1.0 }, { 32, 1.0 }, { -32, 1.0 }, { 16, 0.75 }, { -16, 0.75 }, { 8, 0.45 }, { 4, 0.2 },
        { 3, -0.3 }, { -3, -0.3 }, { 2, 0.05 }, { 6, 0.05 }, { 64, 1.0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (phrasePrior (c.offset), c.prior) << c.offset;

    // Phrase bar 6 on a 100-bar track: bar lines measured from it.
    EXPECT_DOUBLE_EQ (phrasePrior (6 - 6), 1.0);
    EXPECT_DOUBLE_EQ (phrasePrior (38 - 6), 1.0);
    EXPECT_DOUBLE_EQ (phrasePrior (22 - 6), 0.75);
    EXPECT_DOUBLE_EQ (phrasePrior (14 - 6), 0.45);
    // From here the sections have lengths 32, 16, 8, 4, 3, 1, 5 and 12. The 4-bar one gets -0.3
    // through the short-section branch, the 12-bar one as a plain multiple of 4.
    EXPECT_EQ (sectionLengthPenalty (6, 38, 6, false), 0.0);
    EXPECT_EQ (sectionLengthPenalty (6, 22, 6, false), -0.05);
    EXPECT_EQ (sectionLengthPenalty (6, 14, 6, false), -0.15);
    EXPECT_EQ (sectionLengthPenalty (6, 10, 6, false), -0.3) << "4 bars from a phrase line";
    EXPECT_EQ (sectionLengthPenalty (7, 10, 6, false), -2.0) << "3 bars off the phrase grid";
    EXPECT_EQ (sectionLengthPenalty (6, 7, 6, false), -1e9);
    EXPECT_EQ (sectionLengthPenalty (6, 11, 6, false), -0.6);
    EXPECT_EQ (sectionLengthPenalty (6, 18, 6, false), -0.3);
    EXPECT_EQ (sectionLengthPenalty (6, 7, 6, true), 0.0) << "the track's end costs nothing";
}

TEST (TrackSections, MeanVectorsDistancesAndLabels)
{
    // Three 4-bar stretches with first entries 0, 1.2 and 1.3, placed on either side of the
    // labelling limit of 1.25.
    std::vector<BarVector> bars (12);
    for (std::size_t i = 4; i < 8; ++i)
        bars[i][0] = 1.2;
    for (std::size_t i = 8; i < 12; ++i)
        bars[i][0] = 1.3;
    // Bars 2 to 5 hold two zeros and two 1.2, which average 0.6. The calls after it reach past
    // either end of the list and must be clamped.
    EXPECT_DOUBLE_EQ (meanBarVector (bars, 2, 6)[0], 0.6);
    EXPECT_DOUBLE_EQ (meanBarVector (bars, -5, 1)[0], 0.0);
    EXPECT_EQ (meanBarVector (bars, 20, 30), BarVector {}) << "an empty range";
    EXPECT_DOUBLE_EQ (meanBarVector (bars, 10, 99)[0], 1.3);
    BarVector x {}, y {};
    // A 3-4-5 triangle across two entries. Index 18 is the highest one findTrackSections fills, 7
    // measurements plus 12 chroma values, so the distance must cover the chroma part too.
    x[3] = 3.0;
    y[18] = 4.0;
    EXPECT_DOUBLE_EQ (barVectorDistance (x, y), 5.0);

    EXPECT_EQ (sectionLabels (bars, { 0, 4, 8 }), (std::vector<int32_t> { 0, 0, 1 }))
        << "1.2 from kind 0 takes it, 1.3 starts a kind";
    // A kind keeps the mean of the section that made it: the third section (1.2)
    // lies within 1.25 of kind 0 and of kind 1 (1.3 → 0.1): the first wins.
    std::vector<BarVector> three (12);
    for (std::size_t i = 4; i < 8; ++i)
        three[i][0] = 1.3;
    for (std::size_t i = 8; i < 12; ++i)
        three[i][0] = 1.2;
    EXPECT_EQ (sectionLabels (three, { 0, 4, 8 }), (std::vector<int32_t> { 0, 1, 0 }));
}

TEST (TrackSections, ThreeBlocksGiveTwoBoundariesAndARepeat)
{
    auto a = trackOf (blocks ({ { 'A', 16 }, { 'B', 16 }, { 'A', 16 } }));
    // A leftover part from before the call, which must be gone afterwards; otherwise the count of
    // three below fails.
    a.parts.push_back ({});
    findTrackSections (a);
    ASSERT_EQ (a.parts.size (), 3u);
    EXPECT_EQ (a.parts[0].startBar, 0);
    EXPECT_EQ (a.parts[1].startBar, 16);
    EXPECT_EQ (a.parts[2].startBar, 32);
    EXPECT_EQ (a.parts[2].bars, 16);
    EXPECT_EQ (a.parts[0].label, 0);
    EXPECT_EQ (a.parts[1].label, 1);
    EXPECT_EQ (a.parts[2].label, 0);
    EXPECT_EQ (a.parts[0].strength, 1.0f);
    EXPECT_GT (a.parts[1].strength, 0.0f);
    for (const auto& p : a.parts)
        EXPECT_FALSE (p.isShort);

    // The sections give cues at 0, 16 and 32, and no gap exceeds 32 bars. The fourth comes from
    // the top-up, where the 16-bar grid is already used up and the 8-bar grid supplies a bar
    // inside a section.
    ASSERT_GE (a.cues.size (), 4u);
    ASSERT_LE (a.cues.size (), 8u);
    EXPECT_EQ (a.cues[0].bar, 0);
    EXPECT_EQ (a.cues[0].strength, 1.0f);
    bool sawThird = false, sawInside = false;
    for (std::size_t i = 0; i < a.cues.size (); ++i)
    {
        const auto& c = a.cues[i];
        EXPECT_DOUBLE_EQ (c.timeSec, 2.0 * c.bar);
        // Each cue lasts until the next one, and the final cue until the end at bar 48.
        EXPECT_EQ (c.bars, (i + 1 < a.cues.size () ? a.cues[i + 1].bar : 48) - c.bar);
        if (i > 0)
        {
            EXPECT_GT (c.bar, a.cues[i - 1].bar);
        }
        if (c.bar == 32)
        {
            sawThird = true;
            EXPECT_EQ (c.repeatOf, 0) << "the third section repeats the first";
            EXPECT_EQ (c.label, 0);
        }
        else if (c.bar % 16 != 0)
        {
            sawInside = true;
            EXPECT_EQ (c.repeatOf, -1) << "a cue inside a section repeats nothing";
        }
        if (c.bar == 16)
        {
            EXPECT_EQ (c.repeatOf, -1);
        }
    }
    EXPECT_TRUE (sawThird);
    EXPECT_TRUE (sawInside);
}

TEST (TrackSections, AShortTrackIsOneSectionAndALoneSectionGetsFourCues)
{
    auto twelve = trackOf (blocks ({ { 'A', 12 } }));
    findTrackSections (twelve);
    ASSERT_EQ (twelve.parts.size (), 1u);
    EXPECT_EQ (twelve.parts[0].bars, 12);
    EXPECT_FALSE (twelve.parts[0].isShort) << "the last section is never short";

    // A change at bar 10 of 12: lines 10 and 11 are never boundaries.
    auto late = trackOf (blocks ({ { 'A', 10 }, { 'B', 2 } }));
    findTrackSections (late);
    ASSERT_FALSE (late.parts.empty ());
    // The parts must still cover the track to its last counted bar, wherever the boundary falls.
    EXPECT_EQ (late.parts.back ().startBar + late.parts.back ().bars, 12);
    for (const auto& p : late.parts)
        EXPECT_LT (p.startBar, 10);

    // With no novelty at all, gap filling adds bars 16 and 32. The remaining 32-bar gap is short
    // enough, so the top-up to four cues adds 48.
    auto lone = trackOf (blocks ({ { 'A', 64 } }));
    findTrackSections (lone);
    ASSERT_EQ (lone.parts.size (), 1u);
    ASSERT_EQ (lone.cues.size (), 4u);
    EXPECT_EQ (lone.cues[0].bar, 0);
    for (const auto& c : lone.cues)
        EXPECT_EQ (c.bar % 16, 0) << c.bar;

    // Stale entries are put in first, because clearing has to happen before the early return for a
    // missing bar 0.
    TrackAnalysis none;
    none.parts.push_back ({});
    none.cues.push_back ({});
    findTrackSections (none);
    EXPECT_TRUE (none.parts.empty () && none.cues.empty ()) << "no bar 0: nothing";
}

TEST (TrackSections, AShortSectionBetweenLongOnes)
{
    // The 3-bar block starts at bar 16, on the 8-bar grid, so its length costs 0.3 instead of 2.0
    // and the change in sound can pay for both boundaries.
    auto a = trackOf (blocks ({ { 'A', 16 }, { 'B', 3 }, { 'A', 13 }, { 'B', 16 } }));
    findTrackSections (a);
    bool sawShort = false;
    for (std::size_t i = 0; i < a.parts.size (); ++i)
    {
        EXPECT_EQ (a.parts[i].isShort, a.parts[i].bars <= 4 && i + 1 < a.parts.size ());
        sawShort = sawShort || a.parts[i].isShort;
    }
    EXPECT_TRUE (sawShort) << "the 3-bar block stands as its own short section";
}

TEST (TrackSections, GapFillingMakesRoomOnlyWhereNeighboursStayClose)
{
    // Builds adjoining parts with none marked short, so the 4-bar minimum between cues applies
    // without exception.
    const auto partsAt = [] (std::vector<int32_t> starts, int32_t u)
    {
        std::vector<TrackAnalysis::TrackPart> parts;
        for (std::size_t i = 0; i < starts.size (); ++i)
            parts.push_back (
                { starts[i], (i + 1 < starts.size () ? starts[i + 1] : u) - starts[i], 0, 0.5f, false });
        return parts;
    };

    // Eight cues from the sections and a 44-bar gap: bar 80 goes in, the
    // weakest cue whose neighbours stay within 32 bars (bar 24) gives way.
    std::vector<double> g (101, 0.0);
    for (const int32_t b : { 8, 16, 32, 40, 48, 56 })
        g[static_cast<std::size_t> (b)] = 0.5;
    g[24] = 0.2;
    // The gap from 56 to 100 contains no section start, so the 16-bar grid offers 64, 80 and 96,
    // and 80 wins by its novelty. Bar 24 scores 0.8625 * 0.2 = 0.1725, less than the other
    // removable cues, and dropping it leaves 16 bars between 16 and 32.
    g[80] = 0.9;
    const auto made = placeCues (partsAt ({ 0, 8, 16, 24, 32, 40, 48, 56 }, 100), g, 0);
    EXPECT_EQ (made, (std::vector<int32_t> { 0, 8, 16, 32, 40, 48, 56, 80 }));

    // Cues 17 bars apart: no cue can give way, so the 40-bar gap stays open.
    const std::vector<int32_t> spaced { 0, 17, 34, 51, 68, 85, 102, 119 };
    // Removing an inner cue would leave 34 bars between its neighbours, and removing the last
    // would leave 57 to the end.
    const auto kept = placeCues (partsAt (spaced, 159), std::vector<double> (160, 0.0), 0);
    EXPECT_EQ (kept, spaced);

    // Cue list {0, 40} on 100 bars: the 60-bar gap takes a section start inside 44..96.
    const auto two = placeCues (partsAt ({ 0, 40, 70 }, 100), std::vector<double> (101, 0.0), 0);
    EXPECT_NE (std::find (two.begin (), two.end (), 70), two.end ());
}
} // namespace
