/*
 * Stateless helpers for following the master: they take notes, roles or a chord track and return a
 * new value, leaving the caller's own untouched.
 */
#include "players/Following.h"

#include "kobu/harmony/PitchClass.h"
#include "kobu/library/Anchors.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kobu::ui::following
{
std::vector<Note> grooved (std::vector<Note> notes, const std::optional<groove::Groove>& groove)
{
    // Amount and accent flag must match those in straightened, or the two stop being inverses.
    if (groove)
        groove::applyGroove (notes, *groove, { 1.0f, false });
    return notes;
}

std::vector<Note> straightened (std::vector<Note> notes, const std::optional<groove::Groove>& groove)
{
    if (groove)
        groove::straighten (notes, *groove, { 1.0f, false });
    return notes;
}

juce::String noteNames (const std::vector<Note>& notes, int keyOffset)
{
    juce::StringArray names;
    for (size_t i = 0; i < notes.size() && i < 8; ++i)
    {
        // The second modulo handles sums below zero: pitch 2 with offset -6 gives -4, then 8.
        const int pc = ((notes[i].pitch + keyOffset) % 12 + 12) % 12;
        names.add (juce::String (std::string (harmony::pitchClassName (pc))));
    }
    return names.joinIntoString (" ") + (notes.size() > 8 ? " ..." : "");
}

juce::String rhythmLine (int player, bool kept, int onsets, double beats, const std::vector<Note>& notes,
                         int keyOffset)
{
    // The 1e-9 keeps a length a rounding error short of a whole beat, such as 15.9999999999, from
    // printing as 15.
    return "follow: player " + juce::String (player + 1) + (kept ? " kept its rhythm, " : " CHANGED its rhythm, ")
        + juce::String (onsets) + " onsets over " + juce::String ((int) std::floor (beats + 1e-9))
        + " beats; its notes now " + noteNames (notes, keyOffset);
}

int pitchRoleOf (const harmony::DegreePart& roles, int shelf) noexcept
{
    return roles.melody ? 2 : library::shelfPitchRole (shelf);
}

harmony::ChordTrack barWindow (const harmony::ChordTrack& mcp, int64_t bar, double masterStartBeat)
{
    // Bar 5 with the master starting at beat 8 gives 20 - 8 = 12, so the window covers beats 12 to
    // 16.
    return mcp.window ((double) bar * 4.0 - masterStartBeat, 4.0);
}
} // namespace kobu::ui::following
