#pragma once

// The pure parts of laying a song on the scene grid: the song row's name and
// place, its cells and launch order, a section's cell rebuilt from the
// anchor's snapshot with the arranger's parts, and the one-bar cells of the
// fills and transitions. The main component gathers what they read and
// stores what they return, on the message thread.

#include "producer/AiProducer.h"
#include "producer/TrackBuild.h"

#include "kobu/SceneGrid.h"
#include "kobu/harmony/SongSheet.h"
#include "kobu/library/Fills.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kobu::ui::building
{
/** The song row's name: the brief trimmed; one longer than 22 characters is
    cut at its last space within the first 22 when that space stands at
    index 9 or later, else after 22 characters. */
juce::String songRowName (const juce::String& brief);

/** The row a new song goes on: the first with no used cell, no name and no
    stored launch order; when every row is in use a row is added and the
    last one taken. */
int songRowFor (SceneGrid& grid);

/** Lays the song on `row`: columns are added until there is one per section
    in play order, the row takes the name, the i-th section in play order
    gets column i and a fresh cell (not in use) named after it in capitals,
    and the row's launch order becomes the song's play list, repeat visits
    marked. Returns each section's column (-1 for a section the order never
    plays). */
std::vector<int32_t> laySongRow (SceneGrid& grid, int row, const library::SongSheet& song, const juce::String& name);

/** "song: row R "NAME" · cells: VERSE CHORUS · plan 0:8:2 1:8:3 0:8:2:1 …". */
juce::String songRowLine (const SceneGrid& grid, int row, const library::SongSheet& song,
                          const std::vector<int32_t>& columns);

/** A row index the main component keeps, after a row was inserted at `at`:
    one at or below the insertion moves down by one; -1 stays. */
int rowAfterInsert (int row, int at) noexcept;

/** Inserts a row under `row`; every kept row index and each stored
    transition cell's row at or below the new row moves down by one, so it
    still names the row it named. Returns the new row's index. */
int insertRowAfter (SceneGrid& grid, int row, std::initializer_list<int*> kept,
                    std::vector<BuildState::Song::TransitionCell>& transitionCells);

/** The arranger's part for one section and strip, kept until its cell is
    rebuilt; `set` once an answer gave it. */
struct SlotArrangement
{
    AiProducer::SlotPart part;
    bool set = false;
};
using SectionArrangement = std::array<SlotArrangement, AiProducer::kStrips>;

/** Everything a section's cell is rebuilt from. */
struct SectionCellInput
{
    const SessionData* anchor = nullptr;   ///< the project as it stood at the capture
    std::array<bool, SceneCell::kStrips> playing {}; ///< per player, launched at the capture
    int bank = 0;                          ///< the first player of the song's strips
    bool isAnchor = false;                 ///< the anchor's own section keeps the captured parts
    int sectionBars = 1;
    std::array<bool, AiProducer::kStrips> plays {};    ///< the section plays the slot
    std::array<bool, AiProducer::kStrips> hasSound {}; ///< the slot's strip has a sound
    std::array<bool, AiProducer::kStrips> fx {};       ///< the slot's role is FX
    const SectionArrangement* parts = nullptr;
    const SectionArrangement* variants = nullptr;
    /** Per FX slot its placements in this section, as notes. */
    std::array<std::vector<Note>, AiProducer::kStrips> fxNotes {};
    std::function<std::vector<Note> (std::vector<Note>)> groove; ///< the band groove; none leaves notes as they are
    bool grooveLocked = false;
    harmony::ChordTrack writtenOver; ///< the plan's chords in its key
};

/** A section's cell rebuilt over `old` (whose name and number it keeps):
    used, the anchor's snapshot, every player of the snapshot taking part
    and playing when it played at the capture; then each slot's strip plays
    when the section plays it and it has a sound, takes the arranger's part
    (not in the anchor's section), plays an FX strip's placements for the
    section's length, or takes the arranger's variant (notes, roles, length
    and strum) in its second lane. */
SceneCell arrangedCell (const SceneCell& old, const SectionCellInput& in);

/** The cell as a song's repeat visit plays it: each strip with variant
    notes plays them with the variant's roles and strum, and, when the
    variant has a length of its own, as many bars as an arranged part of
    that length. */
SceneCell revisitCell (SceneCell cell);

/** Everything a one-bar fill or transition cell is built from. */
struct FillCellInput
{
    const SessionData* anchor = nullptr;
    int bank = 0;
    std::array<bool, AiProducer::kStrips> hasSound {};
    std::array<bool, AiProducer::kStrips> fx {};
    std::function<std::vector<Note> (std::vector<Note>)> groove;
    bool grooveLocked = false;
};

/** A used fill cell named after the fill with the anchor's snapshot: a slot
    whose strip has a sound plays when the fill has notes for it (its part
    the grooved notes, one bar long, its second lane the notes as written,
    with the slot's roles when given) and an FX slot's strip plays in any
    case (with an empty part when the fill has none for it). `noteCount`
    grows by the fill's notes the cell took. */
SceneCell fillCell (const library::Fill& fill, const std::array<harmony::DegreePart, AiProducer::kStrips>* roles,
                    const FillCellInput& in, int& noteCount);

/** "fills: row R · N from the producer:" or "… from the genre sheet:". */
juce::String fillsLineHead (int row, int count, bool fromProducer);
/** " NAME(n)": one cell of the fills or transitions line. */
juce::String cellLineEntry (const std::string& name, int notes);
} // namespace kobu::ui::building
