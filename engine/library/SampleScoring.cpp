/*
 * Scores tagged samples against a request and a slot, and turns the scores into ranked lists. The
 * sum itself is made in scoreOf, from tempo, key, genre, word, kind and folder terms. score()
 * flattens a rejection to -1, so rankRows drops whatever falls below 0, while bestPerShelf calls
 * scoreOf directly and keeps marked-down rows. Both order their rows through rankScored, where a
 * seeded jitter settles near-equal scores repeatably. candidatesForSlot narrows the library to
 * rows a slot can use, and RowScores caches scores for one request and slot.
 */
#include "kobu/library/SampleScoring.h"

#include "kobu/library/BriefWords.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/KitPadNames.h"
#include "kobu/library/TagLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace kobu::library
{
namespace
{
// The FNV-1a prime; the hash starts from the seeded value instead of the
// usual offset basis, so each build shuffles near-equal rows its own way.
constexpr uint32_t kFnvPrime = 16777619u;
constexpr uint32_t kSeedMix = 0x9E3779B1u;

// Hashes seed and path to one of the steps 0.000 to 0.999, so equal inputs give equal jitter on
// each call. Bytes pass through unsigned char because a signed char would sign-extend a non-ASCII
// byte and disturb the upper bits too.
float jitterOf (const SampleTags& row, uint32_t seed)
{
    uint32_t h = seed * kSeedMix;
    for (const char c : row.path)
        h = (h ^ (uint32_t) (unsigned char) c) * kFnvPrime;
    return (float) (h % 1000u) / 1000.0f;
}

// Tempo: +6 .. -2 by the nearest of the same, double and half time; nullopt
// rejects the row.
std::optional<float> tempoTerm (int64_t q, int64_t r)
{
    long long d = std::llabs (q - r);
    // Only the row's tempo is doubled or halved, and halving is in whole numbers: 100 asked
    // against 249 is 149 straight, 398 doubled and 24 from 249 / 2 = 124, so the row gets -2.
    if (2 * r > 0)
        d = std::min (d, std::llabs (q - 2 * r));
    if (r / 2 > 0)
        d = std::min (d, std::llabs (q - r / 2));
    if (d <= 1)
        return 6.0f;
    if (d <= 4)
        return 4.0f;
    if (d <= 10)
        return 1.0f;
    if (d <= 25)
        return -2.0f;
    return std::nullopt;
}

// Adds nothing on shelves 0 to 3, without a root on both sides, for a root measured from the
// audio, or when either root fails to parse.
float keyTerm (const SampleTags& row, const SampleRequest& request)
{
    if (row.shelf() < 4 || ! request.root || ! row.root.value || row.root.source == TagSource::audio)
        return 0.0f;
    const int rp = parsePitchClass (*row.root.value), qp = parsePitchClass (*request.root);
    if (rp < 0 || qp < 0)
        return 0.0f;
    const bool bothScales = request.scale.has_value() && row.scale.value.has_value();
    const bool sameFamily = bothScales && modeOfScale (*request.scale) == modeOfScale (*row.scale.value);
    bool sameKey = rp == qp;
    // With both scales known, equal roots no longer decide: the key counts as the same when the
    // row needs no move to fit the scale. C major thus matches A minor, but at 3 rather than 4.5,
    // as the mode families differ.
    if (bothScales)
        if (const auto scale = scaleOf (qp, *request.scale))
            sameKey = rowKeyMove (row, nullptr, *scale) == 0;
    if (sameKey)
        return sameFamily ? 4.5f : 3.0f;
    if (bothScales)
        return sameFamily ? 0.0f : -2.0f;
    return -1.5f;
}

struct Entry
{
    const SampleTags* row = nullptr;
    double key = 0.0;
    bool oneShot = false;
    bool fill = false;
    bool padMisfit = false;
    // The score less the served penalty, without jitter; the fit blend compares rows by it.
    double base = 0.0;
    float jitter = 0.0f;
    std::optional<double> fit;
};

// The score of a row; nothing when the row is turned away (no path, no
// instrument, a tempo too far off). A row its tempo, key or genre marks down
// keeps its score, below 0 as it may be.
std::optional<float> scoreOf (const SampleTags& row, const SampleRequest& request, const SlotQuery& query)
{
    if (row.path.empty() || ! row.instrument.value)
        return std::nullopt;
    float s = 0.5f * row.instrument.confidence;

    // Pads skip the tempo term, so a tempo that would reject a row on a strip does not count
    // there.
    if (query.kitPad < 0 && request.bpm && row.bpm.value)
    {
        const auto term = tempoTerm (*request.bpm, *row.bpm.value);
        if (! term)
            return std::nullopt;
        s += *term;
    }
    s += keyTerm (row, request);
    if (request.genre)
        s += genreMatch (row, *request.genre);
    // The second genre counts half and can only add; a mismatch costs nothing.
    if (request.genre2)
        s += 0.5f * std::max (0.0f, genreMatch (row, *request.genre2));
    if (query.sequenced && row.kind.value)
        s += *row.kind.value == 1 ? 2.0f : -5.0f;

    for (const auto& word : request.styleWords)
        if (hasStyleWord (row, word))
            s += 2.0f;
        else if (word.size() >= 4 && row.mentions (word))
            s += 1.0f;

    // Earlier strip words weigh more. A mention outside the style tags earns half the weight, and
    // needs 4 bytes or more.
    constexpr float kStripWeights[kMaxSlotStyleTags] = { 3.0f, 2.0f, 1.0f };
    for (size_t i = 0; i < query.styleWords.size() && i < kMaxSlotStyleTags; ++i)
    {
        const auto& word = query.styleWords[i];
        if (hasStyleWord (row, word))
            s += kStripWeights[i];
        else if (word.size() >= 4 && row.mentions (word))
            s += 0.5f * kStripWeights[i];
    }

    for (const auto& word : request.extraWords)
        if (word.size() >= 3 && row.mentions (word))
            s += 1.0f;

    // A slot folder replaces the request's folder entirely: a row outside it gets no bonus even if
    // the request's folder holds it.
    const auto& folder = query.folder ? query.folder : request.folder;
    if (folder && folder->contains (row.path))
        s += kFolderBonus;
    return s;
}
} // namespace

// A result of -1 or less does not prove a rejection, since a marked-down row can land there too.
float SampleTags::score (const SampleRequest& request, const SlotQuery& query) const
{
    return scoreOf (*this, request, query).value_or (-1.0f);
}

float SampleTags::briefScore (const SampleRequest& request) const { return score (request, SlotQuery {}); }

RowScores::RowScores (const std::vector<SampleTags>& rows, const SampleRequest& request, const SlotQuery& query)
    : rows (rows), request (request), query (query)
{
}

std::optional<std::size_t> rowPosition (const std::vector<SampleTags>& rows, const SampleTags& row)
{
    // std::less orders pointers even when they belong to different arrays, which the built-in <
    // does not promise.
    const std::less<const SampleTags*> before;
    if (before (&row, rows.data()) || ! before (&row, rows.data() + rows.size()))
        return std::nullopt;
    return (size_t) (&row - rows.data());
}

// Rows outside the vector are scored afresh. Others are cached by position, and a cached score is
// not refreshed here if the row or the request changes later.
float RowScores::of (const SampleTags& row)
{
    const auto at = rowPosition (rows, row);
    if (! at)
        return row.score (request, query);
    // NaN marks an unfilled place because negative numbers are real scores.
    if (known.empty())
        known.assign (rows.size(), std::numeric_limits<float>::quiet_NaN());
    auto& s = known[*at];
    if (std::isnan (s))
        s = row.score (request, query);
    return s;
}

namespace
{
// The ranking of rankRows over the scores scoreOfRow gives; a row it gives
// no score is left out.
template <typename ScoreOfRow>
RowList rankScored (const RowList& candidates, const SlotQuery& query, uint32_t seed, int32_t count,
    const ServedMemory* served, const FitContext* fit, ScoreOfRow&& scoreOfRow)
{
    std::vector<Entry> entries;
    entries.reserve (candidates.size());
    const bool pad = query.kitPad >= 0;
    for (const auto* row : candidates)
    {
        if (row == nullptr)
            continue;
        const auto scored = scoreOfRow (*row);
        if (! scored)
            continue;
        const float s = *scored;
        const float p = (float) servedPenalty (*row, served);
        Entry e;
        e.row = row;
        e.jitter = jitterOf (*row, seed);
        // Jitter adds at most 0.9 * 0.999 = 0.8991, so it reorders close rows but cannot overturn
        // a lead of a full point.
        e.key = (double) (s + 0.9f * e.jitter - p);
        e.base = (double) (s - p);
        e.oneShot = row->kind.is (1);
        e.fill = pad && ! query.fillsWanted && row->nameSaysFill();
        e.padMisfit = pad && row->nameSaysOtherPad (query.kitPad);
        entries.push_back (e);
    }

    if (fit != nullptr && query.isPitched() && ! fit->strips.empty())
    {
        double fitSum = 0.0;
        int fitted = 0;
        for (auto& e : entries)
        {
            e.fit = rowFit (*e.row, *fit).fit;
            if (e.fit)
            {
                fitSum += *e.fit;
                ++fitted;
            }
        }
        // At least one fit means entries is not empty, so front() exists. With none, the keys set
        // above stand.
        if (fitted > 0)
        {
            const double mean = fitSum / fitted;
            double top = entries.front().base;
            for (const auto& e : entries)
                top = std::max (top, e.base);
            const double w = std::isfinite (fit->fitWeight) ? std::clamp (fit->fitWeight, 0.0, 1.0) : 0.0;
            for (auto& e : entries)
            {
                // Scores are scaled against the best base. With base 2 of top 4, fit 80 and weight
                // 0.5 the key is 0.4 + 0.25 = 0.65 plus at most 0.015 of jitter. If no base is
                // above 0, each row gets 1 and the scores stop separating them.
                const double norm = top > 0.0 ? std::clamp (e.base / top, 0.0, 1.0) : 1.0;
                const double f = e.fit ? *e.fit : mean;
                e.key = (f / 100.0) * w + (1.0 - w) * norm + 0.015 * e.jitter;
            }
        }
    }

    // The flags are compared before the key, so no score lifts a fill or a misfit past an
    // unflagged row of the same group. Full ties keep the candidates' order.
    std::stable_sort (entries.begin(), entries.end(), [&] (const Entry& a, const Entry& b) {
        if (query.sequenced && a.oneShot != b.oneShot)
            return a.oneShot;
        if (a.fill != b.fill)
            return ! a.fill;
        if (a.padMisfit != b.padMisfit)
            return ! a.padMisfit;
        return a.key > b.key;
    });

    RowList out;
    // The test on count comes before the cast, as a negative count would become a huge size_t.
    const size_t n = count > 0 ? std::min (entries.size(), (size_t) count) : 0;
    out.reserve (n);
    for (size_t i = 0; i < n; ++i)
        out.push_back (entries[i].row);
    return out;
}
} // namespace

// When scores is given, its own request and query do the scoring, so it must have been built with
// the same ones as passed here.
RowList rankRows (const RowList& candidates, const SampleRequest& request, const SlotQuery& query, uint32_t seed,
    int32_t count, const ServedMemory* served, const FitContext* fit, RowScores* scores)
{
    const auto scoreOfRow = [&] (const SampleTags& row) -> std::optional<float> {
        const float s = scores != nullptr ? scores->of (row) : row.score (request, query);
        return s < 0.0f ? std::nullopt : std::optional<float> (s);
    };
    return rankScored (candidates, query, seed, count, served, fit, scoreOfRow);
}

// A pad query returns before the instrument is looked at; otherwise an instrument outside 0 to 17
// gives an empty list.
RowList candidatesForSlot (const ui::TagLibrary& library, const SlotQuery& query)
{
    if (query.kitPad >= 0)
        return samplesForPad (library, query.kitPad);
    if (query.instrument < 0 || query.instrument > 17)
        return {};
    const int shelf = shelfOfInstrument (query.instrument);
    RowList rows = library.rowsFor (shelf, query.instrument, query.userInstrument);

    if (query.heardVoicing)
    {
        rows = keepHeardLoops (*query.heardVoicing, rows);
        // When the user instrument has no heard loop, the search widens to the whole instrument.
        if (rows.empty() && ! query.userInstrument.empty())
            rows = keepHeardLoops (*query.heardVoicing, library.rowsFor (shelf, query.instrument, {}));
    }

    if (query.followsChords)
    {
        rows.erase (std::remove_if (rows.begin(), rows.end(), [] (const SampleTags* r) { return r->kind.is (0); }),
            rows.end());
        if (query.instrument >= 10)
        {
            RowList rooted;
            for (const auto* r : rows)
            {
                // A root measured from the audio is not relied on for rows of voicing 1 or
                // instrument 13. If no row passes, the unfiltered list is kept rather than leaving
                // the slot empty.
                const bool usable = r->root.source != TagSource::audio || ! (r->voicing.is (1) || r->instrument.is (13));
                if (r->root.value && usable)
                    rooted.push_back (r);
            }
            if (! rooted.empty())
                rows = std::move (rooted);
        }
    }
    return rows;
}

std::array<const SampleTags*, 8> bestPerShelf (
    const ui::TagLibrary& library, const SampleRequest& request, uint32_t seed, const ServedMemory* served)
{
    std::array<const SampleTags*, 8> out {};
    // Each shelf's best row, however far its tempo, key or genre mark it down:
    // a strip is left empty only when no row of its shelf could play at all.
    const SlotQuery query;
    for (int shelf = 0; shelf < 8; ++shelf)
    {
        const auto best = rankScored (library.rowsInGroup (shelf), query, seed, 1, served, nullptr,
            [&] (const SampleTags& row) { return scoreOf (row, request, query); });
        out[(size_t) shelf] = best.empty() ? nullptr : best.front();
    }
    return out;
}

std::vector<std::string> styleWordsByCount (const ui::TagLibrary& library, int32_t instrument)
{
    if (instrument < 0 || instrument > 17)
        return {};
    std::vector<int32_t> counts (styleWordList().size(), 0);
    for (const auto* row : library.rowsOfInstrument (instrument))
        row->forEachStyleWord ([&] (std::string_view word) {
            if (const auto at = styleWordPosition (word))
                ++counts[*at];
        });
    return styleWordsByCount (counts);
}

// Words with no uses are left out and ties keep the word list's order: counts of 1, 3, 0, 3 give
// the words at positions 1, 3, 0.
std::vector<std::string> styleWordsByCount (const std::vector<int32_t>& counts)
{
    const auto& list = styleWordList();
    std::vector<size_t> order;
    for (size_t i = 0; i < list.size() && i < counts.size(); ++i)
        if (counts[i] > 0)
            order.push_back (i);
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return counts[a] > counts[b]; });
    std::vector<std::string> out;
    for (const size_t i : order)
        out.push_back (list[i]);
    return out;
}
} // namespace kobu::library
