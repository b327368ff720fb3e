#pragma once

// The session's harmony blocks and its alternative arrangements in the
// project file: "master" (the strip that leads and the chords heard from it),
// "mcp" (the master chord progression, the options offered for it and the
// loops picked per option) and "options" (the option slots, each with a whole
// session of its own). The session record writes and reads them after
// "players"; every list read from a file is cut at its limit, so a damaged
// file cannot grow them.

#include "common/AiJson.h"
#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

namespace kobu::projectfile
{
/** The most progression options and option slots a read session keeps. */
inline constexpr int kMaxMcpOptions = 16;
inline constexpr int kMaxOptionSlots = 10;

/** {"slot", "corrections": [{"span", "chord"} …], "heardFrom", "anchor" when
    not 0, "written" when it has spans}. The caller leaves the block out when
    masterIsEmpty. */
void writeMaster (ai::JsonSink& out, const SessionData::Master& master);

/** Reads a "master" object into `master` (nothing happens for any other
    value): the slot outside 0..23 reads -1, the anchor is clamped to 0..5, a
    correction's span to 0..4096. An older file's "track" with spans becomes
    the progression block `mcp` (source 1 under a POLY LOOP anchor, else 2,
    one "saved" option holding that track); a later "mcp" replaces it. */
void readMaster (const juce::var& value, SessionData::Master& master, SessionData::Mcp& mcp);

/** {"source", "chosen", "track", "options": [{"id", "name", "fit", "why" when
    set, "track"} …], "loopPick" when there are pick lists}. The caller leaves
    the block out when mcpIsEmpty. */
void writeMcp (ai::JsonSink& out, const SessionData::Mcp& mcp);

/** A progression block from an "mcp" object: source 0..3, the first
    kMaxMcpOptions options, "chosen" clamped onto them (0 with none), one pick
    list per "loopPick" element holding strips 0..23, and the chosen option's
    track when the block's own track has no spans. */
SessionData::Mcp readMcp (const juce::var& value);

/** {"current", "slots": [slot …]}; a ready slot carries its session (short
    player records, without option slots of its own) and its cells. The
    caller leaves the block out when there are no slots. */
void writeOptionSlots (ai::JsonSink& out, const SessionData::OptionSlots& options);

/** The option slots from an "options" object: the first kMaxOptionSlots slot
    objects, "current" clamped onto them. A slot is ready exactly when its
    "session" was read; a nested session of a newer version leaves its slot
    empty without failing the file. */
SessionData::OptionSlots readOptionSlots (const juce::var& value);
} // namespace kobu::projectfile
