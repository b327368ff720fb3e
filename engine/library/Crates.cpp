/*
 * Builds the list of samples offered for a strip or kit pad, mixing the best-ranked rows with
 * random draws. Candidates are ranked, filtered and reordered by groove, then a few picks
 * alternate with the wild draws, each entry flagged as wild or not. For a set of strips, the first
 * sample of each pitched strip joins the fit context, so the order in which strips are built
 * affects the result. Kit pads are built independently of one another. Randomness comes from the
 * seed and a salt per strip or pad.
 */
#include "kobu/library/Crates.h"

#include "kobu/SeededDraw.h"

#include "kobu/harmony/KitPads.h"
#include "kobu/library/BriefWords.h"
#include "kobu/library/KitPadNames.h"
#include "kobu/library/TagLibrary.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_set>

namespace kobu::library
{
namespace
{
// An ordinary crate thus holds at most 5 + 5 entries, as many as a crate made from ranked rows
// alone.
constexpr size_t kRankedPicks = 5;
constexpr size_t kWildPicks = 5;
constexpr size_t kMasterCrate = 10;

bool contains (const RowList& rows, const SampleTags* row) { return std::find (rows.begin(), rows.end(), row) != rows.end(); }

// A row without a measured groove is not refused, only one known to contain a kick.
bool measuredWithKick (const GrooveLock* lock, const SampleTags& row)
{
    if (lock == nullptr || ! lock->noKick || ! lock->grooveOf)
        return false;
    const auto g = lock->grooveOf (row);
    return g && g->kick;
}

std::string mapLabel (const harmony::SampleMap& map)
{
    return map.name.empty() ? std::string (fileNamePart (map.path)) : map.name;
}

// A map without notes counts as no map, so callers need only test for null.
MapPtr mapWithNotes (const FitContext& fit, const SampleTags& row)
{
    if (! fit.mapOf)
        return nullptr;
    auto map = fit.mapOf (row);
    return map != nullptr && map->hasNotes() ? map : nullptr;
}

// Holds references to the caller's objects, which have to outlive it. The wild rows add up over
// several addFrom calls, so pools passed earlier have the first claim on the places.
struct WildDraw
{
    const ui::TagLibrary& library;
    const SlotQuery& query;
    const ServedMemory* served;
    const GrooveLock* lock;
    RowScores& scores;
    const RowList& picks;
    std::mt19937& random;
    RowList wild;

    // Filters one pool, shuffles what is left and takes as many rows as there is room for. Rows
    // already picked, already drawn or repeated in the pool are passed over, as are those with a
    // negative score.
    void addFrom (const RowList& pool)
    {
        if (wild.size() >= kWildPicks)
            return;
        const size_t room = kWildPicks - wild.size();
        RowList kept;
        // A pool holds thousands of rows in a large library: what was kept
        // is looked up in a set, never searched.
        std::unordered_set<const SampleTags*> seen;
        for (const auto* row : pool)
        {
            if (row == nullptr || contains (picks, row) || contains (wild, row) || ! seen.insert (row).second)
                continue;
            if (scores.of (*row) < 0.0f)
                continue;
            if (query.followsChords && row->kind.is (0))
                continue;
            // A pad that wants no fill gets none, drawn at random or not.
            if (query.kitPad >= 0 && ! query.fillsWanted && row->nameSaysFill())
                continue;
            if (measuredWithKick (lock, *row))
                continue;
            kept.push_back (row);
        }
        // Every kept row is shuffled before the partitions, so the draw within each preferred
        // group stays random.
        for (size_t i = 1; i < kept.size(); ++i)
            std::swap (kept[i], kept[drawBelow (random, (uint32_t) i + 1)]);
        if (served != nullptr)
            std::stable_partition (
                kept.begin(), kept.end(), [&] (const SampleTags* r) { return ! served->contains (r->path); });
        // This later partition outweighs the one before it, and both are stable. The order is
        // therefore untagged and not served, untagged and served, tagged and not served, tagged
        // and served.
        std::stable_partition (kept.begin(), kept.end(), [] (const SampleTags* r) {
            return ! r->genre.value && ! r->genre2.value && ! r->style.value;
        });
        for (size_t i = 0; i < kept.size() && i < room; ++i)
            wild.push_back (kept[i]);
    }
};
} // namespace

// Reserves up to two places each for one-shots and loops, then fills up to five by rank, and
// returns the result in rank order. For loop, loop, loop, loop, shot, shot, the first pass takes
// rows 1, 2, 5 and 6 and the second adds row 3, so row 4 is left out. Rows must not be null.
RowList pickRanked (const RowList& ranked)
{
    const auto oneShots = (size_t) std::count_if (ranked.begin(), ranked.end(), [] (auto* r) { return r->kind.is (1); });
    const auto loops = (size_t) std::count_if (ranked.begin(), ranked.end(), [] (auto* r) { return r->kind.is (0); });
    std::vector<bool> taken (ranked.size(), false);
    size_t takenCount = 0, shotsTaken = 0, loopsTaken = 0;
    for (size_t i = 0; i < ranked.size(); ++i)
    {
        if (ranked[i]->kind.is (1) && shotsTaken < std::min<size_t> (2, oneShots))
        {
            taken[i] = true;
            ++shotsTaken;
            ++takenCount;
        }
        else if (ranked[i]->kind.is (0) && loopsTaken < std::min<size_t> (2, loops))
        {
            taken[i] = true;
            ++loopsTaken;
            ++takenCount;
        }
    }
    for (size_t i = 0; i < ranked.size() && takenCount < kRankedPicks; ++i)
        if (! taken[i])
        {
            taken[i] = true;
            ++takenCount;
        }
    RowList out;
    for (size_t i = 0; i < ranked.size() && out.size() < kRankedPicks; ++i)
        if (taken[i])
            out.push_back (ranked[i]);
    return out;
}

// Gives each row a penalty and sorts by it, lowest first. The sort is stable, so rows with equal
// penalties keep their ranking. With noKick set, rows measured with a kick are removed altogether.
RowList grooveOrder (const RowList& ranked, const GrooveLock& lock)
{
    std::vector<std::pair<int, const SampleTags*>> kept;
    for (const auto* row : ranked)
    {
        const auto g = lock.grooveOf ? lock.grooveOf (*row) : std::nullopt;
        int sum = 0;
        if (lock.noKick)
        {
            if (g && g->kick)
                continue;
            // An unmeasured row may contain a kick, so it stays but falls behind; 3 is more than
            // the swing check can add to a measured row.
            sum += g ? 0 : 3;
        }
        if (lock.swing)
        {
            if (! g)
                sum += 1;
            else
            {
                int odd = 0;
                // Sums the hits on the odd sixteenth steps. With fewer than one per bar there is
                // too little to judge sixteenth swing by, so the eighth value is used: over 2
                // bars, 1 hit selects swing8 and 2 hits select swing16.
                for (size_t step = 1; step < 16; step += 2)
                    odd += g->hits[step];
                const double swing = odd < std::max (g->bars, 1) ? g->swing8 : g->swing16;
                const double e = std::abs (swing - *lock.swing);
                // Distances of 1.5, 4 and 6 cost 0, 1 and 2, so an unmeasured row, at 1, ranks
                // level with one that is moderately off.
                sum += e <= 2.0 ? 0 : e <= 5.0 ? 1 : 2;
            }
        }
        kept.emplace_back (sum, row);
    }
    std::stable_sort (kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    RowList out;
    out.reserve (kept.size());
    for (const auto& k : kept)
        out.push_back (k.second);
    return out;
}

Crate buildCrate (const ui::TagLibrary& library, const SampleRequest& request, const SlotQuery& query, uint32_t seed,
    const ServedMemory* served, uint32_t salt, const FitContext* fit, const GrooveLock* lock)
{
    Crate crate;
    if (query.instrument < 0 || query.instrument > 17)
        return crate;
    const int shelf = shelfOfInstrument (query.instrument);

    const RowList cands = candidatesForSlot (library, query);
    const auto all = (int32_t) std::min<size_t> (cands.size(), INT32_MAX);
    // The ranking and the wild draws ask for the same rows' scores.
    RowScores scores (library.rows(), request, query);
    RowList ranked = rankRows (cands, request, query, seed, all, served, query.heardVoicing ? nullptr : fit, &scores);

    // A strip given a part asks for one-shots, which rank every loop down;
    // where the library has no one-shot for it, it takes a loop (its part
    // parked on it) rather than an empty crate and no sound.
    if (query.sequenced && query.kitPad < 0 && ! query.heardVoicing
        && std::none_of (ranked.begin(), ranked.end(), [] (const SampleTags* r) { return r->kind.is (1); }))
    {
        // Clearing sequenced on the copy keeps the inner call out of this branch, so the recursion
        // goes one level deep. An empty ranking takes this path too.
        SlotQuery asLoops = query;
        asLoops.sequenced = false;
        return buildCrate (library, request, asLoops, seed, served, salt, fit, lock);
    }

    // A master strip: the first pick by the words alone, the rest by how they
    // fit it.
    if (query.heardVoicing && fit != nullptr && ranked.size() >= 2)
        if (const auto map = mapWithNotes (*fit, *ranked.front()))
        {
            // Works on a copy, so the caller's context does not gain the first pick.
            FitContext withFirst = *fit;
            withFirst.strips.push_back ({ map, 2.0, mapLabel (*map) });
            RowList rest (ranked.begin() + 1, ranked.end());
            rest = rankRows (rest, request, query, seed, all, served, &withFirst, &scores);
            // The first row was left out of the second ranking and goes back to the front,
            // whatever the others score.
            rest.insert (rest.begin(), ranked.front());
            ranked = std::move (rest);
        }

    if (query.kitPad >= 0 && ! query.fillsWanted)
        ranked.erase (std::remove_if (ranked.begin(), ranked.end(), [] (const SampleTags* r) { return r->nameSaysFill(); }),
            ranked.end());

    // Has to run before the picks are taken, so that the places go to rows that suit the groove.
    if (lock != nullptr && lock->grooveOf && (lock->noKick || lock->swing))
        ranked = grooveOrder (ranked, *lock);

    // These strips get ranked rows only, with no wild draws and no balance between loops and
    // one-shots.
    if (query.heardVoicing)
    {
        for (size_t i = 0; i < ranked.size() && i < kMasterCrate; ++i)
            crate.emplace_back (ranked[i], false);
        return crate;
    }

    const RowList picks = pickRanked (ranked);
    // The salt gives strips that share a seed different draws, while the same seed and salt repeat
    // the same sequence.
    std::mt19937 random ((salt * 0x9E3779B9u) ^ seed ^ 0x5BD1E995u);
    WildDraw draw { library, query, served, lock, scores, picks, random, {} };
    draw.addFrom (cands);
    // Wider pools only fill places the candidates left open. A pinned instrument or a kit pad
    // stays with its own candidates.
    if (! query.instrumentPinned && query.kitPad < 0)
    {
        if (! query.userInstrument.empty())
            draw.addFrom (library.rowsOfInstrument (query.instrument));
        if (shelf >= 0 && query.instrument != 12 && query.instrument != 13 && query.instrument != 14)
            draw.addFrom (library.rowsInGroup (shelf));
    }

    // Alternates the two lists and appends what remains of the longer: two picks and three wild
    // rows give P1, W1, P2, W2, W3. If there is any pick, the top one is first, which
    // crateAlternatives relies on when it takes the front entry.
    for (size_t k = 0; k < std::max (picks.size(), draw.wild.size()); ++k)
    {
        if (k < picks.size())
            crate.emplace_back (picks[k], false);
        if (k < draw.wild.size())
            crate.emplace_back (draw.wild[k], true);
    }
    return crate;
}

std::array<Crate, 8> crateAlternatives (const ui::TagLibrary& library, const SampleRequest& request,
    const std::array<SlotQuery, 8>& strips, uint32_t seed, const ServedMemory* served, const FitContext* fit,
    std::array<FitContext, 8>* fitContexts, const GrooveLock* lock)
{
    std::array<Crate, 8> crates;
    // With a fit context, strips with a heard voicing are built first, so the others can be ranked
    // against their samples. Results are still stored by strip index.
    std::vector<size_t> order;
    if (fit != nullptr)
        for (size_t s = 0; s < strips.size(); ++s)
            if (strips[s].heardVoicing)
                order.push_back (s);
    for (size_t s = 0; s < strips.size(); ++s)
        if (fit == nullptr || ! strips[s].heardVoicing)
            order.push_back (s);

    // A copy that grows as strips are built; the caller's context stays as it was.
    std::optional<FitContext> current;
    if (fit != nullptr)
        current = *fit;
    for (const size_t s : order)
    {
        const auto& query = strips[s];
        // Stored before the crate is built, so a strip's context holds the strips done before it
        // and not the strip itself.
        if (fitContexts != nullptr && current)
            (*fitContexts)[s] = *current;

        // Made anew for each strip: only instrument 8 gets the kick rule and only instrument 9 the
        // swing. Other strips are built without a lock.
        std::optional<GrooveLock> stripLock;
        if (lock != nullptr)
        {
            GrooveLock own;
            own.grooveOf = lock->grooveOf;
            own.noKick = query.instrument == 8 && lock->noKick;
            if (query.instrument == 9)
                own.swing = lock->swing;
            if (own.noKick || own.swing)
                stripLock = std::move (own);
        }

        crates[s] = buildCrate (library, request, query, seed, served, (uint32_t) s + 1,
            current ? &*current : nullptr, stripLock ? &*stripLock : nullptr);

        // Only a pitched strip whose first sample has a map with notes influences later strips;
        // heard ones enter with 2.0, others with 1.0.
        if (current && query.isPitched() && ! crates[s].empty())
            if (const auto map = mapWithNotes (*current, *crates[s].front().first))
                current->strips.push_back ({ map, query.heardVoicing ? 2.0 : 1.0, mapLabel (*map) });
    }
    return crates;
}

std::array<Crate, 8> padCrates (const ui::TagLibrary& library, const SampleRequest& request,
    const std::vector<std::string>& kitWords, const std::optional<LibraryFolder>& kitFolder, uint32_t seed,
    const ServedMemory* served, int32_t kitNumber)
{
    std::array<Crate, 8> crates;
    const bool fills = wordsSayFill (kitWords);
    for (int pad = 0; pad < kKitPadCount; ++pad)
    {
        SlotQuery query;
        query.instrument = kKitPads[(size_t) pad].instrument;
        query.kitPad = pad;
        // Together with a pad number this asks for one-shots without the retry as loops, which
        // buildCrate makes only when no pad is set.
        query.sequenced = true;
        query.instrumentPinned = true;
        query.fillsWanted = fills;
        query.folder = kitFolder;
        const auto padRows = samplesForPad (library, pad);
        // A kit word is asked of a pad only if at least one of that pad's rows carries it as a
        // style word, so a word unknown to one pad still counts for the others.
        for (const auto& word : kitWords)
            if (std::any_of (padRows.begin(), padRows.end(), [&] (const SampleTags* r) { return hasStyleWord (*r, word); }))
                query.styleWords.push_back (word);
        // Pad numbers stay below 8 and kits are 16 apart, so no two pads share a salt: pad 3 has 4
        // in kit 0 and 20 in kit 1.
        const uint32_t salt = (uint32_t) pad + 16u * (uint32_t) kitNumber + 1u;
        crates[(size_t) pad] = buildCrate (library, request, query, seed, served, salt, nullptr, nullptr);
    }
    return crates;
}
} // namespace kobu::library
