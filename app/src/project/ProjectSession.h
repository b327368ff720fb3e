#pragma once

// The JSON form of a whole session: tempo, key, the band's groove, the
// master bus and the players. It is the top level of a project file and is
// nested, with short player records, in scene cells and option slots.

#include "common/AiJson.h"
#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

namespace kobu::projectfile
{
/** The sentence a record of a newer format is refused with. */
inline constexpr const char* kNewerVersionText = "this project was saved by a newer version of Kobu Studio";

/** The session as an object, keys in their fixed order ("keyAuto" only when
    set, "bandGroove" only with a groove, "limitGainDb" only when not 0);
    players in the full player form when `full`, else in the short form.
    The second form gives the value. */
void writeSession (ai::JsonSink& out, const SessionData& session, bool full);
juce::var writeSession (const SessionData& session, bool full);

/** The session's members alone, into the object being written: the project
    file adds its own after them. */
void writeSessionMembers (ai::JsonSink& out, const SessionData& session, bool full);

/** Reads a session from any value into a local default session and moves it
    into `into` at the end. Refuses, with kNewerVersionText in `error` and
    `into` untouched, only a "version" above 1; a missing version reads 0 and
    a value that is not an object reads as a default session. A root outside
    0..11 reads 0, a written root outside -1..11 reads -1, the mode is
    clamped to 0..4 (0 when missing and minor, else 1), the limiter's input
    gain to 0..12 dB (0 when missing), and a number that is not finite keeps
    its default. */
bool readSession (const juce::var& value, SessionData& into, juce::String& error);
} // namespace kobu::projectfile
