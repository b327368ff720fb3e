#pragma once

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

/** The notes of player `player`'s roll that start inside its roll loop, moved
    to the loop's start, clipped at its end, at the MIDI notes they sound
    (pads at their General MIDI drums, slices from note 36, pitched parts in
    the current key), sorted by start. Any thread; reads only the session. */
RollExport exportRollNotes (const SessionData& session, int player);
} // namespace kobu
