/*
 * Checks the score term by term, then the ranking, the candidate lists and the library-wide picks
 * built on it. The small helpers build rows and requests with only the fields a case needs, so
 * that each expected value is a base of 0.4 plus the terms under test. Ranking tests repeat over
 * several seeds where the order must not depend on jitter, and give the expected loser a better
 * score where a flag or the fit has to win.
 */
#include "kobu/library/SampleScoring.h"
#include "LibraryTesting.h"

#include "kobu/library/KitPadNames.h"
#include "kobu/library/TagLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kobu::library;
using kobu::library::test::row;
using kobu::ui::TagLibrary;

namespace
{
// Instrument numbers, chosen across shelves: kick is on shelf 0, drum loops on 3 and bass on 4,
// the first shelf where the key term counts.
constexpr int kKick = 0, kSnare = 2, kHat = 5, kDrumLoops = 9, kBass = 11, kLeads = 14;

// Takes the row by value, so one base row can serve several tempos without being changed.
SampleTags withBpm (SampleTags r, int bpm)
{
    r.bpm = { bpm, 0.95f, TagSource::filename };
    return r;
}

// An empty scale leaves the field unset, which sends keyTerm down its roots-only path. The default
// source is the filename because a root from the audio would score 0.
SampleTags withKey (SampleTags r, std::string root, std::string scale = {}, TagSource source = TagSource::filename)
{
    r.root = { std::move (root), 0.95f, source };
    if (! scale.empty())
        r.scale = { std::move (scale), 0.95f, source };
    return r;
}

// An argument left out stays unset in the request, and its term then adds nothing.
SampleRequest request (std::optional<int> bpm = std::nullopt, std::optional<std::string> root = std::nullopt,
    std::optional<std::string> scale = std::nullopt)
{
    SampleRequest q;
    q.bpm = bpm;
    q.root = std::move (root);
    q.scale = std::move (scale);
    return q;
}

// Leaves kitPad at its default, which makes this a strip and not a pad, so the tempo term applies.
SlotQuery strip (int instrument)
{
    SlotQuery q;
    q.instrument = instrument;
    return q;
}

std::vector<std::string> paths (const RowList& rows)
{
    std::vector<std::string> out;
    for (const auto* r : rows)
        out.push_back (r->path);
    return out;
}

// The list points into the vector, which must outlive it and must not grow meanwhile. Keeping the
// vector's order matters too, as ties in the ranking follow it.
RowList pointers (const std::vector<SampleTags>& rows)
{
    RowList out;
    for (const auto& r : rows)
        out.push_back (&r);
    return out;
}
} // namespace

TEST (SampleScore, TempoTermReadsDoubleAndHalfTime)
{
    const auto base = row ("/l/bass.wav", kBass);
    const float plain = base.score (request(), strip (kBass));
    EXPECT_FLOAT_EQ (plain, 0.4f) << "half the instrument's confidence";

    struct Case
    {
        int asked, rowBpm;
        float term;
    };
    // The cases at 120 sit on the last distance of each band: 1, 4, 10 and 25. For 100 against 249
    // the half is 124 in whole numbers, 24 away, so the row is kept at -2.
    const Case cases[] = {
        { 70, 140, 6.0f }, { 140, 70, 6.0f }, { 120, 121, 6.0f }, { 120, 124, 4.0f }, { 120, 130, 1.0f },
        { 120, 145, -2.0f }, { 120, 95, -2.0f }, { 100, 249, -2.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (withBpm (base, c.rowBpm).score (request (c.asked), strip (kBass)), plain + c.term)
            << c.asked << " vs " << c.rowBpm;

    // 90 for 120: 30 straight, 60 doubled, 75 halved: too far, except on a pad.
    EXPECT_EQ (withBpm (base, 90).score (request (120), strip (kBass)), -1.0f);
    // The same 90 against 120 on a pad: the tempo term is skipped, leaving the bare 0.4.
    auto pad = strip (kKick);
    pad.kitPad = 0;
    EXPECT_FLOAT_EQ (withBpm (row ("/l/kick.wav", kKick, 1), 90).score (request (120), pad), 0.4f);

    // Rows without a path or an instrument are rejected.
    EXPECT_EQ (row ("", kBass).score (request(), strip (kBass)), -1.0f);
    SampleTags noInstrument;
    noInstrument.path = "/l/x.wav";
    EXPECT_EQ (noInstrument.score (request(), strip (kBass)), -1.0f);
}

// The request is A minor throughout, so each case varies only the row's root, scale, shelf or tag
// source.
TEST (SampleScore, KeyTermOnPitchedShelvesOnly)
{
    const auto q = request (std::nullopt, "A", "minor");
    struct Case
    {
        const char* what;
        SampleTags r;
        float term;
    };
    // C major has the notes of A minor, so it needs no move and counts as the same key, but its
    // family differs and it earns 3 instead of 4.5. "Em" does not parse as a pitch class and is
    // ignored, not punished.
    const Case cases[] = {
        { "same key and family", withKey (row ("/l/a.wav", kBass), "A", "minor"), 4.5f },
        { "same key, family unknown", withKey (row ("/l/a.wav", kBass), "A"), 3.0f },
        { "relative major: unmoved", withKey (row ("/l/a.wav", kBass), "C", "major"), 3.0f },
        { "another minor key", withKey (row ("/l/a.wav", kBass), "E", "minor"), 0.0f },
        { "another major key", withKey (row ("/l/a.wav", kBass), "D", "major"), -2.0f },
        { "another key, no scale", withKey (row ("/l/a.wav", kBass), "E"), -1.5f },
        { "drum shelf", withKey (row ("/l/a.wav", kSnare), "E"), 0.0f },
        { "root from the audio", withKey (row ("/l/a.wav", kBass), "E", "", TagSource::audio), 0.0f },
        { "root no note name", withKey (row ("/l/a.wav", kBass), "Em"), 0.0f },
    };
    // Some sums are negative, such as 0.4 - 2.0 = -1.6 for D major. score() hands them on as they
    // are and uses -1 only for a rejected row.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.r.score (q, strip (kBass)), 0.4f + c.term) << c.what;
    // Without a root in the request nothing counts.
    EXPECT_FLOAT_EQ (withKey (row ("/l/a.wav", kBass), "E").score (request(), strip (kBass)), 0.4f);
}

TEST (SampleScore, WordsGenresKindAndFolder)
{
    // Style words are looked up in the tags first and then as a mention: "dark" and "warm" are
    // tags here, while "loop" and "pack" are found only in the path.
    auto r = row ("/lib/Pack/warm_bass_loop.wav", kBass, 0);
    r.genre = { std::string ("house"), 0.9f, TagSource::folder };
    r.style = { std::string ("warm dark"), 0.9f, TagSource::folder };
    SampleRequest q;
    q.genre = "house";
    q.genre2 = "techno";
    q.styleWords = { "dark", "loop", "gritty" };  // style 2, mention of a 4-byte word 1, nothing
    q.extraWords = { "bass", "xy" };              // a mention 1, too short 0
    SlotQuery s = strip (kBass);
    s.styleWords = { "warm", "pack", "dark", "loop" }; // 3, half of 2 by the path, 1, the fourth not counted
    s.sequenced = true;                                // a loop: -5
    // The terms in order are the base, the two genres, the three style words, the strip's first
    // three words, the extra words and the kind; they come to 6.9.
    EXPECT_FLOAT_EQ (r.score (q, s), 0.4f + 2.5f + 0.0f + 2.0f + 1.0f + 0.0f + 3.0f + 1.0f + 1.0f + 1.0f - 5.0f);

    // The strip's folder wins over the request's.
    s = strip (kBass);
    // A fresh request drops the words and genres, so only the base and the folder bonus are left
    // to see.
    q = SampleRequest {};
    q.folder = LibraryFolder { "Other", "/other/" };
    EXPECT_FLOAT_EQ (r.score (q, s), 0.4f);
    s.folder = LibraryFolder { "Pack", "/lib/Pack/" };
    EXPECT_FLOAT_EQ (r.score (q, s), 0.4f + kFolderBonus);
    // briefScore scores with an empty slot, so the strip's folder is gone, and the request's
    // folder does not hold this row.
    EXPECT_FLOAT_EQ (r.briefScore (q), 0.4f);
}

// The 40 rows score the same 0.4, so the jitter alone decides their order.
TEST (RankRows, AFixedSeedGivesOneOrder)
{
    std::vector<SampleTags> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back (row ("/l/bass_" + std::to_string (i) + ".wav", kBass));
    const auto first = rankRows (pointers (rows), request(), strip (kBass), 11, 40, nullptr, nullptr);
    ASSERT_EQ (first.size(), 40u);
    // Comparing the lists compares pointers, which works because each call ranks the same vector.
    for (int again = 0; again < 3; ++again)
        EXPECT_EQ (rankRows (pointers (rows), request(), strip (kBass), 11, 40, nullptr, nullptr), first);
    EXPECT_NE (paths (rankRows (pointers (rows), request(), strip (kBass), 12, 40, nullptr, nullptr)), paths (first));
}

TEST (RankRows, AServedRowLosesExactlyOne)
{
    // A row one point ahead by a mention in its notes, then served, ranks
    // against its neighbour as the same path would with neither.
    auto ahead = row ("/l/bass_a.wav", kBass);
    // The two versions share a path and therefore their jitter. They differ by the one point for
    // the mention of "warm", which the served penalty has to cancel exactly.
    ahead.notes = { std::string ("warm"), 0.8f, TagSource::ai };
    auto plain = row ("/l/bass_a.wav", kBass);
    plain.notes = { std::string ("cold"), 0.8f, TagSource::ai };
    SampleRequest q;
    q.extraWords = { "warm" };
    ServedMemory served;
    served.remember ("/l/bass_a.wav");
    // A new neighbour path for each seed varies both jitters, so the comparison covers wins on
    // either side.
    for (uint32_t seed = 0; seed < 60; ++seed)
    {
        const auto other = row ("/l/bass_b_" + std::to_string (seed) + ".wav", kBass);
        const auto withServed = rankRows ({ &ahead, &other }, q, strip (kBass), seed, 2, &served, nullptr);
        const auto withNeither = rankRows ({ &plain, &other }, q, strip (kBass), seed, 2, nullptr, nullptr);
        // Either row may come first; what must agree is the winner with and without the point and
        // its penalty.
        EXPECT_EQ (withServed.front() == &other, withNeither.front() == &other) << seed;
    }

}

TEST (RankRows, SequencedStripsPlaceOneShotsFirst)
{
    std::vector<SampleTags> rows;
    for (int i = 0; i < 6; ++i)
    {
        auto loop = row ("/l/loop_" + std::to_string (i) + ".wav", kBass, 0);
        loop.style = { std::string ("dark warm soft deep"), 0.9f, TagSource::folder };
        rows.push_back (loop);
        rows.push_back (row ("/l/shot_" + std::to_string (i) + ".wav", kBass, 1));
    }
    SampleRequest q;
    // A loop ends at 0.4 + 8 - 5 = 3.4 and a shot at 0.4 + 2 = 2.4. That full point is more than
    // jitter can make up, so the shots lead only because the sort compares kind before score.
    q.styleWords = { "dark", "warm", "soft", "deep" }; // the loops lead the words by 8, lose 5, the shots gain 2
    auto s = strip (kBass);
    s.sequenced = true;
    const auto ranked = rankRows (pointers (rows), q, s, 3, 100, nullptr, nullptr);
    ASSERT_EQ (ranked.size(), 12u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE (ranked[i]->kind.is (1)) << i;
    for (size_t i = 6; i < 12; ++i)
        EXPECT_TRUE (ranked[i]->kind.is (0)) << i;
}

// The misfit scores 2.4 against 0.4 for the others, a lead beyond the reach of jitter, so its low
// place can only come from the flag.
TEST (RankRows, PadsSinkMisfitsAndUnwantedFills)
{
    std::vector<SampleTags> rows = {
        row ("/l/kick open hat.wav", kHat, 1), row ("/l/open hat 1.wav", kHat, 1), row ("/l/open hat fill.wav", kHat, 1),
        row ("/l/open hat 2.wav", kHat, 1),
    };
    rows[0].style = { std::string ("dark"), 0.9f, TagSource::folder };
    SampleRequest q;
    q.styleWords = { "dark" }; // the misfit leads the words
    auto pad = strip (kHat);
    pad.kitPad = 4;
    for (uint32_t seed = 0; seed < 20; ++seed)
    {
        const auto ranked = paths (rankRows (pointers (rows), q, pad, seed, 10, nullptr, nullptr));
        ASSERT_EQ (ranked.size(), 4u);
        // An unwanted fill sinks below a misfit.
        EXPECT_EQ (ranked[2], "/l/kick open hat.wav");
        EXPECT_EQ (ranked[3], "/l/open hat fill.wav");
    }
    // With fills wanted the fill is no longer flagged and ranks among the ordinary rows, which
    // leaves the misfit last.
    pad.fillsWanted = true;
    const auto ranked = paths (rankRows (pointers (rows), q, pad, 1, 10, nullptr, nullptr));
    EXPECT_EQ (ranked[3], "/l/kick open hat.wav");
}

TEST (RankRows, CountsAndRejections)
{
    // Against 120 the distances are 0, 1, 0 by doubling 60, and 30 for the row at 90. That last
    // one is rejected, so 3 rows remain before count cuts the list.
    std::vector<SampleTags> rows = { withBpm (row ("/l/a.wav", kBass), 120), withBpm (row ("/l/b.wav", kBass), 121),
        withBpm (row ("/l/c.wav", kBass), 60), withBpm (row ("/l/far.wav", kBass), 90) };
    EXPECT_EQ (rankRows (pointers (rows), request (120), strip (kBass), 1, 5, nullptr, nullptr).size(), 3u);
    EXPECT_EQ (rankRows (pointers (rows), request (120), strip (kBass), 1, 2, nullptr, nullptr).size(), 2u);
    EXPECT_TRUE (rankRows (pointers (rows), request (120), strip (kBass), 1, 0, nullptr, nullptr).empty());
    EXPECT_TRUE (rankRows (pointers (rows), request (120), strip (kBass), 1, -3, nullptr, nullptr).empty());
    EXPECT_TRUE (rankRows ({}, request (120), strip (kBass), 1, 5, nullptr, nullptr).empty());
}

TEST (RankRows, FitBlendOrdersPitchedRowsByTheirFit)
{
    using kobu::harmony::MapPoint;
    using kobu::harmony::SampleMap;
    // Builds a map of two four-beat bars on a C chord. At 120 BPM the 8 beats last 4 seconds, and
    // each of the 8 pitches takes one beat of 0.5 seconds.
    const auto map = [] (std::string path, std::vector<int> pitches) {
        auto m = std::make_shared<SampleMap>();
        m->path = path;
        m->name = path;
        m->tempo.bpm = 120;
        m->tempo.beats = 8;
        m->seconds = 4.0;
        m->key.emplace();
        m->key->tonic = 0;
        m->key->modeWord = "major";
        for (int bar = 0; bar < 2; ++bar)
        {
            SampleMap::Bar b;
            b.bar = bar + 1;
            SampleMap::Beat c;
            c.chord = "C";
            c.root = 0;
            c.quality = "M";
            b.beats.assign (4, c);
            m->bars.push_back (b);
        }
        for (size_t i = 0; i < pitches.size(); ++i)
            m->notes.push_back ({ 0.5 * double (i), 0.5, pitches[i], 0.8, 0 });
        return m;
    };
    const auto onKey = map ("/l/on.wav", { 60, 64, 67, 72, 60, 64, 67, 72 });
    // None of these pitches belongs to C major, while the other two maps play only C, E and G.
    const auto offKey = map ("/l/off.wav", { 61, 66, 63, 70, 61, 66, 63, 70 });
    const auto band = map ("/l/band.wav", { 48, 52, 55, 60, 48, 52, 55, 60 });
    std::vector<SampleTags> rows = { row ("/l/off.wav", kLeads, 0), row ("/l/on.wav", kLeads, 0),
        row ("/l/none.wav", kLeads, 0) };
    // The tag puts the off-key row at 2.4 against 0.4 for the others, so the fit has to overturn a
    // clear lead.
    rows[0].style = { std::string ("dark"), 0.9f, TagSource::folder };
    SampleRequest q;
    q.styleWords = { "dark" }; // the words prefer the off-key loop

    FitContext fit;
    fit.scale = *kobu::harmony::makeScale (0, "major");
    // Holds the maps by reference, so they must live as long as fit is used. A null map marks a
    // row without a fit.
    fit.mapOf = [&] (const SampleTags& r) -> MapPtr {
        return r.path == "/l/on.wav" ? onKey : r.path == "/l/off.wav" ? offKey : nullptr;
    };
    fit.strips = { { band, 1.0, "band.wav" } };
    // At weight 1 the score's share (1 - w) is 0, leaving the fit and at most 0.015 of jitter.
    fit.fitWeight = 1.0;
    for (uint32_t seed = 0; seed < 10; ++seed)
    {
        const auto byFit = paths (rankRows (pointers (rows), q, strip (kLeads), seed, 3, nullptr, &fit));
        EXPECT_EQ (byFit.front(), "/l/on.wav");
        // The unmapped row takes the mean fit, between the two.
        EXPECT_EQ (byFit[1], "/l/none.wav");
    }
    // At weight 0 only the scaled scores count: 2.4 / 2.4 = 1 against 0.4 / 2.4, about 0.17.
    fit.fitWeight = 0.0;
    EXPECT_EQ (paths (rankRows (pointers (rows), q, strip (kLeads), 1, 3, nullptr, &fit)).front(), "/l/off.wav");
    // A strip that is not pitched, or a context without strips, leaves FIT out.
    fit.fitWeight = 1.0;
    // The same maps and weight are passed again, but this instrument is not pitched, so the blend
    // is skipped and the tagged row wins on its words.
    auto drums = strip (kDrumLoops);
    std::vector<SampleTags> drumRows = { row ("/l/off.wav", kDrumLoops, 0), row ("/l/on.wav", kDrumLoops, 0) };
    drumRows[0].style = { std::string ("dark"), 0.9f, TagSource::folder };
    EXPECT_EQ (paths (rankRows (pointers (drumRows), q, drums, 1, 3, nullptr, &fit)).front(), "/l/off.wav");
}

TEST (CandidatesForSlot, PadsVoicingsAndChords)
{
    TagLibrary library;
    // Two loops with the same voicing that differ in its source: only the one heard in the audio
    // may pass the heard-voicing filter.
    auto heardPoly = row ("/l/keys_loop.wav", 12, 0);
    heardPoly.voicing = { 1, 0.9f, TagSource::audio };
    auto taggedPoly = row ("/l/keys_loop2.wav", 12, 0);
    taggedPoly.voicing = { 1, 0.9f, TagSource::filename };
    auto rootedShot = withKey (row ("/l/keys_hit.wav", 12, 1), "C");
    auto unrooted = row ("/l/keys_hit2.wav", 12, 1);
    auto chordsAudio = withKey (row ("/l/chord_stab.wav", 13, 1), "C", "", TagSource::audio);
    chordsAudio.voicing = { 1, 0.9f, TagSource::audio };
    library.put ({ heardPoly, taggedPoly, rootedShot, unrooted, chordsAudio, row ("/l/kick_01.wav", kKick, 1),
        row ("/l/kick_loop.wav", kKick, 0) });

    auto master = strip (12);
    master.heardVoicing = 1;
    EXPECT_EQ (paths (candidatesForSlot (library, master)), (std::vector<std::string> { "/l/keys_loop.wav" }));

    // The two loops are dropped for their kind, then the hit without a root gives way to the one
    // that has it.
    auto chords = strip (12);
    chords.followsChords = true;
    EXPECT_EQ (paths (candidatesForSlot (library, chords)), (std::vector<std::string> { "/l/keys_hit.wav" }));
    // A heard-poly chord row with a measured root is not usable as rooted:
    // nothing passes, so the list stays as it was.
    chords.instrument = 13;
    EXPECT_EQ (paths (candidatesForSlot (library, chords)), (std::vector<std::string> { "/l/chord_stab.wav" }));

    // The pad takes the one-shot and leaves the loop of the same instrument out.
    auto pad = strip (kKick);
    pad.kitPad = 0;
    EXPECT_EQ (paths (candidatesForSlot (library, pad)), (std::vector<std::string> { "/l/kick_01.wav" }));
    EXPECT_TRUE (candidatesForSlot (library, strip (18)).empty());
    EXPECT_TRUE (candidatesForSlot (library, strip (-1)).empty());
}

TEST (LibraryRankings, BestPerShelfAndStyleWordsByCount)
{
    TagLibrary library;
    auto a = row ("/l/bass_a.wav", kBass);
    a.style = { std::string ("warm dark warm"), 0.9f, TagSource::folder };
    auto b = row ("/l/bass_b.wav", kBass);
    b.style = { std::string ("dark gritty notaword"), 0.9f, TagSource::folder };
    library.put ({ a, b, row ("/l/kick.wav", kKick, 1) });

    const auto best = bestPerShelf (library, SampleRequest {}, 5, nullptr);
    EXPECT_NE (best[0], nullptr);
    EXPECT_EQ (best[0]->path, "/l/kick.wav");
    // Both bass rows score the same here, so the seed picks between them and the test asks only
    // that one is there.
    EXPECT_NE (best[4], nullptr);
    for (const int empty : { 1, 2, 3, 5, 6, 7 })
        EXPECT_EQ (best[(size_t) empty], nullptr);

    const auto words = styleWordsByCount (library, kBass);
    ASSERT_GE (words.size(), 2u);
    EXPECT_EQ (words[0], "dark"); // 2 uses, as warm: dark comes first in the word list
    EXPECT_EQ (words[1], "warm");
    // A word missing from the style word list has no counter and is passed over.
    EXPECT_EQ (std::count (words.begin(), words.end(), "notaword"), 0);
    EXPECT_TRUE (styleWordsByCount (library, 18).empty());
}

// A small library whose only drum loops sit 16 and 43 BPM off a brief at 124,
// and whose only bass is in another key: the marked-down rows still fill their
// shelves, the loop too far off does not.
TEST (LibraryRankings, BestPerShelfTakesAMarkedDownRowAndLeavesOutOnlyRejectedOnes)
{
    // At 124 this loop is 16 off, so it scores 0.4 - 2 = -1.6. The one at 167 is 43 off straight
    // and 41 by its half, 83, both past the limit of 25.
    const auto near = withBpm (row ("/beats/break02.ogg", kDrumLoops, 0), 140);
    const auto far = withBpm (row ("/beats/break01.ogg", kDrumLoops, 0), 167);
    // The root alone is known, so another key costs 1.5 and the row scores -1.1.
    const auto bass = withKey (row ("/bass/bass_e.wav", kBass, 0), "E");
    const auto house = request (124, std::string ("A"), std::string ("minor"));
    ASSERT_LT (near.briefScore (house), 0.0f) << "the fixture must hold rows the tempo and key mark below 0";
    ASSERT_LT (bass.briefScore (house), 0.0f);

    struct Case
    {
        const char* what;
        std::vector<SampleTags> rows;
        size_t shelf;
        const char* best; // nullptr: the shelf stays empty
    };
    const std::vector<Case> cases {
        { "a loop 16 BPM off is the shelf's best", { near, far }, 3, "/beats/break02.ogg" },
        { "a loop 43 BPM off is turned away", { far }, 3, nullptr },
        { "a bass in another key", { bass }, 4, "/bass/bass_e.wav" },
        { "a loop at the tempo still beats one marked down",
          { near, withBpm (row ("/beats/loop124.ogg", kDrumLoops, 0), 124) }, 3, "/beats/loop124.ogg" },
    };
    for (const auto& c : cases)
    {
        TagLibrary library;
        library.put (c.rows);
        // No seed may change the winner: the loop at the right tempo scores 6.4 against -1.6, and
        // the other cases have at most one row left after rejection.
        for (const uint32_t seed : { 1u, 7u, 99u })
        {
            const auto best = bestPerShelf (library, house, seed, nullptr);
            if (c.best == nullptr)
            {
                EXPECT_EQ (best[c.shelf], nullptr) << c.what;
                continue;
            }
            ASSERT_NE (best[c.shelf], nullptr) << c.what;
            EXPECT_EQ (best[c.shelf]->path, c.best) << c.what;
        }
    }
    // A strip's own ranking, as its crate draws it, still leaves them out.
    EXPECT_TRUE (rankRows ({ &near, &bass }, house, SlotQuery {}, 1, 5, nullptr, nullptr).empty());
}

TEST (KitPadWords, OtherPadsFillsAndHats)
{
    // The name holds the words of two pads, so on either one the other's word makes it a misfit.
    const auto layer = row ("/drums/Snare_Kick_Layer.wav", kSnare, 1);
    EXPECT_TRUE (layer.nameSaysOtherPad (0));
    EXPECT_TRUE (layer.nameSaysOtherPad (1));
    EXPECT_FALSE (row ("/drums/Shaker 02.wav", 4, 1).nameSaysOtherPad (5));
    EXPECT_FALSE (row ("/kick/Snare 02.wav", kSnare, 1).nameSaysOtherPad (1)) << "folders are not read";
    EXPECT_FALSE (row ("/d/hat_open.wav", kHat, 1).nameSaysOtherPad (3)) << "both hat pads hold hats";
    EXPECT_FALSE (layer.nameSaysOtherPad (8));
    EXPECT_FALSE (layer.nameSaysOtherPad (-1));

    EXPECT_TRUE (row ("/d/Snare Roll 1.wav", kSnare, 1).nameSaysFill());
    EXPECT_TRUE (row ("/d/Riser.wav", 17, 1).nameSaysFill());
    EXPECT_FALSE (row ("/fills/Snare 1.wav", kSnare, 1).nameSaysFill());
    // A style tag marks a fill even when the file name does not, whereas the folder "fills" above
    // has no effect.
    auto styled = row ("/d/Snare 1.wav", kSnare, 1);
    styled.style = { std::string ("fill"), 0.9f, TagSource::folder };
    EXPECT_TRUE (styled.nameSaysFill());

    TagLibrary library;
    // The hats share one instrument but are split by name: the open one goes to pad 4, the
    // unmarked one to pad 3, and the loop to neither.
    library.put ({ row ("/d/hat_01.wav", kHat, 1), row ("/d/hat_open.wav", kHat, 1), row ("/d/hat_loop.wav", kHat, 0) });
    EXPECT_EQ (paths (samplesForPad (library, 3)), (std::vector<std::string> { "/d/hat_01.wav" }));
    EXPECT_EQ (paths (samplesForPad (library, 4)), (std::vector<std::string> { "/d/hat_open.wav" }));
    EXPECT_TRUE (samplesForPad (library, 8).empty());
}
