#pragma once

// The JSON form of one player's stored settings: every entry of a project's
// player list, the short copies inside option slots and scene cells, the
// extra channels and the player of a favourite.

#include "common/AiJson.h"
#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

namespace kobu::projectfile
{
/** The player as an object, keys in their fixed order. `full` writes the
    mixer channel too (pan, mute, solo, card view, deck settings, key links
    and the insert rack); the short form leaves those out. Keys whose value
    is the "nothing" case (no fill, no kit, the INIT sound, no ARP, …) are
    left out. SYNTH and KIT players are written with "mode" 0 and their mode
    under "playMode", so that a reader knowing only "mode" sees a loop. The
    second form gives the value. */
void writePlayer (ai::JsonSink& out, const SessionData::Player& player, bool full);
juce::var writePlayer (const SessionData::Player& player, bool full);

/** The channel keys a player record and an extra-channel record share,
    written into the object being written in their order: "delaySend",
    "reverbSend", "sidechainAmount", "isSidechainSource", the eight EQ keys
    and "drive". */
void writeSendsAndEq (ai::JsonSink& out, const SessionData::Player& player);

/** Notes as [{"start", "len", "semi", "vel"} …] in list order. */
void writeNotes (ai::JsonSink& out, const std::vector<Note>& notes);

/** Notes from an array, one per element whatever its kind: "start" 0,
    "len" 0.25, "semi" 0 and "vel" 0.8 when missing; nothing is clamped or
    sorted. Anything but an array gives no notes. */
std::vector<Note> readNotes (const juce::var& value);

/** A player from any value, starting from a default player: every key that
    is there and converts is taken, clamped where the field indexes a table
    or divides ("family" 0..7, "instrument" -1..17, "sliceType" 0..2,
    "sliceGridDiv32" at least 1, the stretch choices to their sets), and a
    number that is not finite keeps the default. Nothing fails. */
SessionData::Player readPlayer (const juce::var& value);
} // namespace kobu::projectfile
