#pragma once

#include "kobu/Note.h"
#include "kobu/SessionData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kobu
{
/** One note of an exported roll, ready for a MIDI file. */
struct ExportNote
{
    double start = 0.0; ///< beats from the start of the loop
    double length = 0.0; ///< beats
    int32_t note = 60; ///< MIDI note 0..127
    int32_t velocity = 100; ///< 1..127
};

/** The notes of a player's roll inside its loop, with the loop's length in
    bars and the session's tempo; the caller writes the MIDI file. */
struct RollExport
{
    std::vector<ExportNote> notes;
    double bars = 0.0;
    double bpm = 124.0;
    bool ok = false;
    std::string error; ///< a sentence for the musician when ok is false
};

struct PlayerState;
struct SampleData;

/** How long one rendered pass of a player lasts. */
struct RenderLength
{
    double samples = 0.0; ///< one pass in output samples
    double bars = 0.0;
    bool fromRoll = false; ///< the length comes from the player's roll
    bool exactBars = false; ///< a whole number of bars by construction
};

/** One pass of player p at tempo bpm and output rate `rate`: the roll loop
    when the roll drives the player, else a LOOP's set length, else the
    played region of the sample at the player's speed; all zero for a KIT
    without notes or a bar shorter than one sample. `sample` may be null. */
RenderLength renderLength (
    const PlayerState& p, const SampleData* sample, const std::vector<Note>& notes, double bpm, double rate) noexcept;

/** The notes of player `player`'s roll that start inside its roll loop, moved
    to the loop's start, clipped at its end, at the MIDI notes they sound
    (pads at their General MIDI drums, slices from note 36, pitched parts in
    the current key), sorted by start. Any thread; reads only the session. */
RollExport exportRollNotes (const SessionData& session, int player);
} // namespace kobu
