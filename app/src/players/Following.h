#pragma once

// The band that follows the MASTER: the pure steps of rendering a strip's
// roles over the MCP, the band groove and the lines the following logs.
// Message thread.

#include "kobu/Note.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/GridDegrees.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace kobu::ui::following
{
/** The notes moved onto the band groove (full amount, no accents); as they
    are without a groove. */
std::vector<Note> grooved (std::vector<Note> notes, const std::optional<groove::Groove>& groove);

/** The notes taken off the groove again, the inverse of grooved. */
std::vector<Note> straightened (std::vector<Note> notes, const std::optional<groove::Groove>& groove);

/** The notes' pitch classes moved by the key offset, sharp names, the first
    eight joined by " " and " ..." after them when there are more. */
juce::String noteNames (const std::vector<Note>& notes, int keyOffset);

/** "follow: player N kept its rhythm, K onsets over L beats; its notes now …"
    (" CHANGED its rhythm, " when not kept). */
juce::String rhythmLine (int player, bool kept, int onsets, double beats, const std::vector<Note>& notes,
                         int keyOffset);

/** The role a part renders in over the chords: the melody role (2) for a
    part written as a melody, else the shelf's pitch role (0 bass, 1
    harmony, 2 other). */
int pitchRoleOf (const harmony::DegreePart& roles, int shelf) noexcept;

/** The MCP's 4-beat window of the bar: from bar × 4 less the master's start beat. */
harmony::ChordTrack barWindow (const harmony::ChordTrack& mcp, int64_t bar, double masterStartBeat);
} // namespace kobu::ui::following
