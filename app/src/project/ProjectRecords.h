#pragma once

// Two sub-records of the player record that other records reuse: the six
// insert slots of a mixer channel, and a part written in chord degrees.

#include "common/AiJson.h"
#include "kobu/SessionData.h"
#include "kobu/harmony/GridDegrees.h"

#include <juce_core/juce_core.h>

#include <array>

namespace kobu::projectfile
{
using InsertSlots = std::array<SessionData::Player::InsertSlot, 6>;

/** True when a slot holds an effect; only then is the rack written. */
bool holdsAnEffect (const InsertSlots& slots);

/** Six slot objects {"kind": name or "", "bypass", "p": eight numbers} in
    slot order. The second form gives a void value when no slot holds an
    effect (the caller then leaves "fx" out). */
void writeFxRack (ai::JsonSink& out, const InsertSlots& slots);
juce::var writeFxRack (const InsertSlots& slots);

/** Reads an "fx" value over `slots`. Nothing happens unless it is an array;
    each of its first six elements empties its slot, then sets the kind whose
    name it gives exactly ("COMP", not "comp"; anything else leaves the slot
    empty), "bypass", the kind's default parameters and, from "p", each of the
    first eight entries that is a finite number, unclamped. Slots beyond the
    array are left as they were. */
void readFxRack (const juce::var& fx, InsertSlots& slots);

/** {"beats", "clean", "hand" when the part has one, "notes": [[start,
    length, velocity, kind, degree, octave, shift, follows 1 or 0] …]}; the
    second form gives the value. */
void writePart (ai::JsonSink& out, const harmony::DegreePart& part);
juce::var writePart (const harmony::DegreePart& part);

/** A degree part from any value: beats 0..4096, clean unless it reads false,
    a hand only when the key is there (clamped to -48..48), and every note
    array of at least eight entries whose kind is 0..8, with velocity 0..1,
    degree -48..48, octave -4..4 and shift -1..1. Nothing fails. */
harmony::DegreePart readPart (const juce::var& value);
} // namespace kobu::projectfile
