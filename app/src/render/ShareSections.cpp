#include "render/ShareSections.h"

#include <algorithm>
#include <cmath>

namespace kobu::share
{
namespace
{
std::vector<SectionPlan> plan (const SceneGrid& grid, const std::vector<PlanEntry>& entries, double tempo, bool song)
{
    std::vector<SectionPlan> plans;
    double t = tempo;
    for (size_t i = 0; i < entries.size (); ++i)
    {
        const auto& e = entries[i];
        const auto* cell = grid.cell (e.row, e.column);
        if (cell == nullptr || !cell->used)
            continue;
        SectionPlan p;
        p.index = (int32_t)i;
        p.row = e.row;
        p.column = e.column;
        p.bars = e.bars;
        p.repeats = e.repeats;
        p.name = !cell->name.empty () ? cell->name : grid.cols[(size_t)e.column];
        p.session = cell->session;

        const bool hasParts = std::any_of (
            cell->variant.begin (), cell->variant.end (), [] (const auto& part) { return !part.empty (); });
        if (e.ownParts && hasParts)
        {
            p.ownParts = true;
            const size_t n = std::min (p.session.players.size (), (size_t)SceneCell::kStrips);
            for (size_t j = 0; j < n; ++j)
                if (!cell->variant[j].empty ())
                    p.session.players[j].notes = cell->variant[j];
        }

        // A song follows the tempo of each cell that recalls its settings,
        // and without a tempo of its own every cell plays at its own; a row
        // or a column plays at its first cell's tempo throughout.
        if (song)
        {
            if (cell->knobs || tempo <= 0.0 || t <= 0.0)
                t = p.session.bpm;
        }
        else if (plans.empty () && p.session.bpm > 0.0)
        {
            t = p.session.bpm;
        }
        p.session.bpm = t;

        for (int j = 0; j < SceneCell::kStrips; ++j)
            p.plays[(size_t)j] = cell->partPlays (j) && (size_t)j < p.session.players.size ()
                                 && p.session.players[(size_t)j].hasSound ();
        plans.push_back (std::move (p));
    }
    return plans;
}
} // namespace

std::vector<PlanEntry> cellsOfRow (const SceneGrid& grid, int row)
{
    std::vector<PlanEntry> entries;
    if (row < 0 || (size_t)row >= grid.rows.size () || grid.isFillRow (row))
        return entries;
    for (int c = 0; c < (int)grid.cols.size (); ++c)
        if (const auto* cell = grid.cell (row, c); cell != nullptr && cell->used && !cell->fill)
            entries.push_back ({ row, c, 8, -1, false });
    return entries;
}

std::vector<PlanEntry> cellsOfColumn (const SceneGrid& grid, int column)
{
    std::vector<PlanEntry> entries;
    if (column < 0 || (size_t)column >= grid.cols.size ())
        return entries;
    for (int r = 0; r < (int)grid.rows.size (); ++r)
    {
        const auto* cell = grid.cell (r, column);
        if (!grid.isFillRow (r) && cell != nullptr && cell->used && !cell->fill)
            entries.push_back ({ r, column, 8, -1, false });
    }
    return entries;
}

std::vector<SectionPlan> planSections (const SceneGrid& grid, const std::vector<PlanEntry>& entries, double tempo)
{
    return plan (grid, entries, tempo, false);
}

std::vector<SectionPlan> planSong (const SceneGrid& grid, int row, double tempo)
{
    if (row < 0 || (size_t)row >= grid.rows.size ())
        return {};
    std::vector<PlanEntry> entries;
    for (const auto& step : grid.launchOrder (row))
        entries.push_back ({ row, step.col, step.bars, step.type, step.variant != 0 });
    return plan (grid, entries, tempo, true);
}

float normaliseClips (std::vector<RenderedClip>& clips)
{
    if (clips.empty ())
        return 1.0f;
    float loudest = 0.0f;
    for (const auto& c : clips)
    {
        if (!std::isfinite (c.peak))
            return 1.0f; // a peak that is no number says nothing about the set
        loudest = std::max (loudest, c.peak);
    }
    if (loudest <= 0.891f)
        return 1.0f;
    const float gain = 0.891f / loudest;
    for (auto& c : clips)
    {
        float peak = 0.0f;
        for (auto* channel : { &c.left, &c.right })
            for (auto& x : *channel)
            {
                x *= gain;
                peak = std::max (peak, std::abs (x));
            }
        c.peak = peak;
    }
    return gain;
}
} // namespace kobu::share
