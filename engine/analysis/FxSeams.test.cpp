/*
 * Pins down, with hand-built shapes and tiny songs, how an effect sound is described, where it
 * lands at the changes between a song's sections and which of several candidates suits a song. No
 * audio is measured: shapeOf makes the shape, songOf makes sections plus a playing order, and the
 * calls under test turn both into placements or reason texts. Those texts are compared word for
 * word, so rewording a message breaks tests here. Beat counts follow from seconds, tempo and
 * four-beat bars.
 */
#include "kobu/analysis/FxSeams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace kobu::fx;
using kobu::library::SongSheet;

constexpr int kIntro = 0, kVerse = 1, kBuildUp = 2, kChorus = 3, kBridge = 5;

FxShape shapeOf (ShapeKind kind, double seconds, double peak)
{
    FxShape s;
    s.shape = kind;
    s.seconds = seconds;
    s.peakSeconds = peak;
    s.confidence = 0.8;
    return s;
}

/** Sections of the given types, bars and names, played in the order. */
SongSheet songOf (const std::vector<std::pair<int, int>>& typesAndBars, std::vector<int> order)
{
    static const char* const names[] = { "intro", "verse", "build-up", "chorus", "post-chorus", "bridge" };
    SongSheet song;
    for (const auto& [type, bars] : typesAndBars)
    {
        kobu::library::SongSection s;
        s.type = type;
        s.bars = bars;
        s.name = names[type];
        song.sections.push_back (s);
    }
    // The order holds indices into the sections, not section types, and is taken unchecked, so a
    // test can pass repeats or indices that point nowhere.
    song.order = std::move (order);
    song.anchor = 0;
    return song;
}

bool anyHas (const std::vector<std::string>& texts, const std::string& part)
{
    for (const auto& t : texts)
        if (t.find (part) != std::string::npos)
            return true;
    return false;
}

TEST (DescribeShape, OneLineAtATempoAndWithout)
{
    // 7.5 s at 120 BPM are 15 beats, or 3.75 bars, shown as 3.8.
    EXPECT_EQ (describeShape (shapeOf (ShapeKind::Rise, 7.5, 7.3), 120.0),
        "rise \xc2\xb7 7.5 s (3.8 bars at 120) \xc2\xb7 peak at 7.3 s \xc2\xb7 not tonal \xc2\xb7 sure 0.80");
    auto hit = shapeOf (ShapeKind::Hit, 1.25, 0.0);
    hit.reversed = true;
    hit.tonal = true;
    hit.pitchClass = 4;
    hit.confidence = 0.6;
    // A tempo of 0 drops the bars part. 1.25 is an exact tie in binary and must show as 1.3;
    // rounding halves to even would print 1.2.
    EXPECT_EQ (describeShape (hit, 0.0),
        "hit (reversed) \xc2\xb7 1.3 s \xc2\xb7 peak at 0.0 s \xc2\xb7 tonal \xc2\xb7 sure 0.60");
    hit.pitchClass = -1;
    EXPECT_NE (describeShape (hit, 0.0).find ("\xc2\xb7 not tonal"), std::string::npos)
        << "tonal needs a pitch";
    EXPECT_EQ (describeShape (FxShape {}, 90.0).substr (0, 7), "unknown");
}

TEST (SeamKinds, TheChorusTestComesFirst)
{
    const int order[] = { kIntro, kVerse, kChorus, kBridge, kChorus };
    // Each pair shares a section with the next one. The last, bridge to chorus, also leaves a
    // breakdown, but the chorus wins.
    const Seam expected[] = { Seam::Section, Seam::Drop, Seam::IntoBreakdown, Seam::Drop };
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ (seamKind (order[p], order[p + 1]), expected[p]) << p;
    EXPECT_EQ (seamKind (kBridge, kVerse), Seam::OutOfBreakdown);
    EXPECT_EQ (seamKind (kBridge, kBridge), Seam::IntoBreakdown);
    EXPECT_STREQ (seamWord (Seam::Section), "a section in");
    EXPECT_STREQ (seamWord (Seam::OutOfBreakdown), "out of the breakdown");
    EXPECT_STREQ (seamWord (static_cast<Seam> (7)), "a seam");
}

TEST (PlaceOnSeams, ASectionFollowedByItselfIsNoSeamButCountsForTheClass)
{
    // One chorus played three times: the same cell follows itself, so nothing is placed and
    // nothing is refused, which is why the reasons stay empty too.
    const auto song = songOf ({ { kChorus, 8 } }, { 0, 0, 0 });
    std::vector<std::string> reasons;
    EXPECT_TRUE (placeOnSeams (shapeOf (ShapeKind::Hit, 1.0, 0.0), song, 120.0, 1.0, &reasons).empty ());
    EXPECT_TRUE (reasons.empty ());
    EXPECT_EQ (placementClass (ShapeKind::Rise, song), 0);
    EXPECT_EQ (placementClass (ShapeKind::Hit, song), 1);
    EXPECT_EQ (placementClass (ShapeKind::Fall, song), 2);
    EXPECT_EQ (placementClass (ShapeKind::Atmosphere, song), -1);
    EXPECT_EQ (placementClass (ShapeKind::Unknown, song), -1);

    // Only 0 -> 1 joins two real sections; the pairs that touch 7 or -1 must be skipped, not read
    // out of range.
    const auto intoBreak = songOf ({ { kVerse, 8 }, { kBridge, 8 } }, { 0, 1, 7, -1 });
    EXPECT_EQ (placementClass (ShapeKind::Atmosphere, intoBreak), 3);
    EXPECT_EQ (placementClass (ShapeKind::Hit, intoBreak), -1)
        << "indices outside the sections count for nothing";
}

TEST (PlaceOnSeams, ARiseLeadsInWhenItsPeakFitsTheSectionBefore)
{
    // 16 s to the peak at 120 BPM: 32 beats of lead.
    const auto rise = shapeOf (ShapeKind::Rise, 17.0, 16.0);
    std::vector<std::string> reasons;
    const auto short4 = songOf ({ { kBuildUp, 4 }, { kChorus, 8 } }, { 0, 1 });
    EXPECT_TRUE (placeOnSeams (rise, short4, 120.0, 1.0, &reasons).empty ());
    ASSERT_EQ (reasons.size (), 1u);
    EXPECT_EQ (reasons[0],
        "build-up -> chorus (the drop): does not fit \xe2\x80\x94 rise too long to peak on the drop's one: "
        "32 beats of "
        "lead");

    // Eight bars are exactly the 32 beats of lead, so the start is beat 32 - 32 = 0 and an equal
    // length still fits. All 17 s last 34 beats, so the final two ring on past the seam.
    const auto long8 = songOf ({ { kBuildUp, 8 }, { kChorus, 8 } }, { 0, 1 });
    reasons.clear ();
    const auto placed = placeOnSeams (rise, long8, 120.0, 1.0, &reasons);
    EXPECT_TRUE (reasons.empty ());
    ASSERT_EQ (placed.size (), 1u);
    EXPECT_EQ (placed[0].cell, 0) << "the section before the seam holds it";
    EXPECT_DOUBLE_EQ (placed[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ (placed[0].lengthBeats, 34.0);
    EXPECT_EQ (placed[0].seam, Seam::Drop);
    EXPECT_EQ (
        placed[0].text, "build-up -> chorus (the drop): rise peaking on the drop's one: 32 beats of lead");

    // At 240 BPM the 16 s would be 64 beats, twice the section. The factor 2.0 has to bring the
    // lead down again, as playback at double speed would.
    EXPECT_EQ (placeOnSeams (rise, long8, 240.0, 2.0, nullptr).size (), 1u) << "no reasons list is fine";
    EXPECT_TRUE (placeOnSeams (rise, long8, 0.0, 1.0, &reasons).empty ()) << "no tempo";
    EXPECT_TRUE (placeOnSeams (FxShape {}, long8, 120.0, 1.0, &reasons).empty ()) << "an unknown kind";
}

TEST (PlaceOnSeams, ACellThatWouldAlsoLeadIntoAnotherKindOfSeamIsRefused)
{
    // 10 s to the peak: 20 beats, more than the 4-bar chorus, less than the 8-bar verse.
    const auto rise = shapeOf (ShapeKind::Rise, 12.0, 10.0);
    // The rise would fit the verse before the chorus, starting on beat 32 - 20 = 12. But the same
    // verse cell is played again before the bridge, and its notes would sound there too. The
    // second refusal is plain length: 20 beats against the chorus's 16.
    const auto song = songOf ({ { kVerse, 8 }, { kChorus, 4 }, { kBridge, 8 } }, { 0, 1, 0, 2 });
    std::vector<std::string> reasons;
    EXPECT_TRUE (placeOnSeams (rise, song, 120.0, 1.0, &reasons).empty ());
    ASSERT_EQ (reasons.size (), 2u);
    EXPECT_EQ (reasons[0],
        "verse -> chorus (the drop): its cell also leads into a seam a rise does not serve, and one cell "
        "plays the "
        "same note at both");
    EXPECT_TRUE (anyHas (reasons, "chorus -> verse (a section in): does not fit"));
}

TEST (PlaceOnSeams, HitsStartOnTheOneOnceAPlaceAndCellsHaveALimit)
{
    const auto hit = shapeOf (ShapeKind::Hit, 2.0, 0.0);
    // Verse to chorus comes twice, but both times the hit belongs in cell 1 at the same start, so
    // one placement covers them. The chorus -> verse change in between yields neither a placement
    // nor a reason.
    const auto twice = songOf ({ { kVerse, 8 }, { kChorus, 8 } }, { 0, 1, 0, 1 });
    std::vector<std::string> reasons;
    const auto placed = placeOnSeams (hit, twice, 120.0, 1.0, &reasons);
    ASSERT_EQ (placed.size (), 1u) << "the same cell and start once";
    EXPECT_EQ (placed[0].cell, 1) << "the section after the seam holds it";
    EXPECT_EQ (placed[0].text, "verse -> chorus (the drop): hit on the drop's one");
    EXPECT_TRUE (reasons.empty ());

    const auto huge = songOf ({ { kVerse, 8 }, { kChorus, 80 } }, { 0, 1, 0, 1 });
    EXPECT_TRUE (placeOnSeams (hit, huge, 120.0, 1.0, &reasons).empty ());
    EXPECT_EQ (reasons,
        (std::vector<std::string> {
            "verse -> chorus (the drop): its cell is 80 bars, a part is at most 64 \xe2\x80\x94 it "
            "would play twice" }))
        << "each reason once";

    // 30 s are 60 beats, but the bridge has only 4 * 4 = 16. Unlike a rise, an atmosphere that is
    // too long is shortened, not refused.
    const auto bed = shapeOf (ShapeKind::Atmosphere, 30.0, 3.0);
    const auto breakdown = songOf ({ { kChorus, 8 }, { kBridge, 4 } }, { 0, 1, 0 });
    const auto under = placeOnSeams (bed, breakdown, 120.0, 1.0, nullptr);
    ASSERT_EQ (under.size (), 1u);
    EXPECT_EQ (under[0].cell, 1);
    EXPECT_DOUBLE_EQ (under[0].lengthBeats, 16.0) << "cut to the bridge";
    EXPECT_EQ (under[0].seam, Seam::IntoBreakdown);
}

TEST (PickForSong, TheMostWantedKindThenTheFirstThatFitsThenTheShortest)
{
    const auto song = songOf ({ { kBuildUp, 2 }, { kChorus, 8 } }, { 0, 1 });
    std::string reason = "untouched";
    EXPECT_EQ (pickForSong ({}, song, 120.0, &reason), -1);
    EXPECT_EQ (reason, "untouched");

    const std::vector<FxCandidate> hitThenRise = { { "/fx/hit.wav", shapeOf (ShapeKind::Hit, 1.0, 0.0) },
        { "/fx/rise.wav", shapeOf (ShapeKind::Rise, 4.0, 3.5) } };
    // The rise wins although the hit is listed first: its peak at 3.5 s needs 7 beats and the
    // build-up has 8. The return value counts from 0, the text from 1.
    EXPECT_EQ (pickForSong (hitThenRise, song, 120.0, &reason), 1);
    EXPECT_EQ (reason, "the first rise whose every placement fits (#2)");

    const std::vector<FxCandidate> unknown = { { "/fx/a.wav", std::nullopt }, { "/fx/b.wav", FxShape {} } };
    EXPECT_EQ (pickForSong (unknown, song, 120.0, &reason), 0);
    EXPECT_EQ (reason, "no measured shape this song wants: the crate's first");

    // Two rises far too long to lead into 2 bars: the shorter, or the earlier.
    const std::vector<FxCandidate> tooLong = { { "/fx/long.wav", shapeOf (ShapeKind::Rise, 20.0, 19.0) },
        { "/fx/hit.wav", shapeOf (ShapeKind::Hit, 0.5, 0.0) },
        { "/fx/shorter.wav", shapeOf (ShapeKind::Rise, 15.0, 14.0) } };
    // Leads of 38 and 28 beats cannot fit into 8, but the kind is settled before the fit: the hit
    // between them is shorter than both rises and still passed over.
    EXPECT_EQ (pickForSong (tooLong, song, 120.0, &reason), 2);
    EXPECT_EQ (reason, "no rise fits every seam: the shortest (#3)");
    const std::vector<FxCandidate> equal = { { "/fx/a.wav", shapeOf (ShapeKind::Rise, 15.0, 14.0) },
        { "/fx/b.wav", shapeOf (ShapeKind::Rise, 15.0, 13.0) } };
    // Both last 15 s; the peaks differ but play no part, so the earlier one stays.
    EXPECT_EQ (pickForSong (equal, song, 120.0, nullptr), 0);

    const auto breakdown = songOf ({ { kVerse, 8 }, { kBridge, 8 } }, { 0, 1 });
    const std::vector<FxCandidate> bedAndHit = { { "/fx/hit.wav", shapeOf (ShapeKind::Hit, 1.0, 0.0) },
        { "/fx/bed.wav", shapeOf (ShapeKind::Atmosphere, 20.0, 5.0) } };
    // A hit has no class in a song whose one seam leads into a bridge. The bed's 40 beats exceed
    // the bridge's 32 and still count as fitting, since it can be cut.
    EXPECT_EQ (pickForSong (bedAndHit, breakdown, 120.0, &reason), 1);
    EXPECT_EQ (reason, "the first atmosphere whose every placement fits (#2)");
}
} // namespace
