/*
 * Builds small in-memory libraries and checks which rows the crate functions choose, in what
 * order, and which of them are marked wild. A crate is read here as a list of pairs, a pointer to
 * a row and its wild flag, so the tests compare pointers within one library and paths across
 * separate calls. The helpers make rows and strip queries that differ only in the property under
 * test. Later tests go from single crates to whole sets of pads and strips, then to ordering loops
 * by groove, where callbacks supply the harmony maps and grooves in place of measured audio.
 */
#include "kobu/library/Crates.h"
#include "LibraryTesting.h"

#include "kobu/library/TagLibrary.h"

#include <gtest/gtest.h>

#include <set>

using namespace kobu::library;
using kobu::library::test::row;
using kobu::groove::Groove;
using kobu::ui::TagLibrary;

namespace
{
constexpr int kKick = 0, kSnare = 2, kTopLoops = 8, kDrumLoops = 9, kBass = 11, kKeys = 12;

// Gives a row a genre, which is what makes it count as tagged in the wild draw; rows straight from
// row() serve as the untagged ones. The row is taken by value, so the caller's own is unchanged.
SampleTags tagged (SampleTags r)
{
    r.genre = { std::string ("house"), 0.9f, TagSource::folder };
    return r;
}

// Leaves every field but the instrument at its default. Tests that need a pinned instrument, a
// heard voicing or a written part set that field on the result, so the difference from a plain
// strip shows in the test itself.
SlotQuery strip (int instrument)
{
    SlotQuery q;
    q.instrument = instrument;
    return q;
}

// Keeps the crate's order and drops the wild flags, so comparing two results checks both the
// choice of rows and their places.
std::vector<std::string> paths (const Crate& crate)
{
    std::vector<std::string> out;
    for (const auto& [r, wild] : crate)
        out.push_back (r->path);
    return out;
}

// Compares row addresses, not paths: insert reports false in second when the same row was already
// seen.
void expectNoRepeats (const Crate& crate)
{
    std::set<const SampleTags*> seen;
    for (const auto& [r, wild] : crate)
        EXPECT_TRUE (seen.insert (r).second) << r->path;
}

// Even numbers become loops (kind 0) and odd ones one-shots (kind 1), so 30 rows hold 15 of each.
// All share one genre and instrument, leaving little but the kind to tell them apart.
TagLibrary bassLibrary (int rows)
{
    TagLibrary library;
    std::vector<SampleTags> all;
    for (int i = 0; i < rows; ++i)
        all.push_back (tagged (row ("/l/bass_" + std::to_string (i) + ".wav", kBass, i % 2)));
    library.put (all);
    return library;
}
} // namespace

TEST (Crates, RankedAndWildPicksAlternate)
{
    const auto library = bassLibrary (30);
    const auto crate = buildCrate (library, SampleRequest {}, strip (kBass), 9, nullptr, 1, nullptr, nullptr);
    ASSERT_EQ (crate.size(), 10u);
    // Places 0, 2, 4, 6 and 8 must be ranked and 1, 3, 5, 7 and 9 wild. Thirty rows are enough to
    // fill both halves without repeats.
    for (size_t i = 0; i < crate.size(); ++i)
        EXPECT_EQ (crate[i].second, i % 2 == 1) << i;
    expectNoRepeats (crate);

    // The ranked part is the ranking's top, two one-shots and two loops among them.
    const auto ranked = rankRows (candidatesForSlot (library, strip (kBass)), SampleRequest {}, strip (kBass), 9, 100,
        nullptr, nullptr);
    EXPECT_EQ (pickRanked (ranked).size(), 5u);
    // The ranking was made again from the same request, strip and seed as the crate, so pick k
    // must be the very row at place 2k: pick 3, for example, sits at place 6.
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ (crate[2 * k].first, pickRanked (ranked)[k]);
}

TEST (Crates, PickRankedTakesOneShotsAndLoopsFirst)
{
    // The fifth row, e, is given no kind at all, so it counts neither as a one-shot nor as a loop.
    std::vector<SampleTags> rows = { row ("/a", kBass, 1), row ("/b", kBass, 1), row ("/c", kBass, 1),
        row ("/d", kBass, 1), row ("/e", kBass), row ("/f", kBass, 0), row ("/g", kBass, 1) };
    // Holds pointers into rows, so rows must not grow or go away while the ranking is in use.
    RowList ranked;
    for (const auto& r : rows)
        ranked.push_back (&r);
    const auto picks = pickRanked (ranked);
    // a and b, then the loop f in the first walk; c and d fill up to five.
    ASSERT_EQ (picks.size(), 5u);
    // Picks come back in ranking order, not in the order they were taken: c and d are only
    // fillers, yet stand before f, which the first walk took. The five places are full before e or
    // g gets a turn.
    EXPECT_EQ (picks[0]->path, "/a");
    EXPECT_EQ (picks[1]->path, "/b");
    EXPECT_EQ (picks[2]->path, "/c");
    EXPECT_EQ (picks[3]->path, "/d");
    EXPECT_EQ (picks[4]->path, "/f");
    EXPECT_TRUE (pickRanked ({}).empty());

    // Three one-shots and nothing else: ranked, wild, ranked, wild, ranked.
    TagLibrary library;
    library.put ({ row ("/s1", kSnare, 1), row ("/s2", kSnare, 1), row ("/s3", kSnare, 1) });
    auto snares = strip (kSnare);
    snares.instrumentPinned = true;
    const auto crate = buildCrate (library, SampleRequest {}, snares, 1, nullptr, 1, nullptr, nullptr);
    // Two rows go in as the one-shots and the third as a filler, which uses up the library. The
    // crate then stops at three instead of repeating rows to reach ten.
    EXPECT_EQ (crate.size(), 3u) << "every row is ranked, none is left to draw";
}

// With 25 matching loops there is plenty left for a wild draw, so ten rows without a wild one show
// that this kind of strip takes its whole crate from the ranking.
TEST (Crates, AMasterCrateHoldsTenRankedRows)
{
    TagLibrary library;
    std::vector<SampleTags> all;
    for (int i = 0; i < 25; ++i)
    {
        auto r = row ("/l/keys_" + std::to_string (i) + ".wav", kKeys, 0);
        r.voicing = { 1, 0.9f, TagSource::audio };
        all.push_back (r);
    }
    library.put (all);
    auto master = strip (kKeys);
    // Matches the voicing number given to the rows above. It is the only thing that sets this
    // query apart from a plain strip for the same instrument.
    master.heardVoicing = 1;
    const auto crate = buildCrate (library, SampleRequest {}, master, 4, nullptr, 1, nullptr, nullptr);
    ASSERT_EQ (crate.size(), 10u);
    for (const auto& [r, wild] : crate)
        EXPECT_FALSE (wild);
    expectNoRepeats (crate);
}

// Thirteen rows in all. Five go to the ranked part and eight stay in the pool, from which five are
// drawn. Both untagged rows must come first, even the served one, so having no tags weighs more
// than being unserved.
TEST (Crates, WildPicksPreferUntaggedThenUnservedRows)
{
    TagLibrary library;
    std::vector<SampleTags> all;
    // Ten strongly scored rows fill the ranked part and more; the wild pool
    // holds tagged and untagged rows, some served.
    for (int i = 0; i < 10; ++i)
    {
        auto r = tagged (row ("/l/top_" + std::to_string (i) + ".wav", kBass, 1));
        r.style = { std::string ("dark"), 0.9f, TagSource::folder };
        all.push_back (r);
    }
    all.push_back (row ("/l/untagged_served.wav", kBass, 1));
    all.push_back (row ("/l/untagged_fresh.wav", kBass, 1));
    all.push_back (tagged (row ("/l/tagged_fresh.wav", kBass, 1)));
    library.put (all);
    ServedMemory served;
    served.remember ("/l/untagged_served.wav");
    SampleRequest q;
    // Matches the style of the ten top rows, which lifts them above the other three in the ranking
    // and leaves both untagged rows to the wild draw.
    q.styleWords = { "dark" };
    auto s = strip (kBass);
    s.instrumentPinned = true;
    // The first two wild places must hold for every salt from 1 to 19. The other three may change
    // with the salt, so only their number is checked.
    for (uint32_t salt = 1; salt < 20; ++salt)
    {
        const auto crate = buildCrate (library, q, s, 3, &served, salt, nullptr, nullptr);
        std::vector<std::string> wild;
        for (const auto& [r, isWild] : crate)
            if (isWild)
                wild.push_back (r->path);
        ASSERT_EQ (wild.size(), 5u);
        EXPECT_EQ (wild[0], "/l/untagged_fresh.wav");
        EXPECT_EQ (wild[1], "/l/untagged_served.wav");
        expectNoRepeats (crate);
    }
}

TEST (Crates, TheSameSeedAndSaltGiveTheSamePicks)
{
    const auto library = bassLibrary (60);
    const auto a = buildCrate (library, SampleRequest {}, strip (kBass), 5, nullptr, 2, nullptr, nullptr);
    EXPECT_EQ (paths (a), paths (buildCrate (library, SampleRequest {}, strip (kBass), 5, nullptr, 2, nullptr, nullptr)));
    // Only the salt differs, 3 instead of 2, and that alone must change the crate.
    EXPECT_NE (paths (a), paths (buildCrate (library, SampleRequest {}, strip (kBass), 5, nullptr, 3, nullptr, nullptr)));
    // No row in the library carries instrument 18, so there is nothing to rank or draw and the
    // crate is empty.
    EXPECT_TRUE (buildCrate (library, SampleRequest {}, strip (18), 5, nullptr, 2, nullptr, nullptr).empty());
}

// The wild picks are drawn with the generator's own numbers, so a seed gives
// these very picks with every standard library.
TEST (Crates, ASeedDrawsTheSameWildPicksOnEveryPlatform)
{
    const auto library = bassLibrary (60);
    const auto crate = buildCrate (library, SampleRequest {}, strip (kBass), 5, nullptr, 2, nullptr, nullptr);
    std::vector<std::string> wild;
    for (const auto& [r, isWild] : crate)
        if (isWild)
            wild.push_back (r->path);
    // Worked out apart from this code, from the numbers the standard fixes.
    EXPECT_EQ (wild, (std::vector<std::string> {
                         "/l/bass_16.wav", "/l/bass_29.wav", "/l/bass_55.wav", "/l/bass_28.wav", "/l/bass_8.wav" }));
}

// A part written for a strip asks for one-shots; a library that has none for
// it still gives the strip its loops, never an empty crate.
TEST (Crates, AStripGivenAPartTakesLoopsWhenTheLibraryHasNoOneShotForIt)
{
    TagLibrary library;
    std::vector<SampleTags> all;
    for (int i = 0; i < 8; ++i)
        all.push_back (row ("/l/bass loop " + std::to_string (i) + ".wav", kBass, 0));
    library.put (all);
    auto query = strip (kBass);
    query.sequenced = true;
    const auto crate = buildCrate (library, SampleRequest {}, query, 5, nullptr, 2, nullptr, nullptr);
    ASSERT_FALSE (crate.empty());
    for (const auto& [r, wild] : crate)
        EXPECT_TRUE (r->kind.is (0)) << r->path;

    // The one-shot is added last, after eight loops, so finding it at the front of the next crate
    // is the work of the ranking and not of the order of insertion.
    all.push_back (row ("/l/bass hit.wav", kBass, 1));
    library.put (all);
    const auto withShot = buildCrate (library, SampleRequest {}, query, 5, nullptr, 2, nullptr, nullptr);
    ASSERT_FALSE (withShot.empty());
    EXPECT_EQ (withShot.front().first->path, "/l/bass hit.wav") << "a one-shot there is, first";
}

// Pads are counted by place, not by instrument number: crate 0 holds the kick and crate 1 the
// snares, although kSnare is 2. Of the ten snare rows, two are named as a roll and a fill.
TEST (Crates, PadCratesHoldNoFillUnlessTheKitAsks)
{
    TagLibrary library;
    std::vector<SampleTags> all;
    for (int i = 0; i < 8; ++i)
        all.push_back (row ("/d/Snare " + std::to_string (i) + ".wav", kSnare, 1));
    all.push_back (row ("/d/Snare Roll.wav", kSnare, 1));
    all.push_back (row ("/d/Snare Fill 2.wav", kSnare, 1));
    auto dark = row ("/d/Kick dark.wav", kKick, 1);
    dark.style = { std::string ("dark"), 0.9f, TagSource::folder };
    all.push_back (dark);
    library.put (all);

    const auto hasFill = [] (const Crate& c) {
        return std::any_of (c.begin(), c.end(), [] (const auto& e) { return e.first->nameSaysFill(); });
    };
    for (uint32_t seed = 0; seed < 10; ++seed)
    {
        const auto plain = padCrates (library, SampleRequest {}, { "dark", "punchy" }, std::nullopt, seed, nullptr, 0);
        EXPECT_FALSE (hasFill (plain[1])) << seed;
        // Needed beside the check above, since an empty crate would hold no fill either.
        EXPECT_FALSE (plain[1].empty());
        // The library has one kick, so its crate has one row however many could fit.
        EXPECT_EQ (plain[0].size(), 1u);
        EXPECT_TRUE (plain[7].empty());
    }
    bool anyFill = false;
    // One seed that brings a fill is enough, as a fill is allowed here but not promised for each
    // draw. Once one is found, the remaining seeds skip the call.
    for (uint32_t seed = 0; seed < 10; ++seed)
        anyFill = anyFill || hasFill (padCrates (library, SampleRequest {}, { "Rolls" }, std::nullopt, seed, nullptr, 1)[1]);
    EXPECT_TRUE (anyFill);
}

// The bass is put on strip 0 and the keys on strip 1, so building in index order would give a
// different result from building the master first.
TEST (Crates, AlternativesFitLaterStripsAgainstEarlierPicks)
{
    using kobu::harmony::SampleMap;
    TagLibrary library;
    std::vector<SampleTags> all;
    for (int i = 0; i < 4; ++i)
    {
        auto keys = row ("/l/keys_" + std::to_string (i) + ".wav", kKeys, 0);
        keys.voicing = { 1, 0.9f, TagSource::audio };
        all.push_back (keys);
        all.push_back (row ("/l/bass_" + std::to_string (i) + ".wav", kBass, 0));
    }
    library.put (all);
    auto map = std::make_shared<SampleMap>();
    map->name = "keys.wav";
    map->tempo.bpm = 120;
    map->key.emplace();
    map->key->tonic = 0;
    map->key->modeWord = "major";
    map->bars.resize (1);
    map->bars[0].beats.resize (4);
    map->notes.push_back ({ 0.0, 2.0, 60, 0.8, 0 });

    FitContext fit;
    fit.scale = *kobu::harmony::makeScale (0, "major");
    // Only rows with "keys" in their path have a map; bass rows answer null. An entry in another
    // strip's context can therefore come only from a keys pick.
    fit.mapOf = [&] (const SampleTags& r) -> MapPtr { return r.path.find ("keys") != std::string::npos ? map : nullptr; };
    std::array<SlotQuery, 8> strips;
    strips[0] = strip (kBass);
    strips[1] = strip (kKeys);
    strips[1].heardVoicing = 1;
    std::array<FitContext, 8> contexts;
    const auto crates = crateAlternatives (library, SampleRequest {}, strips, 7, nullptr, &fit, &contexts, nullptr);
    EXPECT_FALSE (crates[0].empty());
    EXPECT_FALSE (crates[1].empty());
    // The master strip was built first, then the bass was fitted against it.
    EXPECT_TRUE (contexts[1].strips.empty());
    // This entry proves the order: the keys' map could be in the bass's context only if the keys
    // were picked earlier. Strips 2 to 7 have no query and add nothing.
    ASSERT_EQ (contexts[0].strips.size(), 1u);
    EXPECT_EQ (contexts[0].strips[0].weight, 2.0);
    EXPECT_EQ (contexts[0].strips[0].label, "keys.wav");
    for (size_t s = 2; s < 8; ++s)
        EXPECT_TRUE (crates[s].empty());
}

TEST (GrooveOrder, NoKickSwingAndUnmeasuredLoops)
{
    std::map<std::string, Groove> grooves;
    const auto groove = [] (bool kick, double swing8, double swing16, int oddHits) {
        Groove g;
        g.kick = kick;
        g.bars = 2;
        g.swing8 = swing8;
        g.swing16 = swing16;
        // Spreads the hits over the odd sixteenths: three hits land on steps 1, 3 and 5. The
        // remainder by 8 keeps the step at 15 or below.
        for (int i = 0; i < oddHits; ++i)
            g.hits[1 + 2 * (size_t) (i % 8)] += 1;
        return g;
    };
    grooves["/l/kick.wav"] = groove (true, 50, 50, 0);
    grooves["/l/clean.wav"] = groove (false, 50, 50, 0);
    std::vector<SampleTags> rows = { row ("/l/never.wav", kTopLoops, 0), row ("/l/kick.wav", kTopLoops, 0),
        row ("/l/clean.wav", kTopLoops, 0) };
    RowList ranked;
    for (const auto& r : rows)
        ranked.push_back (&r);
    GrooveLock lock;
    lock.grooveOf = [&] (const SampleTags& r) -> std::optional<Groove> {
        const auto it = grooves.find (r.path);
        // The explicit optional is needed because nullopt and a Groove have no common type for the
        // conditional.
        return it == grooves.end() ? std::nullopt : std::optional<Groove> (it->second);
    };
    lock.noKick = true;
    const auto kept = grooveOrder (ranked, lock);
    // The kick loop is dropped, not just moved down. The unmeasured loop stays, but falls from
    // first place in the ranking to last.
    ASSERT_EQ (kept.size(), 2u);
    EXPECT_EQ (kept[0]->path, "/l/clean.wav");
    EXPECT_EQ (kept[1]->path, "/l/never.wav");

    // Swing: eighth swing when the odd sixteenths are hit fewer times than
    // there are bars, else sixteenth swing; 2 and 5 are the thresholds.
    lock.noKick = false;
    lock.swing = 60.0;
    // The callback holds this map by reference, so refilling it changes what the lock sees without
    // setting grooveOf again.
    grooves.clear();
    grooves["/l/e2.wav"] = groove (false, 62.0, 90.0, 1);   // eighths: off by 2 → 0
    grooves["/l/e5.wav"] = groove (false, 55.0, 60.0, 1);   // eighths: off by 5 → 1
    grooves["/l/s6.wav"] = groove (false, 60.0, 66.0, 2);   // sixteenths: off by 6 → 2
    grooves["/l/s3.wav"] = groove (false, 10.0, 57.0, 3);   // sixteenths: off by 3 → 1
    std::vector<SampleTags> swingRows = { row ("/l/s6.wav", kDrumLoops, 0), row ("/l/never.wav", kDrumLoops, 0),
        row ("/l/e5.wav", kDrumLoops, 0), row ("/l/s3.wav", kDrumLoops, 0), row ("/l/e2.wav", kDrumLoops, 0) };
    RowList swingRanked;
    for (const auto& r : swingRows)
        swingRanked.push_back (&r);
    std::vector<std::string> order;
    for (const auto* r : grooveOrder (swingRanked, lock))
        order.push_back (r->path);
    // The unmeasured loop falls in the middle class with e5 and s3, and these three keep their
    // ranking order. Both limits are inclusive: off by 2 is still class 0 and off by 5 still class
    // 1. The unused swing values, such as 90 in e2, are far off so that reading the wrong one
    // would change the order.
    EXPECT_EQ (order, (std::vector<std::string> { "/l/e2.wav", "/l/never.wav", "/l/e5.wav", "/l/s3.wav", "/l/s6.wav" }));
}

TEST (GrooveOrder, KickLoopsNeverReachANoKickCrate)
{
    TagLibrary library;
    std::vector<SampleTags> all;
    std::set<std::string> withKick, unmeasured;
    for (int i = 0; i < 30; ++i)
    {
        const auto path = "/l/top_" + std::to_string (i) + ".wav";
        all.push_back (row (path, kTopLoops, 0));
        // Tested first, so loops 6 and 21 are unmeasured although 3 divides them. That makes 6
        // unmeasured loops, 8 with a kick and 16 measured without one, leaving 22 to fill a crate
        // of ten.
        if (i % 5 == 1)
            unmeasured.insert (path);
        else if (i % 3 == 0)
            withKick.insert (path);
    }
    library.put (all);
    GrooveLock lock;
    lock.grooveOf = [&] (const SampleTags& r) -> std::optional<Groove> {
        if (unmeasured.count (r.path) > 0)
            return std::nullopt;
        Groove g;
        g.kick = withKick.count (r.path) > 0;
        return g;
    };
    lock.noKick = true;
    std::array<SlotQuery, 8> strips;
    strips[0] = strip (kTopLoops);
    strips[1] = strip (kDrumLoops);
    for (uint32_t seed = 0; seed < 10; ++seed)
    {
        const auto crates = crateAlternatives (library, SampleRequest {}, strips, seed, nullptr, nullptr, nullptr, &lock);
        ASSERT_EQ (crates[0].size(), 10u);
        // Starts afresh for each seed. Once a ranked loop without a groove has been seen, a
        // measured one after it fails the check; wild picks may come in either order and are left
        // out.
        bool sawUnmeasured = false;
        for (const auto& [r, wild] : crates[0])
        {
            EXPECT_EQ (withKick.count (r->path), 0u) << r->path;
            // Never-measured loops sink below measured ones in the ranked part.
            if (! wild)
            {
                const bool isUnmeasured = unmeasured.count (r->path) > 0;
                EXPECT_FALSE (sawUnmeasured && ! isUnmeasured) << r->path;
                sawUnmeasured = sawUnmeasured || isUnmeasured;
            }
        }
    }
}
