#include "kobu/analysis/FxSeams.h"

#include "kobu/analysis/GrooveText.h"

#include <algorithm>
#include <cmath>

namespace kobu::fx
{
namespace
{
constexpr library::SectionType kChorus = 3, kBridge = 5;

bool serves (ShapeKind kind, Seam seam) noexcept
{
    switch (kind)
    {
    case ShapeKind::Rise:
        return seam == Seam::Drop || seam == Seam::Section || seam == Seam::OutOfBreakdown;
    case ShapeKind::Fall:
    case ShapeKind::Hit:
        return seam == Seam::Drop;
    case ShapeKind::Atmosphere:
        return seam == Seam::IntoBreakdown;
    default:
        return false;
    }
}

/** The sections at order positions p and p + 1, when both are valid. */
struct Pair
{
    int from = -1, to = -1;
};

std::optional<Pair> pairAt (const library::SongSheet& song, size_t p)
{
    const auto count = (int)song.sections.size ();
    const int from = song.order[p], to = song.order[p + 1];
    if (from < 0 || from >= count || to < 0 || to >= count)
        return std::nullopt;
    return Pair { from, to };
}

Seam seamOf (const library::SongSheet& song, const Pair& pair) noexcept
{
    return seamKind (song.sections[(size_t)pair.from].type, song.sections[(size_t)pair.to].type);
}

void addReason (std::vector<std::string>* reasons, std::string text)
{
    if (reasons != nullptr && std::find (reasons->begin (), reasons->end (), text) == reasons->end ())
        reasons->push_back (std::move (text));
}
} // namespace

std::string describeShape (const FxShape& shape, double bpm)
{
    using groove::formatFixed;
    std::string line = fxShapeName (shape.shape);
    if (shape.reversed)
        line += " (reversed)";
    line += " \xc2\xb7 " + formatFixed (shape.seconds, 1) + " s";
    if (bpm > 0.0)
        line
            += " (" + formatFixed (shapeBars (shape, bpm, 1.0), 1) + " bars at " + formatFixed (bpm, 0) + ")";
    line += " \xc2\xb7 peak at " + formatFixed (shape.peakSeconds, 1) + " s";
    line += shape.tonal && shape.pitchClass >= 0 ? " \xc2\xb7 tonal" : " \xc2\xb7 not tonal";
    line += " \xc2\xb7 sure " + formatFixed (shape.confidence, 2);
    return line;
}

Seam seamKind (library::SectionType from, library::SectionType to) noexcept
{
    if (to == kChorus)
        return Seam::Drop;
    if (to == kBridge)
        return Seam::IntoBreakdown;
    if (from == kBridge)
        return Seam::OutOfBreakdown;
    return Seam::Section;
}

const char* seamWord (Seam seam) noexcept
{
    switch (seam)
    {
    case Seam::Drop:
        return "the drop";
    case Seam::Section:
        return "a section in";
    case Seam::IntoBreakdown:
        return "into the breakdown";
    case Seam::OutOfBreakdown:
        return "out of the breakdown";
    }
    return "a seam";
}

int placementClass (ShapeKind kind, const library::SongSheet& song)
{
    bool drop = false, section = false, into = false, outOf = false;
    for (size_t p = 0; p + 1 < song.order.size (); ++p)
        if (const auto pair = pairAt (song, p))
        {
            const auto seam = seamOf (song, *pair);
            drop |= seam == Seam::Drop;
            section |= seam == Seam::Section;
            into |= seam == Seam::IntoBreakdown;
            outOf |= seam == Seam::OutOfBreakdown;
        }
    switch (kind)
    {
    case ShapeKind::Rise:
        return drop || section || outOf ? 0 : -1;
    case ShapeKind::Hit:
        return drop ? 1 : -1;
    case ShapeKind::Fall:
        return drop ? 2 : -1;
    case ShapeKind::Atmosphere:
        return into ? 3 : -1;
    default:
        return -1;
    }
}

std::vector<SeamPlacement> placeOnSeams (const FxShape& shape, const library::SongSheet& song, double bpm,
    double rate, std::vector<std::string>* reasons)
{
    std::vector<SeamPlacement> placed;
    if (shape.shape == ShapeKind::Unknown || !(bpm > 0.0))
        return placed;
    const std::string kindWord = fxShapeName (shape.shape);
    for (size_t p = 0; p + 1 < song.order.size (); ++p)
    {
        const auto pair = pairAt (song, p);
        if (!pair || pair->from == pair->to)
            continue;
        const auto seam = seamOf (song, *pair);
        if (!serves (shape.shape, seam))
            continue;
        const auto& from = song.sections[(size_t)pair->from];
        const auto& to = song.sections[(size_t)pair->to];
        const std::string label = from.name + " -> " + to.name + " (" + seamWord (seam) + ")";
        const auto placement = placementText (shape, bpm, from.bars * 4.0, to.bars * 4.0, seam, rate);
        if (!placement.fits)
        {
            addReason (reasons, label + ": does not fit \xe2\x80\x94 " + placement.text);
            continue;
        }
        // The cell plays at every visit of its section, so every seam it
        // stands on from the same side must be one the sample serves.
        const bool leadsIn = placement.peaks;
        const int cell = leadsIn ? pair->from : pair->to;
        bool alsoElsewhere = false;
        for (size_t q = 0; q + 1 < song.order.size () && !alsoElsewhere; ++q)
        {
            if (q == p)
                continue;
            const auto other = pairAt (song, q);
            if (!other || other->from == other->to || (leadsIn ? other->from : other->to) != cell)
                continue;
            alsoElsewhere = !serves (shape.shape, seamOf (song, *other));
        }
        if (alsoElsewhere)
        {
            addReason (reasons,
                label + ": its cell also " + (leadsIn ? "leads into" : "follows") + " a seam a " + kindWord
                    + " does not serve, and one cell plays the same note at both");
            continue;
        }
        const auto cellBars = song.sections[(size_t)cell].bars;
        if (cellBars > kMaxCellBars)
        {
            addReason (reasons,
                label + ": its cell is " + std::to_string (cellBars) + " bars, a part is at most "
                    + std::to_string (kMaxCellBars) + " \xe2\x80\x94 it would play twice");
            continue;
        }
        const bool known = std::any_of (placed.begin (), placed.end (),
            [&] (const SeamPlacement& s)
            { return s.cell == cell && std::abs (s.startBeat - placement.leadBeats) < 0.000001; });
        if (!known)
            placed.push_back (
                { cell, placement.leadBeats, placement.lengthBeats, seam, label + ": " + placement.text });
    }
    return placed;
}

int pickForSong (const std::vector<FxCandidate>& candidates, const library::SongSheet& song, double bpm,
    std::string* reason)
{
    if (candidates.empty ())
        return -1;
    const auto say = [reason] (std::string text)
    {
        if (reason != nullptr)
            *reason = std::move (text);
    };
    int wanted = -1;
    for (const auto& c : candidates)
        if (c.shape)
        {
            const int placementRank = placementClass (c.shape->shape, song);
            if (placementRank >= 0 && (wanted < 0 || placementRank < wanted))
                wanted = placementRank;
        }
    if (wanted < 0)
    {
        say ("no measured shape this song wants: the crate's first");
        return 0;
    }
    int shortest = -1;
    for (size_t i = 0; i < candidates.size (); ++i)
    {
        const auto& shape = candidates[i].shape;
        if (!shape || placementClass (shape->shape, song) != wanted)
            continue;
        std::vector<std::string> reasons;
        const auto placed = placeOnSeams (*shape, song, bpm, 1.0, &reasons);
        const bool allFit = std::none_of (reasons.begin (), reasons.end (),
            [] (const std::string& r) { return r.find ("does not fit") != std::string::npos; });
        if (!placed.empty () && allFit)
        {
            say (std::string ("the first ") + fxShapeName (shape->shape) + " whose every placement fits (#"
                + std::to_string (i + 1) + ")");
            return (int)i;
        }
        if (shortest < 0 || shape->seconds < candidates[(size_t)shortest].shape->seconds)
            shortest = (int)i;
    }
    say (std::string ("no ") + fxShapeName (candidates[(size_t)shortest].shape->shape)
        + " fits every seam: the shortest (#" + std::to_string (shortest + 1) + ")");
    return shortest;
}
} // namespace kobu::fx
