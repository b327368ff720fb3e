#pragma once

// The sections of a shared song: which cells of the scene grid play, in what
// order, at what tempo and with which players, each with the snapshot ready
// to render; and the level of the rendered clips taken as one set.

#include "kobu/SceneGrid.h"
#include "kobu/SessionData.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kobu::share
{
/** One requested section: a cell, how long it plays and whether the cell's
    stored parts replace its players' notes. */
struct PlanEntry
{
    int32_t row = 0;
    int32_t column = 0;
    int32_t bars = 8;
    int32_t repeats = -1;
    bool ownParts = false;
};

/** One planned section, ready to render. */
struct SectionPlan
{
    int32_t index = 0; ///< the position of its entry in the requested list
    int32_t row = 0;
    int32_t column = 0;
    std::string name; ///< the cell's name, else its column's
    int32_t bars = 8;
    int32_t repeats = -1;
    bool ownParts = false; ///< the cell's stored parts became the players' notes
    SessionData session; ///< the cell's snapshot at the section's tempo
    std::array<bool, SceneCell::kStrips> plays {}; ///< the players that sound
};

/** One rendered clip of the share set: its two channels and its peak. */
struct RenderedClip
{
    std::vector<float> left, right;
    float peak = 0.0f;
};

/** The row's used cells left to right, fills left out; nothing for a row
    outside the grid or a fill row. */
std::vector<PlanEntry> cellsOfRow (const SceneGrid& grid, int row);

/** The column's used cells top to bottom, fill rows and fill cells left out;
    nothing for a column outside the grid. */
std::vector<PlanEntry> cellsOfColumn (const SceneGrid& grid, int column);

/** Plans a row's or a column's entries: all of them at the first planned
    cell's own tempo when it has one, else at `tempo`. Entries outside the
    grid or on unused cells are skipped. */
std::vector<SectionPlan> planSections (const SceneGrid& grid, const std::vector<PlanEntry>& entries, double tempo);

/** Plans the row's launch order as a song: a step's flag takes the cell's
    stored parts, and a cell that recalls its settings (or any cell when
    `tempo` is 0 or less) sets the tempo from there on. */
std::vector<SectionPlan> planSong (const SceneGrid& grid, int row, double tempo);

/** Brings the loudest peak of the set down to 0.891 (about -1 dBFS) when it
    is louder, scaling every clip and measuring each peak again; the gain
    used, 1 when nothing changed (an empty set, a quiet one, a peak that is
    not a number). */
float normaliseClips (std::vector<RenderedClip>& clips);
} // namespace kobu::share
